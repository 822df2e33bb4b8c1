# shellcheck shell=bash disable=SC2034,SC2154  # the variables the driver and the other stages share
# CUPS before the package meets it: a scheduler that answers (cupsd started here when
# none does, stopped by the cleanup), and no queue Zirired already there. Writes the
# two IPP questions (the queue's settings, a job's end) and ipp_value, which asks them.

stage "Starting CUPS"
scheduler_runs() { [ "$(LC_ALL=C lpstat -r 2>/dev/null)" = "scheduler is running" ]; }
if ! command -v cupsd >/dev/null 2>&1 || ! command -v ipptool >/dev/null 2>&1; then
  fail "cupsd or ipptool missing: install cups and cups-ipp-utils (scripts/install-deps)"
elif scheduler_runs; then
  echo "cupsd already answers; it is left running at the end"
else
  # No service manager on a CI machine: the package's postinst needs one that answers.
  cupsd -f >"$tmp/cupsd.out" 2>&1 &
  cupsd_pid=$!
  for _ in $(seq 1 100); do
    scheduler_runs && break
    sleep 0.1
  done
  check "cupsd answers" scheduler_runs
fi
if lpstat -p Zirired >/dev/null 2>&1; then
  echo "scripts/test-package: a print queue Zirired already exists; remove it (lpadmin -x Zirired)," \
       "this test would remove it at the end" >&2
  exit 2
fi

# Questions to CUPS over IPP, as root: the queue's settings, and a job's end.
cat >"$tmp/queue.test" <<'EOF_IPP'
{
  OPERATION Get-Printer-Attributes
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri $uri
  ATTR keyword requested-attributes printer-error-policy,printer-is-shared,device-uri,printer-is-accepting-jobs
  STATUS successful-ok
}
EOF_IPP
cat >"$tmp/job.test" <<'EOF_IPP'
{
  OPERATION Get-Job-Attributes
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri $uri
  ATTR integer job-id $job
  ATTR keyword requested-attributes job-state,job-printer-state-message
  STATUS successful-ok
}
EOF_IPP
# ipp_value FILE NAME [JOB]: the value of NAME in CUPS's answer to the request in FILE.
ipp_value() {
  ipptool -tv -d job="${3:-0}" ipp://localhost/printers/Zirired "$1" 2>/dev/null \
    | sed -n "s/^ *$2 ([^)]*) = //p" | head -n 1
}
