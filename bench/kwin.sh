#!/usr/bin/env bash
# bench/kwin.sh OSTREL TOOLS RAW: Ostrel's shortcuts in a headless KDE Plasma Wayland session
# (KWin, its GlobalShortcuts portal, kglobalaccel). Writes the milliseconds of each round to
# RAW/kwin-press (press to the launched program's first instruction) and RAW/kwin-raise
# (press to a minimized native window active again), and Ostrel's wakeups per minute idle to
# RAW/kwin-wakeups. bench/run puts them beside its X11 rows.
set -uo pipefail
OSTREL=$1 TOOLS=$2 RAW=$3
ROOT=$(cd "$(dirname "$0")/.." && pwd)
PRESSES=${BENCH_PRESSES:-60}
IDLE=${BENCH_IDLE_SECONDS:-20}
source "$ROOT/scripts/test-desktop"
source "$ROOT/scripts/test-kwin"
TD_KEEP=${BENCH_KEEP:-0}

kw_init
kw_start
STAMPS=$TD_DIR/stamps
APPS=$XDG_DATA_HOME/applications
mkdir -p "$APPS" "$XDG_DATA_HOME/Tavrin" "$XDG_CONFIG_HOME/Tavrin"
printf '[Desktop Entry]\nType=Application\nName=Bench Stamp\nExec=%s %s\n' "$TOOLS/stamp" "$STAMPS" >"$APPS/ostrel-bench-stamp.desktop"
# The raised app is the timing program itself: its window's app id names this entry.
printf '[Desktop Entry]\nType=Application\nName=Bench Raise\nExec=%s\n' "$TOOLS/wayland-latency" >"$APPS/ostrel-bench-raise.desktop"
cat >"$XDG_DATA_HOME/Tavrin/groups.json" <<JSON
[{"apps": [{"bundleID": "ostrel-bench-stamp", "name": "Bench Stamp", "path": "$APPS/ostrel-bench-stamp.desktop"}],
  "hotkey": {"key": "1", "keyCode": 18, "modifiers": 256},
  "id": "7B0C1E52-3D1A-4C55-9A43-0D6A1C2B3E01", "name": "Bench"},
 {"apps": [{"bundleID": "ostrel-bench-raise", "name": "Bench Raise", "path": "$APPS/ostrel-bench-raise.desktop"}],
  "hotkey": {"key": "2", "keyCode": 19, "modifiers": 256},
  "id": "7B0C1E52-3D1A-4C55-9A43-0D6A1C2B3E02", "name": "Raise"}]
JSON
printf '[General]\ndidAddHideQuitDefaults=true\ndidAddQuitFallback345=true\n' >"$XDG_CONFIG_HOME/Tavrin/Ostrel.conf"
: >"$STAMPS"
[[ $KW_USER == "$(id -un)" ]] || chown -R "$KW_USER:" "$TD_DIR"

LOG=$TD_LOGS/ostrel.log
QT_LOGGING_RULES="ostrel.portal=true;ostrel.app=true" kw_spawn ostrel "$OSTREL"
wait_for 60 grep -q "ready:" "$LOG" || td_fail "ostrel did not start in KWin"
wait_for 30 grep -q "granted ostrel-19-256" "$LOG" || td_fail "the portal did not grant Ostrel's shortcuts"
COMPONENT=$(kw_shortcut_component ostrel-18-256) || td_fail "no kglobalaccel component holds Ostrel's shortcuts"
P_OSTREL=$(kw_ostrel_pid) || td_fail "Ostrel's pid not found"

echo "bench: KWin: key press to exec, $PRESSES presses" >&2
kw_run env QT_QPA_PLATFORM=wayland "$TOOLS/wayland-latency" press "kglobalaccel:$COMPONENT:ostrel-18-256" "$STAMPS" "$PRESSES" \
    >"$RAW/kwin-press" 2>"$RAW/kwin-press.err" || echo "bench: KWin press: $(tail -n 1 "$RAW/kwin-press.err")" >&2
echo "bench: KWin: raise of a minimized native window, $PRESSES presses" >&2
kw_run env QT_QPA_PLATFORM=wayland "$TOOLS/wayland-latency" raise "kglobalaccel:$COMPONENT:ostrel-19-256" "$PRESSES" \
    >"$RAW/kwin-raise" 2>"$RAW/kwin-raise.err" || echo "bench: KWin raise: $(tail -n 1 "$RAW/kwin-raise.err")" >&2

echo "bench: KWin: idle, ${IDLE} s" >&2
sleep 3
switches() { cat /proc/"$1"/task/*/status 2>/dev/null | awk '/^(non)?voluntary_ctxt_switches/ { s += $2 } END { print s + 0 }'; }
before=$(switches "$P_OSTREL")
sleep "$IDLE"
awk -v a="$before" -v b="$(switches "$P_OSTREL")" -v s="$IDLE" 'BEGIN { printf "%.1f\n", (b - a) * 60 / s }' >"$RAW/kwin-wakeups"
