#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian package with apt-get into a throw-away root, starts the program there the
# way its desktop entry does, and removes the package again. The throw-away root is this system's
# root under an overlay whose writable layer is a tmpfs, in a mount namespace of its own: nothing
# it installs or removes reaches the real system, and all of it is gone when the namespace ends.
# It runs without a network (a network namespace of its own), so apt-get cannot download anything:
# the package's dependencies must already be installed here.
#
#   try-install.sh DEB APP_ID
#
# Exits 77 (skipped) where no throw-away root can be had (not root, or no mount namespaces).
set -euo pipefail
deb=$(realpath "$1")
app_id=$2

if [[ ${CORVANE_IN_THROWAWAY_ROOT:-} != 1 ]]; then
    if [[ $(id -u) -ne 0 ]] || ! unshare --mount --net --propagation private true 2>/dev/null; then
        echo "try-install: no throw-away root here (needs root and mount namespaces); skipped"
        exit 77
    fi
    scratch=$(mktemp -d)
    status=0
    CORVANE_IN_THROWAWAY_ROOT=1 CORVANE_SCRATCH=$scratch unshare --mount --net --propagation private "$0" "$@" \
        || status=$?
    rmdir "$scratch"
    exit "$status"
fi

fail() { echo "try-install: $*" >&2; exit 1; }

# In the private mount namespace from here on: its mounts end with it.
scratch=$CORVANE_SCRATCH
mount -t tmpfs -o mode=0755 tmpfs "$scratch" \
    || { echo "try-install: cannot mount a tmpfs; skipped"; exit 77; }
mkdir "$scratch/upper" "$scratch/work" "$scratch/root"
mount -t overlay overlay -o "lowerdir=/,upperdir=$scratch/upper,workdir=$scratch/work" "$scratch/root" \
    || { echo "try-install: cannot mount an overlay; skipped"; exit 77; }
root=$scratch/root
for fs in dev proc sys; do
    mount --rbind "/$fs" "$root/$fs"
done
mount -t tmpfs tmpfs "$root/tmp"
cp "$deb" "$root/tmp/"
# man-db's index is rebuilt on every install and removal; there is no manual reader here.
rm -f "$root/var/lib/man-db/auto-update"
inside() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/tmp/home LANG=C.UTF-8 "$@"; }
export DEBIAN_FRONTEND=noninteractive

echo "== apt-get install ./$(basename "$deb")"
inside apt-get install --yes --no-install-recommends "/tmp/$(basename "$deb")"
[[ $(inside dpkg-query -W -f '${db:Status-Status}' corvane) == installed ]] || fail "corvane is not installed"
inside dpkg -L corvane

if inside ldd /usr/bin/corvane | grep 'not found'; then
    fail "the program's libraries are missing"
fi

echo "== start from the desktop entry"
desktop=/usr/share/applications/$app_id.desktop
# Started with no file, as a menu starts it: the launcher drops the file field codes.
command=$(sed -n 's/^Exec=//p' "$root$desktop" | sed 's/ %[fFuU]//g')
[[ -n $command ]] || fail "$desktop has no Exec line"
mkdir -p "$root/tmp/home" "$root/tmp/runtime"
chmod 0700 "$root/tmp/runtime"
# Not through inside(): $! must be the program itself (chroot and env replace themselves with it).
chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/tmp/home LANG=C.UTF-8 \
    QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=/tmp/runtime $command &
program=$!
trap 'kill -KILL "$program" 2>/dev/null || true' EXIT
sleep 3
kill -0 "$program" 2>/dev/null || { wait "$program" || true; fail "'$command' ended by itself"; }
# Ended as the desktop ends a program: it closes its window and saves its settings.
kill -TERM "$program"
status=0
timeout 20 tail --pid="$program" -f /dev/null || fail "'$command' did not end on SIGTERM"
wait "$program" || status=$?
trap - EXIT
[[ $status -eq 0 ]] || fail "'$command' ended with status $status on SIGTERM"
[[ -f $root/tmp/home/.config/Corvane/settings.reg ]] || fail "'$command' saved no settings"

echo "== apt-get remove corvane"
inside apt-get remove --yes --purge corvane
for path in /usr/bin/corvane "$desktop" /usr/share/metainfo/$app_id.metainfo.xml \
    /usr/share/icons/hicolor/scalable/apps/$app_id.svg /usr/share/doc/corvane; do
    [[ ! -e $root$path ]] || fail "$path is left after removal"
done
echo "try-install: installed, started and removed cleanly"
