#!/usr/bin/env bash
# The X11 workspace service against a real desktop: Xvfb, openbox, xterm and a client that
# refuses to close, driven through tests/tools/workspace-probe.
set -uo pipefail

tools="$(dirname "$OSTREL_BIN")/tests"
probe="$tools/workspace-probe"
stubborn="$tools/stubborn-window"
source "$OSTREL_SOURCE/scripts/test-desktop"

td_init
td_start_xvfb
td_start_openbox
work=$TD_DIR

fail() {
    echo "--- probe output" >&2; tail -n 20 "$work/probe.out" >&2 || true
    td_fail "$@"
}
# Poll up to 20 s for a command to succeed.
expect() {
    local what="$1"; shift
    wait_for 20 "$@" || fail "$what"
}
last_apps() { grep '^{"apps"' "$work/probe.out" | tail -n 1; }
apps_has() { last_apps | grep -q -- "$1"; }
apps_lacks() { ! last_apps | grep -q -- "$1"; }

# Entries of our own only.
export XDG_DATA_DIRS="$work/none" QT_LOGGING_RULES="ostrel.*=true"
mkdir -p "$XDG_DATA_HOME/applications"
entry() { printf '[Desktop Entry]\nType=Application\nName=%s\nExec=%s\n' "$2" "$3" >"$XDG_DATA_HOME/applications/$1.desktop"; }
entry xterm XTerm xterm
entry stubborn Stubborn stubborn-window
entry sleeper Sleeper sleep

# xterm started outside Ostrel, before the probe.
td_spawn xterm xterm -class XTerm -e sh -c 'sleep 1000'
xterm_pid=$TD_PID
expect "xterm maps" sh -c "xdotool search --pid $xterm_pid >/dev/null"
xterm_win=$(xdotool search --pid "$xterm_pid" | head -n 1)

mkfifo "$work/in"
"$probe" <"$work/in" >"$work/probe.out" 2>"$TD_LOGS/probe.log" &
td_track $! probe
exec 7>"$work/in"
send() { echo "$*" >&7; }

expect "xterm is running as xterm" apps_has "\"id\":\"xterm\",\"name\":\"XTerm\",\"pid\":$xterm_pid,\"regular\":true"

# A focus holder from another app: the stubborn client, which takes focus when mapped.
td_spawn stubborn "$stubborn" --ignore-close --on-term "$work/stubborn.term"
expect "the stubborn client is running" apps_has "\"id\":\"stubborn\""

echo "minimized by someone else → hidden"
xdotool windowminimize "$xterm_win"
expect "xterm reported hidden" apps_has '"hidden":true,"id":"xterm"'

echo "unhide restores without focusing"
active_before=$(xprop -root _NET_ACTIVE_WINDOW)
send unhide xterm
expect "xterm reported visible" apps_has '"hidden":false,"id":"xterm"'
xprop -id "$xterm_win" _NET_WM_STATE | grep -q HIDDEN && fail "xterm still _NET_WM_STATE_HIDDEN"
[ "$(xprop -root _NET_ACTIVE_WINDOW)" = "$active_before" ] || fail "unhide moved the focus"

echo "hide minimizes"
send hide xterm
expect "xterm hidden by request" apps_has '"hidden":true,"id":"xterm"'
xprop -id "$xterm_win" _NET_WM_STATE | grep -q _NET_WM_STATE_HIDDEN || fail "no _NET_WM_STATE_HIDDEN after hide"

echo "activate restores and focuses"
send activate xterm
expect "xterm active" sh -c "xprop -root _NET_ACTIVE_WINDOW | grep -qi \"$(printf '0x%x' "$xterm_win")\""
expect "xterm visible after activate" apps_has '"hidden":false,"id":"xterm"'
grep -q '"activate:xterm"' "$work/probe.out" || expect "activate reported" grep -q '"activate:xterm"' "$work/probe.out"

echo "a windowless process Ostrel launched counts until it exits"
td_spawn sleeper sleep 1000
sleeper_pid=$TD_PID
send launched "$sleeper_pid" sleeper
expect "sleeper running" apps_has "\"id\":\"sleeper\",\"name\":\"Sleeper\",\"pid\":$sleeper_pid,\"regular\":false"
kill "$sleeper_pid"
expect "sleeper gone" apps_lacks '"id":"sleeper"'

echo "terminate: a client that ignores the close request keeps its windows and gets no signal"
send terminate stubborn
sleep 7 # longer than the grace period: no signal may come while windows exist
[ -e "$work/stubborn.term" ] && fail "SIGTERM while the window was still there"
send hide xterm
expect "the service still answers" sh -c "grep -c '\"done\":\"hide\"' '$work/probe.out' | grep -q 2"
echo "... its window goes, the process stays: SIGTERM follows"
for w in $(xdotool search --classname "^stubborn$"); do xdotool windowunmap "$w"; done
expect "SIGTERM delivered" test -e "$work/stubborn.term"
expect "stubborn reported gone" apps_lacks '"id":"stubborn"'
grep -q '"terminate:stubborn"' "$work/probe.out" || fail "no terminate notification"

echo "terminate closes xterm politely"
send terminate xterm
expect "xterm gone" apps_lacks '"id":"xterm"'
kill -0 "$xterm_pid" 2>/dev/null && fail "xterm still alive"

echo PASS
