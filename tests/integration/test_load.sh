#!/usr/bin/env bash
# Load and a vanishing display: 200 shortcut presses in about two seconds are each handled
# and Ostrel answers the command line afterwards; a group of 30 apps loads, lists and
# launches all 30;
# launched apps get SIGPIPE back at its default;
# when the X server goes away Ostrel ends with a plain message and the groups file is as it
# was, and the next start finds every group.
set -uo pipefail

: "${OSTREL_BIN:?path of the ostrel binary}" "${OSTREL_SOURCE:?source root}"
source "$OSTREL_SOURCE/scripts/test-desktop"

td_init
td_start_xvfb
XVFB_PID=$TD_PID
td_start_openbox
td_start_dbus

DATA=$XDG_DATA_HOME/Tavrin
GROUPS_FILE=$DATA/groups.json
mkdir -p "$DATA" "$XDG_CONFIG_HOME/Tavrin" "$XDG_DATA_HOME/applications"
printf '[General]\ndidAddHideQuitDefaults=true\ndidAddQuitFallback345=true\n' >"$XDG_CONFIG_HOME/Tavrin/Ostrel.conf"

# Thirty desktop entries, each a program that leaves a mark and ends at once.
LAUNCHED=$TD_DIR/launched
mkdir -p "$LAUNCHED"
apps=""
for i in $(seq -w 1 30); do
    exec_line="touch $LAUNCHED/$i"
    # The last one notes which signals it was started with ignoring.
    [[ $i == 30 ]] && exec_line="sh -c \"grep SigIgn /proc/self/status >$LAUNCHED/$i\""
    printf '[Desktop Entry]\nType=Application\nName=Load %s\nExec=%s\n' "$i" "$exec_line" \
        >"$XDG_DATA_HOME/applications/ostrel-load-$i.desktop"
    apps+="${apps:+,}{\"bundleID\": \"ostrel-load-$i.desktop\", \"name\": \"Load $i\",
        \"path\": \"$XDG_DATA_HOME/applications/ostrel-load-$i.desktop\", \"profileLaunches\": [],
        \"uid\": \"A00000$i-0000-4000-8000-000000000000\", \"urlsOnlyOnLaunch\": false}"
done
cat >"$GROUPS_FILE" <<JSON
[
    {"apps": [], "hotkey": {"key": "1", "keyCode": 18, "modifiers": 256},
     "id": "11111111-1111-4111-8111-111111111111", "name": "Quick"},
    {"apps": [$apps], "hotkey": {"key": "2", "keyCode": 19, "modifiers": 256},
     "id": "22222222-2222-4222-8222-222222222222", "name": "Thirty"}
]
JSON

LOG=$TD_LOGS/ostrel.log
QT_QPA_PLATFORM=xcb QT_LOGGING_RULES="ostrel.app.info=true;ostrel.store.info=true" td_spawn ostrel "$OSTREL_BIN"
OSTREL_PID=$TD_PID
wait_for 30 grep -q "ready:" "$LOG" || td_fail "ostrel did not start"
grep -q "ready: 2 groups, 0 shortcuts failed" "$LOG" || td_fail "not every shortcut was registered: $(grep ready: "$LOG")"
cp "$GROUPS_FILE" "$TD_DIR/groups.orig" # as Ostrel wrote it back at the start

fired() { grep -c "shortcut fired: open group $1" "$LOG"; }

# --- a group of 30 apps -----------------------------------------------------------------------
"$OSTREL_BIN" list --json >"$TD_DIR/list.json" || td_fail "list --json did not answer"
python3 -c 'import json,sys; g = json.load(open(sys.argv[1])); assert [len(x["apps"]) for x in g] == [0, 30], g' \
    "$TD_DIR/list.json" || td_fail "the group of 30 apps is not listed whole"
xdotool key super+2
wait_for 20 eval '(( $(fired 22222222-2222-4222-8222-222222222222) == 1 ))' || td_fail "the group of 30 did not open"
wait_for 30 eval '(( $(ls "$LAUNCHED" | wc -l) == 30 ))' || td_fail "$(ls "$LAUNCHED" | wc -l) of the 30 apps were launched"
"$OSTREL_BIN" open Thirty || td_fail "open Thirty over the command line failed"
# Ostrel ignores SIGPIPE (a write to a server that has just gone away must not kill it before
# it saves); the apps it launches must not inherit that.
sigpipe_ignored() { (( 0x$(awk '/^SigIgn:/ { print $2 }' "$1") >> 12 & 1 )); }
wait_for 10 test -s "$LAUNCHED/30" || td_fail "the app that notes its signals did not write them"
sigpipe_ignored /proc/"$OSTREL_PID"/status || td_fail "ostrel does not ignore SIGPIPE"
! sigpipe_ignored "$LAUNCHED/30" || td_fail "a launched app inherited Ostrel's ignored SIGPIPE: $(cat "$LAUNCHED/30")"

# --- 200 presses in about two seconds ---------------------------------------------------------
keys=()
for ((i = 0; i < 200; i++)); do keys+=(super+1); done
xdotool key --delay 10 "${keys[@]}"
wait_for 60 eval '(( $(fired 11111111-1111-4111-8111-111111111111) == 200 ))' \
    || td_fail "$(fired 11111111-1111-4111-8111-111111111111) of 200 presses were handled"
"$OSTREL_BIN" list >"$TD_DIR/list.txt" || td_fail "list did not answer after 200 presses"
grep -q "Quick" "$TD_DIR/list.txt" || td_fail "list after 200 presses: $(cat "$TD_DIR/list.txt")"
td_alive "$OSTREL_PID" || td_fail "ostrel died under the presses"
cmp -s "$GROUPS_FILE" "$TD_DIR/groups.orig" || td_fail "presses changed the groups file"

# --- the X server goes away -------------------------------------------------------------------
td_stop "$XVFB_PID"
wait_for 20 eval "! kill -0 $OSTREL_PID" || td_fail "ostrel kept running without its X server"
wait "$OSTREL_PID" 2>/dev/null
status=$?
((status != 0 && status < 128)) || td_fail "ostrel ended with status $status without its X server (a signal?)"
grep -qi "X11 connection broke" "$LOG" || td_fail "no plain message when the X server went away: $(tail -n 5 "$LOG")"
cmp -s "$GROUPS_FILE" "$TD_DIR/groups.orig" || td_fail "the groups file changed when the X server went away"

# The next session finds every group.
td_start_xvfb
LOG=$TD_LOGS/ostrel-again.log
QT_QPA_PLATFORM=xcb QT_LOGGING_RULES="ostrel.app.info=true" td_spawn ostrel-again "$OSTREL_BIN"
wait_for 30 grep -q "ready: 2 groups" "$LOG" || td_fail "the next start did not find both groups"
"$OSTREL_BIN" list --json >/dev/null || td_fail "the next start does not answer"
td_stop "$TD_PID" || td_fail "the next start exited with status $?"

echo "PASS: load and a vanishing display"
