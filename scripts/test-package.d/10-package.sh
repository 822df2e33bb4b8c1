# shellcheck shell=bash disable=SC2034,SC2154  # the variables the driver and the other stages share
# The package as a file, before anything is installed: builds it (scripts/package) and
# the simulated site beside it, then checks the control fields and the libraries and
# packages it depends on, the control archive (the queue's maintainer scripts and the
# trigger on cupsd), the files it ships and the CUPS backend's mode, one version in the
# manual page, the changelog and the metainfo, appstreamcli, cupstestppd and lintian,
# and that apt can install it on an empty system, with and without its recommends.
# Leaves $deb, $version, $sim and expected_files for the stages after it.

stage "Building the package"
deb=$(scripts/package)
echo "$deb"
stage "Building the simulated site"
sim_dir=${PACKAGE_SIM_BUILD_DIR:-build-package-sim}
# A build of its own: the package's build leaves the site out.
cmake -S . -B "$sim_dir" -DCMAKE_BUILD_TYPE=Release -DZIRIRED_BUILD_TESTS=OFF -DZIRIRED_BUILD_SIM=ON >/dev/null
cmake --build "$sim_dir" --target nubo-sim -j"$(nproc)" >/dev/null
sim=$repo/$sim_dir/tools/nubo-sim/nubo-sim

version=$(dpkg-deb -f "$deb" Version)
project_version=$(sed -n 's/^project(Zirired VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

stage "Checking the package file"
same "package version (the project's)" "$version" "$project_version"
same "package name" "$(dpkg-deb -f "$deb" Package)" zirired
same "architecture (dpkg's)" "$(dpkg-deb -f "$deb" Architecture)" "$(dpkg --print-architecture)"
same "section" "$(dpkg-deb -f "$deb" Section)" utils
same "priority" "$(dpkg-deb -f "$deb" Priority)" optional
check "a maintainer" [ -n "$(dpkg-deb -f "$deb" Maintainer)" ]
check "a description" [ -n "$(dpkg-deb -f "$deb" Description)" ]

# Split on commas, one package name a line, versions and alternatives dropped.
names() { tr ',' '\n' | sed 's/[(|].*//; s/^ *//; s/ *$//' | sed '/^$/d'; }
dpkg-deb -f "$deb" Depends Recommends
depends=$(dpkg-deb -f "$deb" Depends | names)
recommends=$(dpkg-deb -f "$deb" Recommends | names)
# The libraries come from dpkg-shlibdeps: without it only the helper would be named.
for package in libqt6webenginecore6-bin libqt6webenginewidgets6 libqt6widgets6 libqt6core6 libqt6sql6 \
               libqt6sql6-sqlite libqpdf29 qt6-image-formats-plugins libqt6keychain1 libsecret-1-0 libc6; do
  check "Depends names $package" grep -qx "$package" <<<"$depends"
done
for package in fonts-wine qt6-translations-l10n cups; do
  check "Depends or Recommends names $package" grep -qx "$package" <<<"$recommends"$'\n'"$depends"
done

# dpkg removes what it unpacked; the maintainer scripts only create and remove the
# print queue, and the trigger watches cupsd.
control_members=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | sed 's|^\./||; /^$/d' | sort | tr '\n' ' ')
same "control archive: the queue's maintainer scripts and trigger" "$control_members" \
  "control md5sums postinst prerm triggers "
same "the trigger" "$(dpkg-deb -I "$deb" triggers | sed '/^#/d; /^$/d')" "interest-noawait /usr/sbin/cupsd"
for script in postinst prerm; do
  check "$script is a POSIX shell script" sh -n <(dpkg-deb -I "$deb" "$script")
done

