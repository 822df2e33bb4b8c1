# shellcheck shell=bash disable=SC2034,SC2154  # the variables the driver and the other stages share
# Printing to the Zirired queue as that user, each case against a nubo-sim of its own:
# a PDF and a text file with a fax number reach the site (and the user's journal); with
# no number the document waits in the outbox, never over another one; hostile titles
# and numbers run nothing; root's jobs, a user without settings and a refused login
# send nothing; the quota reached, and a site that records the fax and never answers
# (cancelled once, never sent again), each shown to the user in lpstat -l. At the end,
# no password in CUPS's log and no job left in the queue.

stage "Printing to the Zirired queue as an ordinary user"
as_printer=(setpriv --reuid="$ci_user" --regid="$ci_user" --init-groups
            env -i HOME="$home" PATH=/usr/local/bin:/usr/bin:/bin)
print_record=$tmp/print-record.jsonl
outbox=$home/.local/share/Zirired/outbox
rm -f /tmp/pwned
# start_print_sim [OPTIONS...]: nubo-sim on a free port, recording into $print_record.
start_print_sim() {
  : >"$print_record"
  "$sim" --port 0 --record "$print_record" "$@" >"$tmp/sim.out" 2>"$tmp/sim.err" &
  sim_pid=$!
  port=
  for _ in $(seq 1 300); do
    port=$(sed -n 's/^port \([0-9][0-9]*\)$/\1/p' "$tmp/sim.out")
    [ -n "$port" ] && return 0
    kill -0 "$sim_pid" 2>/dev/null || break
    sleep 0.1
  done
  fail "nubo-sim $* did not start:"$'\n'"$(cat "$tmp/sim.err")"
  return 1
}
stop_print_sim() {
  kill "$sim_pid" 2>/dev/null || true
  wait "$sim_pid" 2>/dev/null || true
  sim_pid=
}
# print_settings PASSWORD [WAIT_SECONDS]: the user's settings for the site on $port,
# the password scrambled as the window stores it (a print job has no terminal to ask
# for it); the site's wait limit 30 s unless given.
alphabet=$(sed -n '/ScrambleAlphabet\[\] =/{n;s/^ *"\(.*\)";$/\1/p}' src/core/Settings.h)
print_settings() {
  python3 - "$alphabet" "$port" "$login" "$1" "${2:-30}" >"$tmp/print.ini" <<'PY'
import sys
alphabet, port, login, password, wait = sys.argv[1:]
half = len(alphabet) // 2
scrambled = ''.join(alphabet[(alphabet.index(c) + half) % len(alphabet)] if c in alphabet else c
                    for c in password)
print('[Site]\nAddress=http://127.0.0.1:%s\nWaitSeconds=%s\n[Connection]\nLogin=%s\nPassword=%s'
      % (port, wait, login, scrambled))
PY
  install -m 0600 -o "$ci_user" -g "$ci_user" "$tmp/print.ini" "$settings"
}
# submit WHO TITLE FILE [LP OPTIONS...]: prints the id of the job lp queued.
submit() {
  local who=$1 title=$2 file=$3 out
  shift 3
  if [ "$who" = root ]; then
    out=$(LC_ALL=C lp -d Zirired -t "$title" "$@" -- "$file" 2>&1) || true
  else
    out=$(cd "$home" && "${as_printer[@]}" lp -d Zirired -t "$title" "$@" -- "$file" 2>&1) || true
  fi
  sed -n 's/^request id is Zirired-\([0-9][0-9]*\) .*/\1/p' <<<"$out"
}
# ended WHAT JOB STATE [MESSAGE]: the job ended in STATE (within 180 s), with MESSAGE
# in its state message, which lpstat -l shows as its "Status".
ended() {
  local what=$1 job=$2 want=$3 message=${4-} state='' text
  if [ -z "$job" ]; then
    fail "$what: lp queued no job"
    return
  fi
  for _ in $(seq 1 180); do
    state=$(ipp_value "$tmp/job.test" job-state "$job")
    case $state in completed | canceled | aborted) break ;; esac
    sleep 1
  done
  text=$(ipp_value "$tmp/job.test" job-printer-state-message "$job")
  if [ "$state" = "$want" ] && [[ $text == *"$message"* ]]; then
    pass "$what: job $job $state${text:+ « $text »}"
  else
    fail "$what: job $job '$state', expected $want${message:+ with « $message »}; message « $text »;" \
         "CUPS's log:"$'\n'"$(grep -F "[Job $job]" /var/log/cups/error_log 2>/dev/null)"
  fi
}
records() { sed '/^$/d' "$print_record" | wc -l; }

