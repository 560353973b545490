#!/usr/bin/env bash
# The X11 workspace service against a real desktop: Xvfb, openbox, xterm and a client that
# refuses to close, driven through tests/tools/workspace-probe.
set -euo pipefail

tools="$(dirname "$OSTREL_BIN")/tests"
probe="$tools/workspace-probe"
stubborn="$tools/stubborn-window"
work="$(mktemp -d)"
pids=()

cleanup() {
    local i
    exec 7>&- 2>/dev/null || true
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do wait "${pids[i]}" 2>/dev/null || true; done
    [ -n "${KEEP_WORK:-}" ] && cp -r "$work" /tmp/ws-debug-work; rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; echo "--- probe output" >&2; tail -n 20 "$work/probe.out" >&2 || true; exit 1; }

# Poll up to 20 s for a command to succeed.
wait_for() {
    local what="$1"; shift
    for _ in $(seq 200); do "$@" && return 0; sleep 0.1; done
    fail "$what"
}
last_apps() { grep '^{"apps"' "$work/probe.out" | tail -n 1; }
apps_has() { last_apps | grep -q -- "$1"; }
apps_lacks() { ! last_apps | grep -q -- "$1"; }

# A display of our own and a window manager.
display=90
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
export DISPLAY=":$display"
Xvfb "$DISPLAY" -screen 0 1600x1000x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
wait_for "Xvfb starts" xprop -root >/dev/null 2>&1
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
wait_for "openbox starts" sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'

# Entries of our own only.
export XDG_DATA_HOME="$work/share" XDG_DATA_DIRS="$work/none" XDG_CONFIG_HOME="$work/config"
export DBUS_SESSION_BUS_ADDRESS=disabled: QT_LOGGING_RULES="ostrel.*=true"
mkdir -p "$XDG_DATA_HOME/applications"
entry() { printf '[Desktop Entry]\nType=Application\nName=%s\nExec=%s\n' "$2" "$3" >"$XDG_DATA_HOME/applications/$1.desktop"; }
entry xterm XTerm xterm
entry stubborn Stubborn stubborn-window
entry sleeper Sleeper sleep

# xterm started outside Ostrel, before the probe.
xterm -class XTerm -e sh -c 'sleep 1000' &
pids+=($!)
xterm_pid=$!
wait_for "xterm maps" sh -c "xdotool search --pid $xterm_pid >/dev/null"
xterm_win=$(xdotool search --pid "$xterm_pid" | head -n 1)

mkfifo "$work/in"
"$probe" <"$work/in" >"$work/probe.out" 2>"$work/probe.err" &
pids+=($!)
exec 7>"$work/in"
send() { echo "$*" >&7; }

wait_for "xterm is running as xterm" apps_has "\"id\":\"xterm\",\"name\":\"XTerm\",\"pid\":$xterm_pid,\"regular\":true"

# A focus holder from another app: the stubborn client, which takes focus when mapped.
"$stubborn" --ignore-close --on-term "$work/stubborn.term" &
pids+=($!)
stubborn_pid=$!
wait_for "the stubborn client is running" apps_has "\"id\":\"stubborn\""

echo "minimized by someone else → hidden"
xdotool windowminimize "$xterm_win"
wait_for "xterm reported hidden" apps_has '"hidden":true,"id":"xterm"'

echo "unhide restores without focusing"
active_before=$(xprop -root _NET_ACTIVE_WINDOW)
send unhide xterm
wait_for "xterm reported visible" apps_has '"hidden":false,"id":"xterm"'
xprop -id "$xterm_win" _NET_WM_STATE | grep -q HIDDEN && fail "xterm still _NET_WM_STATE_HIDDEN"
[ "$(xprop -root _NET_ACTIVE_WINDOW)" = "$active_before" ] || fail "unhide moved the focus"

echo "hide minimizes"
send hide xterm
wait_for "xterm hidden by request" apps_has '"hidden":true,"id":"xterm"'
xprop -id "$xterm_win" _NET_WM_STATE | grep -q _NET_WM_STATE_HIDDEN || fail "no _NET_WM_STATE_HIDDEN after hide"

echo "activate restores and focuses"
send activate xterm
wait_for "xterm active" sh -c "xprop -root _NET_ACTIVE_WINDOW | grep -qi \"$(printf '0x%x' "$xterm_win")\""
wait_for "xterm visible after activate" apps_has '"hidden":false,"id":"xterm"'
grep -q '"activate:xterm"' "$work/probe.out" || wait_for "activate reported" grep -q '"activate:xterm"' "$work/probe.out"

echo "a windowless process Ostrel launched counts until it exits"
sleep 1000 &
sleeper_pid=$!
pids+=($sleeper_pid)
send launched "$sleeper_pid" sleeper
wait_for "sleeper running" apps_has "\"id\":\"sleeper\",\"name\":\"Sleeper\",\"pid\":$sleeper_pid,\"regular\":false"
kill "$sleeper_pid"
wait_for "sleeper gone" apps_lacks '"id":"sleeper"'

echo "terminate: a client that ignores the close request keeps its windows and gets no signal"
send terminate stubborn
sleep 7 # longer than the grace period: no signal may come while windows exist
[ -e "$work/stubborn.term" ] && fail "SIGTERM while the window was still there"
send hide xterm
wait_for "the service still answers" sh -c "grep -c '\"done\":\"hide\"' '$work/probe.out' | grep -q 2"
echo "... its window goes, the process stays: SIGTERM follows"
for w in $(xdotool search --classname "^stubborn$"); do xdotool windowunmap "$w"; done
wait_for "SIGTERM delivered" test -e "$work/stubborn.term"
wait_for "stubborn reported gone" apps_lacks '"id":"stubborn"'
grep -q '"terminate:stubborn"' "$work/probe.out" || fail "no terminate notification"

echo "terminate closes xterm politely"
send terminate xterm
wait_for "xterm gone" apps_lacks '"id":"xterm"'
kill -0 "$xterm_pid" 2>/dev/null && fail "xterm still alive"

echo PASS
