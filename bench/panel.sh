#!/usr/bin/env bash
# Panel benchmarks on a private X11 desktop (Xvfb, openbox, trayer):
#   - tray click to panel painted: the program's own measure, from the tray icon's click
#     event to the first paint of the shown panel, over several openings (median, max);
#   - the same after the closed panel was released (the pointer on the icon makes it again);
#   - resident memory (VmRSS) after start, and after the panel has been shown.
# Targets: under 30 ms; under 40 MB. Usage: bench/panel.sh [path/to/ostrel] [groups.json]
set -uo pipefail
OSTREL_SOURCE=$(cd "$(dirname "$0")/.." && pwd)
BIN=${1:-$OSTREL_SOURCE/build/ostrel}
GROUPS_JSON=${2:-$OSTREL_SOURCE/tests/fixtures/groups-5.json}
ROUNDS=${ROUNDS:-15}
source "$OSTREL_SOURCE/scripts/test-desktop"

td_init
td_start_xvfb 1600x1000x24
td_start_openbox
td_start_dbus
td_start_trayer
mkdir -p "$XDG_DATA_HOME/Tavrin" "$XDG_CONFIG_HOME/Tavrin"
cp "$GROUPS_JSON" "$XDG_DATA_HOME/Tavrin/groups.json"
printf '[General]\ndidAddHideQuitDefaults=true\ndidAddQuitFallback345=true\n' >"$XDG_CONFIG_HOME/Tavrin/Ostrel.conf"

LOG=$TD_LOGS/ostrel.log
QT_QPA_PLATFORM=xcb QT_LOGGING_RULES="${BENCH_LOG_RULES:-ostrel.panel.info=true;ostrel.app.info=true}" td_spawn ostrel "$BIN"
PID=$TD_PID
wait_for 30 grep -q "ready:" "$LOG" || td_fail "ostrel did not start"
wait_for 20 td_find_tray_icon || td_fail "no tray icon"
X=$ICON_X Y=$ICON_Y WIDTH=$ICON_W HEIGHT=$ICON_H
sleep 1
rss() { awk '/^VmRSS/ {printf "%.1f", $2 / 1024}' "/proc/$PID/status"; }
RSS_START=$(rss)

for ((i = 0; i < ROUNDS; i++)); do
    xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1
    wait_for 10 eval "[ \$(grep -c 'painted' '$LOG') -gt $i ]" || td_fail "the panel was not painted"
    sleep 0.2
    [ $i = 0 ] && RSS_SHOWN=$(rss)
    xdotool key Escape
    sleep 0.3
done
RSS_AFTER=$(rss)

# A second after it closed the panel is released; the pointer coming back to the icon makes
# it again before the click. These openings are timed apart from the quick ones above.
RELEASED_ROUNDS=${RELEASED_ROUNDS:-5}
for ((i = 0; i < RELEASED_ROUNDS; i++)); do
    wait_for 10 eval "[ \$(grep -c 'panel released' '$LOG') -gt $i ]" || td_fail "the panel was not released"
    xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
    sleep 0.3 # a person takes longer from the icon to the click
    painted=$(grep -c 'painted' "$LOG")
    xdotool click 1
    wait_for 10 eval "[ \$(grep -c 'painted' '$LOG') -gt $painted ]" || td_fail "the panel was not painted"
    grep -o 'painted [0-9]* us' "$LOG" | tail -n 1 | awk '{print $2}' >>"$TD_DIR/released-openings"
    sleep 0.2
    xdotool key Escape
    xdotool mousemove 0 $((Y + 300))
done
wait_for 10 eval "[ \$(grep -c 'panel released' '$LOG') -gt $RELEASED_ROUNDS ]" || td_fail "the panel was not released"
sleep 0.5
RSS_RELEASED=$(rss)

grep -o 'painted [0-9]* us' "$LOG" | head -n "$ROUNDS" | awk '{print $2}' | sort -n | awk -v n="$ROUNDS" '
    { v[NR] = $1 }
    END { printf "tray click to panel painted: median %.1f ms, max %.1f ms, (%d openings)\n",
          v[int((NR + 1) / 2)] / 1000, v[NR] / 1000, NR }'
FIRST=$(grep -o 'painted [0-9]* us' "$LOG" | head -1 | awk '{printf "%.1f", $2 / 1000}')
echo "first opening: $FIRST ms"
sort -n "$TD_DIR/released-openings" | awk '{ v[NR] = $1 }
    END { printf "tray click to panel painted, panel released before: median %.1f ms, max %.1f ms, (%d openings)\n",
          v[int((NR + 1) / 2)] / 1000, v[NR] / 1000, NR }'
echo "resident memory: ${RSS_START} MB after start, ${RSS_SHOWN} MB with the panel shown, ${RSS_AFTER} MB after $ROUNDS openings, ${RSS_RELEASED} MB once released"
