"""nubo-sim as the bench starts it, and a relay in front of it noting the requests."""
import os
import re
import socket
import subprocess
import threading
import urllib.request

from .common import fail
from .processes import boot_ms


class Site:
    def __init__(self, sim, folder, name="records", options=()):
        self.record = os.path.join(folder, name + ".jsonl")
        self.proc = subprocess.Popen([sim, "--port", "0", "--record", self.record, *options],
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        line = self.proc.stdout.readline().decode()
        m = re.match(r"port (\d+)", line)
        if not m:
            fail("nubo-sim did not start")
        self.port = int(m.group(1))
        self.hanging_port = None
        if any(o.startswith("--hanging-asset") for o in options):
            m = re.match(r"hanging-port (\d+)", self.proc.stdout.readline().decode())
            if not m:
                fail("nubo-sim gave no hanging port")
            self.hanging_port = int(m.group(1))
        opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
        with opener.open(f"http://127.0.0.1:{self.port}/health", timeout=5) as answer:
            if answer.read() != b"ok":
                fail("nubo-sim is not healthy")

    def records(self):
        with open(self.record, encoding="utf-8") as f:
            return [line for line in f if line.strip()]

    def stop(self):
        self.proc.terminate()
        try:
            self.proc.wait(5)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


class LoggingProxy:
    """A TCP relay in front of the site noting when each request and response begins."""

    REQUEST = re.compile(rb"(GET|POST) (/[^ ?]*)")

    def __init__(self, target_port):
        self.target = target_port
        self.server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.server.bind(("127.0.0.1", 0))
        self.server.listen(64)
        self.port = self.server.getsockname()[1]
        self.events = []
        self.lock = threading.Lock()
        threading.Thread(target=self.accept, daemon=True).start()

    def note(self, kind, text):
        with self.lock:
            self.events.append((boot_ms(), kind, text))

    def take(self):
        with self.lock:
            events, self.events = self.events, []
        return events

    def accept(self):
        while True:
            try:
                client, _ = self.server.accept()
            except OSError:
                return
            upstream = socket.create_connection(("127.0.0.1", self.target))
            for s in (client, upstream):
                s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            threading.Thread(target=self.pump, args=(client, upstream, True), daemon=True).start()
            threading.Thread(target=self.pump, args=(upstream, client, False), daemon=True).start()

    def pump(self, source, sink, upward):
        try:
            while True:
                data = source.recv(1 << 16)
                if not data:
                    break
                if upward:
                    m = self.REQUEST.match(data)
                    if m:
                        self.note("request", m.group(1).decode() + " " + m.group(2).decode())
                elif data.startswith(b"HTTP/1.1 "):
                    self.note("response", data[9:12].decode())
                sink.sendall(data)
        except OSError:
            pass
        finally:
            for s in (sink, source):
                try:
                    s.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