if start_print_sim; then
  print_settings "$password"
  document=$home/$document_name
  document_sha=$(sha256sum "$document" | cut -d' ' -f1)
  job=$(submit user "Lettre à Marie" "$document" -o fax-number="$recipient_sent")
  ended "a PDF with a fax number" "$job" completed
  if out=$(python3 - "$print_record" "$document_sha" "$recipient_sent" 2>&1 <<'PY'
import json, sys
path, sha, recipient = sys.argv[1:]
lines = open(path, encoding='utf-8').read().splitlines()
if len(lines) != 1:
    sys.exit('the site recorded %d faxes, not 1' % len(lines))
fax = json.loads(lines[0])
for key, want in (('sha256', sha), ('recipient', recipient), ('file_name', 'Lettre à Marie.pdf')):
    if fax.get(key) != want:
        sys.exit('%s is %r, not %r' % (key, fax.get(key), want))
PY
  ); then
    pass "the site got the printed PDF unchanged ($document_sha), named after the job's title"
  else
    fail "the site's record of the printed PDF: $out"$'\n'"$(cat "$print_record")"
  fi
  check "lpstat -W completed lists job $job" grep -q "^Zirired-$job " < <(lpstat -W completed -o Zirired)
  # shellcheck disable=SC2015
  help=$(cd "$home" && "${as_printer[@]}" zirired --help 2>&1 || true)
  if grep -q -- --journal <<<"$help"; then
    (cd "$home" && "${as_printer[@]}" zirired --journal --json) >"$tmp/print-journal.json" 2>&1 || true
    if out=$(python3 - "$tmp/print-journal.json" "$document_sha" 2>&1 <<'PY'
import json, sys
path, sha = sys.argv[1:]
rows = [json.loads(line) for line in open(path, encoding='utf-8').read().splitlines() if line]
if not any(row.get('document_sha256') == sha and row.get('outcome') == 'sent'
           and row.get('document_name') == 'Lettre à Marie.pdf' and row.get('origin') == 'print-queue'
           for row in rows):
    sys.exit('no sent run of Lettre à Marie.pdf from the print queue among %d' % len(rows))
PY
    ); then
      pass "the user's journal has the printed fax"
    else
      fail "the user's journal: $out"$'\n'"$(cat "$tmp/print-journal.json")"
    fi
  else
    echo "note: zirired has no --journal here; the journal of the printed fax is not checked"
  fi

  printf 'Bonjour,\nun fax imprimé depuis un fichier texte.\n' >"$home/notes.txt"
  chown "$ci_user:$ci_user" "$home/notes.txt"
  job=$(submit user notes.txt "$home/notes.txt" -o fax-number="$recipient_sent")
  ended "a text file with a fax number" "$job" completed
  # The site keeps no bytes: the name and the size say the filters made it a PDF.
  if out=$(python3 - "$print_record" "$(sha256sum "$home/notes.txt" | cut -d' ' -f1)" 2>&1 <<'PY'
import json, sys
path, text_sha = sys.argv[1:]
lines = open(path, encoding='utf-8').read().splitlines()
if len(lines) != 2:
    sys.exit('the site recorded %d faxes, not 2' % len(lines))
fax = json.loads(lines[1])
if fax.get('file_name') != 'notes.txt.pdf' or not fax.get('size') or fax.get('sha256') == text_sha:
    sys.exit('not a converted document: %r' % fax)
PY
  ); then
    pass "the text file reached the site as a PDF (notes.txt.pdf)"
  else
    fail "the text file: $out"$'\n'"$(cat "$print_record")"
  fi

  # No number: the document waits in the outbox, never replacing another one.
  job=$(submit user Courrier "$document")
  ended "a PDF without a number" "$job" completed
  job=$(submit user Courrier "$document")
  ended "the same title again" "$job" completed
  for name in "Courrier.pdf" "Courrier (2).pdf"; do
    if cmp -s "$document" "$outbox/$name" && [ "$(stat -c '%a %U' "$outbox/$name")" = "600 $ci_user" ]; then
      pass "outbox: $name, the printed bytes, 0600, the user's"
    else
      fail "outbox: $name: $(stat -c '%a %U %s' "$outbox/$name" 2>&1)"
    fi
  done
  same "the outbox folder" "$(stat -c '%a %U' "$outbox" 2>&1)" "700 $ci_user"

  # shellcheck disable=SC2016
  hostile='$(touch /tmp/pwned); "quoted" ../../x'
  job=$(submit user "$hostile" "$document")
  ended "a hostile title" "$job" completed
  check "the hostile title ran nothing (no /tmp/pwned)" [ ! -e /tmp/pwned ]
  # shellcheck disable=SC2012
  same "the outbox holds the three documents, the hostile title made a plain name" \
    "$(ls -A "$outbox" | sort | tr '\n' '|')" \
    "Courrier (2).pdf|Courrier.pdf|__touch _tmp_pwned__ _quoted_ .._.._x.pdf|"
  for place in "$home/x" "$home/.local/x" "$home/.local/share/x" /x; do
    check "nothing written at $place" [ ! -e "$place" ]
  done
  # shellcheck disable=SC2016
  job=$(submit user Lettre "$document" -o 'fax-number=$(touch /tmp/pwned);0123')
  ended "a hostile fax number" "$job" canceled "numéro de fax invalide"
  check "the hostile number ran nothing (no /tmp/pwned)" [ ! -e /tmp/pwned ]
  same "no fax for jobs without a valid number" "$(records)" 2

  job=$(submit root Lettre "$document" -o fax-number="$recipient_sent")
  ended "a job of root" "$job" canceled "root"
  mv "$settings" "$settings.aside"
  job=$(submit user Lettre "$document" -o fax-number="$recipient_sent")
  ended "a user without settings" "$job" canceled "aucun réglage de Zirired"
  mv "$settings.aside" "$settings"
  print_settings "wrong-$password"
  job=$(submit user Lettre "$document" -o fax-number="$recipient_sent")
  ended "a login the site refuses" "$job" canceled
  same "nothing sent for refused jobs" "$(records)" 2
  stop_print_sim
