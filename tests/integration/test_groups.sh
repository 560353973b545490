#!/usr/bin/env bash
# Groups on a real desktop, driven by their shortcuts and the command line: open launches
# what is not running and restores what is; hide minimizes every app and, again, restores them
# and activates the first; quit closes them politely; an app started outside Ostrel counts as
# running; a browser entry gets its profile arguments, URLs and delays; an app that refuses to
# close leaves Ostrel responsive.
set -uo pipefail

: "${OSTREL_BIN:?path of the ostrel binary}" "${OSTREL_SOURCE:?source root}"
STUBBORN=$(dirname "$OSTREL_BIN")/tests/stubborn-window
STARTUP_LISTEN=$(dirname "$OSTREL_BIN")/tests/startup-listen
source "$OSTREL_SOURCE/scripts/test-desktop"

td_init
td_start_xvfb
td_start_openbox
td_start_dbus

# Only our own entries: no desktop entry of the machine can match our windows.
export XDG_DATA_DIRS=$TD_DIR/no-system-entries
APPS=$XDG_DATA_HOME/applications
mkdir -p "$APPS" "$XDG_DATA_DIRS" "$XDG_DATA_HOME/Tavrin" "$XDG_CONFIG_HOME/Tavrin"
entry() { # entry ID NAME EXEC [StartupWMClass]
    printf '[Desktop Entry]\nType=Application\nName=%s\nExec=%s\n' "$2" "$3" >"$APPS/$1.desktop"
    [ -n "${4:-}" ] && printf 'StartupWMClass=%s\n' "$4" >>"$APPS/$1.desktop"
}
entry ostrel-term "Test Term" "xterm -class OstrelTerm -e sleep 600" OstrelTerm
printf 'StartupNotify=true\nIcon=utilities-terminal\n' >>"$APPS/ostrel-term.desktop"
entry ostrel-clock "Test Clock" "xclock -name ostrelclock" ostrelclock
entry stubborn Stubborn "$STUBBORN --ignore-close"
# A Chromium-family browser whose program only records how it was called.
cat >"$TD_DIR/browser" <<'SH'
#!/bin/sh
printf '%s|%s\n' "$(date +%s.%N)" "$*" >>"$BROWSER_LOG"
SH
chmod +x "$TD_DIR/browser"
export BROWSER_LOG=$TD_DIR/browser.log
entry chromium Chromium "$TD_DIR/browser %U"

app() { printf '{"bundleID": "%s", "name": "%s", "path": "%s/%s.desktop"}' "$1" "$1" "$APPS" "$1"; }
cat >"$XDG_DATA_HOME/Tavrin/groups.json" <<GROUPS
[
    {"apps": [$(app ostrel-term), $(app ostrel-clock)],
     "hotkey": {"key": "1", "keyCode": 18, "modifiers": 256},
     "hideHotkey": {"key": "1", "keyCode": 18, "modifiers": 2304},
     "quitHotkey": {"key": "1", "keyCode": 18, "modifiers": 768},
     "id": "11111111-1111-4111-8111-111111111111", "name": "Work"},
    {"apps": [{"bundleID": "chromium", "name": "Chromium", "path": "$APPS/chromium.desktop",
               "profileLaunches": [
                   {"id": "A1111111-1111-4111-8111-111111111111", "profileDir": "Default",
                    "urlList": ["a.example, https://b.example/x"]},
                   {"id": "A2222222-2222-4222-8222-222222222222", "profileDir": "Profile 1",
                    "urlList": ["--incognito"]}]}],
     "id": "22222222-2222-4222-8222-222222222222", "name": "Browse"},
    {"apps": [$(app stubborn)], "id": "33333333-3333-4333-8333-333333333333", "name": "Stuck"}
]
GROUPS
printf '[General]\ndidAddHideQuitDefaults=true\ndidAddQuitFallback345=true\n' >"$XDG_CONFIG_HOME/Tavrin/Ostrel.conf"

LOG=$TD_LOGS/ostrel.log
QT_QPA_PLATFORM=xcb QT_LOGGING_RULES="ostrel.*=true" td_spawn ostrel "$OSTREL_BIN"
OSTREL_PID=$TD_PID
wait_for 30 grep -q "ready:" "$LOG" || td_fail "ostrel did not start"
"$OSTREL_BIN" list | grep -qx "Running apps: X11 (window manager)" || td_fail "ostrel list does not name the X11 backend: $("$OSTREL_BIN" list)"

is_hidden() { xprop -id "$1" _NET_WM_STATE | grep -q _NET_WM_STATE_HIDDEN; }
is_shown() { ! is_hidden "$1"; }
has_window() { xdotool search --classname "$1" >/dev/null 2>&1 || xdotool search --class "$1" >/dev/null 2>&1; }
no_window() { ! has_window "$1"; }
running_is() { # running_is NUMBER COUNT: the group's running count, from the command line
    [ "$("$OSTREL_BIN" list --json | python3 -c "import json,sys; print(json.load(sys.stdin)[$1 - 1]['running'])")" = "$2" ]
}
is_active() { xprop -root _NET_ACTIVE_WINDOW | grep -qi "$(printf '0x%x' "$1")"; }

