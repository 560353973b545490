#!/usr/bin/env bash
# Ostrel in a labwc session (headless), a wlroots compositor without Sway's IPC: it learns of
# native Wayland windows through foreign-toplevel alone. A group opens its app once, again
# activates it and starts no second copy, hide minimizes the window and open restores it, quit
# closes it and the app ends.
# A labwc that cannot start fails this test; on a release without labwc it is skipped, and
# OSTREL_SKIP_WAYLAND=1 skips it on purpose.
set -uo pipefail

: "${OSTREL_BIN:?path of the ostrel binary}" "${OSTREL_SOURCE:?source root}"
CLIENT=$(dirname "$OSTREL_BIN")/tests/identity-client
source "$OSTREL_SOURCE/scripts/test-desktop"
td_wayland_opt_out
if ! command -v labwc >/dev/null && [[ -z $(apt-cache show --no-all-versions labwc 2>/dev/null) ]]; then
    echo "SKIP: this release has no labwc"
    exit 0
fi
source "$OSTREL_SOURCE/scripts/test-labwc"

lb_init
export QT_LOGGING_RULES="ostrel.*=true"
export XDG_DATA_DIRS=$TD_DIR/no-system-entries
APPS=$XDG_DATA_HOME/applications
# An app id of this run's own: the Wayland tests run as one user, and another test's client
# of the same id, running meanwhile, would count here (and Ostrel would take it for ours).
NATIVE=ostrel-native-$$
mkdir -p "$APPS" "$XDG_DATA_DIRS" "$XDG_DATA_HOME/Tavrin" "$XDG_CONFIG_HOME/Tavrin"
printf '[Desktop Entry]\nType=Application\nName=Native Client\nExec=%s --app-id %s\n' "$CLIENT" "$NATIVE" >"$APPS/$NATIVE.desktop"
cat >"$XDG_DATA_HOME/Tavrin/groups.json" <<GROUPS
[
    {"apps": [{"bundleID": "$NATIVE", "name": "Native Client", "path": "$APPS/$NATIVE.desktop"}],
     "id": "11111111-1111-4111-8111-111111111111", "name": "Native"}
]
GROUPS
printf '[General]\ndidAddHideQuitDefaults=true\ndidAddQuitFallback345=true\n' >"$XDG_CONFIG_HOME/Tavrin/Ostrel.conf"
[[ $KW_USER == "$(id -un)" ]] || chown -R "$KW_USER:" "$TD_DIR"
lb_start

LOG=$TD_LOGS/ostrel.log
kw_spawn ostrel "$OSTREL_BIN"
wait_for 60 grep -q "ready:" "$LOG" || td_fail "ostrel did not start"
grep -q "workspace service: WlrWorkspaceService" "$LOG" || td_fail "Ostrel did not choose the wlroots backend: $(grep 'workspace service' "$LOG")"
kw_run "$OSTREL_BIN" list | grep -q "^Running apps: wlroots foreign-toplevel" \
    || td_fail "ostrel list does not name the wlroots backend: $(kw_run "$OSTREL_BIN" list | tail -n 1)"

client_count() { pgrep -f -- "--app-id $NATIVE( |\$)" | grep -c .; }
running_is() {
    [[ "$(kw_run "$OSTREL_BIN" list --json | python3 -c 'import json,sys; print(json.load(sys.stdin)[0]["running"])')" == "$1" ]]
}

echo "open: the native client launches once and counts as running; again, it is activated"
td_checking "running apps"
kw_run "$OSTREL_BIN" open 1 || td_fail "ostrel open failed"
wait_for 30 lb_window app_id:$NATIVE || td_fail "labwc shows no window of the client"
wait_for 20 running_is 1 || td_fail "ostrel list does not count the client as running"
kw_run "$OSTREL_BIN" open 1 || td_fail "the second open failed"
wait_for 10 grep -q 'foreign-toplevel: activate' "$LOG" || td_fail "Ostrel did not activate the client through foreign-toplevel"
sleep 1 # a second copy would show by now
[[ $(client_count) == 1 ]] || td_fail "a second copy started ($(client_count) processes)"
td_proved "running apps"

echo "hide: labwc minimizes the window; open restores it"
td_checking hide
kw_run "$OSTREL_BIN" hide 1 || td_fail "ostrel hide failed"
wait_for 20 lb_window app_id:$NATIVE state:minimized || td_fail "labwc did not minimize the window"
kw_run "$OSTREL_BIN" open 1 || td_fail "ostrel open (restore) failed"
wait_for 20 lb_window app_id:$NATIVE state:unminimized || td_fail "labwc did not restore the window"
td_proved hide

echo "quit: the window closes and the client ends"
td_checking quit
kw_run "$OSTREL_BIN" quit 1 || td_fail "ostrel quit failed"
wait_for 20 eval '! lb_window app_id:$NATIVE' || td_fail "the window did not close"
wait_for 20 eval '[ "$(client_count)" = 0 ]' || td_fail "the client still runs"
wait_for 20 running_is 0 || td_fail "ostrel list still counts the client"
td_proved quit

cat "$TD_LOGS/labwc-start.txt"
echo "PASS"
