#!/usr/bin/env bash
# The tray icon and its panel on a real desktop: the icon is embedded in the tray; a click
# drops the panel under it and gives it the keyboard; Escape closes it, so does a click in
# another application's window and a second click on the icon; "--keep-open" ignores Escape
# and outside clicks; the panel's "Open all" button launches the group's app.
set -uo pipefail

: "${OSTREL_BIN:?path of the ostrel binary}" "${OSTREL_SOURCE:?source root}"
source "$OSTREL_SOURCE/scripts/test-desktop"

td_init
td_start_xvfb 1600x1000x24
td_start_openbox
td_start_dbus
td_start_trayer

mkdir -p "$XDG_DATA_HOME/Tavrin" "$XDG_CONFIG_HOME/Tavrin"
# One group with xclock, so that opening it is seen as a new window.
cat >"$XDG_DATA_HOME/Tavrin/groups.json" <<'EOF'
[
    {"apps": [{"bundleID": "ostrel-test-clock", "name": "Clock",
               "path": "$APPS/ostrel-test-clock.desktop"}],
     "hotkey": {"key": "1", "keyCode": 18, "modifiers": 256},
     "id": "11111111-1111-4111-8111-111111111111", "name": "Clocks"}
]
EOF
mkdir -p "$XDG_DATA_HOME/applications"
sed -i "s|\$APPS|$XDG_DATA_HOME/applications|" "$XDG_DATA_HOME/Tavrin/groups.json"
cat >"$XDG_DATA_HOME/applications/ostrel-test-clock.desktop" <<'EOF'
[Desktop Entry]
Type=Application
Name=Clock
Exec=xclock -name ostrel-test-clock
StartupWMClass=ostrel-test-clock
EOF
printf '[General]\ndidAddHideQuitDefaults=true\ndidAddQuitFallback345=true\n' >"$XDG_CONFIG_HOME/Tavrin/Ostrel.conf"

# Another application's window to click on.
td_spawn xterm xterm -geometry 60x10+40+400 -title other-app
wait_for 20 xdotool search --name '^other-app$' || td_fail "xterm did not map"
OTHER=$(xdotool search --name '^other-app$' | head -1)


LOG=$TD_LOGS/ostrel.log
start_ostrel() {
    : >"$LOG"
    QT_QPA_PLATFORM=xcb QT_LOGGING_RULES="ostrel.panel=true;ostrel.actions=true;ostrel.app=true" \
        td_spawn ostrel "$OSTREL_BIN" "$@"
    OSTREL_PID=$TD_PID
    wait_for 30 grep -q "ready:" "$LOG" || td_fail "ostrel did not start"
    wait_for 20 td_find_tray_icon || td_fail "the tray icon was not embedded"
}

panel_window() { xdotool search --onlyvisible --name '^Ostrel$' 2>/dev/null | head -1; }
panel_shown() { [ -n "$(panel_window)" ]; }
panel_hidden() { ! panel_shown; }
click_icon() { xdotool mousemove $((ICON_X + ICON_W / 2)) $((ICON_Y + ICON_H / 2)) click 1; }

start_ostrel

# A click shows the panel under the icon, 6 points below it, kept 8 inside the screen.
click_icon
wait_for 10 panel_shown || td_fail "a click on the tray icon showed no panel"
PANEL=$(panel_window)
eval "$(xdotool getwindowgeometry --shell "$PANEL")"
want_x=$ICON_X
((want_x > 1600 - 380 - 8)) && want_x=$((1600 - 380 - 8))
[ "$X" = "$want_x" ] && [ "$Y" = $((ICON_Y + ICON_H + 6)) ] && [ "$WIDTH" = 380 ] \
    || td_fail "panel at $X,$Y ${WIDTH}x$HEIGHT; expected $want_x,$((ICON_Y + ICON_H + 6)) 380 wide"
xprop -id "$PANEL" _NET_WM_STATE | grep -q SKIP_TASKBAR || td_fail "the panel is on the taskbar"
xprop -id "$PANEL" _NET_WM_DESKTOP | grep -q 4294967295 || td_fail "the panel is not on every workspace"
wait_for 10 eval "[ \"\$(xdotool getactivewindow)\" = $PANEL ]" || td_fail "the panel did not take the keyboard"
xwd -root -silent | convert xwd:- png:"$TD_LOGS/panel-shown.png"

# Escape closes it.
xdotool key Escape
wait_for 10 panel_hidden || td_fail "Escape did not close the panel"