expected_files=(
  /usr/bin/zirired
  /usr/share/applications/org.zirired.Zirired.desktop
  /usr/share/icons/hicolor/scalable/apps/org.zirired.Zirired.svg
  /usr/share/metainfo/org.zirired.Zirired.metainfo.xml
  /usr/share/man/man1/zirired.1.gz
  /usr/share/doc/zirired/copyright
  /usr/share/doc/zirired/changelog.gz
  /usr/lib/cups/backend/zirired
  /usr/share/ppd/zirired/zirired.ppd
  /usr/share/lintian/overrides/zirired
)
contents=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\./|/|; s|/$||' | sed '/^$/d')
for file in "${expected_files[@]}"; do
  check "ships $file" grep -qxF "$file" <<<"$contents"
done
outside=$(grep -v -e '^/usr$' -e '^/usr/bin' -e '^/usr/share' -e '^/usr/lib$' -e '^/usr/lib/cups$' \
  -e '^/usr/lib/cups/backend$' -e '^/usr/lib/cups/backend/zirired$' <<<"$contents" || true)
same "files outside /usr/bin, /usr/share and the CUPS backend" "$outside" ""
# CUPS runs a backend as root only when it is root's and others may not read it.
same "the CUPS backend's mode and owner in the package" \
  "$(dpkg-deb -c "$deb" | awk '$6 == "./usr/lib/cups/backend/zirired" { print $1, $2 }')" "-rwx------ root/root"
check "ships no test program" absent -e nubo-sim -e /tst_ <<<"$contents"

# One version throughout, so that a release bumps every file.
th_version=$(sed -n 's/^\.TH [^"]*"Zirired \([^"]*\)".*/\1/p' packaging/zirired.1)
same "manual page's version" "$th_version" "$version"
changelog_version=$(dpkg-parsechangelog -l packaging/changelog -S Version)
same "changelog's last version" "$changelog_version" "$version"
release_version=$(python3 - packaging/org.zirired.Zirired.metainfo.xml <<'PY'
import sys, xml.etree.ElementTree as ET
release = ET.parse(sys.argv[1]).getroot().find('releases/release')
print('' if release is None else release.get('version', ''))
PY
)
same "metainfo's latest release" "$release_version" "$version"

# AppStream's own check of the tree as installed: the metainfo and its desktop
# file side by side.
mkdir "$tmp/tree"
dpkg-deb -x "$deb" "$tmp/tree"
if out=$(appstreamcli validate-tree --no-net "$tmp/tree" 2>&1) && ! grep -qE '^ *[EW]: ' <<<"$out"; then
  pass "appstreamcli validate-tree"
else
  fail "appstreamcli validate-tree:"$'\n'"$out"
fi

if out=$(cupstestppd "$tmp/tree/usr/share/ppd/zirired/zirired.ppd" 2>&1); then
  pass "cupstestppd: the queue's PPD"
else
  fail "cupstestppd:"$'\n'"$out"
fi
# A PDF reaches the backend as it was printed: no filter ("-") on the way.
same "the PPD's filter" "$(sed -n 's/^\*cupsFilter2: //p' "$tmp/tree/usr/share/ppd/zirired/zirired.ppd")" \
  '"application/pdf application/vnd.cups-pdf 0 -"'

if out=$(lintian --fail-on error,warning "$deb" 2>&1); then
  pass "lintian: no error, no warning"
else
  fail "lintian:"$'\n'"$out"
fi

# What this machine already has says nothing of a fresh one: apt resolves the
# package against an empty system, with and without the recommended packages.
: >"$tmp/empty-status"
for recommends in true false; do
  if out=$(apt-get -s -o Dir::State::status="$tmp/empty-status" -o APT::Install-Recommends="$recommends" \
             install "$deb" 2>&1); then
    wanted=(zirired libqt6webenginecore6-bin libqt6webenginewidgets6 libqt6sql6-sqlite)
    [ "$recommends" = true ] && wanted+=(fonts-wine qt6-translations-l10n cups)
    for package in "${wanted[@]}"; do
      check "on an empty system (recommends $recommends), apt installs $package" \
        grep -q "^Inst $package " <<<"$out"
    done
  else
    fail "apt cannot install the package on an empty system (recommends $recommends):"$'\n'"$out"
  fi
done
