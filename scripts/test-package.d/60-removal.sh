# shellcheck shell=bash disable=SC2034,SC2154  # the variables the driver and the other stages share
# The package removed and purged: dpkg forgets it, the queue goes with it, none of its
# files is left nor a folder no other package owns, the MIME cache no longer lists it;
# then the user zirired-ci is removed.

stage "Removing the package"
apt-get remove -y zirired
# With no conffiles, remove already forgets a package installed from a file, and
# apt then knows no zirired to purge.
status=$(dpkg-query -W -f '${db:Status-Status}' zirired 2>/dev/null || echo not-installed)
if [ "$status" != not-installed ]; then
  apt-get purge -y zirired
  status=$(dpkg-query -W -f '${db:Status-Status}' zirired 2>/dev/null || echo not-installed)
else
  echo "apt-get remove left nothing to purge"
fi
installed_by_us=
same "dpkg's state of zirired" "$status" not-installed
check "the print queue is gone with the package" absent -q . < <(lpstat -p Zirired 2>/dev/null)
left=0
for file in "${package_files[@]}"; do
  if [ -e "$file" ] || [ -L "$file" ]; then
    fail "left behind: $file"
    left=1
  fi
done
# A folder may stay only while another package still owns it.
for dir in "${package_dirs[@]}"; do
  if [ -d "$dir" ] && ! dpkg-query -S "$dir" >/dev/null 2>&1; then
    fail "left behind: folder $dir, which no package owns"
    left=1
  fi
done
if [ "$left" -eq 0 ]; then
  pass "none of the package's ${#package_files[@]} files is left"
fi
# The trigger of desktop-file-utils drops us from the MIME cache, or "Open With"
# would offer a program that is gone.
check "mimeinfo.cache no longer lists the entry" \
  absent 'org\.zirired\.Zirired\.desktop' /usr/share/applications/mimeinfo.cache

if userdel "$ci_user"; then
  user_created=
else
  fail "userdel $ci_user (a process of the send may still be running)"
fi
