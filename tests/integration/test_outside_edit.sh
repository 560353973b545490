#!/usr/bin/env bash
# The groups file edited from outside while Ostrel runs: a good edit is taken in, and a change
# made in the editor afterwards lands on top of it, so both are on disk; a broken edit is
# kept aside and Ostrel's groups are written in its place; a block copied by hand gets a
# fresh id.
set -uo pipefail

: "${OSTREL_BIN:?path of the ostrel binary}" "${OSTREL_SOURCE:?source root}"
source "$OSTREL_SOURCE/scripts/test-desktop"

td_init
td_start_xvfb
td_start_openbox
td_start_dbus

WORK=7B0C1E52-3D1A-4C55-9A43-0D6A1C2B3E01
PLAY=2F7C9D10-6B8E-4E2A-8C3D-5A9B0E1F2C02
DATA=$XDG_DATA_HOME/Tavrin
GROUPS_FILE=$DATA/groups.json
mkdir -p "$DATA" "$XDG_CONFIG_HOME/Tavrin"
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

listed() {
    local got
    got=$("$OSTREL_BIN" list --json | python3 -c 'import json,sys; print(" ".join(g["name"] for g in json.load(sys.stdin)))') || return 1
    [[ $got == "$*" ]]
}

"$OSTREL_BIN" show-editor || td_fail "show-editor failed"
wait_for 20 grep -q "recorder open of ${WORK,,} at" "$LOG" || td_fail "the editor did not show the first group"

# --- a good outside edit, then a change in the editor -------------------------------------------
# A text editor's save: Play renamed, a group added.
python3 - "$GROUPS_FILE" <<'PY'
import json, sys
groups = json.load(open(sys.argv[1]))
groups[1]["name"] = "Played"
groups.append({"apps": [], "id": "9D3C2B1A-0000-4000-8000-00000000000A", "name": "Outside"})
open(sys.argv[1], "w").write(json.dumps(groups, indent=4))
PY
wait_for 20 listed Work Played Outside || td_fail "the outside edit was not taken in: $("$OSTREL_BIN" list)"

# Record Super+Alt+K for Work in the editor.
at=$(grep "recorder open of ${WORK,,} at" "$LOG" | tail -n 1 | grep -o '[0-9]*,[0-9]*$')
xdotool mousemove "${at%,*}" "${at#*,}" click 1
wait_for 10 grep -q "recording; global shortcuts are off" "$LOG" || td_fail "a click on the pill did not start recording"
xdotool key super+alt+k
both_on_disk() {
    python3 - "$GROUPS_FILE" <<'PY'
import json, sys
groups = json.load(open(sys.argv[1]))
assert [g["name"] for g in groups] == ["Work", "Played", "Outside"], groups
assert groups[0]["hotkey"] == {"key": "K", "keyCode": 40, "modifiers": 2304}, groups[0]
PY
}
wait_for 10 both_on_disk || td_fail "the outside edit and the editor's change are not both on disk: $(cat "$GROUPS_FILE")"

# --- an outside edit and, a moment later, a change in the editor ---------------------------------
# The editor's save comes before Ostrel has read the edit: the edit is taken in, not overwritten.
for round in 1 2 3 4 5; do
    letter=$(printf '%s' JLMNO | cut -c "$round")
    xdotool mousemove "${at%,*}" "${at#*,}" click 1
    wait_for 10 eval "[[ \$(grep -c 'recording; global shortcuts are off' '$LOG') -ge $((round + 1)) ]]" \
        || td_fail "a click on the pill did not start recording (round $round)"
    python3 - "$GROUPS_FILE" "$round" <<'PY'
import json, os, sys
groups = json.load(open(sys.argv[1]))
groups[2]["name"] = "Outside " + sys.argv[2]
open(sys.argv[1] + ".tmp", "w").write(json.dumps(groups, indent=4))
os.rename(sys.argv[1] + ".tmp", sys.argv[1])
PY
    xdotool key "super+alt+${letter,,}"
    raced_on_disk() {
        python3 - "$GROUPS_FILE" "$round" "$letter" <<'PY'
import json, sys
groups = json.load(open(sys.argv[1]))
assert [g["name"] for g in groups] == ["Work", "Played", "Outside " + sys.argv[2]], groups
assert groups[0]["hotkey"]["key"] == sys.argv[3], groups[0]
PY
    }
    wait_for 10 raced_on_disk || td_fail "round $round: the outside edit or the editor's change is lost: $(cat "$GROUPS_FILE")"
    sleep 0.5 # the watcher's look at Ostrel's own save changes nothing
    raced_on_disk || td_fail "round $round: lost after the save: $(cat "$GROUPS_FILE")"
    listed Work Played "Outside $round" || td_fail "round $round: Ostrel's groups differ from the file: $("$OSTREL_BIN" list)"
done
python3 - "$GROUPS_FILE" <<'PY'
import json, os, sys
groups = json.load(open(sys.argv[1]))
groups[2]["name"] = "Outside"
groups[0]["hotkey"] = {"key": "K", "keyCode": 40, "modifiers": 2304}
open(sys.argv[1] + ".tmp", "w").write(json.dumps(groups, indent=4))
os.rename(sys.argv[1] + ".tmp", sys.argv[1])
PY
wait_for 20 listed Work Played Outside || td_fail "the outside edit was not taken in: $("$OSTREL_BIN" list)"

# --- a broken outside edit ----------------------------------------------------------------------
cp "$GROUPS_FILE" "$TD_DIR/good.json"
printf '[{"apps": [], "id": ' >"$GROUPS_FILE"
wait_for 20 eval 'ls "$DATA"/groups.json.unreadable-* >/dev/null 2>&1' || td_fail "the broken file was not kept aside"
aside=$(ls "$DATA"/groups.json.unreadable-* | head -n 1)
[[ $(cat "$aside") == '[{"apps": [], "id": ' ]] || td_fail "the kept-aside file is not the broken one: $(cat "$aside")"
wait_for 10 both_on_disk || td_fail "Ostrel's groups were not written in place of the broken file: $(cat "$GROUPS_FILE")"
listed Work Played Outside || td_fail "the groups changed on a broken edit"

# --- a group block copied by hand ---------------------------------------------------------------
python3 - "$GROUPS_FILE" <<'PY'
import copy, json, os, sys
groups = json.load(open(sys.argv[1]))
twin = copy.deepcopy(groups[2]); twin["name"] = "Outside copy"
groups.append(twin)
open(sys.argv[1] + ".tmp", "w").write(json.dumps(groups, indent=4))
os.rename(sys.argv[1] + ".tmp", sys.argv[1])
PY
wait_for 20 listed Work Played Outside "Outside copy" || td_fail "the copied block was not taken in"
fresh_ids() {
    python3 - "$GROUPS_FILE" <<'PY'
import json, sys
groups = json.load(open(sys.argv[1]))
ids = [g["id"] for g in groups]
assert len(groups) == 4 and len(set(ids)) == 4 and ids[2] == "9D3C2B1A-0000-4000-8000-00000000000A", ids
PY
}
wait_for 10 fresh_ids || td_fail "the copy did not get a fresh id on disk: $(cat "$GROUPS_FILE")"

td_alive "$OSTREL_PID" || td_fail "ostrel died"
td_stop "$OSTREL_PID" || td_fail "ostrel exited with status $? on SIGTERM"
echo "PASS: outside edits"
