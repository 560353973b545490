#!/usr/bin/env bash
# A new user's first start, in a session without a tray: the editor opens by itself with its
# empty state, and the log says at warning level that no tray shows the icon; the panel does
# not open on top of it. The next start opens the panel instead (no tray), not the editor.
set -uo pipefail

: "${OSTREL_BIN:?path of the ostrel binary}" "${OSTREL_SOURCE:?source root}"
source "$OSTREL_SOURCE/scripts/test-desktop"

td_init
td_start_xvfb
td_start_openbox
td_start_dbus

# Ostrel's visible windows of the panel's width (380) or of another (the editor's).
ostrel_window() { # ostrel_window panel|editor
    local w want=0 is
    [[ $1 == panel ]] && want=1
    for w in $(xdotool search --onlyvisible --name '^Ostrel$' 2>/dev/null); do
        eval "$(xdotool getwindowgeometry --shell "$w")"
        is=0
        ((WIDTH == 380)) && is=1
        ((want == is)) && { echo "$w"; return 0; }
    done
    return 1
}
editor_window() { ostrel_window editor; }
panel_window() { ostrel_window panel; }
LOG=$TD_LOGS/ostrel.log
start() {
    : >"$LOG"
    # Warnings only: what a user's journal shows.
    QT_QPA_PLATFORM=xcb QT_LOGGING_RULES="ostrel.app.info=true" td_spawn ostrel "$OSTREL_BIN"
    OSTREL_PID=$TD_PID
    wait_for 30 grep -q "ready:" "$LOG" || td_fail "ostrel did not start"
}

start
wait_for 20 editor_window || td_fail "the first start showed no editor"
grep -q "no system tray in this session" "$LOG" || td_fail "the log does not say that no tray shows the icon: $(cat "$LOG")"
"$OSTREL_BIN" list --json | python3 -c 'import json, sys; assert json.load(sys.stdin) == []' \
    || td_fail "a first start made groups"
sleep 5 # past the wait for a tray
! panel_window >/dev/null || td_fail "the panel opened on top of the first start's editor"
td_stop "$OSTREL_PID" || td_fail "ostrel did not end cleanly"

start
wait_for 15 panel_window >/dev/null || td_fail "the second start, without a tray, showed no panel"
! editor_window >/dev/null || td_fail "the second start showed the editor again"
td_stop "$OSTREL_PID" || td_fail "ostrel did not end cleanly the second time"
echo PASS