# A click in another application's window closes it.
click_icon
wait_for 10 panel_shown || td_fail "the panel did not open again"
xdotool mousemove --window "$OTHER" 20 20 click 1
wait_for 10 panel_hidden || td_fail "a click in another application did not close the panel"

# The icon toggles it.
click_icon
wait_for 10 panel_shown || td_fail "the panel did not open a third time"
click_icon
wait_for 10 panel_hidden || td_fail "a second click on the icon did not close the panel"

# "Open all" on the group's row launches its app. The button is the filled circle at the
# row's right end: find its ink in a screenshot instead of trusting font metrics.
click_icon
wait_for 10 panel_shown || td_fail "the panel did not open for the launch"
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$(panel_window)")"
PX=$X PY=$Y
COLUMN=$((PX + 380 - 18 - 17))
xwd -root -silent | convert xwd:- -crop "1x$HEIGHT+$COLUMN+$PY" -depth 8 txt:- >"$TD_DIR/column.txt"
BUTTON_Y=$(python3 - "$TD_DIR/column.txt" <<'PY'
import re, sys
dark = []
for line in open(sys.argv[1]):
    m = re.match(r"\d+,(\d+): \((\d+),(\d+),(\d+)", line)
    if m and max(map(int, m.group(2, 3, 4))) < 60:
        dark.append(int(m.group(1)))
# The header's "+" circle is outlined only; the first long stretch of ink, broken only by
# the white arrow inside it, is the filled button.
runs = []
for y in dark:
    if runs and y - runs[-1][1] <= 10:
        runs[-1][1] = y
    else:
        runs.append([y, y])
runs = [r for r in runs if r[1] - r[0] >= 26]
print((runs[0][0] + runs[0][1]) // 2 if runs else "")
PY
)
[ -n "$BUTTON_Y" ] || td_fail "no Open all button found in the panel"
echo "Open all button at $COLUMN,$((PY + BUTTON_Y))" >&2

# Expanding and collapsing the group (a click in the panel, away from the icon) leaves the
# panel where it opened. The group's name is on the line above its apps.
stays_put() {
    eval "$(xdotool getwindowgeometry --shell "$(panel_window)")"
    [ "$X" = "$PX" ] && [ "$Y" = "$PY" ] || td_fail "$1: the panel moved from $PX,$PY to $X,$Y"
}
panel_height() { xdotool getwindowgeometry --shell "$(panel_window)" | sed -n "s/HEIGHT=//p"; }
H0=$HEIGHT
HEADER_Y=$((PY + BUTTON_Y - 44))
xdotool mousemove $((PX + 60)) $HEADER_Y click 1
wait_for 10 eval '[ "$(panel_height)" -gt "$H0" ]' || td_fail "a click on the group's row did not expand it"
stays_put "expanded"
xdotool mousemove $((PX + 60)) $HEADER_Y click 1
wait_for 10 eval '[ "$(panel_height)" = "$H0" ]' || td_fail "a click on the group's header did not collapse it"
stays_put "collapsed"

# With the row's menu open, the first Escape closes only the menu; the second the panel.
popups() { xdotool search --onlyvisible --classname '^ostrel$' 2>/dev/null | wc -l; }
P0=$(popups)
xdotool mousemove $((PX + 60)) $HEADER_Y click 3
wait_for 10 eval '[ "$(popups)" -gt "$P0" ]' || td_fail "a right click on the row showed no menu"
xdotool key Escape
wait_for 10 eval '[ "$(popups)" = "$P0" ]' || td_fail "Escape left the menu open"
sleep 0.5
panel_shown || td_fail "the first Escape closed the panel along with its menu"
xdotool key Escape
wait_for 10 panel_hidden || td_fail "the second Escape did not close the panel"

click_icon
wait_for 10 panel_shown || td_fail "the panel did not open again"
stays_put "opened again"
sleep 0.5
xdotool mousemove "$COLUMN" $((PY + BUTTON_Y)) click 1
wait_for 20 xdotool search --classname '^ostrel-test-clock$' \
    || td_fail "Open all did not launch the group's app"

# A right click on the icon opens the tray menu, not the panel; Escape closes the menu.
xdotool key Escape
wait_for 10 panel_hidden || xdotool key Escape
wait_for 10 panel_hidden || td_fail "Escape did not close the panel before the tray menu"
P0=$(popups)
xdotool mousemove $((ICON_X + ICON_W / 2)) $((ICON_Y + ICON_H / 2)) click 3
wait_for 10 eval '[ "$(popups)" -gt "$P0" ]' || td_fail "a right click on the icon showed no menu"
panel_hidden || td_fail "a right click on the icon showed the panel"
import -window root "$TD_LOGS/tray-menu.png" 2>/dev/null
xdotool key Escape
wait_for 10 eval '[ "$(popups)" = "$P0" ]' || td_fail "Escape left the tray menu open"
# Its first entry, "Show groups", shows the panel.
xdotool mousemove $((ICON_X + ICON_W / 2)) $((ICON_Y + ICON_H / 2)) click 3
wait_for 10 eval '[ "$(popups)" -gt "$P0" ]' || td_fail "the tray menu did not open again"
sleep 0.3
xdotool key Down Return
wait_for 10 panel_shown || td_fail "Show groups in the tray menu did not show the panel"
xdotool key Escape
wait_for 10 panel_hidden || td_fail "Escape did not close the panel shown from the tray menu"
# "Edit groups…" opens the editor, a window with Ostrel's icon and desktop entry.
xdotool mousemove $((ICON_X + ICON_W / 2)) $((ICON_Y + ICON_H / 2)) click 3
wait_for 10 eval '[ "$(popups)" -gt "$P0" ]' || td_fail "the tray menu did not open a third time"
sleep 0.3
xdotool key Down Down Return
# The editor: a normal window named Ostrel that is on the taskbar (the panel is not; menus
# are popups).
editor_window() { xdotool search --onlyvisible --name '^Ostrel$' 2>/dev/null | while read -r w; do
    xprop -id "$w" _NET_WM_WINDOW_TYPE | grep -q _NET_WM_WINDOW_TYPE_NORMAL \
        && ! xprop -id "$w" _NET_WM_STATE | grep -q SKIP_TASKBAR && echo "$w"; done | head -1; }
# The window found is the one kept: asked again, the search can come back empty for a moment.
wait_for 20 eval 'EDITOR=$(editor_window); [ -n "$EDITOR" ]' || td_fail "Edit groups in the tray menu did not open the editor"
wait_for 10 eval 'xprop -id "$EDITOR" _NET_WM_ICON | grep -q "_NET_WM_ICON(CARDINAL)"' || td_fail "the editor window has no icon"
xprop -id "$EDITOR" _KDE_NET_WM_DESKTOP_FILE | grep -q '"org.tavrin.Ostrel"' || td_fail "the editor window names no desktop entry"
xprop -id "$EDITOR" WM_CLASS | grep -q '"ostrel"' || td_fail "the editor's WM_CLASS does not match StartupWMClass"

# An app whose entry is removed: opening its group says which app could not be started.
rm "$XDG_DATA_HOME/applications/ostrel-test-clock.desktop"
said_missing() { "$OSTREL_BIN" open Clocks && grep -q "notice:.*Clocks.*Clock is no longer installed" "$LOG"; }
wait_for 30 said_missing || td_fail "opening a group whose app was removed did not say which app"
td_stop "$OSTREL_PID" || td_fail "ostrel did not end cleanly"

# --keep-open: Escape and outside clicks leave it; the icon still closes it.
start_ostrel --keep-open
click_icon
wait_for 10 panel_shown || td_fail "--keep-open: no panel"
xdotool key Escape
xdotool mousemove --window "$OTHER" 20 20 click 1
sleep 1
panel_shown || td_fail "--keep-open: the panel closed on Escape or an outside click"
click_icon
wait_for 10 panel_hidden || td_fail "--keep-open: the icon did not close the panel"

# "Quit Ostrel", the tray menu's last entry, ends the program normally.
P0=$(popups)
xdotool mousemove $((ICON_X + ICON_W / 2)) $((ICON_Y + ICON_H / 2)) click 3
wait_for 10 eval '[ "$(popups)" -gt "$P0" ]' || td_fail "no tray menu for Quit"
sleep 0.3
xdotool key Up Return
ended() { ! kill -0 "$OSTREL_PID" 2>/dev/null || [ "$(ps -o stat= -p "$OSTREL_PID" | cut -c1)" = Z ]; }
wait_for 20 ended || td_fail "Quit Ostrel in the tray menu did not end the program"
td_stop "$OSTREL_PID" || td_fail "ostrel did not end cleanly after Quit Ostrel"

echo "PASS"
