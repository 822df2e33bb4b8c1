# shellcheck shell=bash disable=SC2034,SC2154  # the variables the driver and the other stages share
# The package installed: the print queue its postinst creates (lpstat, its settings over
# IPP, the backend's device line, lpinfo), a reconfigure and a prerm with no scheduler
# that fail nothing, and the trigger on cupsd that brings the queue back; then the
# installed files: the program on the PATH and its version, the desktop entry and its
# actions, the icon, the MIME cache, the metainfo and the manual page.
# Leaves package_files and package_dirs, taken while dpkg knows them, for the removal.

stage "Installing the package"
installed_by_us=1
apt-get install -y "$deb"
dpkg-query -W -f '${db:Status-Status}' zirired | grep -qx installed || {
  echo "FAIL: zirired is not installed after apt-get install" >&2
  exit 1
}
# Regular files of the package, taken now: after the purge dpkg no longer knows them.
mapfile -t package_paths < <(dpkg -L zirired)
package_files=()
package_dirs=()
for path in "${package_paths[@]}"; do
  if [ -f "$path" ] && [ ! -L "$path" ]; then
    package_files+=("$path")
  elif [ -d "$path" ]; then
    package_dirs+=("$path")
  fi
done

stage "The print queue"
check "the package created the queue (lpstat -p Zirired)" lpstat -p Zirired
queue_settings() {
  same "the queue's error policy" "$(ipp_value "$tmp/queue.test" printer-error-policy)" abort-job
  same "the queue is not shared" "$(ipp_value "$tmp/queue.test" printer-is-shared)" false
  same "the queue's device" "$(ipp_value "$tmp/queue.test" device-uri)" zirired:/
  same "the queue accepts jobs" "$(ipp_value "$tmp/queue.test" printer-is-accepting-jobs)" true
}
queue_settings
same "the backend alone prints its device line" "$(/usr/lib/cups/backend/zirired 2>&1)" \
  'direct zirired:/ "Zirired" "Fax par Zirired"'
check "lpinfo -v lists the backend" grep -qx 'direct zirired:/' < <(lpinfo --include-schemes zirired -v 2>/dev/null)
echo "the queue's options (lpoptions -p Zirired -l):"
lpoptions -p Zirired -l || true

# Without a scheduler that answers the package still configures, and the trigger
# on cupsd brings the queue back once CUPS is there.
lpadmin -x Zirired
no_cups=$tmp/no-cupsd.sock
if out=$(CUPS_SERVER=$no_cups dpkg-reconfigure zirired 2>&1); then
  pass "dpkg-reconfigure with no scheduler: no failure"
else
  fail "dpkg-reconfigure with no scheduler:"$'\n'"$out"
fi
check "... it says why there is no queue" grep -q "CUPS n'est pas démarré" <<<"$out"
check "... and creates none" absent -q . < <(lpstat -p Zirired 2>/dev/null)
if out=$(dpkg-trigger --no-await /usr/sbin/cupsd 2>&1 && dpkg --triggers-only zirired 2>&1); then
  pass "the trigger on cupsd ran"
else
  fail "the trigger on cupsd:"$'\n'"$out"
fi
check "the trigger created the queue again" lpstat -p Zirired
queue_settings
if out=$(CUPS_SERVER=$no_cups /var/lib/dpkg/info/zirired.prerm remove 2>&1); then
  pass "prerm with no scheduler: no failure"
else
  fail "prerm with no scheduler:"$'\n'"$out"
fi
check "... and the queue is still there" lpstat -p Zirired

stage "Checking the installed files"
for file in "${expected_files[@]}"; do
  check "installed $file" [ -f "$file" ]
done

found=$(env -i PATH=/usr/local/bin:/usr/bin:/bin sh -c 'command -v zirired' || true)
same "command -v zirired" "$found" /usr/bin/zirired
if out=$(env -i PATH=/usr/bin:/bin zirired --version 2>&1) && [ "$out" = "zirired $version" ]; then
  pass "zirired --version: $out"
else
  fail "zirired --version printed '$out'"
fi

desktop=/usr/share/applications/org.zirired.Zirired.desktop
if out=$(desktop-file-validate "$desktop" 2>&1) && [ -z "$out" ]; then
  pass "desktop-file-validate"
else
  fail "desktop-file-validate $desktop:"$'\n'"$out"
fi
# The launcher's own keys, as a menu would read them.
key() { sed -n "s/^$1=//p" "$desktop" | head -n 1; }
same "Exec" "$(key Exec)" "zirired %f"
same "MimeType" "$(key MimeType)" "application/pdf;"
same "Terminal" "$(key Terminal)" false
same "NoDisplay and Hidden (shown in the menus)" "$(key NoDisplay)$(key Hidden)" ""
# The launcher's menu: the history and the address book, each in a window of its own.
action() { sed -n "/^\[Desktop Action $1\]/,/^\[/s/^$2=//p" "$desktop" | head -n 1; }
same "Actions" "$(key Actions)" "history;address-book;"
same "the history action" "$(action history Name) / $(action history Exec)" \
  "Historique des envois / zirired --history"
same "the address book action" "$(action address-book Name) / $(action address-book Exec)" \
  "Carnet d'adresses / zirired --address-book"
icon=$(key Icon)
icon_files=$(find /usr/share/icons/hicolor -path "*/apps/$icon.*" \( -name '*.svg' -o -name '*.png' \) 2>/dev/null)
check "a hicolor icon file for Icon=$icon" [ -n "$icon_files" ]
# The cache the trigger of desktop-file-utils keeps offers us for PDF documents.
check "mimeinfo.cache offers the entry for application/pdf" \
  grep -q '^application/pdf=.*org\.zirired\.Zirired\.desktop' /usr/share/applications/mimeinfo.cache

# Any viewer must draw the icon from the file alone.
if out=$(python3 - /usr/share/icons/hicolor/scalable/apps/org.zirired.Zirired.svg 2>&1 <<'PY'
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
assert root.tag == '{http://www.w3.org/2000/svg}svg', 'root element is ' + root.tag
assert root.get('viewBox') == '0 0 128 128', 'viewBox is %r' % root.get('viewBox')
for element in root.iter():
    for name, value in element.attrib.items():
        if name.endswith('href') and not value.startswith('#'):
            raise AssertionError('external reference %s=%r' % (name, value))
        if 'url(' in value and 'url(#' not in value:
            raise AssertionError('external reference %r' % value)
PY
); then
  pass "icon: SVG, 128 x 128 view box, no external reference"
else
  fail "icon: $out"
fi

metainfo=/usr/share/metainfo/org.zirired.Zirired.metainfo.xml
if out=$(appstreamcli validate --no-net "$metainfo" 2>&1) && ! grep -qE '^ *[EW]: ' <<<"$out"; then
  pass "appstreamcli validate"
else
  fail "appstreamcli validate $metainfo:"$'\n'"$out"
fi

manpage=/usr/share/man/man1/zirired.1.gz
if [ -f "$manpage" ]; then
  man_err=$(MANWIDTH=80 man --warnings -l "$manpage" 2>&1 >"$tmp/man.txt") && man_rc=0 || man_rc=$?
  if [ "$man_rc" -eq 0 ] && [ -z "$man_err" ] && [ -s "$tmp/man.txt" ]; then
    pass "man -l $manpage renders with no warning"
  else
    fail "man -l $manpage (status $man_rc):"$'\n'"$man_err"
  fi
  same "man -w zirired" "$(man -w zirired 2>&1)" "$manpage"
fi
