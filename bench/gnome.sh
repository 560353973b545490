#!/usr/bin/env bash
# bench/gnome.sh OSTREL TOOLS RAW: Ostrel's shortcuts in a headless GNOME Shell session with
# Ostrel's extension. Writes the milliseconds of each round to RAW/gnome-press (press to the
# launched program's first instruction), RAW/gnome-hop (press until Ostrel hears it: the
# desktop's own share) and RAW/gnome-raise (press to a minimized native window
# active again), and Ostrel's wakeups per minute idle to RAW/gnome-wakeups. bench/run puts them
# beside its X11 rows.
set -uo pipefail
OSTREL=$1 TOOLS=$2 RAW=$3
ROOT=$(cd "$(dirname "$0")/.." && pwd)
PRESSES=${BENCH_PRESSES:-60}
IDLE=${BENCH_IDLE_SECONDS:-20}
export OSTREL_SOURCE=$ROOT
source "$ROOT/scripts/test-desktop"
source "$ROOT/bench/common"
source "$ROOT/scripts/test-gnome"
TD_KEEP=${BENCH_KEEP:-0}

gn_init
STAMPS=$TD_DIR/stamps
# GNOME's own Super+N stays GNOME's: the groups use the defaults Ostrel gives there (Ctrl+Super).
wayland_bench_groups "$TOOLS" "$STAMPS" 4352
gn_start "$(dirname "$OSTREL")/gnome-extension"

LOG=$TD_LOGS/ostrel.log
QT_LOGGING_RULES="ostrel.gnomekeys=true;ostrel.app=true;ostrel.hotkeys.debug=true" gn_spawn ostrel "$OSTREL"
wait_for 60 grep -q "ready:" "$LOG" || td_fail "ostrel did not start in GNOME Shell"
wait_for 30 grep -q "GNOME Shell granted <Control><Super>2" "$LOG" || td_fail "GNOME Shell did not grant Ostrel's shortcuts"
P_OSTREL=$(kw_ostrel_pid) || td_fail "Ostrel's pid not found"

echo "bench: GNOME: key press to exec, $PRESSES presses" >&2
gn_run env BENCH_TRACE=1 QT_QPA_PLATFORM=wayland "$TOOLS/wayland-latency" press keys:29,125,2 "$STAMPS" "$PRESSES" \
    >"$RAW/gnome-press" 2>"$RAW/gnome-press.err" || echo "bench: GNOME press: $(tail -n 1 "$RAW/gnome-press.err")" >&2
press_hops "$RAW/gnome-press.err" "$LOG" >"$RAW/gnome-hop"
# A window of another app takes the focus when the raised one is minimized: with none, mutter
# keeps the minimized window focused and raising it again changes nothing the client is told.
gn_spawn decoy env QT_QPA_PLATFORM=wayland "$(dirname "$OSTREL")/tests/identity-client" --app-id ostrel-bench-decoy
sleep 1
echo "bench: GNOME: raise of a minimized native window, $PRESSES presses" >&2
gn_run env QT_QPA_PLATFORM=wayland "$TOOLS/wayland-latency" raise keys:29,125,3 "$PRESSES" \
    >"$RAW/gnome-raise" 2>"$RAW/gnome-raise.err" || echo "bench: GNOME raise: $(tail -n 1 "$RAW/gnome-raise.err")" >&2

echo "bench: GNOME: idle, ${IDLE} s" >&2
sleep 3
idle_wakeups "$P_OSTREL" "$IDLE" >"$RAW/gnome-wakeups"
