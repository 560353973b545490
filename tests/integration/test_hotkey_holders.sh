#!/usr/bin/env bash
# One holder per key combination on a real X server: whatever key texts the groups file gives
# two shortcuts on the same key and modifiers (another layout's text, open and hide of one
# group, two groups), exactly one is registered, the other fails naming its holder, and ten
# presses fire the holder every time. A stored mask with a bit Ostrel does not know, or no
# modifier on a letter, fails with its reason and grabs nothing.
set -uo pipefail

: "${OSTREL_BIN:?path of the ostrel binary}" "${OSTREL_SOURCE:?source root}" "${OSTREL_GRABKEY:?path of tests/tools/grabkey}"
source "$OSTREL_SOURCE/scripts/test-desktop"

td_init
td_start_xvfb
td_start_openbox
td_start_dbus

WORK=7B0C1E52-3D1A-4C55-9A43-0D6A1C2B3E01
PLAY=2F7C9D10-6B8E-4E2A-8C3D-5A9B0E1F2C02
mkdir -p "$XDG_DATA_HOME/Tavrin" "$XDG_CONFIG_HOME/Tavrin"
printf '[General]\ndidAddHideQuitDefaults=true\ndidAddQuitFallback345=true\n' >"$XDG_CONFIG_HOME/Tavrin/Ostrel.conf"

trim() {
    local s=$1
    s=${s#"${s%%[![:space:]]*}"}
    printf '%s' "${s%"${s##*[![:space:]]}"}"
}

# hk KEYTEXT KEYCODE MODIFIERS: one stored shortcut.
hk() { printf '{"key": "%s", "keyCode": %s, "modifiers": %s}' "$1" "$2" "$3"; }

# start_with WORK_OPEN WORK_HIDE PLAY_OPEN: writes the groups file ("-" leaves a shortcut out)
# and starts Ostrel on it.
start_with() {
    local work_hide=${2/#-/null} play_open=${3/#-/null}
    cat >"$XDG_DATA_HOME/Tavrin/groups.json" <<EOF
[
    {"apps": [], "hotkey": $1, "hideHotkey": $work_hide, "id": "$WORK", "name": "Work"},
    {"apps": [], "hotkey": $play_open, "id": "$PLAY", "name": "Play"}
]
EOF
    # The reader takes a missing shortcut, not a null one.
    sed -i 's/, "hideHotkey": null//; s/"hotkey": null, //' "$XDG_DATA_HOME/Tavrin/groups.json"
    local name=ostrel-${ROW//[^a-z]/-}
    LOG=$TD_LOGS/$name.log
    QT_QPA_PLATFORM=xcb QT_LOGGING_RULES="ostrel.*=true" td_spawn "$name" "$OSTREL_BIN"
    OSTREL_PID=$TD_PID
    wait_for 30 grep -q "ready:" "$LOG" || td_fail "$ROW: ostrel did not start"
}

# shortcut GROUP-INDEX ROLE: "registered" or the reason it failed, from the running Ostrel.
shortcut() {
    "$OSTREL_BIN" list --json | python3 -c '
import json, sys
k = json.load(sys.stdin)[int(sys.argv[1])]["shortcuts"].get(sys.argv[2])
print("absent" if not k else "registered" if k["registered"] else "failed: " + k["reason"])' "$1" "$2"
}

fired() { grep -ci "shortcut fired:" "$LOG"; }

# presses KEYS ACTION GROUP: ten presses fire ACTION of GROUP ten times and nothing else.
presses() {
    local keys=$1 action=$2 group=$3 before total i
    before=$(grep -ci "shortcut fired: $action group $group" "$LOG")
    total=$(fired)
    for i in $(seq 10); do
        xdotool key "$keys"
    done
    wait_for 20 eval '(( $(grep -ci "shortcut fired: '"$action"' group '"$group"'" "$LOG") == before + 10 ))' \
        || td_fail "$ROW: 10 presses of $keys fired $action of $group $(($(grep -ci "shortcut fired: $action group $group" "$LOG") - before)) times"
    (($(fired) == total + 10)) || td_fail "$ROW: $keys fired something besides $action of $group"
}

stop_ostrel() {
    td_alive "$OSTREL_PID" || td_fail "$ROW: ostrel died"
    td_stop "$OSTREL_PID" || td_fail "$ROW: ostrel exited with status $? on SIGTERM"
}

# --- one combination, two holders -------------------------------------------------------------
# ROW | Work open | Work hide | Play open | who fails | reason
while IFS='|' read -r ROW work_open work_hide play_open loser; do
    ROW=$(trim "$ROW")
    start_with "$(trim "$work_open")" "$(trim "$work_hide")" "$(trim "$play_open")"
    [[ $(shortcut 0 open) == registered ]] || td_fail "$ROW: Work's open shortcut: $(shortcut 0 open)"
    case $(trim "$loser") in
    play) got=$(shortcut 1 open) ;;
    hide) got=$(shortcut 0 hide) ;;
    esac
    [[ $got == "failed: used by Work's open shortcut" ]] || td_fail "$ROW: the second holder: $got"
    n=$(grep -c "^.*registered [0-9]" "$LOG")
    ((n == 1)) || td_fail "$ROW: $n registrations, not 1"
    presses super+1 open "${WORK,,}"
    stop_ostrel
done <<EOF
other layout's text | $(hk 1 18 256) | - | $(hk '&' 18 256) | play
open and hide of one group | $(hk 1 18 256) | $(hk '!' 18 256) | - | hide
two groups, same shortcut | $(hk 1 18 256) | - | $(hk 1 18 256) | play
EOF

# --- masks from the file ----------------------------------------------------------------------
ROW=masks
start_with "$(hk 1 18 256)" "$(hk A 0 1024)" "$(hk A 0 0)"
[[ $(shortcut 0 hide) == "failed: modifier bits 0x400 are not Ctrl, Alt, Shift or Super" ]] \
    || td_fail "masks: 1024 on A: $(shortcut 0 hide)"
[[ $(shortcut 1 open) == "failed: a key other than F1-F20 needs Ctrl, Alt or Super" ]] \
    || td_fail "masks: no modifier on A: $(shortcut 1 open)"
# Nothing of "a" is grabbed: another client can take the bare key and Shift+a.
"$OSTREL_GRABKEY" 38 0 >/dev/null || td_fail "masks: Ostrel grabbed the bare A key"
"$OSTREL_GRABKEY" 38 1 >/dev/null || td_fail "masks: Ostrel grabbed Shift+A"
presses super+1 open "${WORK,,}"
stop_ostrel

echo "PASS: one holder per combination"
