#!/usr/bin/env bash
# bench/gnome.sh OSTREL TOOLS RAW: Ostrel's shortcuts in a headless GNOME Shell session with
# Ostrel's extension. Writes the milliseconds of each round to RAW/gnome-press (press to the
# launched program's first instruction), RAW/gnome-hop (press until Ostrel hears it: the
# desktop's own share) and RAW/gnome-raise (press to a minimized native window
# active again; RAW/gnome-raise-floor the same by the shell's own shortcut), and Ostrel's
# wakeups per minute idle to RAW/gnome-wakeups. bench/run puts them beside its X11 rows.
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
# The floor of the raise: the shell raising the same window on Ctrl+Super+9 by itself, the
# call Ostrel's extension makes, with no bus and no Ostrel in between. A small extension of
# its own, in the form this GNOME Shell loads.
FLOOR_UUID=ostrel-bench-floor@tavrin.org
FLOOR_DIR=$XDG_DATA_HOME/gnome-shell/extensions/$FLOOR_UUID
mkdir -p "$FLOOR_DIR"
major=$(gnome-shell --version | sed -n 's/^GNOME Shell \([0-9][0-9]*\).*/\1/p')
printf '{"uuid": "%s", "name": "Ostrel bench floor", "description": "Raises the bench window.", "shell-version": ["%s"]}\n' \
    "$FLOOR_UUID" "$major" >"$FLOOR_DIR/metadata.json"
floor_body='{
    enable() {
        this._action = global.display.grab_accelerator("<Control><Super>9", Meta.KeyBindingFlags.NONE);
        Main.wm.allowKeybinding(Meta.external_binding_name_for_action(this._action), Shell.ActionMode.ALL);
        this._signal = global.display.connect("accelerator-activated", (display, action) => {
            if (action !== this._action)
                return;
            for (const w of global.display.list_all_windows())
                if (w.get_title() === "Ostrel bench raise")
                    Main.activateWindow(w, global.get_current_time());
        });
    }

    disable() {
        global.display.disconnect(this._signal);
        global.display.ungrab_accelerator(this._action);
    }
}'
if (( major >= 45 )); then
    printf '%s\n' "import Meta from 'gi://Meta';" "import Shell from 'gi://Shell';" \
        "import * as Main from 'resource:///org/gnome/shell/ui/main.js';" \
        "import {Extension} from 'resource:///org/gnome/shell/extensions/extension.js';" \
        "export default class Floor extends Extension $floor_body" >"$FLOOR_DIR/extension.js"
else
    printf '%s\n' "const {Meta, Shell} = imports.gi;" "const Main = imports.ui.main;" "class Floor $floor_body" \
        "function init() { return new Floor(); }" >"$FLOOR_DIR/extension.js"
fi
GN_MORE_EXTENSIONS="'$FLOOR_UUID'" gn_start "$(dirname "$OSTREL")/gnome-extension"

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
echo "bench: GNOME: raise by the shell's own shortcut (the floor), $PRESSES presses" >&2
gn_run env QT_QPA_PLATFORM=wayland "$TOOLS/wayland-latency" raise keys:29,125,10 "$PRESSES" \
    >"$RAW/gnome-raise-floor" 2>"$RAW/gnome-raise-floor.err" || echo "bench: GNOME floor raise: $(tail -n 1 "$RAW/gnome-raise-floor.err")" >&2

echo "bench: GNOME: idle, ${IDLE} s" >&2
sleep 3
idle_wakeups "$P_OSTREL" "$IDLE" >"$RAW/gnome-wakeups"
