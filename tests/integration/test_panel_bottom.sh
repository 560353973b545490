#!/usr/bin/env bash
# The panel over a bottom tray: it opens above the icon; a row that expands grows the panel
# upwards only by what does not fit above the tray, and a card that collapses leaves its top
# edge where it was, so that what was just clicked stays under the pointer.
set -uo pipefail

: "${OSTREL_BIN:?path of the ostrel binary}" "${OSTREL_SOURCE:?source root}"
source "$OSTREL_SOURCE/scripts/test-desktop"

td_init
td_start_xvfb 1600x1000x24
td_start_openbox
td_start_dbus
td_spawn trayer trayer --edge bottom --align right --widthtype request --height 32 --transparent false
wait_for 10 xdotool search --class trayer || td_fail "trayer did not come up"
mkdir -p "$XDG_DATA_HOME/Tavrin" "$XDG_CONFIG_HOME/Tavrin"
cp "$OSTREL_SOURCE/tests/fixtures/groups-3.json" "$XDG_DATA_HOME/Tavrin/groups.json"
printf '[General]\ndidAddHideQuitDefaults=true\ndidAddQuitFallback345=true\n' >"$XDG_CONFIG_HOME/Tavrin/Ostrel.conf"

QT_QPA_PLATFORM=xcb QT_LOGGING_RULES="ostrel.panel=true;ostrel.app=true" td_spawn ostrel "$OSTREL_BIN"
wait_for 30 grep -q "ready:" "$TD_LOGS/ostrel.log" || td_fail "ostrel did not start"
wait_for 20 td_find_tray_icon || td_fail "the tray icon was not embedded"

panel_window() { xdotool search --onlyvisible --name '^Ostrel$' 2>/dev/null | head -1; }
panel_shown() { [ -n "$(panel_window)" ]; }
geometry() { eval "$(xdotool getwindowgeometry --shell "$(panel_window)")"; }

xdotool mousemove $((ICON_X + ICON_W / 2)) $((ICON_Y + ICON_H / 2)) click 1
wait_for 10 panel_shown || td_fail "a click on the tray icon showed no panel"
sleep 0.5
geometry
[ $((Y + HEIGHT)) = $((ICON_Y - 6)) ] || td_fail "panel at y $Y, $HEIGHT tall: its bottom is not 6 over the icon at $ICON_Y"
closed_top=$Y closed_height=$HEIGHT

# The first group's name, under the title: a click expands it into a card.
row_y=$((Y + 90))
xdotool mousemove $((X + 60)) $row_y click 1
wait_for 10 eval 'geometry; [ "$HEIGHT" -gt "$closed_height" ]' || td_fail "the row did not expand"
sleep 0.5
geometry
[ $((Y + HEIGHT)) -le $((ICON_Y - 6)) ] || td_fail "the grown panel covers the tray: y $Y, $HEIGHT tall"
[ "$Y" = $((closed_top - (HEIGHT - closed_height))) ] \
    || td_fail "the panel grew upwards by more than it had to: top $Y, was $closed_top"
open_top=$Y open_height=$HEIGHT
xwd -root -silent | convert xwd:- png:"$TD_LOGS/expanded.png"

# A click on the card's head collapses it: the panel keeps its top edge.
xdotool mousemove $((X + 60)) $((Y + 90)) click 1
wait_for 10 eval 'geometry; [ "$HEIGHT" -lt "$open_height" ]' || td_fail "the card did not collapse"
sleep 0.5
geometry
[ "$Y" = "$open_top" ] || td_fail "the panel moved when the card collapsed: top $Y, was $open_top"
echo "PASS"
