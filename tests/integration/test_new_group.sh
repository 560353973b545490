#!/usr/bin/env bash
# `ostrel new-group` on a real X server: a new group gets the first default set that the X
# server leaves free (another client holds Super+1: the group gets Super+2, Alt+Super+2 and
# Shift+Super+2, all registered), its apps by desktop file ID, and the output names its
# number and shortcuts; an unknown ID makes no group.
set -uo pipefail

: "${OSTREL_BIN:?path of the ostrel binary}" "${OSTREL_SOURCE:?source root}" "${OSTREL_GRABKEY:?path of tests/tools/grabkey}"
source "$OSTREL_SOURCE/scripts/test-desktop"

td_init
td_start_xvfb
td_start_openbox
td_start_dbus

SUPER=0x40
KEY_1=10
mkdir -p "$XDG_DATA_HOME/Tavrin" "$XDG_CONFIG_HOME/Tavrin" "$XDG_DATA_HOME/applications"
printf '[General]\ndidAddHideQuitDefaults=true\ndidAddQuitFallback345=true\n' >"$XDG_CONFIG_HOME/Tavrin/Ostrel.conf"
printf '[Desktop Entry]\nType=Application\nName=Tick\nExec=true\n' >"$XDG_DATA_HOME/applications/tick-tock.desktop"

td_spawn holder "$OSTREL_GRABKEY" --hold $KEY_1 $SUPER
wait_for 10 grep -q grabbed "$TD_LOGS/holder.log" || td_fail "the other client could not grab Super+1"

LOG=$TD_LOGS/ostrel.log
QT_QPA_PLATFORM=xcb QT_LOGGING_RULES="ostrel.*=true" td_spawn ostrel "$OSTREL_BIN"
wait_for 30 grep -q "ready:" "$LOG" || td_fail "ostrel did not start"

echo "a group made from the command line"
out=$("$OSTREL_BIN" new-group "Web Work" tick-tock.desktop) || td_fail "new-group failed: $out"
echo "$out"
grep -q '^1  Web Work  (0 of 1 apps running)$' <<<"$out" || td_fail "no number and name: $out"
for line in "open +Super\\+2 +registered" "hide +Alt\\+Super\\+2 +registered" "quit +Shift\\+Super\\+2 +registered"; do
    grep -qE "^ +$line\$" <<<"$out" || td_fail "no line '$line' in: $out"
done
"$OSTREL_BIN" list --json | python3 -c '
import json, sys
g = json.load(sys.stdin)
assert len(g) == 1 and g[0]["name"] == "Web Work", g
assert [a["id"] for a in g[0]["apps"]] == ["tick-tock"], g[0]["apps"]
assert g[0]["shortcuts"]["open"]["accelerator"] == "Super+2", g[0]["shortcuts"]
' || td_fail "the group is not as made"

echo "JSON, and the next group"
"$OSTREL_BIN" new-group Second --json | python3 -c '
import json, sys
g = json.load(sys.stdin)
assert g["number"] == 2 and g["shortcuts"]["open"]["accelerator"] == "Super+3", g
' || td_fail "the second group is not number 2 with Super+3"

echo "an unknown app makes nothing"
if err=$("$OSTREL_BIN" new-group Third nowhere.desktop 2>&1); then td_fail "an unknown ID was taken: $err"; fi
grep -q 'nowhere.desktop' <<<"$err" || td_fail "the error does not name the ID: $err"
[ "$("$OSTREL_BIN" list --json | python3 -c 'import json,sys; print(len(json.load(sys.stdin)))')" = 2 ] ||
    td_fail "a group was made for an unknown ID"
echo "test_new_group: all checks passed"
