#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the Debian package from a configured Release build with `cpack -G DEB` and checks it: its
# name, control fields and file list, the files' owners and modes, the desktop entry and AppStream
# data as installed, the icons' sizes, the version everywhere it appears, and lintian (no errors).
#
#   check-package.sh CPACK BUILD_DIR PACKAGE_DIR EXPECTED_DEB VERSION APP_ID
set -euo pipefail
cpack=$1 build=$2 out=$3 expected=$4 version=$5 app_id=$6

fail() { echo "check-package: $*" >&2; exit 1; }

rm -rf "$out"
mkdir -p "$out"
"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 \
    || { cat "$out/cpack.log" >&2; fail "cpack failed"; }
rm -rf "$out/_CPack_Packages"
deb=$out/$expected
[[ -f $deb ]] || fail "cpack made $(cd "$out" && ls -- *.deb 2>/dev/null || echo nothing), not $expected"

echo "== control"
dpkg-deb --info "$deb" control
field() { dpkg-deb --field "$deb" "$1"; }
[[ $(field Package) == corvane ]] || fail "Package is '$(field Package)'"
[[ $(field Version) == "$version" ]] || fail "Version is '$(field Version)', not $version"
[[ $(field Architecture) == amd64 ]] || fail "Architecture is '$(field Architecture)'"
# Computed from the program's shared libraries, plus the Qt platform plugins it loads at run time.
depends=$(field Depends)
for needed in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 libsodium23 \
    libsecret-1-0 qt6-qpa-plugins; do
    [[ ", $depends," == *", $needed "* || ", $depends," == *", $needed,"* ]] \
        || fail "Depends lacks $needed: $depends"
done

echo "== contents"
listing=$(dpkg-deb --contents "$deb")
echo "$listing"
files=$(awk '$1 !~ /^d/ {print $6}' <<<"$listing" | sort)
expected_files=$(sort <<EOF
./usr/bin/corvane
./usr/share/applications/$app_id.desktop
./usr/share/doc/corvane/changelog.gz
./usr/share/doc/corvane/copyright
./usr/share/icons/hicolor/256x256/apps/$app_id.png
./usr/share/icons/hicolor/48x48/apps/$app_id.png
./usr/share/icons/hicolor/scalable/apps/$app_id.svg
./usr/share/man/man1/corvane.1.gz
./usr/share/metainfo/$app_id.metainfo.xml
EOF
)
[[ $files == "$expected_files" ]] || fail "the package's files differ from the expected list:
$(diff <(echo "$expected_files") <(echo "$files") || true)"
awk '$2 != "root/root" {bad = 1; print "not owned by root: " $0} END {exit bad}' <<<"$listing" >&2 \
    || fail "files not owned by root"
awk '$1 ~ /^d/ && $1 != "drwxr-xr-x" {bad = 1; print "directory not 0755: " $0}
     $1 ~ /^-/ && $6 == "./usr/bin/corvane" && $1 != "-rwxr-xr-x" {bad = 1; print "program not 0755: " $0}
     $1 ~ /^-/ && $6 != "./usr/bin/corvane" && $1 != "-rw-r--r--" {bad = 1; print "file not 0644: " $0}
     END {exit bad}' <<<"$listing" >&2 || fail "wrong modes"

echo "== installed files"
root=$out/root
dpkg-deb --extract "$deb" "$root"
desktop-file-validate "$root/usr/share/applications/$app_id.desktop"
grep -qx "Icon=$app_id" "$root/usr/share/applications/$app_id.desktop" || fail "the desktop entry names another icon"
grep -qx "Exec=corvane %F" "$root/usr/share/applications/$app_id.desktop" || fail "the desktop entry starts another program"
grep -qx "MimeType=text/x-log;" "$root/usr/share/applications/$app_id.desktop" || fail "the desktop entry opens no logs"
# The metainfo file together with the desktop entry and icons it refers to, as a software centre sees them.
appstreamcli validate-tree --no-net --explain "$root"
metainfo=$root/usr/share/metainfo/$app_id.metainfo.xml
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo's release is not $version"
grep -q "<project_license>GPL-3.0-or-later</project_license>" "$metainfo" || fail "the metainfo names no licence"
grep -q "^License: GPL-3.0-or-later$" "$root/usr/share/doc/corvane/copyright" || fail "the copyright file names no licence"
zcat "$root/usr/share/doc/corvane/changelog.gz" | head -1 | grep -q "^corvane ($version)" \
    || fail "the changelog's first entry is not $version"
for size in 48 256; do
    file "$root/usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png" | grep -q "PNG image data, $size x $size," \
        || fail "the ${size}x$size icon is not a PNG of that size"
done
# The X-Mailer text: "Corvane", then the major and minor version.
mailer="Corvane ${version%.*}"
grep -qaF "$mailer" "$root/usr/bin/corvane" || fail "the program does not name itself '$mailer'"

echo "== lintian"
# Errors fail the check; warnings and notes are shown.
lintian --fail-on error --display-info --allow-root --tag-display-limit 0 "$deb"
echo "check-package: $expected is sound"
