#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Inside a desktop session (tests/support/desktop-session.sh): starts the real program on a fresh
# home whose settings hold a plain-text password, waits for its window, ends it with SIGTERM (the
# program closes its window and saves, as at a logout) and checks that it ended within a few
# seconds, that the settings are on disk with the password now protected, where its key went,
# and that a later load reads the password back.
#
#   close-saves.sh CORVANE SETTINGS_PROBE key-file|keyring
set -uo pipefail

corvane=$1
probe=$2
expected_place=$3
close_limit_ms=5000   # "a few seconds"; the keyring's own bound is 5 s per save

fail() { echo "FAIL: $*" >&2; exit 1; }

home=$(mktemp -d "${TMPDIR:-/tmp}/corvane-close.XXXXXX") || exit 1
cleanup() {
    [[ -n ${pid-} ]] && kill -KILL "$pid" 2>/dev/null
    rm -rf "$home"
}
trap cleanup EXIT
export HOME=$home
unset XDG_CONFIG_HOME XDG_DATA_HOME QT_QPA_PLATFORM
settings=$home/.config/Corvane/settings.reg
key_file=$home/.local/share/Corvane/settings.key

mkdir -p "$(dirname "$settings")"
cat >"$settings" <<'EOF'
Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\SOFTWARE\Corvane\Settings]
"AuthorID"="12345"
"EmailServer"="smtp.example.org:2525"
"User"="mailer"
"Password"="hunter2"
"EmailTo"="reports@dshield.example"
"EmailFrom"="me@example.org"
"cc"=dword:00000001
"NETBIOS-NS"=dword:00000000
EOF

"$corvane" >"$home/corvane.log" 2>&1 &
pid=$!

# Up: its window is mapped and its SIGTERM handler is in place.
catches_term() { grep -q '^SigCgt:' "/proc/$pid/status" && (( 0x$(awk '/^SigCgt:/ {print $2}' "/proc/$pid/status") & (1 << 14) )); }
# A top-level window of the program's class (read whole first: grep -q ending the pipe early
# would fail it under pipefail).
window_shown() {
    local tree
    tree=$(xwininfo -root -tree 2>/dev/null) && grep -qF '("corvane" "Corvane")' <<<"$tree"
}
for _ in $(seq 300); do
    kill -0 "$pid" 2>/dev/null || { cat "$home/corvane.log" >&2; fail "the program ended before its window showed"; }
    catches_term && window_shown && break
    sleep 0.1
done
if ! window_shown; then
    xwininfo -root -tree | grep -E '^ +0x' | grep -v 'has no name' >&2
    cat "$home/corvane.log" >&2
    fail "no window within 30 s"
fi

start=$(date +%s%N)
kill -TERM "$pid"
for _ in $(seq 300); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.02
done
if kill -0 "$pid" 2>/dev/null; then
    xwininfo -root -tree | grep -E '^ +0x' | grep -v 'has no name' >&2
    fail "the program did not end within 6 s of SIGTERM (a prompt nobody answers?)"
fi
wait "$pid"
status=$?
pid=
elapsed_ms=$(( ($(date +%s%N) - start) / 1000000 ))
echo "closed in ${elapsed_ms} ms after SIGTERM, exit status $status"
[[ $status == 0 ]] || { cat "$home/corvane.log" >&2; fail "exit status $status"; }
(( elapsed_ms <= close_limit_ms )) || fail "closing took ${elapsed_ms} ms"

grep -q '^"AuthorID"="12345"$' "$settings" || fail "AuthorID not on disk: $(cat "$settings")"
grep -q '^"EmailServer"="smtp.example.org:2525"$' "$settings" || fail "EmailServer not on disk"
grep -q '^"Password"=hex:43,56,50,31,' "$settings" || fail "the password is not stored protected: $(cat "$settings")"
grep -q 'hunter2' "$settings" && fail "the plain password is still on disk"

case $expected_place in
key-file)
    [[ -f $key_file ]] || fail "no key file although no default keyring exists"
    [[ $(stat -c %a "$key_file") == 600 ]] || fail "key file mode $(stat -c %a "$key_file")"
    [[ $(stat -c %a "$(dirname "$key_file")") == 700 ]] || fail "key folder is not private"
    ;;
keyring)
    [[ -e $key_file ]] && fail "a key file was made although an unlocked default keyring exists"
    ;;
*) fail "unknown place $expected_place" ;;
esac

# A later start reads the password back with the key (from the keyring or the file).
probe_output=$("$probe") || fail "the settings do not load back: $probe_output"
grep -qx 'Password=hunter2' <<<"$probe_output" || fail "the password does not read back: $probe_output"
grep -qx 'cc=1' <<<"$probe_output" || fail "cc does not read back: $probe_output"
echo "PASS: settings on disk, key in the $expected_place"
