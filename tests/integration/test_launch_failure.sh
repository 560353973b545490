#!/usr/bin/env bash
# A launch that fails is said: `ostrel open` names the app and why and exits with status 1,
# `ostrel list --json` gives the reason on the app until the group opens again, and the tray's
# notice names it. Both when the program is missing outright and when the D-Bus activation
# of the entry fails first and its Exec line then cannot run; over the bus and the socket.
set -uo pipefail

: "${OSTREL_BIN:?path of the ostrel binary}" "${OSTREL_SOURCE:?source root}"
source "$OSTREL_SOURCE/scripts/test-desktop"

td_init
td_start_xvfb
td_start_openbox
td_start_dbus

export XDG_DATA_DIRS=$TD_DIR/no-system-entries
APPS=$XDG_DATA_HOME/applications
mkdir -p "$APPS" "$XDG_DATA_DIRS" "$XDG_DATA_HOME/Tavrin" "$XDG_CONFIG_HOME/Tavrin"
entry() { # entry ID NAME EXEC: replaced whole, as a package manager does
    printf '[Desktop Entry]\nType=Application\nName=%s\nExec=%s\n' "$2" "$3" >"$APPS/.$1.new"
    mv "$APPS/.$1.new" "$APPS/$1.desktop"
}
entry ostrel-clock "Test Clock" "xclock -name ostrelclock"
entry ghost "Ghost Writer" "ostrel-no-such-program --new-window"
# Asked over D-Bus first: no such service, so its Exec line runs, and that program is missing too.
entry org.ostrel.Phantom "Phantom" "ostrel-no-such-phantom"
echo "DBusActivatable=true" >>"$APPS/org.ostrel.Phantom.desktop"

app() { printf '{"bundleID": "%s", "name": "%s", "path": "%s/%s.desktop"}' "$1" "$2" "$APPS" "$1"; }
cat >"$XDG_DATA_HOME/Tavrin/groups.json" <<GROUPS
[
    {"apps": [$(app ostrel-clock "Test Clock"), $(app ghost "Ghost Writer")],
     "id": "11111111-1111-4111-8111-111111111111", "name": "Work"},
    {"apps": [$(app org.ostrel.Phantom Phantom)],
     "id": "22222222-2222-4222-8222-222222222222", "name": "Late"}
]
GROUPS
printf '[General]\ndidAddHideQuitDefaults=true\ndidAddQuitFallback345=true\n' >"$XDG_CONFIG_HOME/Tavrin/Ostrel.conf"

expect_status() { # expect_status N description cmd …
    local want=$1 what=$2
    shift 2
    "$@" >"$TD_DIR/out" 2>"$TD_DIR/err"
    local got=$?
    [ "$got" = "$want" ] || td_fail "$what: exit status $got, expected $want; stderr: $(cat "$TD_DIR/err")"
}
# failed_reasons GROUP_NUMBER: "name=reason" per app that failed, from list --json.
failed_reasons() {
    "$OSTREL_BIN" list --json | python3 -c '
import json, sys
group = json.load(sys.stdin)[int(sys.argv[1]) - 1]
for app in group["apps"]:
    assert "name" in app and "id" in app and "running" in app
    if "failed" in app:
        print(app["name"] + "=" + app["failed"])' "$1"
}

check_failures() { # check_failures LOG
    local log=$1
    expect_status 1 "open with a missing program" "$OSTREL_BIN" open Work
    grep -q "^ostrel: could not start Ghost Writer: .*ostrel-no-such-program" "$TD_DIR/err" \
        || td_fail "open does not name the app and why: $(cat "$TD_DIR/err")"
    grep -q "Test Clock" "$TD_DIR/err" && td_fail "open names an app that started: $(cat "$TD_DIR/err")"
    wait_for 10 xdotool search --classname ostrelclock || td_fail "the app that could start did not"
    reasons=$(failed_reasons 1)
    [[ $reasons == "Ghost Writer="*ostrel-no-such-program* && $(wc -l <<<"$reasons") == 1 ]] \
        || td_fail "list --json does not give the failure on the app: $reasons"
    "$OSTREL_BIN" list | grep -q "could not start Ghost Writer: .*ostrel-no-such-program" \
        || td_fail "list does not say what failed: $("$OSTREL_BIN" list)"
    grep -q "notice: Ostrel could not open all of “Work” / Ghost Writer could not start" "$log" \
        || td_fail "no notice naming the app"

    expect_status 1 "open whose D-Bus activation fails" "$OSTREL_BIN" open Late
    grep -q "^ostrel: could not start Phantom: .*ostrel-no-such-phantom" "$TD_DIR/err" \
        || td_fail "open did not wait for the failure that comes later: $(cat "$TD_DIR/err")"

    # Mended, the group opens cleanly and the line goes.
    entry ghost "Ghost Writer" "true"
    wait_for 10 bash -c "\"$OSTREL_BIN\" open Work 2>/dev/null" || td_fail "open still fails once the program is there"
    [ -z "$(failed_reasons 1)" ] || td_fail "the failure stayed after a clean open: $(failed_reasons 1)"
    entry ghost "Ghost Writer" "ostrel-no-such-program --new-window"
    wait_for 10 bash -c "! \"$OSTREL_BIN\" open Work 2>/dev/null" || td_fail "the entry broken again was not noticed"
}

LOG=$TD_LOGS/ostrel.log
QT_QPA_PLATFORM=xcb QT_LOGGING_RULES="ostrel.*=true" td_spawn ostrel "$OSTREL_BIN"
wait_for 30 grep -q "ready:" "$LOG" || td_fail "ostrel did not start"
check_failures "$LOG"
td_stop "$TD_PID" >/dev/null

# Without a session bus the answer comes over the socket, as late as over the bus.
export DBUS_SESSION_BUS_ADDRESS=disabled:
QT_QPA_PLATFORM=xcb QT_LOGGING_RULES="ostrel.*=true" td_spawn ostrel-nobus "$OSTREL_BIN"
wait_for 30 grep -q "ready:" "$TD_LOGS/ostrel-nobus.log" || td_fail "ostrel without a bus did not start"
expect_status 1 "open over the socket" "$OSTREL_BIN" open Work
grep -q "^ostrel: could not start Ghost Writer: " "$TD_DIR/err" || td_fail "no failure over the socket: $(cat "$TD_DIR/err")"
echo "test_launch_failure: all checks passed"
