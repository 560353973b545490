#!/usr/bin/env bash
# The command line drives the running Ostrel: list (text and JSON) matches the groups file,
# open/hide/quit find groups by name, case-insensitive name, id or number and refuse unknown
# or ambiguous ones, without loading Qt; a second start hands over to the first, and with no
# instance every command fails plainly with status 1. Without a session bus the same works
# over a socket that only the user can open.
set -uo pipefail

: "${OSTREL_BIN:?path of the ostrel binary}" "${OSTREL_SOURCE:?source root}"
source "$OSTREL_SOURCE/scripts/test-desktop"

td_init
td_start_xvfb
td_start_openbox
td_start_dbus

mkdir -p "$XDG_DATA_HOME/Tavrin" "$XDG_CONFIG_HOME/Tavrin"
GROUPS_FILE=$XDG_DATA_HOME/Tavrin/groups.json
cat >"$GROUPS_FILE" <<'EOF2'
[
    {"apps": [], "hotkey": {"key": "1", "keyCode": 18, "modifiers": 256},
     "id": "11111111-1111-4111-8111-111111111111", "name": "Work"},
    {"apps": [], "hotkey": {"key": "2", "keyCode": 19, "modifiers": 256},
     "id": "22222222-2222-4222-8222-222222222222", "name": "Dev"},
    {"apps": [], "id": "33333333-3333-4333-8333-333333333333", "name": "dev"}
]
EOF2
printf '[General]\ndidAddHideQuitDefaults=true\ndidAddQuitFallback345=true\n' >"$XDG_CONFIG_HOME/Tavrin/Ostrel.conf"

expect_status() { # expect_status N description cmd …
    local want=$1 what=$2
    shift 2
    "$@" >"$TD_DIR/out" 2>"$TD_DIR/err"
    local got=$?
    [ "$got" = "$want" ] || td_fail "$what: exit status $got, expected $want; stderr: $(cat "$TD_DIR/err")"
}

# No instance yet.
expect_status 1 "open with no instance" "$OSTREL_BIN" open Work
grep -q "not running" "$TD_DIR/err" || td_fail "no clear message without an instance: $(cat "$TD_DIR/err")"
expect_status 2 "a misspelt command" "$OSTREL_BIN" opne Work
expect_status 0 "--help" "$OSTREL_BIN" --help
grep -q "toggle-hidden GROUP" "$TD_DIR/out" || td_fail "--help does not list the commands"
grep -q "Under Wayland the desktop delivers shortcuts" "$TD_DIR/out" || td_fail "--help does not say how shortcuts work under Wayland"

LOG=$TD_LOGS/ostrel.log
QT_QPA_PLATFORM=xcb QT_LOGGING_RULES="ostrel.*=true" td_spawn ostrel "$OSTREL_BIN"
OSTREL_PID=$TD_PID
wait_for 30 grep -q "ready:" "$LOG" || td_fail "ostrel did not start"

# A command for the running Ostrel, as every shortcut binding sends, loads none of Qt, and
# not even libdbus: it speaks the bus's socket itself. Ostrel's own answer shows it arrived.
LD_DEBUG=libs "$OSTREL_BIN" hide Work 2>"$TD_DIR/libs" || td_fail "hide Work failed: $(grep -v ' [0-9]*: ' "$TD_DIR/libs")"
! grep -q "libQt6" "$TD_DIR/libs" || td_fail "hide Work loaded Qt: $(grep -o 'libQt6[A-Za-z]*' "$TD_DIR/libs" | sort -u | tr '\n' ' ')"
! grep -q "libdbus-1" "$TD_DIR/libs" || td_fail "hide Work loaded libdbus"
LD_DEBUG=libs "$OSTREL_BIN" hide Nope 2>"$TD_DIR/libs"
grep -q 'no group is named "Nope"' "$TD_DIR/libs" || td_fail "no answer from Ostrel over the socket: $(grep -v ' [0-9]*: ' "$TD_DIR/libs")"
! grep -q "libdbus-1" "$TD_DIR/libs" || td_fail "hide Nope loaded libdbus"
# A bus address whose first entry is not a Unix socket: the next one is used.
DBUS_SESSION_BUS_ADDRESS="tcp:host=127.0.0.1,port=9;$DBUS_SESSION_BUS_ADDRESS" expect_status 1 "an address list" \
    "$OSTREL_BIN" quit Nope
grep -q 'no group is named "Nope"' "$TD_DIR/err" || td_fail "no answer through an address list: $(cat "$TD_DIR/err")"

