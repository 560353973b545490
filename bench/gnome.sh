#!/usr/bin/env bash
# bench/gnome.sh OSTREL TOOLS RAW: Ostrel's shortcuts in a headless GNOME Shell session with
# Ostrel's extension. Writes the milliseconds of each round to RAW/gnome-press (press to the
# launched program's first instruction) and RAW/gnome-raise (press to a minimized native window
# active again), and Ostrel's wakeups per minute idle to RAW/gnome-wakeups. bench/run puts them
# beside its X11 rows.
set -uo pipefail
OSTREL=$1 TOOLS=$2 RAW=$3
ROOT=$(cd "$(dirname "$0")/.." && pwd)
PRESSES=${BENCH_PRESSES:-60}
IDLE=${BENCH_IDLE_SECONDS:-20}
export OSTREL_SOURCE=$ROOT
source "$ROOT/scripts/test-desktop"
source "$ROOT/scripts/test-gnome"
TD_KEEP=${BENCH_KEEP:-0}

gn_init
STAMPS=$TD_DIR/stamps
APPS=$XDG_DATA_HOME/applications
mkdir -p "$APPS" "$XDG_DATA_HOME/Tavrin" "$XDG_CONFIG_HOME/Tavrin"
printf '[Desktop Entry]\nType=Application\nName=Bench Stamp\nExec=%s %s\n' "$TOOLS/stamp" "$STAMPS" >"$APPS/ostrel-bench-stamp.desktop"
printf '[Desktop Entry]\nType=Application\nName=Bench Raise\nExec=%s\n' "$TOOLS/wayland-latency" >"$APPS/ostrel-bench-raise.desktop"
# GNOME's own Super+N stays GNOME's: the groups use the defaults Ostrel gives there.
cat >"$XDG_DATA_HOME/Tavrin/groups.json" <<JSON
[{"apps": [{"bundleID": "ostrel-bench-stamp", "name": "Bench Stamp", "path": "$APPS/ostrel-bench-stamp.desktop"}],
  "hotkey": {"key": "1", "keyCode": 18, "modifiers": 4352},
  "id": "7B0C1E52-3D1A-4C55-9A43-0D6A1C2B3E01", "name": "Bench"},
 {"apps": [{"bundleID": "ostrel-bench-raise", "name": "Bench Raise", "path": "$APPS/ostrel-bench-raise.desktop"}],
  "hotkey": {"key": "2", "keyCode": 19, "modifiers": 4352},
  "id": "7B0C1E52-3D1A-4C55-9A43-0D6A1C2B3E02", "name": "Raise"}]
JSON
printf '[General]\ndidAddHideQuitDefaults=true\ndidAddQuitFallback345=true\n' >"$XDG_CONFIG_HOME/Tavrin/Ostrel.conf"
: >"$STAMPS"
gn_start "$(dirname "$OSTREL")/gnome-extension"

LOG=$TD_LOGS/ostrel.log
QT_LOGGING_RULES="ostrel.gnomekeys=true;ostrel.app=true" gn_spawn ostrel "$OSTREL"
wait_for 60 grep -q "ready:" "$LOG" || td_fail "ostrel did not start in GNOME Shell"
wait_for 30 grep -q "GNOME Shell granted <Control><Super>2" "$LOG" || td_fail "GNOME Shell did not grant Ostrel's shortcuts"
P_OSTREL=$(kw_ostrel_pid) || td_fail "Ostrel's pid not found"

echo "bench: GNOME: key press to exec, $PRESSES presses" >&2
gn_run env QT_QPA_PLATFORM=wayland "$TOOLS/wayland-latency" press keys:29,125,2 "$STAMPS" "$PRESSES" \
    >"$RAW/gnome-press" 2>"$RAW/gnome-press.err" || echo "bench: GNOME press: $(tail -n 1 "$RAW/gnome-press.err")" >&2
# A window of another app takes the focus when the raised one is minimized: with none, mutter
# keeps the minimized window focused and raising it again changes nothing the client is told.
gn_spawn decoy env QT_QPA_PLATFORM=wayland "$(dirname "$OSTREL")/tests/identity-client" --app-id ostrel-bench-decoy
sleep 1
echo "bench: GNOME: raise of a minimized native window, $PRESSES presses" >&2
gn_run env QT_QPA_PLATFORM=wayland "$TOOLS/wayland-latency" raise keys:29,125,3 "$PRESSES" \
    >"$RAW/gnome-raise" 2>"$RAW/gnome-raise.err" || echo "bench: GNOME raise: $(tail -n 1 "$RAW/gnome-raise.err")" >&2

echo "bench: GNOME: idle, ${IDLE} s" >&2
sleep 3
switches() { cat /proc/"$1"/task/*/status 2>/dev/null | awk '/^(non)?voluntary_ctxt_switches/ { s += $2 } END { print s + 0 }'; }
before=$(switches "$P_OSTREL")
sleep "$IDLE"
awk -v a="$before" -v b="$(switches "$P_OSTREL")" -v s="$IDLE" 'BEGIN { printf "%.1f\n", (b - a) * 60 / s }' >"$RAW/gnome-wakeups"