fi

if start_print_sim --mode quota; then
  print_settings "$password"
  job=$(submit user Lettre "$home/$document_name" -o fax-number="$recipient_sent")
  ended "quota reached" "$job" canceled "limite d'envoi de fax atteinte"
  check "the user sees why in lpstat -l (Status: limite d'envoi de fax atteinte)" grep -qF \
    "Status: limite d'envoi de fax atteinte" < <(cd "$home" && "${as_printer[@]}" lpstat -l -W completed -o Zirired)
  same "nothing recorded with the quota reached" "$(records)" 0
  stop_print_sim
fi

# The site records the fax, then holds its answer well past the user's wait limit:
# the fax may have gone, so the job ends cancelled with the reason, never sent again.
uncertain_text="Le document est parti, mais le site n'a pas répondu : le fax a peut-être été envoyé."
if start_print_sim --fault late@submit --slow-ms 20000; then
  print_settings "$password" 5
  job=$(submit user Relance "$home/$document_name" -o fax-number="$recipient_sent")
  ended "the site records the fax and never answers" "$job" canceled "$uncertain_text"
  check "the user sees why in lpstat -l (Status: $uncertain_text)" grep -qF "Status: $uncertain_text" \
    < <(cd "$home" && "${as_printer[@]}" lpstat -l -W completed -o Zirired)
  # A retry would come at once: a moment later, the job is still over and the site
  # still holds one fax.
  sleep 5
  same "the uncertain job stays cancelled" "$(ipp_value "$tmp/job.test" job-state "$job")" canceled
  same "the site recorded the uncertain fax once" "$(records)" 1
  if grep -q -- --journal <<<"${help-}"; then
    # Where the job's program wrote it: the journal the window reads in the home.
    (cd "$home" && "${as_printer[@]}" zirired --journal --json) >"$tmp/print-journal.json" 2>&1 || true
    if out=$(python3 - "$tmp/print-journal.json" 2>&1 <<'PY'
import json, sys
rows = [json.loads(line) for line in open(sys.argv[1], encoding='utf-8').read().splitlines() if line]
if not any(row.get('outcome') == 'uncertain' and row.get('document_name') == 'Relance.pdf' for row in rows):
    sys.exit('no uncertain run of Relance.pdf among %d' % len(rows))
PY
    ); then
      pass "the user's journal has the uncertain fax"
    else
      fail "the user's journal: $out"$'\n'"$(cat "$tmp/print-journal.json")"
    fi
  fi
  stop_print_sim
fi
check "CUPS's log never holds the password" absent -F -- "$password" /var/log/cups/error_log
check "no job is left in the queue" absent -q . < <(lpstat -o Zirired 2>/dev/null)
