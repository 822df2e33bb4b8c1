# shellcheck shell=bash disable=SC2034,SC2154  # the variables the driver and the other stages share
# A send with the installed program, as the user zirired-ci with a fresh home and
# nothing of root's environment, so with the engine's sandbox on: the settings file
# --help names, the exit status, the status lines and nothing else on standard error,
# the fax the site got, the journal in the user's data folder (its modes, its listing,
# no password), no settings beside the program, no file of the package changed, the
# user's settings file never written; then the window: a sandboxed zygote, still open
# after 15 s, silent, no launcher of its own in the home.
# Leaves the user, $home, $settings and the document for the print stage.

# A zygote with the sandbox among the processes listed on standard input.
sandboxed_zygote() { grep -e '--type=zygote' | grep -qv -e '--no-zygote-sandbox'; }

stage "Sending as an ordinary user, sandbox on"
home=$tmp/home
useradd --create-home --home-dir "$home" --shell /bin/sh --user-group "$ci_user"
user_created=1

install -d -m 0700 -o "$ci_user" -g "$ci_user" "$home/.config" "$home/.config/zirired"
settings=$home/.config/zirired/zirired.ini

record=$tmp/record.jsonl
: >"$record"
"$sim" --port 0 --record "$record" >"$tmp/sim.out" 2>"$tmp/sim.err" &
sim_pid=$!
port=
for _ in $(seq 1 300); do
  port=$(sed -n 's/^port \([0-9][0-9]*\)$/\1/p' "$tmp/sim.out")
  [ -n "$port" ] && break
  kill -0 "$sim_pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$port" ]; then
  fail "nubo-sim did not start:"$'\n'"$(cat "$tmp/sim.err")"
else
  printf '[Site]\nAddress=http://127.0.0.1:%s\nWaitSeconds=30\n[Connection]\nLogin=%s\n' \
    "$port" "$login" >"$tmp/zirired.ini"
  install -m 0600 -o "$ci_user" -g "$ci_user" "$tmp/zirired.ini" "$settings"

  # A small PDF of one page, its cross-reference table right.
  python3 - "$tmp/$document_name" <<'PY'
import sys
text = b'BT /F1 24 Tf 72 720 Td (Zirired) Tj ET'
objects = [
    b'<< /Type /Catalog /Pages 2 0 R >>',
    b'<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] '
    b'/Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>',
    b'<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>',
    b'<< /Length %d >>\nstream\n%s\nendstream' % (len(text), text),
]
out = bytearray(b'%PDF-1.4\n')
offsets = []
for number, body in enumerate(objects, 1):
    offsets.append(len(out))
    out += b'%d 0 obj\n%s\nendobj\n' % (number, body)
