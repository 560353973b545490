#!/usr/bin/env bash
# The editor on a real X server: the command line opens it, a click on the "Open" row's pill
# and Super+Alt+K typed with xdotool record the shortcut, the groups file holds it and it fires
# system-wide afterwards; while recording, another group's shortcut is recorded instead of
# opening that group.
set -uo pipefail

: "${OSTREL_BIN:?path of the ostrel binary}" "${OSTREL_SOURCE:?source root}"
source "$OSTREL_SOURCE/scripts/test-desktop"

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

LOG=$TD_LOGS/ostrel.log
QT_QPA_PLATFORM=xcb QT_LOGGING_RULES="ostrel.*=true" td_spawn ostrel "$OSTREL_BIN"
OSTREL_PID=$TD_PID
wait_for 30 grep -q "ready:" "$LOG" || td_fail "ostrel did not start"

# open_hotkey GROUP: the group's open shortcut as the groups file holds it, on one line.
open_hotkey() { tr -d ' \n' <"$GROUPS_FILE" | grep -o "\"hotkey\":{[^}]*},\"id\":\"$1\"" | sed 's/,"id".*//'; }
fired() { grep -ci "shortcut fired: open group $1" "$LOG"; }

"$OSTREL_BIN" show-editor || td_fail "show-editor failed"
wait_for 20 xdotool search --onlyvisible --name '^Ostrel$' || td_fail "no editor window"
wait_for 20 grep -q "recorder open of ${WORK,,} at" "$LOG" || td_fail "the editor did not show the first group"

# click_open_pill: clicks the "Open" row's pill of Work and waits until it records.
click_open_pill() {
    local at before
    at=$(grep "recorder open of ${WORK,,} at" "$LOG" | tail -n 1 | grep -o '[0-9]*,[0-9]*$')
    before=$(grep -c "recording; global shortcuts are off" "$LOG")
    xdotool mousemove "${at%,*}" "${at#*,}" click 1
    wait_for 10 eval '(( $(grep -c "recording; global shortcuts are off" "$LOG") > '"$before"' ))' \
        || td_fail "a click on the pill at $at did not start recording"
}

# --- record Super+Alt+K -----------------------------------------------------------------------
click_open_pill
xdotool key super+alt+k
wait_for 10 eval '[[ $(open_hotkey '"$WORK"') == "\"hotkey\":{\"key\":\"K\",\"keyCode\":40,\"modifiers\":2304}" ]]' \
    || td_fail "the groups file does not hold Super+Alt+K for Work: $(open_hotkey "$WORK")"
wait_for 10 grep -q "recording ended; global shortcuts registered again" "$LOG" || td_fail "recording did not end"

# It fires system-wide, with the editor in front or not.
before=$(fired "${WORK,,}")
xdotool key super+alt+k
wait_for 10 eval '(( $(fired '"${WORK,,}"') > '"$before"' ))' || td_fail "Super+Alt+K did not open Work"

# --- a group's shortcut pressed while recording is recorded, not fired ------------------------
before=$(fired "${PLAY,,}")
click_open_pill
xdotool key super+2
wait_for 10 eval '[[ $(open_hotkey '"$WORK"') == "\"hotkey\":{\"key\":\"2\",\"keyCode\":19,\"modifiers\":256}" ]]' \
    || td_fail "Super+2 was not recorded for Work: $(open_hotkey "$WORK")"
# Work comes first, so it holds Super+2 now; Play keeps it in the file, unregistered.
wait_for 10 grep -q "registered 1 \"Super+2\" for open of \"${WORK,,}\"" "$LOG" || td_fail "Work did not take Super+2"
[[ $(open_hotkey "$PLAY") == '"hotkey":{"key":"2","keyCode":19,"modifiers":256}' ]] || td_fail "Play lost its shortcut"
(($(fired "${PLAY,,}") == before)) || td_fail "Super+2 opened Play while recording"

# --- Escape cancels, Backspace clears -----------------------------------------------------------
click_open_pill
xdotool key Escape
sleep 0.5
[[ $(open_hotkey "$WORK") == '"hotkey":{"key":"2","keyCode":19,"modifiers":256}' ]] || td_fail "Escape changed the shortcut"
click_open_pill
xdotool key BackSpace
wait_for 10 eval '[[ -z $(open_hotkey '"$WORK"') ]]' || td_fail "Backspace did not clear the shortcut"

# --- a combination another application holds is recorded, and its row says who has it ---------
# While recording, the keyboard is Ostrel's, so Super+5 reaches the recorder although another
# client grabbed it; the grab ends with the recording, whichever way it ends.
SUPER=0x40 KEY_5=14 # evdev 6 + 8
td_spawn holder "$OSTREL_GRABKEY" --hold $KEY_5 $SUPER
wait_for 10 grep -q grabbed "$TD_LOGS/holder.log" || td_fail "the other client could not grab Super+5"
keyboard_free() { "$OSTREL_GRABKEY" --keyboard >/dev/null; }

click_open_pill
keyboard_free && td_fail "recording does not hold the keyboard"
xdotool key Escape
wait_for 10 keyboard_free || td_fail "Escape did not let go of the keyboard"

click_open_pill
xdotool key super+5
wait_for 10 eval '[[ $(open_hotkey '"$WORK"') == "\"hotkey\":{\"key\":\"5\",\"keyCode\":23,\"modifiers\":256}" ]]' \
    || td_fail "Super+5, held by another client, was not recorded: $(open_hotkey "$WORK")"
wait_for 10 keyboard_free || td_fail "recording Super+5 did not let go of the keyboard"
wait_for 10 grep -q "clash under open of ${WORK,,}: Taken by another application. Try another." "$LOG" \
    || td_fail "the Open row does not say Super+5 is taken: $(grep 'clash under' "$LOG")"
"$OSTREL_BIN" list --json | grep -q '"reason": *"taken by another application"' \
    || td_fail "list does not give the reason: $("$OSTREL_BIN" list --json)"

# A click on the pill ends a recording too, and lets go.
click_open_pill
before=$(grep -c "recording ended" "$LOG")
at=$(grep "recorder open of ${WORK,,} at" "$LOG" | tail -n 1 | grep -o '[0-9]*,[0-9]*$')
xdotool mousemove "${at%,*}" "${at#*,}" click 1
wait_for 10 eval '(( $(grep -c "recording ended" "$LOG") > '"$before"' ))' || td_fail "a second click did not end recording"
wait_for 10 keyboard_free || td_fail "the second click did not let go of the keyboard"

# Going to another application ends a recording and gives the keyboard back.
td_spawn xterm xterm -title other-app
wait_for 20 xdotool search --onlyvisible --name '^other-app$' || td_fail "no xterm window"
# The new xterm may cover the pill: bring the editor back in front first.
xdotool windowactivate --sync "$(xdotool search --onlyvisible --name '^Ostrel$' | head -n 1)" \
    || td_fail "the editor did not come back in front"
click_open_pill
keyboard_free && td_fail "recording does not hold the keyboard"
before=$(grep -c "recording ended" "$LOG")
xdotool windowactivate "$(xdotool search --onlyvisible --name '^other-app$' | head -n 1)"
wait_for 10 eval '(( $(grep -c "recording ended" "$LOG") > '"$before"' ))' \
    || td_fail "activating another application did not end recording"
wait_for 10 keyboard_free || td_fail "activating another application did not let go of the keyboard"

td_alive "$OSTREL_PID" || td_fail "ostrel died"
td_stop "$OSTREL_PID" || td_fail "ostrel exited with status $? on SIGTERM"
echo "PASS: editor"
