#!/usr/bin/env bash
# bench/kwin.sh OSTREL TOOLS RAW: Ostrel's shortcuts in a headless KDE Plasma Wayland session
# (KWin, its GlobalShortcuts portal, kglobalaccel). Writes the milliseconds of each round to
# RAW/kwin-press (press to the launched program's first instruction), RAW/kwin-hop (press until
# Ostrel hears it: the desktop's own share) and RAW/kwin-raise
# (press to a minimized native window active again; RAW/kwin-raise-floor the same by KWin's own
# shortcut), and Ostrel's wakeups per minute idle to RAW/kwin-wakeups (once the bridge slept;
# RAW/kwin-wakeups-awake in the minute after use). bench/run puts them beside its X11 rows.
set -uo pipefail
OSTREL=$1 TOOLS=$2 RAW=$3
ROOT=$(cd "$(dirname "$0")/.." && pwd)
PRESSES=${BENCH_PRESSES:-60}
IDLE=${BENCH_IDLE_SECONDS:-20}
source "$ROOT/scripts/test-desktop"
source "$ROOT/bench/common"
source "$ROOT/scripts/test-kwin"
TD_KEEP=${BENCH_KEEP:-0}

kw_init
kw_start
STAMPS=$TD_DIR/stamps
wayland_bench_groups "$TOOLS" "$STAMPS" 256
[[ $KW_USER == "$(id -un)" ]] || chown -R "$KW_USER:" "$TD_DIR"

LOG=$TD_LOGS/ostrel.log
QT_LOGGING_RULES="ostrel.portal=true;ostrel.app=true;ostrel.hotkeys.debug=true" kw_spawn ostrel "$OSTREL"
wait_for 60 grep -q "ready:" "$LOG" || td_fail "ostrel did not start in KWin"
wait_for 30 grep -q "granted ostrel-19-256" "$LOG" || td_fail "the portal did not grant Ostrel's shortcuts"
COMPONENT=$(kw_shortcut_component ostrel-18-256) || td_fail "no kglobalaccel component holds Ostrel's shortcuts"
P_OSTREL=$(kw_ostrel_pid) || td_fail "Ostrel's pid not found"

echo "bench: KWin: key press to exec, $PRESSES presses" >&2
kw_run env BENCH_TRACE=1 QT_QPA_PLATFORM=wayland "$TOOLS/wayland-latency" press "kglobalaccel:$COMPONENT:ostrel-18-256" "$STAMPS" "$PRESSES" \
    >"$RAW/kwin-press" 2>"$RAW/kwin-press.err" || echo "bench: KWin press: $(tail -n 1 "$RAW/kwin-press.err")" >&2
press_hops "$RAW/kwin-press.err" "$LOG" >"$RAW/kwin-hop"
echo "bench: KWin: raise of a minimized native window, $PRESSES presses" >&2
kw_run env QT_QPA_PLATFORM=wayland "$TOOLS/wayland-latency" raise "kglobalaccel:$COMPONENT:ostrel-19-256" "$PRESSES" \
    >"$RAW/kwin-raise" 2>"$RAW/kwin-raise.err" || echo "bench: KWin raise: $(tail -n 1 "$RAW/kwin-raise.err")" >&2

# The floor of the raise: KWin raising the same window on the same kind of press by itself,
# from a script's own shortcut, with no portal and no Ostrel in between.
FLOOR_JS=$TD_DIR/bench-floor-raise.js
cat >"$FLOOR_JS" <<'JS'
registerShortcut("ostrel-bench-floor-raise", "Ostrel bench: raise the bench window", "", function () {
    const kwin6 = typeof workspace.windowList === "function";
    const all = kwin6 ? workspace.windowList() : workspace.clientList();
    for (let i = 0; i < all.length; ++i) {
        if (all[i].caption !== "Ostrel bench raise")
            continue;
        all[i].minimized = false;
        if (kwin6)
            workspace.activeWindow = all[i];
        else
            workspace.activeClient = all[i];
    }
});
JS
[[ $KW_USER == "$(id -un)" ]] || chown "$KW_USER:" "$FLOOR_JS"
kw_run dbus-send --session --print-reply --dest=org.kde.KWin /Scripting org.kde.kwin.Scripting.loadScript \
    string:"$FLOOR_JS" string:ostrel-bench-floor >/dev/null
kw_run dbus-send --session --print-reply --dest=org.kde.KWin /Scripting org.kde.kwin.Scripting.start >/dev/null
if FLOOR=$(wait_for 10 kw_shortcut_component ostrel-bench-floor-raise && kw_shortcut_component ostrel-bench-floor-raise); then
    echo "bench: KWin: raise by KWin's own shortcut (the floor), $PRESSES presses" >&2
    kw_run env QT_QPA_PLATFORM=wayland "$TOOLS/wayland-latency" raise "kglobalaccel:$FLOOR:ostrel-bench-floor-raise" "$PRESSES" \
        >"$RAW/kwin-raise-floor" 2>"$RAW/kwin-raise-floor.err" || echo "bench: KWin floor raise: $(tail -n 1 "$RAW/kwin-raise-floor.err")" >&2
else
    echo "bench: KWin did not register the floor's shortcut" >&2
    : >"$RAW/kwin-raise-floor"
fi

# For a minute after its last use Ostrel renews the bridge's standing question every 20 s, so
# that a raise needs no script; then the bridge sleeps until the next window event. Both
# rates: the first right after the presses, the second once the bridge slept.
echo "bench: KWin: idle, ${IDLE} s right after use, and again once the bridge slept" >&2
sleep 3
idle_wakeups "$P_OSTREL" "$IDLE" >"$RAW/kwin-wakeups-awake"
sleep $((85 - 3 - IDLE > 0 ? 85 - 3 - IDLE : 0))
idle_wakeups "$P_OSTREL" "$IDLE" >"$RAW/kwin-wakeups"