# list --json matches the file: order, ids, names, registered shortcuts.
expect_status 0 "list --json" "$OSTREL_BIN" list --json
python3 - "$TD_DIR/out" "$GROUPS_FILE" <<'PY' || td_fail "list --json does not match the groups file: $(cat "$TD_DIR/out")"
import json, sys
listed = json.load(open(sys.argv[1]))
stored = json.load(open(sys.argv[2]))
assert [g["id"] for g in listed] == [g["id"].upper() for g in stored]
assert [g["name"] for g in listed] == [g["name"] for g in stored]
assert [g["number"] for g in listed] == [1, 2, 3]
assert listed[0]["shortcuts"]["open"] == {"display": "Super+1", "accelerator": "Super+1", "registered": True}
assert listed[2]["shortcuts"] == {}
assert all(g["running"] == 0 for g in listed)
PY
expect_status 0 "list" "$OSTREL_BIN" list
grep -q "Super+2" "$TD_DIR/out" || td_fail "list shows no shortcuts: $(cat "$TD_DIR/out")"

# Finding groups.
for query in Work WORK 2 11111111-1111-4111-8111-111111111111 dev; do
    expect_status 0 "open $query" "$OSTREL_BIN" open "$query"
done
wait_for 5 grep -q 'Open group dev' "$LOG" || td_fail "open did not reach the group"
expect_status 1 "an ambiguous name" "$OSTREL_BIN" hide DEV
grep -q "names 2 groups" "$TD_DIR/err" || td_fail "no word on the ambiguity: $(cat "$TD_DIR/err")"
expect_status 1 "an unknown group" "$OSTREL_BIN" quit Nope
# Error replies show Ostrel's own line only, nothing of Qt's internals.
[[ $(wc -l <"$TD_DIR/err") == 1 && $(cat "$TD_DIR/err") == "ostrel: "* ]] || td_fail "more than Ostrel's own message: $(cat "$TD_DIR/err")"
expect_status 1 "a number out of range" "$OSTREL_BIN" toggle-hidden 4
expect_status 2 "a command without its group" "$OSTREL_BIN" open

# A second start hands over to the first and ends.
expect_status 0 "a second start" timeout 20 "$OSTREL_BIN"
wait_for 5 grep -q "show the panel" "$LOG" || td_fail "the second start did not reach the first"
kill -0 "$OSTREL_PID" 2>/dev/null || td_fail "the first instance went away"
td_stop "$OSTREL_PID" >/dev/null

# Without a session bus: a socket in the runtime folder, for this user only.
export DBUS_SESSION_BUS_ADDRESS=disabled:
QT_QPA_PLATFORM=xcb QT_LOGGING_RULES="ostrel.*=true" td_spawn ostrel-nobus "$OSTREL_BIN"
wait_for 30 grep -q "ready:" "$TD_LOGS/ostrel-nobus.log" || td_fail "ostrel without a bus did not start"
[ "$(stat -c %a "$XDG_RUNTIME_DIR/ostrel-control")" = 700 ] || td_fail "the control socket is open to others"
expect_status 0 "list over the socket" "$OSTREL_BIN" list --json
python3 -c 'import json,sys; assert len(json.load(open(sys.argv[1]))) == 3' "$TD_DIR/out" || td_fail "list over the socket"
expect_status 1 "an unknown group over the socket" "$OSTREL_BIN" open Nope
grep -q 'no group is named "Nope"' "$TD_DIR/err" || td_fail "no reason over the socket: $(cat "$TD_DIR/err")"
# A client that says nothing does not hold up the next one; an endless request is cut off.
python3 - "$XDG_RUNTIME_DIR/ostrel-control" "$OSTREL_BIN" <<'PY' || td_fail "a silent or flooding client disturbed the socket"
import socket, subprocess, sys
silent = socket.socket(socket.AF_UNIX); silent.connect(sys.argv[1])
assert subprocess.run([sys.argv[2], "list"], capture_output=True, timeout=10).returncode == 0
flood = socket.socket(socket.AF_UNIX); flood.connect(sys.argv[1]); flood.settimeout(10)
try:
    for _ in range(64):
        flood.sendall(b"x" * 4096)
    assert flood.recv(1) == b""
except (BrokenPipeError, ConnectionResetError):
    pass
PY
kill -0 "$TD_PID" 2>/dev/null || td_fail "ostrel died on a bad client"
echo "test_cli: all checks passed"
