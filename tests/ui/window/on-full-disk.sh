#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a command with CORVANE_FULL_DISK naming an empty folder on a file system of 64 KiB, which
# the command can fill: a tmpfs in a mount namespace of its own, gone with the command. Exits 77
# (skipped) where no mount namespace can be made (it takes root).
#
#   on-full-disk.sh command [args...]
set -uo pipefail

if [[ -z ${CORVANE_FULL_DISK_NAMESPACE-} ]]; then
    if [[ $(id -u) -ne 0 ]] || ! unshare --mount --propagation private true 2>/dev/null; then
        echo "on-full-disk: no mount namespace can be made here (it takes root); skipped"
        exit 77
    fi
    CORVANE_FULL_DISK_NAMESPACE=1 exec unshare --mount --propagation private "$0" "$@"
fi

folder=$(mktemp -d "${TMPDIR:-/tmp}/full-disk.XXXXXX") || exit 1
if ! mount -t tmpfs -o size=64k,mode=0700 tmpfs "$folder"; then
    rmdir "$folder"
    echo "on-full-disk: cannot mount a tmpfs; skipped"
    exit 77
fi
CORVANE_FULL_DISK=$folder "$@"
status=$?
umount "$folder"
rmdir "$folder"
exit "$status"
