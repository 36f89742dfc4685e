#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a command inside a throw-away desktop session, as a person's desktop would run it:
# an X server (Xvfb, on a free display), a window manager (openbox), a private D-Bus session bus
# and a Secret Service (gnome-keyring-daemon) whose fresh data folder holds no keyring at all, so
# there is no default collection: storing into it would prompt to create one. Everything is torn
# down afterwards, each part given a few seconds before it is killed.
#
#   desktop-session.sh [options] -- command [args...]
#
#   --login-keyring PASSWORD   start the keyring with an unlocked "login" keyring (the default
#                              collection), made with this password, instead of none
#   --no-keyring               no Secret Service at all (the bus still runs)
#   --timeout SECONDS          end the command (TERM, then KILL 5 s later) after this long
#
# The command runs with DISPLAY, DBUS_SESSION_BUS_ADDRESS and XDG_RUNTIME_DIR of the session, and
# DESKTOP_SESSION_DIR, a private folder of the session (removed afterwards) that also holds the
# keyring's HOME and XDG_DATA_HOME; its own HOME and XDG folders are left as they are.
# Exit status: the command's; 125 when the session could not be started.
set -uo pipefail

login_password=
with_keyring=1
command_timeout=
while [[ $# -gt 0 ]]; do
    case $1 in
    --login-keyring) login_password=${2-}; shift 2 ;;
    --no-keyring) with_keyring=0; shift ;;
    --timeout) command_timeout=${2-}; shift 2 ;;
    --) shift; break ;;
    *) echo "desktop-session: unknown option $1" >&2; exit 125 ;;
    esac
done
if [[ $# -eq 0 ]]; then
    echo "usage: desktop-session.sh [--login-keyring PASSWORD] [--no-keyring] [--timeout SECONDS] -- command [args...]" >&2
    exit 125
fi

for tool in Xvfb openbox dbus-daemon xdpyinfo; do
    command -v "$tool" >/dev/null || { echo "desktop-session: $tool is missing (scripts/install-deps.sh)" >&2; exit 125; }
done
if [[ $with_keyring == 1 ]] && ! command -v gnome-keyring-daemon >/dev/null; then
    echo "desktop-session: gnome-keyring-daemon is missing (scripts/install-deps.sh)" >&2
    exit 125
fi

session=$(mktemp -d "${TMPDIR:-/tmp}/desktop-session.XXXXXX") || exit 125
chmod 700 "$session"
mkdir -m 700 "$session/runtime" "$session/home" "$session/home/data" "$session/home/config"
pids=()        # started here, ended in reverse order
bus_pid=

log() { echo "desktop-session: $*" >&2; }

# Ends one process: TERM, up to 5 s, then KILL.
end_process() {
    local pid=$1
    kill -0 "$pid" 2>/dev/null || { wait "$pid" 2>/dev/null; return; }
    kill -TERM "$pid" 2>/dev/null
    for _ in $(seq 50); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
}

teardown() {
    trap - EXIT INT TERM HUP
    # What the bus started on demand (a prompter, a keyring) belongs to the session too; such a
    # service may have left the bus's process, but it carries the bus's address.
    if [[ -n ${DBUS_SESSION_BUS_ADDRESS-} && -n $bus_pid ]]; then
        local environ pid
        for environ in $(grep -laF "DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS" /proc/[0-9]*/environ 2>/dev/null); do
            pid=${environ#/proc/}
            pid=${pid%/environ}
            # The session's own parts are ended in order below.
            [[ $pid == "$$" || " ${pids[*]} " == *" $pid "* ]] || kill -TERM "$pid" 2>/dev/null
        done
    fi
    local i
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        end_process "${pids[i]}"
    done
    rm -rf "$session"
}
trap teardown EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
trap 'exit 129' HUP

# Waits up to $1 tenths of a second for the command in $2... to succeed.
wait_for() {
    local tenths=$1
    shift
    for _ in $(seq "$tenths"); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}

# The X server picks a free display itself and tells it through a descriptor.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$session/display" \
    >"$session/xvfb.log" 2>&1 &
pids+=($!)
if ! wait_for 100 test -s "$session/display"; then
    log "the X server did not start"; cat "$session/xvfb.log" >&2; exit 125
fi
export DISPLAY=":$(tr -dc 0-9 <"$session/display")"
if ! wait_for 100 xdpyinfo; then
    log "the X server on $DISPLAY does not answer"; exit 125
fi

export XDG_RUNTIME_DIR=$session/runtime
dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$session/bus" \
    >"$session/bus.log" 2>&1 &
bus_pid=$!
pids+=("$bus_pid")
if ! wait_for 100 test -s "$session/bus"; then
    log "the session bus did not start"; cat "$session/bus.log" >&2; exit 125
fi
DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$session/bus")
export DBUS_SESSION_BUS_ADDRESS

openbox --sm-disable >"$session/openbox.log" 2>&1 &
pids+=($!)
# A window manager owns the screen's WM_S0 selection once it runs.
if ! wait_for 100 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'; then
    log "the window manager did not start"; cat "$session/openbox.log" >&2; exit 125
fi

if [[ $with_keyring == 1 ]]; then
    # A home of its own: no keyring from an earlier session or from the user's real home.
    (
        export HOME=$session/home XDG_DATA_HOME=$session/home/data XDG_CONFIG_HOME=$session/home/config
        if [[ -n $login_password ]]; then
            printf '%s' "$login_password" |
                exec gnome-keyring-daemon --foreground --unlock --components=secrets
        else
            exec gnome-keyring-daemon --foreground --components=secrets </dev/null
        fi
    ) >"$session/keyring.log" 2>&1 &
    pids+=($!)
    has_secrets() {
        local reply
        reply=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
            org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets) && [[ $reply == *"boolean true"* ]]
    }
    if ! wait_for 100 has_secrets; then
        log "the keyring did not start"; cat "$session/keyring.log" >&2; exit 125
    fi
fi

export DESKTOP_SESSION_DIR=$session
if [[ -n $command_timeout ]]; then
    timeout -k 5 "$command_timeout" "$@" 0<&0 &
else
    "$@" 0<&0 &
fi
command_pid=$!
pids+=("$command_pid")
wait "$command_pid"
status=$?
exit "$status"
