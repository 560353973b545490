#!/usr/bin/env bash
# Large requests and answers, over the session bus and over the socket. The bus refuses a
# request longer than the socket takes with a plain error, and Ostrel goes on. `list --json`
# of a big groups file arrives whole, however long Ostrel works on it. A stopped Ostrel fails
# the command within seconds, and one that dies while the command waits fails it at once.
set -uo pipefail

: "${OSTREL_BIN:?path of the ostrel binary}" "${OSTREL_SOURCE:?source root}"
source "$OSTREL_SOURCE/scripts/test-desktop"
BUS_CALL=$(dirname "$OSTREL_BIN")/tests/bus-call

td_init
td_start_dbus
# Nothing here needs a display.
export QT_QPA_PLATFORM=offscreen

mkdir -p "$XDG_DATA_HOME/Tavrin" "$XDG_CONFIG_HOME/Tavrin"
GROUPS_FILE=$XDG_DATA_HOME/Tavrin/groups.json
GROUP_COUNT=1000
python3 - "$GROUPS_FILE" "$GROUP_COUNT" <<'PY'
import json, sys, uuid
path, count = sys.argv[1], int(sys.argv[2])
groups = [{"id": str(uuid.UUID(int=g + 1)).upper(), "name": f"Group {g} " + "n" * 200,
           "apps": [{"bundleID": f"app-{g}-{a}", "name": f"App {a} " + "a" * 100,
                     "path": f"/usr/share/applications/app-{g}-{a}.desktop",
                     "uid": str(uuid.UUID(int=(g + 1) * 1000 + a)).upper()} for a in range(20)]}
          for g in range(count)]
json.dump(groups, open(path, "w"))
PY
printf '[General]\ndidAddHideQuitDefaults=true\ndidAddQuitFallback345=true\n' >"$XDG_CONFIG_HOME/Tavrin/Ostrel.conf"
echo "groups file: $(($(stat -c %s "$GROUPS_FILE") / 1000000)) MB"

start_ostrel() { # start_ostrel NAME
    QT_LOGGING_RULES="ostrel.app.info=true;ostrel.control.info=true" td_spawn "$1" "$OSTREL_BIN"
    OSTREL_PID=$TD_PID
    wait_for 120 grep -q "ready:" "$TD_LOGS/$1.log" || td_fail "$1 did not start"
}

# list_whole WHAT: list --json answers with every group.
list_whole() {
    local started=$SECONDS
    "$OSTREL_BIN" list --json >"$TD_DIR/out" 2>"$TD_DIR/err" || td_fail "list --json $1: $(cat "$TD_DIR/err")"
    python3 -c 'import json,sys; assert len(json.load(open(sys.argv[1]))) == int(sys.argv[2])' "$TD_DIR/out" "$GROUP_COUNT" \
        || td_fail "list --json $1 is not whole"
    echo "list --json $1: $((SECONDS - started)) s"
}

# fails_when_stopped WHAT: a stopped Ostrel fails the command within seconds, not minutes.
fails_when_stopped() {
    kill -STOP "$OSTREL_PID"
    timeout 20 "$OSTREL_BIN" list >/dev/null 2>"$TD_DIR/err"
    local status=$?
    kill -CONT "$OSTREL_PID"
    ((status == 1)) || td_fail "list with a stopped Ostrel $1: status $status, expected 1"
    grep -q "did not answer" "$TD_DIR/err" || td_fail "list with a stopped Ostrel $1 says: $(cat "$TD_DIR/err")"
}

# fails_when_killed WHAT: an Ostrel that dies while the command waits fails it at once, well
# before an Ostrel that shows no life would.
fails_when_killed() {
    kill -STOP "$OSTREL_PID"
    "$OSTREL_BIN" list --json >/dev/null 2>"$TD_DIR/err" &
    local client=$!
    sleep 2
    kill -KILL "$OSTREL_PID"
    kill -CONT "$OSTREL_PID" 2>/dev/null
    local killed=$SECONDS
    wait_for 10 eval '! kill -0 '"$client"' 2>/dev/null' || td_fail "list still waits for a dead Ostrel $1"
    wait "$client" && td_fail "list succeeded with a dead Ostrel $1"
    (((SECONDS - killed) <= 3)) || td_fail "list took $((SECONDS - killed)) s to see that Ostrel died $1"
    td_stop "$OSTREL_PID" >/dev/null
}

# --- over the bus ---------------------------------------------------------------------------
start_ostrel ostrel-bus
for size in 100000 20000000; do
    "$BUS_CALL" Open "$size" >"$TD_DIR/out" 2>"$TD_DIR/err" || td_fail "no reply to a request of $size characters"
    grep -q "^org.freedesktop.DBus.Error.LimitsExceeded: the request is too large: $size characters, at most 65536$" "$TD_DIR/out" \
        || td_fail "a request of $size characters was not refused plainly: $(cat "$TD_DIR/out" "$TD_DIR/err")"
done
"$BUS_CALL" Open 65536 >"$TD_DIR/out" || td_fail "no reply to a request at the limit"
grep -q "^org.tavrin.Ostrel1.Error: no group is named" "$TD_DIR/out" || td_fail "a request at the limit was refused: $(cat "$TD_DIR/out")"
long=$(head -c 100000 /dev/zero | tr '\0' x)
gdbus call --session -d org.tavrin.Ostrel -o /org/tavrin/Ostrel -m org.freedesktop.Application.ActivateAction \
    open "[<'$long'>]" "{}" >/dev/null 2>"$TD_DIR/err" && td_fail "an action with a long parameter was taken"
grep -q "LimitsExceeded" "$TD_DIR/err" || td_fail "an action with a long parameter was not refused plainly: $(cut -c1-300 "$TD_DIR/err")"
"$OSTREL_BIN" hide 1 || td_fail "a plain request failed after the long ones"

list_whole "over the bus"
fails_when_stopped "over the bus"
fails_when_killed "over the bus"

# --- over the socket ------------------------------------------------------------------------
export DBUS_SESSION_BUS_ADDRESS=disabled:
start_ostrel ostrel-socket
list_whole "over the socket"
fails_when_stopped "over the socket"
fails_when_killed "over the socket"

echo "PASS: large requests"
