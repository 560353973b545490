#!/usr/bin/env bash
# Layouts end to end on X11, through the command line: a group of two apps on Xvfb + openbox.
# After `ostrel save-layout Desk` both windows are moved; `ostrel open Desk` puts them back.
# After `ostrel quit Desk`, the next open places the relaunched apps where they were saved,
# although their Exec lines ask for another geometry. Forget leaves moved windows alone.
set -uo pipefail

: "${OSTREL_BIN:?path of the ostrel binary}" "${OSTREL_SOURCE:?source root}"
source "$OSTREL_SOURCE/scripts/test-desktop"

td_init
td_start_xvfb 1600x1000x24
td_start_openbox
td_start_dbus
td_start_trayer

export XDG_DATA_DIRS=$TD_DIR/none
APPS=$XDG_DATA_HOME/applications
mkdir -p "$APPS" "$XDG_DATA_HOME/Tavrin" "$XDG_CONFIG_HOME/Tavrin"
entry() { # entry ID EXEC CLASS
    printf '[Desktop Entry]\nType=Application\nName=%s\nExec=%s\nStartupWMClass=%s\n' "$1" "$2" "$3" >"$APPS/$1.desktop"
}
entry desk-term "xterm -class DeskTerm -geometry 60x15+10+10 -e sleep 900" DeskTerm
entry desk-clock "xclock -name deskclock -geometry 160x160+20+20" deskclock
cat >"$XDG_DATA_HOME/Tavrin/groups.json" <<EOF
[{"apps": [{"bundleID": "desk-term", "name": "Term", "path": "$APPS/desk-term.desktop"},
           {"bundleID": "desk-clock", "name": "Clock", "path": "$APPS/desk-clock.desktop"}],
  "id": "11111111-1111-4111-8111-111111111111", "name": "Desk"}]
EOF
printf '[General]\ndidAddHideQuitDefaults=true\ndidAddQuitFallback345=true\n' >"$XDG_CONFIG_HOME/Tavrin/Ostrel.conf"

QT_QPA_PLATFORM=xcb QT_LOGGING_RULES="ostrel.*=true" td_spawn ostrel "$OSTREL_BIN"
OSTREL_PID=$TD_PID
wait_for 30 grep -q "ready:" "$TD_LOGS/ostrel.log" || td_fail "ostrel did not start"

window_of() { # the window whose class or instance is $1
    { xdotool search --onlyvisible --class "$1"; xdotool search --onlyvisible --classname "$1"; } 2>/dev/null | head -n 1
}
frame_of() { td_frame_of "$1" | cut -d" " -f1,2; } # the frame's corner
# near CLASS X Y: the window's frame corner within 4 pixels of X,Y.
near() {
    local win x y
    win=$(window_of "$1")
    [[ -n $win ]] || return 1
    read -r x y <<<"$(frame_of "$win")"
    (( (x - $2) * (x - $2) <= 16 && (y - $3) * (y - $3) <= 16 ))
}
running() { "$OSTREL_BIN" list --json | python3 -c 'import json, sys; print(json.load(sys.stdin)[0]["running"])'; }

echo "open, save the layout, move both windows, open again: they come back"
"$OSTREL_BIN" open Desk || td_fail "ostrel open Desk failed"
wait_for 20 eval '[ -n "$(window_of DeskTerm)" ] && [ -n "$(window_of deskclock)" ]' || td_fail "the apps showed no windows"
wait_for 10 eval '[ "$(running)" = 2 ]' || td_fail "Desk does not count two running apps: $("$OSTREL_BIN" list)"
sleep 0.5
xdotool windowmove "$(window_of DeskTerm)" 700 400
xdotool windowmove "$(window_of deskclock)" 1200 150
wait_for 10 near DeskTerm 700 400 || td_fail "the test could not move the terminal: $(frame_of "$(window_of DeskTerm)")"
wait_for 10 near deskclock 1200 150 || td_fail "the test could not move the clock"
"$OSTREL_BIN" save-layout Desk || td_fail "ostrel save-layout Desk failed"
"$OSTREL_BIN" list --json | python3 -c '
import json, sys
apps = json.load(sys.stdin)[0]["apps"]
assert all(a.get("places") for a in apps), apps' || td_fail "list --json does not show both apps' places"
xdotool windowmove "$(window_of DeskTerm)" 100 600
xdotool windowmove "$(window_of deskclock)" 300 100
wait_for 10 near DeskTerm 100 600 || td_fail "the terminal did not move away"
wait_for 10 near deskclock 300 100 || td_fail "the clock did not move away"
"$OSTREL_BIN" open Desk || td_fail "ostrel open Desk (restore) failed"
wait_for 10 near DeskTerm 700 400 || td_fail "open did not put the terminal back: $(frame_of "$(window_of DeskTerm)")"
wait_for 10 near deskclock 1200 150 || td_fail "open did not put the clock back: $(frame_of "$(window_of deskclock)")"
[[ $(pgrep -fc -- "-class DeskTerm") == 1 ]] || td_fail "open started a second terminal"

echo "quit, then open: the relaunched apps are placed where they were saved, not where Exec asks"
"$OSTREL_BIN" quit Desk || td_fail "ostrel quit Desk failed"
wait_for 20 eval '[ -z "$(window_of DeskTerm)" ] && [ -z "$(window_of deskclock)" ]' || td_fail "quit left windows"
wait_for 20 eval '[ "$(running)" = 0 ]' || td_fail "quit left apps running: $("$OSTREL_BIN" list)"
"$OSTREL_BIN" open Desk || td_fail "ostrel open Desk (relaunch) failed"
wait_for 20 near DeskTerm 700 400 || td_fail "the relaunched terminal is not where it was saved: $(frame_of "$(window_of DeskTerm)")"
wait_for 20 near deskclock 1200 150 || td_fail "the relaunched clock is not where it was saved: $(frame_of "$(window_of deskclock)")"

echo "forget: open leaves moved windows where they are"
"$OSTREL_BIN" forget-layout Desk || td_fail "ostrel forget-layout Desk failed"
"$OSTREL_BIN" list --json | grep -q '"places"' && td_fail "list --json still shows places after forget-layout"
xdotool windowmove "$(window_of DeskTerm)" 200 200
wait_for 10 near DeskTerm 200 200 || td_fail "the terminal did not move"
"$OSTREL_BIN" open Desk || td_fail "ostrel open Desk (after forget) failed"
sleep 1
near DeskTerm 200 200 || td_fail "open moved a window that has no saved place: $(frame_of "$(window_of DeskTerm)")"
"$OSTREL_BIN" quit Desk
td_alive "$OSTREL_PID" || td_fail "ostrel died"
echo "PASS: layouts on X11"
