#!/usr/bin/env bash
# Argument lists on a real desktop: what starts, the exit status, what stderr says and what is
# rendered. Qt's own options (a session manager's "-session ID", "-platform", "-style") start
# Ostrel; an unknown switch is ignored with one line on stderr; an unknown word fails with
# status 2 and the usage; "--snapshot DIR" renders in its own process whether Ostrel runs or
# not, the same pictures both times, and leaves the running one alone.
set -uo pipefail

: "${OSTREL_BIN:?path of the ostrel binary}" "${OSTREL_SOURCE:?source root}"
source "$OSTREL_SOURCE/scripts/test-desktop"

td_init
td_start_xvfb
td_start_openbox
td_start_dbus

mkdir -p "$XDG_DATA_HOME/Tavrin" "$XDG_CONFIG_HOME/Tavrin"
cat >"$XDG_DATA_HOME/Tavrin/groups.json" <<'EOF'
[
    {"apps": [], "hotkey": {"key": "1", "keyCode": 18, "modifiers": 256},
     "hideHotkey": {"key": "1", "keyCode": 18, "modifiers": 2304},
     "id": "11111111-1111-4111-8111-111111111111", "name": "Work"},
    {"apps": [], "hotkey": {"key": "2", "keyCode": 19, "modifiers": 256},
     "id": "22222222-2222-4222-8222-222222222222", "name": "Play"}
]
EOF
printf '[General]\ndidAddHideQuitDefaults=true\ndidAddQuitFallback345=true\n' >"$XDG_CONFIG_HOME/Tavrin/Ostrel.conf"
export QT_QPA_PLATFORM=xcb QT_LOGGING_RULES="ostrel.*=true"

# run_to_end ROW STATUS ARGS…: a command that ends by itself with STATUS; its stdout and
# stderr are in $OUT and $ERR.
run_to_end() {
    local row=$1 want=$2
    shift 2
    OUT=$TD_DIR/$row.out ERR=$TD_DIR/$row.err
    timeout 60 "$OSTREL_BIN" "$@" >"$OUT" 2>"$ERR"
    local got=$?
    [[ $got == "$want" ]] || td_fail "$row: exit status $got, expected $want; stderr: $(cat "$ERR")"
}

# starts ROW WARNINGS ARGS…: Ostrel starts on ARGS and keeps running; stderr holds WARNINGS
# lines that say it ignored a switch, and no other complaint about the arguments.
starts() {
    local row=$1 warnings=$2
    shift 2
    local log=$TD_LOGS/start-$row.log
    td_spawn "start-$row" "$OSTREL_BIN" "$@"
    local pid=$TD_PID
    wait_for 30 grep -q "ready:" "$log" || td_fail "$row: did not start"
    td_alive "$pid" || td_fail "$row: ended after starting"
    local n
    n=$(grep -c "ignoring the unknown switch" "$log")
    ((n == warnings)) || td_fail "$row: $n warnings about switches, expected $warnings"
    ! grep -q "unknown command\|Usage:" "$log" || td_fail "$row: complained about the arguments: $(cat "$log")"
    td_stop "$pid" || td_fail "$row: exit status $? on SIGTERM"
}

# rendered ROW DIR: DIR holds both pictures of the two groups.
rendered() {
    local f
    for f in panel editor; do
        [[ $(identify -format '%m' "$2/$f.png" 2>/dev/null) == PNG ]] || td_fail "$1: no $f.png in $2"
    done
}

# --- nothing running ----------------------------------------------------------------------------
run_to_end unknown-word 2 opne Work
grep -q 'unknown command "opne"' "$ERR" || td_fail "unknown word: no reason: $(cat "$ERR")"
grep -q "^Usage:" "$ERR" || td_fail "unknown word: no usage on stderr"
run_to_end unknown-word-after-switch 2 --bogus bogus
run_to_end help 0 --help

starts session-restore 0 -session 1017a8c6e3000170783391900000016670000 --dark
starts session-value-like-a-word 0 -session open
starts platform-and-style 0 -platform xcb -style fusion
starts two-dashes 0 --style fusion --keep-open
starts unknown-switch 1 --bogus
grep -qx "ostrel: ignoring the unknown switch --bogus" "$TD_LOGS/start-unknown-switch.log" \
    || td_fail "unknown switch: no plain warning line"

run_to_end snapshot-alone 0 --snapshot "$TD_DIR/alone" -style fusion
rendered snapshot-alone "$TD_DIR/alone"

# --- Ostrel running -----------------------------------------------------------------------------
LOG=$TD_LOGS/ostrel.log
td_spawn ostrel "$OSTREL_BIN"
OSTREL_PID=$TD_PID
wait_for 30 grep -q "ready:" "$LOG" || td_fail "ostrel did not start"

run_to_end snapshot-running 0 --snapshot "$TD_DIR/running" -style fusion
rendered snapshot-running "$TD_DIR/running"
# The running Ostrel holds the shortcuts; the snapshot pictures them as the one alone did,
# without a clash under every row.
for f in panel editor; do
    cmp -s "$TD_DIR/alone/$f.png" "$TD_DIR/running/$f.png" || td_fail "$f.png differs while Ostrel runs"
done
! grep -q "show the panel" "$LOG" || td_fail "the snapshot handed over to the running Ostrel"
td_alive "$OSTREL_PID" || td_fail "the running Ostrel went away"
"$OSTREL_BIN" list --json | python3 -c 'import json,sys; assert all(k["registered"] for g in json.load(sys.stdin) for k in g["shortcuts"].values())' \
    || td_fail "the running Ostrel lost a shortcut to the snapshot"

run_to_end second-start-qt-options 0 -session 1017a8 -platform xcb
wait_for 10 grep -q "show the panel" "$LOG" || td_fail "a second start with Qt options did not hand over"
run_to_end list-with-qt-option 0 list -style fusion
grep -q "Work" "$OUT" || td_fail "list with a Qt option: $(cat "$OUT")"

td_stop "$OSTREL_PID" || td_fail "ostrel exited with status $? on SIGTERM"
echo "PASS: arguments"
