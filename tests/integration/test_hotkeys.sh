#!/usr/bin/env bash
# Global shortcuts on a real X server: Ostrel grabs its groups' shortcuts on the root window,
# a press from xdotool fires the group's action whatever the lock keys, a combination that
# another client holds fails with the reason while the rest keep working, a keymap change
# moves the grabs along, and without any display Ostrel starts and says why no shortcut works.
set -uo pipefail

: "${OSTREL_BIN:?path of the ostrel binary}" "${OSTREL_SOURCE:?source root}" "${OSTREL_GRABKEY:?path of tests/tools/grabkey}"
source "$OSTREL_SOURCE/scripts/test-desktop"

td_init
td_start_xvfb
td_start_openbox
td_start_dbus

WORK=7B0C1E52-3D1A-4C55-9A43-0D6A1C2B3E01
PLAY=2F7C9D10-6B8E-4E2A-8C3D-5A9B0E1F2C02
SUPER=0x40 NUMLOCK=0x10 CAPS=0x02 # the X state bits of Xvfb's us keymap
KEY_1=10 KEY_2=11                 # evdev 2 and 3, + 8

mkdir -p "$XDG_DATA_HOME/Tavrin" "$XDG_CONFIG_HOME/Tavrin"
cat >"$XDG_DATA_HOME/Tavrin/groups.json" <<EOF
[
    {
        "apps": [],
        "hideHotkey": {"key": "1", "keyCode": 18, "modifiers": 2304},
        "hotkey": {"key": "1", "keyCode": 18, "modifiers": 256},
        "id": "$WORK",
        "name": "Work"
    },
    {
        "apps": [],
        "hideHotkey": {"key": "2", "keyCode": 19, "modifiers": 2304},
        "hotkey": {"key": "2", "keyCode": 19, "modifiers": 256},
        "id": "$PLAY",
        "name": "Play"
    }
]
EOF
# The one-time shortcut migrations would add quit shortcuts; this test names every shortcut itself.
printf '[General]\ndidAddHideQuitDefaults=true\ndidAddQuitFallback345=true\n' >"$XDG_CONFIG_HOME/Tavrin/Ostrel.conf"

# Another application holds Super+2 before Ostrel starts (only with no lock key on).
td_spawn holder "$OSTREL_GRABKEY" --hold $KEY_2 $SUPER
wait_for 10 grep -q grabbed "$TD_LOGS/holder.log" || td_fail "the other client could not grab Super+2"

LOG=$TD_LOGS/ostrel.log
QT_QPA_PLATFORM=xcb QT_LOGGING_RULES="ostrel.*=true" td_spawn ostrel "$OSTREL_BIN"
OSTREL_PID=$TD_PID
wait_for 30 grep -q "ready:" "$LOG" || td_fail "ostrel did not start"

fired() { grep -ci "shortcut fired: $1 group $2" "$LOG"; }
all_fired() { grep -ci "shortcut fired:" "$LOG"; }

# press KEYS ACTION GROUP: the press fires ACTION of GROUP, and nothing else fires with it.
press() {
    local keys=$1 action=$2 group=$3
    local before total
    before=$(fired "$action" "$group")
    total=$(all_fired)
    xdotool key "$keys"
    wait_for 10 eval '(( $(fired '"$action $group"') > '"$before"' ))' \
        || td_fail "$keys did not fire $action of $group"
    (($(all_fired) == total + 1)) || td_fail "$keys fired more than $action of $group"
}

# press_nothing KEYS: fires nothing. X delivers events in order, so once a later Super+1 has
# fired, an earlier press that would have fired has done so too.
press_nothing() {
    local total
    total=$(all_fired)
    xdotool key "$1"
    press super+1 open "$WORK"
    (($(all_fired) == total + 1)) || td_fail "$1 fired a shortcut: $(grep 'shortcut fired:' "$LOG" | tail -n 2)"
}

# grab_result KEYCODE STATE: what a third client gets when it grabs the combination now.
grab_result() { "$OSTREL_GRABKEY" "$1" "$2"; }

lock_state() { xset q | grep -o "$1: *o[nf]*" | grep -o 'o[nf]*$'; }

# --- registration -----------------------------------------------------------------------------
grep -q "global shortcuts: X11 key grabs" "$LOG" || td_fail "the X11 backend was not chosen"
grep -qi "could not register.*$PLAY.*taken by another application" "$LOG" \
    || td_fail "Super+2, held by another client, was not reported as taken"