xref = len(out)
out += b'xref\n0 %d\n0000000000 65535 f \n' % (len(objects) + 1)
out += b''.join(b'%010d 00000 n \n' % offset for offset in offsets)
out += b'trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n' % (len(objects) + 1, xref)
open(sys.argv[1], 'wb').write(out)
PY
  install -m 0644 -o "$ci_user" -g "$ci_user" "$tmp/$document_name" "$home/$document_name"

  # Nothing of root's environment: no XDG_CONFIG_HOME, so ~/.config is used, and no
  # QTWEBENGINE_DISABLE_SANDBOX, so the engine runs its sandbox.
  as_ci_user=(setpriv --reuid="$ci_user" --regid="$ci_user" --init-groups
              env -i HOME="$home" PATH=/usr/local/bin:/usr/bin:/bin QT_QPA_PLATFORM=offscreen)

  # The program names the file it reads: the first sign of a program that does not
  # know it is installed.
  help_file=$(cd "$home" && "${as_ci_user[@]}" zirired --help 2>&1 | sed -n 's/^Fichier de réglages de ce programme : //p')
  same "settings file named by zirired --help" "$help_file" "$settings"

  send_rc=0
  (
    cd "$home"
    printf '%s\n' "$password" | timeout 300 "${as_ci_user[@]}" \
      zirired --send --to "$recipient_given" --password-stdin "$document_name"
  ) >"$tmp/send.out" 2>"$tmp/send.err" || send_rc=$?

  if [ "$send_rc" -eq 0 ]; then
    pass "zirired --send exited with 0"
  else
    fail "zirired --send exited with $send_rc; its standard error:"$'\n'"$(cat "$tmp/send.err")"
  fi

  # The pages first, counted by the installed program's qpdf: the document is a PDF of one.
  printf '%s\n' "Document : 1 page" "Connexion au site Nubo..." "Connecté." "Accès au service d'envoi de fax..." \
    "Envoi du document..." "Fax envoyé." "Vous allez recevoir le rapport par e-mail." >"$tmp/expected.err"
  if cmp -s "$tmp/expected.err" "$tmp/send.err"; then
    pass "standard error holds the status lines only"
  else
    fail "standard error is not the status lines alone (- expected, + written):"$'\n'"$(diff -u "$tmp/expected.err" "$tmp/send.err" | tail -n +3)"
  fi
  same "standard output" "$(cat "$tmp/send.out")" ""

  document_sha=$(sha256sum "$home/$document_name" | cut -d' ' -f1)
  if out=$(python3 - "$record" "$document_sha" "$recipient_sent" "$login" "$document_name" 2>&1 <<'PY'
import json, sys
path, sha, recipient, login, name = sys.argv[1:]
lines = open(path, encoding='utf-8').read().splitlines()
if len(lines) != 1:
    sys.exit('the site recorded %d faxes, not 1' % len(lines))
fax = json.loads(lines[0])
for key, want in (('sha256', sha), ('recipient', recipient), ('login', login), ('file_name', name)):
    if fax.get(key) != want:
        sys.exit('%s is %r, not %r' % (key, fax.get(key), want))
PY
  ); then
    pass "the site got the document ($document_sha) for $recipient_sent"
  else
    fail "the site's record: $out"$'\n'"$(cat "$record")"
  fi

  # The journal of the installed program is in the user's data folder, theirs only,
  # and lists the send with the document the site got.
  journal=$home/.local/share/Zirired/journal.sqlite
  if [ "$(stat -c '%a %U' "$journal" 2>&1)" = "600 $ci_user" ] \
    && [ "$(stat -c '%a %U' "$home/.local/share/Zirired" 2>&1)" = "700 $ci_user" ]; then
    pass "the journal is $journal, 0600 in a 0700 folder"
  else
    fail "the journal: $(stat -c '%a %U %n' "$home/.local/share/Zirired" "$journal" 2>&1)"
  fi
  (cd "$home" && "${as_ci_user[@]}" zirired --journal --json) >"$tmp/journal.json" 2>&1 || true
  if out=$(python3 - "$tmp/journal.json" "$document_sha" "$recipient_sent" 2>&1 <<'PY'
import json, sys
path, sha, recipient = sys.argv[1:]
rows = [json.loads(line) for line in open(path, encoding='utf-8').read().splitlines() if line]
if len(rows) != 1:
    sys.exit('%d runs listed, not 1' % len(rows))
row = rows[0]
for key, want in (('outcome', 'sent'), ('origin', 'command-line'), ('document_sha256', sha),
                  ('recipient_sent', recipient)):
    if row.get(key) != want:
        sys.exit('%s is %r, not %r' % (key, row.get(key), want))
PY
  ); then
    pass "zirired --journal --json lists the send"
  else
    fail "zirired --journal --json: $out"$'\n'"$(cat "$tmp/journal.json")"
  fi
  check "the journal never holds the password" absent -F -- "$password" < <(cat "$journal"*)

  # The installed program keeps its settings in the home, never beside itself.
  check "no /usr/bin/zirired.ini" [ ! -e /usr/bin/zirired.ini ]
  if out=$(dpkg -V zirired 2>&1) && [ -z "$out" ]; then
    pass "dpkg -V zirired: no file changed"
  else
    fail "dpkg -V zirired:"$'\n'"$out"
  fi
  # The command line reads the settings file and never writes it.
  if cmp -s "$tmp/zirired.ini" "$settings" && [ "$(stat -c '%a %U' "$settings")" = "600 $ci_user" ] \
    && [ "$(stat -c '%a %U' "$home/.config/zirired")" = "700 $ci_user" ]; then
    pass "the settings file is as written, 0600 in a 0700 folder"
  else
    fail "the settings file changed: $(stat -c '%a %U %n' "$home/.config/zirired" "$settings" 2>&1)"
  fi

  # The window has no way to end by itself: still up after a while is a start.
  (cd "$home" && exec timeout 15 "${as_ci_user[@]}" zirired "$document_name") \
    >"$tmp/window.out" 2>"$tmp/window.err" &
  window_pid=$!
  # The engine's helpers as the window starts them: a zygote with the sandbox (the
  # other one, for utilities, goes without by design), and none told to go without.
  engine=
  for _ in $(seq 1 100); do
    engine=$(pgrep -a -u "$ci_user" -f QtWebEngineProcess || true)
    sandboxed_zygote <<<"$engine" && break
    sleep 0.1
  done
  window_rc=0
  wait "$window_pid" || window_rc=$?
  check "the engine started a sandboxed zygote" sandboxed_zygote <<<"$engine"
  check "no engine process runs with --no-sandbox" absent -- '--no-sandbox' <<<"$engine"
  if [ "$window_rc" -eq 124 ]; then
    pass "the window is still open after 15 s"
  else
    fail "the window ended with status $window_rc:"$'\n'"$(cat "$tmp/window.err")"
  fi
  same "the window's standard error" "$(cat "$tmp/window.err")" ""
  # The package's launcher offers the installed program; one in the home would
  # show it twice in "Open With".
  check "the window wrote no entry of its own in ~/.local/share/applications" \
    [ ! -e "$home/.local/share/applications/Zirired.desktop" ]
  check "still no /usr/bin/zirired.ini" [ ! -e /usr/bin/zirired.ini ]
fi
kill "$sim_pid" 2>/dev/null || true
wait "$sim_pid" 2>/dev/null || true
sim_pid=
