#!/usr/bin/env bash
# A start in an X11 session with no tray at all: a moment after it starts, Ostrel shows its
# panel (a start would otherwise show nothing), and the log says why at warning level.
# Escape closes the panel and `ostrel show-panel` brings it back. When a tray comes up
# within that moment (a login where the panel starts after Ostrel), the icon goes there and
# no panel opens by itself.
set -uo pipefail

: "${OSTREL_BIN:?path of the ostrel binary}" "${OSTREL_SOURCE:?source root}"
source "$OSTREL_SOURCE/scripts/test-desktop"

td_init
td_start_xvfb 1600x1000x24
td_start_openbox
td_start_dbus

mkdir -p "$XDG_DATA_HOME/Tavrin" "$XDG_CONFIG_HOME/Tavrin"
cat >"$XDG_DATA_HOME/Tavrin/groups.json" <<'EOF'
[
    {"apps": [], "id": "11111111-1111-4111-8111-111111111111", "name": "Clocks",
     "hotkey": {"key": "1", "keyCode": 18, "modifiers": 256}}
]
EOF
printf '[General]\ndidAddHideQuitDefaults=true\ndidAddQuitFallback345=true\n' >"$XDG_CONFIG_HOME/Tavrin/Ostrel.conf"

LOG=$TD_LOGS/ostrel.log
start() {
    : >"$LOG"
    # Warnings only, as a user's journal has them.
    QT_QPA_PLATFORM=xcb QT_LOGGING_RULES="ostrel.app.info=true" td_spawn ostrel "$OSTREL_BIN"
    OSTREL_PID=$TD_PID
    wait_for 30 grep -q "ready:" "$LOG" || td_fail "ostrel did not start"
}
# The panel: Ostrel's visible window 380 wide (the editor is wider, the icon small).
panel_window() {
    local w
    for w in $(xdotool search --onlyvisible --name '^Ostrel$' 2>/dev/null); do
        eval "$(xdotool getwindowgeometry --shell "$w")"
        ((WIDTH == 380)) && { echo "$w"; return 0; }
    done
    return 1
}
panel_hidden() { ! panel_window >/dev/null; }

echo "no tray: the panel shows by itself, and the log says why"
start
wait_for 15 panel_window >/dev/null || td_fail "no panel showed in a session without a tray"
grep -q "no tray shows Ostrel's icon in this session: showing the panel" "$LOG" \
    || td_fail "the log does not say at warning level why the panel showed: $(cat "$LOG")"
PANEL=$(panel_window)
wait_for 10 eval '[ "$(xdotool getactivewindow 2>/dev/null)" = "$PANEL" ]' || td_fail "the panel does not have the keyboard"
xdotool key --window "$PANEL" Escape
wait_for 10 panel_hidden || td_fail "Escape did not close the panel"
"$OSTREL_BIN" show-panel || td_fail "ostrel show-panel failed"
wait_for 10 panel_window >/dev/null || td_fail "ostrel show-panel did not show the panel again"
td_stop "$OSTREL_PID" || td_fail "ostrel did not end cleanly"

echo "a tray that comes up a moment after Ostrel takes the icon: no panel by itself"
start
td_start_trayer
wait_for 20 td_find_tray_icon || td_fail "the tray icon was not embedded"
sleep $((3 + 2)) # past the wait, with room for a slow machine
panel_hidden || td_fail "the panel showed although a tray holds the icon"
! grep -q "showing the panel" "$LOG" || td_fail "the log says the panel was shown: $(cat "$LOG")"
td_stop "$OSTREL_PID" || td_fail "ostrel did not end cleanly the second time"
echo PASS