for target in "open.*$WORK" "hide.*$WORK" "hide.*$PLAY"; do
    grep -qi "registered [0-9].*$target" "$LOG" || td_fail "no registration of $target"
done

# Ostrel holds its combinations under every lock combination, and let go of every part of
# the one it could not have.
out=$(grab_result $KEY_1 $SUPER)
[[ $? == 2 && $out == "refused: BadAccess 10 major 33" ]] || td_fail "a third client could grab Super+1: $out"
grab_result $KEY_1 $((SUPER | NUMLOCK | CAPS)) >/dev/null
[[ $? == 2 ]] || td_fail "a third client could grab Super+NumLock+CapsLock+1"
grab_result $KEY_2 $((SUPER | NUMLOCK)) >/dev/null || td_fail "Ostrel kept a part of the grab of Super+2"

# --- presses ----------------------------------------------------------------------------------
press super+1 open "$WORK"
press alt+super+1 hide "$WORK"
press alt+super+2 hide "$PLAY"
press_nothing ctrl+super+1
press_nothing super+3
press_nothing super+2 # the other client's

xdotool key Num_Lock
wait_for 5 eval '[[ $(lock_state "Num Lock") == on ]]' || td_fail "NumLock did not turn on"
press super+1 open "$WORK"
press alt+super+1 hide "$WORK"

# NumLock moves from Mod2 to Mod3: Ostrel reads the new map and grabs again. (The lock is
# switched off around the change: a lock that is on stays on its old bit.)
xdotool key Num_Lock
xmodmap -e "remove mod2 = Num_Lock" -e "add mod3 = Num_Lock"
wait_for 10 grep -q "modifier map changed.*NumLock 0x20" "$LOG" || td_fail "the keymap change was not noticed"
xdotool key Num_Lock
wait_for 5 eval '[[ $(lock_state "Num Lock") == on ]]' || td_fail "NumLock did not turn on again"
press super+1 open "$WORK" # state Mod3|Mod4 now
xdotool key Num_Lock
xmodmap -e "remove mod3 = Num_Lock" -e "add mod2 = Num_Lock"
wait_for 10 grep -q "modifier map changed.*NumLock 0x10" "$LOG" || td_fail "the keymap change back was not noticed"

xdotool key Caps_Lock
wait_for 5 eval '[[ $(lock_state "Caps Lock") == on && $(lock_state "Num Lock") == off ]]' \
    || td_fail "CapsLock did not turn on alone"
press super+1 open "$WORK"
press alt+super+1 hide "$WORK"
xdotool key Caps_Lock

# Holding a shortcut down fires it once, however long the key repeats; the next press fires.
total=$(all_fired)
xdotool keydown super+1
sleep 1.5
xdotool keyup super+1
press super+1 open "$WORK"
(($(all_fired) == total + 2)) || td_fail "holding Super+1 fired it $(($(all_fired) - total - 1)) times"

td_alive "$OSTREL_PID" || td_fail "ostrel died"
td_stop "$OSTREL_PID" || td_fail "ostrel exited with status $? on SIGTERM"
# With Ostrel gone its grabs are gone too.
grab_result $KEY_1 $SUPER >/dev/null || td_fail "Super+1 stayed grabbed after ostrel quit"

# --- no display -------------------------------------------------------------------------------
LOG=$TD_LOGS/ostrel-nodisplay.log
td_spawn ostrel-nodisplay env -u DISPLAY -u QT_QPA_PLATFORM XDG_SESSION_TYPE=tty \
    DBUS_SESSION_BUS_ADDRESS=disabled: QT_LOGGING_RULES="ostrel.*=true" "$OSTREL_BIN"
OSTREL_PID=$TD_PID
wait_for 30 grep -q "ready:" "$LOG" || td_fail "ostrel without a display did not start"
grep -q "ready: 2 groups, 4 shortcuts failed" "$LOG" || td_fail "without a display, not every shortcut failed"
n=$(grep -c "could not register.*no X11 display" "$LOG")
((n == 4)) || td_fail "without a display, $n of 4 registrations were reported with the reason"
td_alive "$OSTREL_PID" || td_fail "ostrel without a display died"
td_stop "$OSTREL_PID" || td_fail "ostrel without a display exited with status $?"

echo "PASS: global shortcuts"
