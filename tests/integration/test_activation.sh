#!/usr/bin/env bash
# Started by the session bus: with Ostrel's service file where the bus looks, `ostrel open
# Alpha` starts Ostrel when it is not running and opens the group; with --no-start it fails
# instead. On the bus Ostrel speaks org.freedesktop.Application, lists its groups typed, and
# says when groups or running apps change.
set -uo pipefail

: "${OSTREL_BIN:?path of the ostrel binary}" "${OSTREL_SOURCE:?source root}"
source "$OSTREL_SOURCE/scripts/test-desktop"

td_init
td_start_xvfb
td_start_openbox
export XDG_DATA_DIRS=$TD_DIR/no-system-entries
APPS=$XDG_DATA_HOME/applications
mkdir -p "$APPS" "$XDG_DATA_DIRS" "$XDG_DATA_HOME/Tavrin" "$XDG_CONFIG_HOME/Tavrin" "$XDG_DATA_HOME/dbus-1/services"
printf '[Desktop Entry]\nType=Application\nName=Alpha Clock\nExec=xclock -name alphaclock\nStartupWMClass=alphaclock\n' \
    >"$APPS/alpha-clock.desktop"
cat >"$XDG_DATA_HOME/Tavrin/groups.json" <<GROUPS
[{"apps": [{"bundleID": "alpha-clock", "name": "Alpha Clock", "path": "$APPS/alpha-clock.desktop"}],
  "id": "11111111-1111-4111-8111-111111111111", "name": "Alpha"},
 {"apps": [], "id": "22222222-2222-4222-8222-222222222222", "name": "Beta"}]
GROUPS
printf '[General]\ndidAddHideQuitDefaults=true\ndidAddQuitFallback345=true\n' >"$XDG_CONFIG_HOME/Tavrin/Ostrel.conf"
# As the package installs it, with this build's program. The bus reads its service folders
# (those of XDG_DATA_HOME among them) when it starts, and passes its environment on.
printf '[D-BUS Service]\nName=org.tavrin.Ostrel\nExec=%s\n' "$OSTREL_BIN" >"$XDG_DATA_HOME/dbus-1/services/org.tavrin.Ostrel.service"
export QT_QPA_PLATFORM=xcb QT_LOGGING_RULES="ostrel.*=true"
td_start_dbus
clock_runs() { xdotool search --classname '^alphaclock$' >/dev/null 2>&1; }
ostrel_pid() { # the Ostrel of this test: started by its bus, so with its folders
    local p
    for p in $(pgrep -x ostrel); do
        grep -qzx "XDG_DATA_HOME=$XDG_DATA_HOME" "/proc/$p/environ" 2>/dev/null && { echo "$p"; return 0; }
    done
    return 1
}

echo "--no-start: fails, and nothing starts"
if "$OSTREL_BIN" open --no-start Alpha 2>"$TD_DIR/err"; then td_fail "open --no-start succeeded without Ostrel"; fi
grep -q "not running" "$TD_DIR/err" || td_fail "no clear message: $(cat "$TD_DIR/err")"
sleep 1
! ostrel_pid >/dev/null || td_fail "--no-start started Ostrel"

echo "open: the bus starts Ostrel, which opens the group"
"$OSTREL_BIN" open Alpha 2>"$TD_DIR/err" || td_fail "open through activation failed: $(cat "$TD_DIR/err")"
wait_for 20 clock_runs || td_fail "the group's app did not start"
OSTREL_PID=$(ostrel_pid) || td_fail "no Ostrel of this test runs"
wait_for 20 eval '[ "$("$OSTREL_BIN" list --json | python3 -c "import json,sys; print(json.load(sys.stdin)[0][\"running\"])")" = 1 ]' \
    || td_fail "Ostrel does not count the app"
"$OSTREL_BIN" open Alpha || td_fail "the second open failed"
sleep 1
[[ $(xdotool search --classname '^alphaclock$' | grep -c .) == 1 ]] || td_fail "the second open started another copy"
[[ $(ostrel_pid) == "$OSTREL_PID" ]] || td_fail "a second Ostrel started"

echo "the typed list"
gdbus call --session -d org.tavrin.Ostrel -o /org/tavrin/Ostrel -m org.tavrin.Ostrel1.Groups >"$TD_DIR/groups" \
    || td_fail "Groups failed"
grep -q "'name': <'Alpha'>" "$TD_DIR/groups" && grep -q "'running': <int64 1>" "$TD_DIR/groups" \
    || td_fail "Groups does not give the groups typed: $(cat "$TD_DIR/groups")"

echo "signals: running apps and groups"
td_spawn monitor dbus-monitor --session "type=signal,sender=org.tavrin.Ostrel"
sleep 1
"$OSTREL_BIN" quit Alpha || td_fail "quit failed"
wait_for 20 eval '! clock_runs' || td_fail "the app did not quit"
wait_for 10 grep -q "member=RunningChanged" "$TD_LOGS/monitor.log" || td_fail "no RunningChanged when the app quit"
python3 - "$XDG_DATA_HOME/Tavrin/groups.json" <<'EDIT'
import json, sys
groups = json.load(open(sys.argv[1]))
groups[1]["name"] = "Gamma"
json.dump(groups, open(sys.argv[1], "w"), indent=4)
EDIT
wait_for 20 grep -q "member=GroupsChanged" "$TD_LOGS/monitor.log" || td_fail "no GroupsChanged when a group was renamed"

echo "org.freedesktop.Application: an action opens a group, Activate shows the panel"
gdbus call --session -d org.tavrin.Ostrel -o /org/tavrin/Ostrel -m org.freedesktop.Application.ActivateAction \
    open "[<'Alpha'>]" "{}" >/dev/null || td_fail "ActivateAction failed"
wait_for 20 clock_runs || td_fail "ActivateAction open did not open the group"
gdbus call --session -d org.tavrin.Ostrel -o /org/tavrin/Ostrel -m org.freedesktop.Application.Activate "{}" >/dev/null \
    || td_fail "Activate failed"
wait_for 10 grep -q "panel at" "$TD_LOGS/dbus.log" || td_fail "Activate did not show the panel"
"$OSTREL_BIN" quit Alpha
echo "PASS"
