#!/usr/bin/env bash
# What a screen reader gets from Ostrel on a real X server, read over AT-SPI as Orca reads it:
# in the editor and the panel every text shows as a label or heading, every control has a
# name no other control of its window has, the sidebar's rows are list items whose "Press"
# selects; a group deleted through "Delete group" is told as an alert that shows, and its
# "Undo" brings it back.
set -uo pipefail

: "${OSTREL_BIN:?path of the ostrel binary}" "${OSTREL_SOURCE:?source root}" "${OSTREL_GRABKEY:?path of tests/tools/grabkey}"
source "$OSTREL_SOURCE/scripts/test-desktop"

# The Debian interpreter: the introspection bindings are a Debian package.
PY=/usr/bin/python3
DUMP=$OSTREL_SOURCE/tests/tools/atspi-dump.py

td_init
td_start_xvfb
td_start_openbox
td_start_dbus

WORK=7B0C1E52-3D1A-4C55-9A43-0D6A1C2B3E01
PLAY=2F7C9D10-6B8E-4E2A-8C3D-5A9B0E1F2C02
GROUPS_FILE=$XDG_DATA_HOME/Tavrin/groups.json
mkdir -p "$XDG_DATA_HOME/Tavrin" "$XDG_CONFIG_HOME/Tavrin"
cat >"$GROUPS_FILE" <<EOF2
[
    {"apps": [], "hotkey": {"key": "1", "keyCode": 18, "modifiers": 256}, "id": "$WORK", "name": "Work"},
    {"apps": [], "hotkey": {"key": "2", "keyCode": 19, "modifiers": 256}, "id": "$PLAY", "name": "Play"}
]
EOF2
printf '[General]\ndidAddHideQuitDefaults=true\ndidAddQuitFallback345=true\n' >"$XDG_CONFIG_HOME/Tavrin/Ostrel.conf"

# The accessibility bus, started here rather than by the session bus so that it ends with the
# test; Qt joins it at once rather than waiting to be asked by a screen reader.
td_spawn atspi-bus /usr/libexec/at-spi-bus-launcher --launch-immediately
wait_for 10 eval 'dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress' \
    || td_fail "the accessibility bus did not start"
LOG=$TD_LOGS/ostrel.log
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb QT_LOGGING_RULES="ostrel.*=true" td_spawn ostrel "$OSTREL_BIN"
OSTREL_PID=$TD_PID
wait_for 30 grep -q "ready:" "$LOG" || td_fail "ostrel did not start"

dump() { "$PY" "$DUMP" Ostrel dump 2>>"$TD_LOGS/atspi.log"; }
shows() { dump | grep -F -- "$1" >/dev/null; } # all read: no broken pipe for the dump
press() { "$PY" "$DUMP" Ostrel press "$1" 2>>"$TD_LOGS/atspi.log" || td_fail "no \"$1\" to press"; }
check() {
    local out
    out=$("$PY" "$DUMP" Ostrel check 2>>"$TD_LOGS/atspi.log") || td_fail "$1: ${out:-no window shows}"$'\n'"$(dump)"
}
names() { tr -d ' \n' <"$GROUPS_FILE" | grep -o '"name":"[^"]*"' | cut -d'"' -f4 | paste -sd' '; }

# --- the editor -------------------------------------------------------------------------------
"$OSTREL_BIN" show-editor || td_fail "show-editor failed"
wait_for 20 shows 'list item "Group 1, Work, opens with Super+1" selectable selected' \
    || td_fail "the editor's first row is not a selected list item"$'\n'"$(dump)"
for line in 'heading "Groups"' 'heading "Apps"' 'label "Group 01 / 02"' 'label "Opens all apps"' \
    'label "0 of 0 open"' 'push button "Open shortcut: Super+1"' 'push button "Clear open shortcut"' \
    'push button "Hide shortcut: Record shortcut"' 'push button "Quit shortcut: Record shortcut"' \
    'list item "Group 2, Play, opens with Super+2" selectable focusable action:Press'; do
    shows "$line" || td_fail "the editor does not show: $line"$'\n'"$(dump)"
done
check "the editor"

# A shortcut another application holds: the line under its row is told as it appears.
td_spawn events "$PY" "$DUMP" Ostrel listen 120
EVENTS=$TD_LOGS/events.log
wait_for 10 grep -q "^listening" "$EVENTS" || td_fail "no listener on the accessibility bus"
SUPER=0x40 KEY_5=14 # evdev 6 + 8
td_spawn holder "$OSTREL_GRABKEY" --hold $KEY_5 $SUPER
wait_for 10 grep -q grabbed "$TD_LOGS/holder.log" || td_fail "the other client could not grab Super+5"
press "Open shortcut: Super+1"
wait_for 10 grep -q "recording; global shortcuts are off" "$LOG" || td_fail "Press on the pill did not start recording"
xdotool key super+5
wait_for 10 grep -qF 'object:state-changed:showing alert "Taken by another application. Try another."' "$EVENTS" \
    || td_fail "a screen reader is not told that Super+5 is taken"$'\n'"$(cat "$EVENTS")"
shows 'push button "Open shortcut: Super+5"' || td_fail "the pill does not say Super+5"$'\n'"$(dump)"
check "the editor with a clash line"

# "Press" on a row selects its group.
press "Group 2, Play, opens with Super+2"
wait_for 10 shows 'list item "Group 2, Play, opens with Super+2" selectable selected' \
    || td_fail "Press did not select Play"$'\n'"$(dump)"
wait_for 10 shows 'label "Group 02 / 02"' || td_fail "the detail did not follow the selection"

# Deleting is said as it happens, saved at once, and undone.
press "Delete group"
wait_for 10 shows 'alert "“Play” deleted"' || td_fail "the delete is not in the tree"$'\n'"$(dump)"
wait_for 10 grep -qF 'object:state-changed:showing alert "“Play” deleted"' "$EVENTS" \
    || td_fail "a screen reader is not told of the delete"$'\n'"$(cat "$EVENTS")"
wait_for 10 eval '[[ $(names) == "Work" ]]' || td_fail "the delete was not saved: $(names)"
check "the editor with its undo notice"
press "Undo deleting Play"
wait_for 10 eval '[[ $(names) == "Work Play" ]]' || td_fail "Undo did not bring Play back in its place: $(names)"
wait_for 10 shows 'list item "Group 2, Play, opens with Super+2" selectable selected' \
    || td_fail "Play is not back and selected"$'\n'"$(dump)"

# --- the panel --------------------------------------------------------------------------------
"$OSTREL_BIN" show-panel || td_fail "show-panel failed"
wait_for 20 shows 'push button "Quit Ostrel"' || td_fail "the panel's quit does not say it quits Ostrel"$'\n'"$(dump)"
shows 'heading "Ostrel"' || td_fail "the panel's title is no heading"$'\n'"$(dump)"
check "the panel"

td_stop "$OSTREL_PID" >/dev/null 2>&1 || true
echo "PASS"
