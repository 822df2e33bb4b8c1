"""What every part of the bench shares: the site's account, the documents, the messages."""
import os
import sys

# bench/benchlib/common.py: the repository is two folders up.
REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
LOGIN = "0123456789"
PASSWORD = "secret"
RECIPIENT = "0123456789"
MB = 1_000_000  # memory figures are in MB of 10^6 bytes

SIZES = [("100 kB", 100 * 1000), ("5 MB", 5 * MB), ("50 MB", 50 * MB)]

PLAIN_WAIT_SECONDS = 60  # the program's own default


def log(text):
    print(text, file=sys.stderr, flush=True)


def fail(text):
    log("bench/run: " + text)
    sys.exit(2)
