#!/usr/bin/env bash
# A keyboard-only walk on a real X server, as a user without a mouse makes a group: the panel
# (shown by itself, as there is no tray) has the keyboard on its first group; Tab reaches
# "Edit groups", Enter opens the editor; Tab reaches "+", Enter makes a group whose name field
# takes the keyboard; the name is typed; Tab reaches the open shortcut, Enter records and
# Super+7 is taken; Tab reaches "Delete group", Enter deletes; Tab reaches "Undo", Enter
# brings the group back with its name and shortcut. Only keys are pressed (xdotool); what
# has the keyboard is read over AT-SPI, what was made from the groups file.
set -uo pipefail

: "${OSTREL_BIN:?path of the ostrel binary}" "${OSTREL_SOURCE:?source root}"
source "$OSTREL_SOURCE/scripts/test-desktop"

PY=/usr/bin/python3
DUMP=$OSTREL_SOURCE/tests/tools/atspi-dump.py

td_init
td_start_xvfb 1600x1000x24
td_start_openbox
td_start_dbus

GROUPS_FILE=$XDG_DATA_HOME/Tavrin/groups.json
mkdir -p "$XDG_DATA_HOME/Tavrin" "$XDG_CONFIG_HOME/Tavrin"
cat >"$GROUPS_FILE" <<'EOF'
[
    {"apps": [], "hotkey": {"key": "1", "keyCode": 18, "modifiers": 256},
     "id": "7B0C1E52-3D1A-4C55-9A43-0D6A1C2B3E01", "name": "Work"}
]
EOF
printf '[General]\ndidAddHideQuitDefaults=true\ndidAddQuitFallback345=true\n' >"$XDG_CONFIG_HOME/Tavrin/Ostrel.conf"

td_spawn atspi-bus /usr/libexec/at-spi-bus-launcher --launch-immediately
wait_for 10 eval 'dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress' \
    || td_fail "the accessibility bus did not start"
LOG=$TD_LOGS/ostrel.log
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb QT_LOGGING_RULES="ostrel.*=true" td_spawn ostrel "$OSTREL_BIN"
OSTREL_PID=$TD_PID
wait_for 30 grep -q "ready:" "$LOG" || td_fail "ostrel did not start"

focused() { "$PY" "$DUMP" Ostrel focused 2>>"$TD_LOGS/atspi.log"; }
dump() { "$PY" "$DUMP" Ostrel dump 2>>"$TD_LOGS/atspi.log"; }
shows() { dump | grep -F -- "$1" >/dev/null; }
# tab_to TEXT: Tab until the control with the keyboard is TEXT (its role and name, or a part).
TABS=0
tab_to() {
    local i
    for ((i = 0; i < 30; ++i)); do
        focused | grep -qF -- "$1" && { TABS=$i; echo "  $i Tabs to $1"; return 0; }
        xdotool key Tab
        sleep 0.2
    done
    td_fail "Tab does not reach $1 (the keyboard is on $(focused))"$'\n'"$(dump)"
}
names() { tr -d ' \n' <"$GROUPS_FILE" | grep -o '"name":"[^"]*"' | cut -d'"' -f4 | paste -sd' '; }
music_key() {
    python3 -c 'import json, sys
g = [g for g in json.load(open(sys.argv[1])) if g["name"] == "Music"]
print(g[0].get("hotkey", {}).get("key", "") if g else "")' "$GROUPS_FILE"
}

echo "the panel shows by itself with the keyboard on its first group"
wait_for 20 eval 'focused | grep -qF "Work, 0 of 0 apps running"' \
    || td_fail "the panel did not come with the keyboard on Work (on $(focused))"$'\n'"$(dump)"

echo "Tab reaches \"Edit groups\"; Enter opens the editor"
tab_to 'push button "Edit groups"'
((TABS <= 2)) || td_fail "$TABS Tabs to Edit groups past one group"
xdotool key Return
wait_for 20 shows 'heading "Groups"' || td_fail "Enter on Edit groups did not open the editor"$'\n'"$(dump)"

echo "Tab reaches \"+\"; Enter makes a group, and its name takes the keyboard"
tab_to 'push button "New group"'
xdotool key Return
wait_for 10 eval 'focused | grep -qF "\"Group name\""' || td_fail "the new group's name field does not have the keyboard (on $(focused))"
wait_for 10 eval '[[ $(tr -d " \n" <"$GROUPS_FILE" | grep -o "\"id\"" | grep -c .) == 2 ]]' || td_fail "no group was made: $(cat "$GROUPS_FILE")"
xdotool type --delay 50 Music
wait_for 10 eval '[[ $(names) == "Work Music" ]]' || td_fail "the typed name was not saved: $(names)"

echo "Tab reaches the open shortcut; Enter records, Super+7 is taken"
tab_to 'push button "Open shortcut:'
xdotool key Return
wait_for 10 grep -q "recording; global shortcuts are off" "$LOG" || td_fail "Enter on the shortcut did not start recording"
xdotool key super+7
wait_for 10 eval '[[ $(music_key) == 7 ]]' || td_fail "Super+7 was not recorded: $(cat "$GROUPS_FILE")"
wait_for 10 eval 'focused | grep -qF "Open shortcut: Super+7"' || td_fail "the recorder does not say Super+7 (on $(focused))"

echo "Tab reaches \"Delete group\"; Enter deletes; Tab reaches \"Undo\", Enter brings it back"
tab_to 'push button "Delete group"'
xdotool key Return
wait_for 10 eval '[[ $(names) == "Work" ]]' || td_fail "the group was not deleted: $(names)"
wait_for 10 shows 'alert "“Music” deleted"' || td_fail "the delete is not said"$'\n'"$(dump)"
tab_to 'push button "Undo deleting Music"'
xdotool key Return
wait_for 10 eval '[[ $(names) == "Work Music" ]]' || td_fail "Undo did not bring Music back: $(names)"
[[ $(music_key) == 7 ]] || td_fail "Music came back without its shortcut: $(cat "$GROUPS_FILE")"
wait_for 10 eval 'focused | grep -qF "Group 2, Music"' || td_fail "the keyboard is not on Music's row (on $(focused))"

td_stop "$OSTREL_PID" >/dev/null 2>&1 || true
echo "PASS"