echo "open: both apps launch"
td_spawn startup-listen "$STARTUP_LISTEN"
wait_for 10 grep -q listening "$TD_LOGS/startup-listen.log" || td_fail "startup-listen did not start"
xdotool key super+1
wait_for 20 has_window OstrelTerm || td_fail "the terminal did not start"
wait_for 20 has_window ostrelclock || td_fail "the clock did not start"
TERM_WIN=$(xdotool search --class OstrelTerm | head -n 1)
CLOCK_WIN=$(xdotool search --classname ostrelclock | head -n 1)
# The terminal's startup id carries the time of the key press, for the window manager's focus rules.
TERM_PID=$(xdotool getwindowpid "$TERM_WIN")
tr '\0' '\n' <"/proc/$TERM_PID/environ" | grep -Eq '^DESKTOP_STARTUP_ID=ostrel-[0-9]+-[0-9]+_TIME[1-9][0-9]*$' \
    || td_fail "no startup id with the press's time: $(tr '\0' '\n' <"/proc/$TERM_PID/environ" | grep STARTUP)"
wait_for 10 running_is 1 2 || td_fail "the group does not count its two running apps: $("$OSTREL_BIN" list)"
# Launch feedback for the entry that asks for it: its "new:" message, with the same id.
STARTUP_ID=$(tr '\0' '\n' <"/proc/$TERM_PID/environ" | sed -n 's/^DESKTOP_STARTUP_ID=//p')
expected="new: ID=$STARTUP_ID NAME=Test\\ Term SCREEN=0 BIN=xterm ICON=utilities-terminal TIMESTAMP=${STARTUP_ID##*_TIME} WMCLASS=OstrelTerm APPLICATION_ID=$APPS/ostrel-term.desktop"
wait_for 10 grep -qxF "$expected" "$TD_LOGS/startup-listen.log" \
    || td_fail "no startup notification for the terminal: wanted [$expected], got [$(cat "$TD_LOGS/startup-listen.log")]"
grep -q "ostrelclock" "$TD_LOGS/startup-listen.log" && td_fail "feedback for the clock, whose entry does not ask for it"

echo "open again restores a minimized app, without starting a second one"
xdotool windowminimize "$TERM_WIN"
wait_for 10 is_hidden "$TERM_WIN" || td_fail "the terminal did not minimize"
xdotool key super+1
wait_for 10 is_shown "$TERM_WIN" || td_fail "open did not restore the minimized terminal"
sleep 1
[ "$(xdotool search --class OstrelTerm | wc -l)" = 1 ] || td_fail "open started a second terminal"

echo "hide minimizes every app; again restores them and activates the first"
xdotool key alt+super+1
wait_for 10 is_hidden "$TERM_WIN" || td_fail "hide left the terminal shown"
wait_for 10 is_hidden "$CLOCK_WIN" || td_fail "hide left the clock shown"
xdotool key alt+super+1
wait_for 10 is_shown "$TERM_WIN" || td_fail "the second hide did not restore the terminal"
wait_for 10 is_shown "$CLOCK_WIN" || td_fail "the second hide did not restore the clock"
wait_for 10 is_active "$TERM_WIN" || td_fail "the first app was not activated: $(xprop -root _NET_ACTIVE_WINDOW)"

echo "quit closes them and they exit"
xdotool key shift+super+1
wait_for 15 no_window OstrelTerm || td_fail "quit left the terminal open"
wait_for 15 no_window ostrelclock || td_fail "quit left the clock open"
wait_for 10 running_is 1 0 || td_fail "the apps still count as running"

echo "an app started outside Ostrel counts as running"
xterm -class OstrelTerm -e sleep 600 &
td_track $! "outside xterm"
wait_for 15 running_is 1 1 || td_fail "the xterm started by hand is not seen: $("$OSTREL_BIN" list)"

echo "a browser gets its profiles, URLs and delays"
"$OSTREL_BIN" open Browse || td_fail "open Browse failed"
wait_for 15 sh -c '[ "$(wc -l <"$BROWSER_LOG" 2>/dev/null)" = 2 ]' || td_fail "the browser was not launched twice: $(cat "$BROWSER_LOG" 2>/dev/null)"
python3 - "$BROWSER_LOG" <<'PY' || td_fail "wrong browser arguments: $(cat "$BROWSER_LOG")"
import sys
lines = [l.rstrip("\n").split("|", 1) for l in open(sys.argv[1])]
(t1, a1), (t2, a2) = lines
assert a1 == "--profile-directory=Default https://a.example https://b.example/x", a1
assert a2 == "--profile-directory=Profile 1", a2   # "--incognito" never reaches the arguments
gap = float(t2) - float(t1)
assert 1.2 < gap < 6, gap                         # the second profile waits for the first launch
PY

echo "an app that refuses to close leaves Ostrel responsive"
"$OSTREL_BIN" open Stuck || td_fail "open Stuck failed"
wait_for 15 running_is 3 1 || td_fail "the stubborn app is not seen"
"$OSTREL_BIN" quit Stuck || td_fail "quit Stuck failed"
for _ in 1 2 3; do
    timeout 5 "$OSTREL_BIN" list >/dev/null || td_fail "Ostrel stopped answering while an app refused to close"
    sleep 0.5
done
running_is 3 1 || td_fail "the stubborn app was killed instead of asked"
kill -0 "$OSTREL_PID" || td_fail "ostrel died"
pkill -f stubborn-window
echo "test_groups: all checks passed"
