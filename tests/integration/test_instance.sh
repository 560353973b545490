#!/usr/bin/env bash
# One Ostrel per user, also without a session bus: two starts at the same moment leave
# exactly one running, the other hands its request over and ends; with XDG_RUNTIME_DIR unset
# and the usual fallback folder taken by another user, Ostrel keeps its lock and socket in
# a folder of its own; nothing of the groups is lost on the way.
set -uo pipefail

: "${OSTREL_BIN:?path of the ostrel binary}" "${OSTREL_SOURCE:?source root}"
source "$OSTREL_SOURCE/scripts/test-desktop"

td_init
td_start_xvfb
td_start_openbox
export DBUS_SESSION_BUS_ADDRESS=disabled:

DATA=$XDG_DATA_HOME/Tavrin
GROUPS_FILE=$DATA/groups.json
mkdir -p "$DATA" "$XDG_CONFIG_HOME/Tavrin"
cat >"$GROUPS_FILE" <<'EOF2'
[
    {"apps": [], "hotkey": {"key": "1", "keyCode": 18, "modifiers": 256},
     "id": "11111111-1111-4111-8111-111111111111", "name": "Work"},
    {"apps": [], "id": "22222222-2222-4222-8222-222222222222", "name": "Dev"}
]
EOF2
printf '[General]\ndidAddHideQuitDefaults=true\ndidAddQuitFallback345=true\n' >"$XDG_CONFIG_HOME/Tavrin/Ostrel.conf"
RULES="ostrel.app.info=true;ostrel.control.info=true"

listed() {
    local got
    got=$("$OSTREL_BIN" list --json | python3 -c 'import json,sys; print(" ".join(g["name"] for g in json.load(sys.stdin)))') \
        || td_fail "list --json did not answer ($2)"
    [[ $got == "$1" ]] || td_fail "listed [$got], expected [$1] ($2)"
}

# --- two starts at once, 20 times ---------------------------------------------------------------
for round in $(seq 1 20); do
    QT_QPA_PLATFORM=xcb QT_LOGGING_RULES=$RULES td_spawn "a-$round" "$OSTREL_BIN"
    A=$TD_PID
    QT_QPA_PLATFORM=xcb QT_LOGGING_RULES=$RULES td_spawn "b-$round" "$OSTREL_BIN"
    B=$TD_PID
    wait_for 60 eval "! kill -0 $A || ! kill -0 $B" || td_fail "both starts still run (round $round)"
    if td_alive "$A"; then
        WINNER=$A WLOG=$TD_LOGS/a-$round.log LOSER=$B LLOG=$TD_LOGS/b-$round.log
    else
        WINNER=$B WLOG=$TD_LOGS/b-$round.log LOSER=$A LLOG=$TD_LOGS/a-$round.log
    fi
    td_stop "$LOSER"
    status=$?
    [[ $status == 0 ]] || td_fail "the second start ended with status $status (round $round): $(cat "$LLOG")"
    grep -q "ready:" "$LLOG" && td_fail "the second start also came up (round $round)"
    wait_for 30 grep -q "ready:" "$WLOG" || td_fail "the first start did not come up (round $round)"
    wait_for 10 grep -q "show the panel" "$WLOG" || td_fail "the second start's request did not arrive (round $round)"
    ((round == 20)) && listed "Work Dev" "round $round"
    td_stop "$WINNER" || td_fail "ostrel exited with an error (round $round)"
done

# --- XDG_RUNTIME_DIR unset, the usual fallback taken by another user -----------------------------
# Qt's fallback is $TMPDIR/runtime-$USER; another user makes it first, open to all.
export TMPDIR=$TD_DIR/tmp
mkdir -p "$TMPDIR"
chmod 1777 "$TMPDIR"
HOSTILE=$TMPDIR/runtime-$(id -un)
mkdir -m 0777 "$HOSTILE"
chown nobody "$HOSTILE"
unset XDG_RUNTIME_DIR
QT_QPA_PLATFORM=xcb QT_LOGGING_RULES=$RULES td_spawn noruntime "$OSTREL_BIN"
OSTREL_PID=$TD_PID
wait_for 30 grep -q "ready:" "$TD_LOGS/noruntime.log" || td_fail "ostrel did not start without XDG_RUNTIME_DIR"
[[ -S $DATA/ostrel-control ]] || td_fail "the control socket is not beside the groups file: $(cat "$TD_LOGS/noruntime.log")"
[[ -z $(ls -A "$HOSTILE") ]] || td_fail "ostrel used a folder another user owns: $(ls -la "$HOSTILE")"
listed "Work Dev" "no runtime folder"
timeout 30 "$OSTREL_BIN" >"$TD_DIR/second.out" 2>&1 || td_fail "a second start did not hand over: $(cat "$TD_DIR/second.out")"
wait_for 10 grep -q "show the panel" "$TD_LOGS/noruntime.log" || td_fail "the second start did not reach the first"
td_alive "$OSTREL_PID" || td_fail "the first instance went away"

# A runtime folder that others may enter is not used either.
td_stop "$OSTREL_PID" >/dev/null
export XDG_RUNTIME_DIR=$HOSTILE
QT_QPA_PLATFORM=xcb QT_LOGGING_RULES=$RULES td_spawn badruntime "$OSTREL_BIN"
OSTREL_PID=$TD_PID
wait_for 30 grep -q "ready:" "$TD_LOGS/badruntime.log" || td_fail "ostrel did not start with an unsafe XDG_RUNTIME_DIR"
grep -q "not using XDG_RUNTIME_DIR: .*belongs to another user" "$TD_LOGS/badruntime.log" \
    || td_fail "the unsafe runtime folder was not stated: $(cat "$TD_LOGS/badruntime.log")"
[[ -z $(ls -A "$HOSTILE") ]] || td_fail "ostrel used a folder another user owns: $(ls -la "$HOSTILE")"
listed "Work Dev" "unsafe runtime folder"
td_stop "$OSTREL_PID" >/dev/null

echo "PASS: one instance"
