#!/usr/bin/env bash
# Ostrel in a GNOME Wayland session (headless GNOME Shell 43) with its Shell extension: the
# group's shortcuts, pressed as real keys through mutter's RemoteDesktop API, open a native
# Wayland client once, open again starts no second copy, hide and show go through the shell,
# quit closes it; the group is made by `ostrel new-group`, so its keys are the defaults this
# GNOME leaves free (GNOME 48 and later hold Ctrl+Super+N as well as Super+N); `ostrel list --json` follows; Super+1, which GNOME holds for its dash, is
# reported taken with the setting that holds it. Nobody but Ostrel gets answers from the
# extension, and Ostrel's grabs go when it does. The extension puts Ostrel's icon in the top
# bar while Ostrel runs (found over AT-SPI), and a real click on it opens the panel under it.
# A GNOME Shell that cannot start fails this test; OSTREL_SKIP_WAYLAND=1 skips it on purpose.
set -uo pipefail

: "${OSTREL_BIN:?path of the ostrel binary}" "${OSTREL_SOURCE:?source root}"
BUILD=$(dirname "$OSTREL_BIN")
CLIENT=$BUILD/tests/identity-client
KEYS=$BUILD/tests/gnome-keys
source "$OSTREL_SOURCE/scripts/test-desktop"
td_wayland_opt_out
source "$OSTREL_SOURCE/scripts/test-gnome"

gn_init
export QT_LOGGING_RULES="ostrel.*=true"
export XDG_DATA_DIRS=$TD_DIR/no-system-entries
APPS=$XDG_DATA_HOME/applications
mkdir -p "$APPS" "$XDG_DATA_DIRS" "$XDG_DATA_HOME/Tavrin" "$XDG_CONFIG_HOME/Tavrin"
# An app id of this run's own: the Wayland tests run as one user, and another test's client
# of the same id, running meanwhile, would count here (and Ostrel would take it for ours).
NATIVE=ostrel-native-$$
printf '[Desktop Entry]\nType=Application\nName=Native Client\nExec=%s --app-id %s\n' "$CLIENT" "$NATIVE" >"$APPS/$NATIVE.desktop"
# Group 1 wants Super+1, GNOME's; group 2 is made below, as a user makes one.
cat >"$XDG_DATA_HOME/Tavrin/groups.json" <<GROUPS
[
    {"apps": [], "id": "22222222-2222-4222-8222-222222222222", "name": "Dash",
     "hotkey": {"key": "1", "keyCode": 18, "modifiers": 256}}
]
GROUPS
printf '[General]\ndidAddHideQuitDefaults=true\ndidAddQuitFallback345=true\n' >"$XDG_CONFIG_HOME/Tavrin/Ostrel.conf"
GN_ACCESSIBLE=1 gn_start "$BUILD/gnome-extension"

LOG=$TD_LOGS/ostrel.log
gn_spawn ostrel "$OSTREL_BIN"
wait_for 60 grep -q "ready:" "$LOG" || td_fail "ostrel did not start"
grep -q "workspace service: GnomeShellWorkspaceService" "$LOG" || td_fail "Ostrel did not choose the GNOME Shell backend"
gn_run "$OSTREL_BIN" list | grep -q "^Running apps: GNOME Shell" || td_fail "ostrel list does not name the GNOME Shell backend"

list_json() { gn_run "$OSTREL_BIN" list --json; }
running_is() { [[ "$(list_json | python3 -c 'import json,sys; print(json.load(sys.stdin)[1]["running"])')" == "$1" ]]; }
shortcut() { # shortcut GROUP ACTION FIELD
    list_json | python3 -c "import json,sys; print(json.load(sys.stdin)[$1]['shortcuts']['$2'].get('$3', ''))"
}
# Only this session's: other tests on the machine may run the same client at the same time.
copies() {
    local p n=0
    for p in $(kw_pids); do
        tr '\0' ' ' <"/proc/$p/cmdline" 2>/dev/null | grep -q -- "--app-id $NATIVE\( \|$\)" && n=$((n + 1))
    done
    echo $n
}
press() { gn_run "$KEYS" "$@" || td_fail "gnome-keys $* failed"; }
# The shell's own word on the window, from the extension's events in Ostrel's log.
last_state() { grep "GNOME Shell: \(added\|changed\|activated\) [0-9]* $NATIVE\\.desktop " "$LOG" | tail -n 1; }

echo "a new group: its default shortcuts are ones GNOME leaves free, and are granted"
td_checking shortcuts
gn_run "$OSTREL_BIN" new-group Native "$NATIVE.desktop" || td_fail "new-group failed"
# gnome-keys spells Ctrl+Super+2 as ctrl+super+2.
key_of() { shortcut 1 "$1" accelerator | tr '[:upper:]' '[:lower:]'; }
OPEN=$(key_of open) HIDE=$(key_of hide) QUIT=$(key_of quit)
[[ -n $OPEN && -n $HIDE && -n $QUIT ]] || td_fail "the new group has no default shortcuts: $(list_json)"
echo "defaults: open $OPEN, hide $HIDE, quit $QUIT"
wait_for 20 eval '[ "$(shortcut 1 open registered)" = True ]' || td_fail "$OPEN not registered: $(list_json)"
[[ $(shortcut 1 hide registered) == True && $(shortcut 1 quit registered) == True ]] || td_fail "hide/quit not registered: $(list_json)"
if [[ $(shortcut 0 open registered) == True ]]; then
    # GNOME 50 holds Super+1 in its settings, yet a headless shell lets the grab through: then
    # the key must really be Ostrel's.
    echo "Super+1 counts as registered: a press reaches Ostrel"
    press super+1
    wait_for 10 grep -q "shortcut fired: open group .* Dash" "$LOG" || td_fail "Super+1 counts as registered, but a press does not reach Ostrel"
else
    echo "Super+1 is reported taken, with GNOME's setting"
    reason=$(shortcut 0 open reason)
    [[ $reason == *"taken by GNOME Shell"*"org.gnome.shell.keybindings switch-to-application-1"* ]] \
        || td_fail "the clash of Super+1 gives no useful reason: '$reason'"
    gn_run "$OSTREL_BIN" list | grep -q "switch-to-application-1" || td_fail "ostrel list does not tell the clash"
fi

echo "open by key: the native client launches once and counts as running"
press $OPEN
wait_for 30 eval '[ "$(copies)" = 1 ]' || td_fail "the key did not launch the client"
td_proved shortcuts
td_checking "running apps"
wait_for 20 running_is 1 || td_fail "ostrel list does not count the client as running: $(list_json)"
wait_for 10 eval 'last_state | grep -q .' || td_fail "the extension reported no window of the client"

echo "open again by key: no second copy"
press $OPEN
wait_for 10 grep -q "GNOME Shell: Activate" "$LOG" || td_fail "Ostrel did not activate the running client"
sleep 1 # a second copy would show by now
[[ $(copies) == 1 ]] || td_fail "a second copy started ($(copies) processes)"
running_is 1 || td_fail "running is no longer 1"
td_proved "running apps"

echo "hide and show by key: the shell minimizes the window and restores it"
td_checking hide
press $HIDE
wait_for 20 eval 'last_state | grep -q " minimized$"' || td_fail "the window was not minimized: $(last_state)"
press $HIDE
wait_for 20 eval '! last_state | grep -q " minimized$"' || td_fail "the window was not restored: $(last_state)"
td_proved hide

echo "nobody but Ostrel gets answers from the extension"
if gn_run gdbus call --session -d org.tavrin.Ostrel.Shell -o /org/tavrin/Ostrel/Shell \
    -m org.tavrin.Ostrel.Shell1.ListWindows >"$TD_DIR/intruder.txt" 2>&1; then
    td_fail "the extension listed windows to another client: $(cat "$TD_DIR/intruder.txt")"
fi
grep -q AccessDenied "$TD_DIR/intruder.txt" || td_fail "the refusal is not AccessDenied: $(cat "$TD_DIR/intruder.txt")"

echo "quit by key: the window closes and the client ends"
td_checking quit
press $QUIT
wait_for 20 eval '[ "$(copies)" = 0 ]' || td_fail "the client still runs"
wait_for 20 running_is 0 || td_fail "ostrel list still counts the client"
td_proved quit

echo "the panel: the shell puts it under the pointer, above other windows, on every workspace"
td_checking panel
# show_panel_at DX DY: the pointer moved by DX,DY, then the panel shown and checked.
show_panel_at() {
    local before
    before=$(grep -c "GNOME Shell: placed .* at" "$LOG")
    press "move:$1,$2"
    gn_run "$OSTREL_BIN" show-panel || td_fail "ostrel show-panel failed"
    wait_for 20 eval '[ "$(grep -c "GNOME Shell: placed .* at" "$LOG")" -gt "$before" ]' || td_fail "the extension did not place the panel"
    placed=$(grep -o "GNOME Shell: placed .* at .*" "$LOG" | tail -n 1)
    echo "$placed"
    python3 - "$placed" <<'PY' || td_fail "the panel is not where it belongs: $placed"
import re, sys
m = re.search(r"at (-?\d+),(-?\d+) (\d+)x(\d+), pointer (-?\d+),(-?\d+), work area (-?\d+),(-?\d+) (\d+)x(\d+), above, on every workspace$", sys.argv[1])
assert m, "not above, or not on every workspace"
x, y, w, h, px, py, ax, ay, aw, ah = map(int, m.groups())
clamp = lambda v, lo, hi: max(lo, min(v, hi))
# Below the pointer in the upper half of the work area, above it in the lower; at the pointer's
# x; kept inside the work area, 8 px from its sides.
want_y = py + 7 if py <= ay + ah / 2 else py - 6 - h
assert y == clamp(want_y, ay, ay + ah - h), (y, py, ay, ah)
assert x == min(max(px, ax + 8), ax + aw - w - 8), (x, px, ax, aw)
PY
}
show_panel_at 600 300
show_panel_at 0 400
td_proved panel

echo "the top bar: Ostrel's icon while Ostrel runs; a click on it opens the panel under it"
td_checking "top-bar icon"
DUMP=$OSTREL_SOURCE/tests/tools/atspi-dump.py
shell_dump() { gn_run /usr/bin/python3 "$DUMP" gnome-shell dump 2>>"$TD_LOGS/atspi.log"; }
# Its role is the shell's affair (a menu on GNOME 43); its name is Ostrel's.
icon_shown() { shell_dump | grep -q '^ *[a-z ]* "Ostrel"'; }
wait_for 30 icon_shown || td_fail "Ostrel's icon is not in the top bar"$'\n'"$(shell_dump | head -40)"
read -r IX IY IW IH < <(gn_run /usr/bin/python3 "$DUMP" gnome-shell extents Ostrel) || td_fail "the icon has no place on screen"
echo "icon at $IX,$IY ${IW}x$IH"
((IY < 32 && IW > 0 && IH > 0)) || td_fail "the icon is not in the top bar: $IX,$IY ${IW}x$IH"
# The pointer only moves by steps: to the top right corner of the 1600 px wide monitor (the
# top left one is the hot corner, which opens the overview), then to the icon's middle. The
# panel from above is still open: the first click closes it, as on a tray icon, the second
# opens it.
closed=$(grep -c "panel closed" "$LOG")
press move:4000,-4000
press move:$((IX + IW / 2 - 1599)),$((IY + IH / 2))
sleep 0.5
# Each call is a new virtual pointer, which the shell knows the place of once it moved.
click_here() { press move:1,0 move:-1,0 click; }
click_here
wait_for 10 grep -q "top-bar icon clicked" "$LOG" || td_fail "the click did not reach Ostrel"
wait_for 10 eval '[ "$(grep -c "panel closed" "$LOG")" -gt "$closed" ]' || td_fail "a click on the icon did not close the open panel"
sleep 1
before=$(grep -c "GNOME Shell: placed .* at" "$LOG")
click_here
wait_for 20 eval '[ "$(grep -c "GNOME Shell: placed .* at" "$LOG")" -gt "$before" ]' || td_fail "the click did not open the panel"
placed=$(grep -o "GNOME Shell: placed .* at .*" "$LOG" | tail -n 1)
echo "$placed"
[[ $placed == *"pointer $((IX + IW / 2)),$((IY + IH / 2)),"* ]] || td_fail "the panel is not under the icon: $placed"
td_proved "top-bar icon"

echo "layouts: save where the window is, move it, open puts it back"
td_checking layouts
# The panel from the icon is closed again by a click on it: kept above, it would cover the
# client's window, and the drag below would take the panel instead.
closed=$(grep -c "panel closed" "$LOG")
click_here
wait_for 10 eval '[ "$(grep -c "panel closed" "$LOG")" -gt "$closed" ]' || td_fail "a click on the icon did not close the panel"
# Where the shell says the client's window is: "X Y W H", from the extension's last report.
frame_now() { last_state | sed -n 's/.* at \(-\?[0-9]*\),\(-\?[0-9]*\) \([0-9]*\)x\([0-9]*\).*/\1 \2 \3 \4/p'; }
near() { # near X Y: the window's corner within 4 pixels of X,Y
    local x y
    read -r x y _ <<<"$(frame_now)"
    [[ -n $x ]] && (( (x - $1) * (x - $1) <= 16 && (y - $2) * (y - $2) <= 16 ))
}
gn_run "$OSTREL_BIN" open Native || td_fail "ostrel open Native failed"
wait_for 30 eval '[ "$(copies)" = 1 ]' || td_fail "the client did not start"
wait_for 10 eval 'frame_now | grep -qv "^0 0 0 0"' || td_fail "the extension told no frame: $(last_state)"
sleep 0.5
read -r X0 Y0 W0 H0 <<<"$(frame_now)"
gn_run "$OSTREL_BIN" save-layout Native || td_fail "ostrel save-layout failed"
list_json | python3 -c 'import json,sys; p=json.load(sys.stdin)[1]["apps"][0]["places"][0]; print(p); assert p["output"] == "Meta-0" and p["desktop"] == "0", p' \
    || td_fail "list --json does not show the saved place on the virtual monitor"
# The user drags it by 100,50 with Super held. The pointer goes to the top right corner of the
# 1600 px wide monitor first, then to the window's middle (it only moves by steps). A drag, not
# Alt+F7 and arrows: on GNOME 48 that keyboard move left the window where it was.
press move:4000,-4000
press move:$((X0 + W0 / 2 - 1599)),$((Y0 + H0 / 2))
press move:1,0 move:-1,0 drag:100,50
wait_for 10 eval '! near $X0 $Y0' || td_fail "the test could not move the window: $(last_state)"
echo "moved from $X0,$Y0 to $(frame_now)"
gn_run "$OSTREL_BIN" open Native || td_fail "ostrel open (restore) failed"
wait_for 10 near "$X0" "$Y0" || td_fail "open did not put the window back at $X0,$Y0: $(last_state)"
[[ $(copies) == 1 ]] || td_fail "open started a second copy"

echo "layouts: hide and show keep the place"
press $HIDE
wait_for 20 eval 'last_state | grep -q " minimized$"' || td_fail "the window was not minimized: $(last_state)"
press $HIDE
wait_for 20 eval '! last_state | grep -q " minimized$"' || td_fail "the window was not restored: $(last_state)"
near "$X0" "$Y0" || td_fail "hide and show moved the window: $(last_state)"

echo "layouts: a saved output that is gone maps to the one there is; quit, then open places the relaunched app"
# Another program edits the file: the window was saved on a larger monitor this session lacks.
python3 - "$XDG_DATA_HOME/Tavrin/groups.json" <<'PY'
import json, sys
path = sys.argv[1]
groups = json.load(open(path))
groups[1]["apps"][0]["places"] = [{"output": "GONE-1", "outputArea": {"x": 0, "y": 0, "width": 3200, "height": 1936},
                                   "frame": {"x": 1600, "y": 968, "width": 200, "height": 100},
                                   "maximized": False, "fullscreen": False, "desktop": "0"}]
json.dump(groups, open(path + ".new", "w"), indent=4)
PY
mv "$XDG_DATA_HOME/Tavrin/groups.json.new" "$XDG_DATA_HOME/Tavrin/groups.json"
[[ $KW_USER == "$(id -un)" ]] || chown "$KW_USER:" "$XDG_DATA_HOME/Tavrin/groups.json"
wait_for 10 eval 'list_json | grep -q GONE-1' || td_fail "Ostrel did not take the outside edit"
press $QUIT
wait_for 20 eval '[ "$(copies)" = 0 ]' || td_fail "the client still runs"
gn_run "$OSTREL_BIN" open Native || td_fail "ostrel open (relaunch) failed"
wait_for 30 eval '[ "$(copies)" = 1 ]' || td_fail "the client did not start again"
# Half of the 1600x968 work area below the top bar: 800,32+484.
wait_for 10 near 800 516 || td_fail "the relaunched client is not at the same spot of this monitor: $(last_state)"
gn_run "$OSTREL_BIN" forget-layout Native || td_fail "ostrel forget-layout failed"
list_json | grep -q '"places"' && td_fail "list --json still shows places after forget-layout"
press $QUIT
wait_for 20 eval '[ "$(copies)" = 0 ]' || td_fail "the client still runs"
td_proved layouts

echo "Ostrel leaves: its keys are let go"
OSTREL_PID=$(kw_ostrel_pid) || td_fail "Ostrel's pid not found"
kill -KILL $OSTREL_PID # no chance to ungrab anything itself
wait_for 10 eval '! [ -e /proc/$OSTREL_PID ]' || td_fail "Ostrel did not end"
wait_for 10 eval '! icon_shown' || td_fail "the top-bar icon stayed after Ostrel left"
press $OPEN
sleep 1
[[ $(copies) == 0 ]] || td_fail "a key of the Ostrel that left still launched the client"
gn_spawn ostrel-again "$OSTREL_BIN"
LOG=$TD_LOGS/ostrel-again.log
wait_for 60 grep -q "ready:" "$LOG" || td_fail "ostrel did not start again"
wait_for 20 eval '[ "$(shortcut 1 open registered)" = True ]' || td_fail "the restarted Ostrel could not take $OPEN back"

echo "without the extension: Ostrel launches, answers, and says how to enable it"
kill -KILL "$(kw_ostrel_pid)"
gn_run gnome-extensions disable ostrel@tavrin.org || td_fail "gnome-extensions disable failed"
wait_for 20 eval '! gn_has_extension' || td_fail "the extension stayed on the bus when disabled"
gn_spawn ostrel-plain "$OSTREL_BIN"
LOG=$TD_LOGS/ostrel-plain.log
wait_for 60 grep -q "ready:" "$LOG" || td_fail "ostrel did not start without the extension"
grep -q "setup notice for the panel and the editor:.*gnome-extensions enable ostrel@tavrin.org.*log out" "$LOG" \
    || td_fail "no setup notice for the panel and the editor"
gn_run "$OSTREL_BIN" list | grep -q "^Running apps: launch only: .*gnome-extensions enable ostrel@tavrin.org" \
    || td_fail "ostrel list does not say how to enable the extension: $(gn_run "$OSTREL_BIN" list | tail -n 2)"
# The reason is the extension's, or the portal's where one is listed (here the KDE backend the
# KWin tests install answers, and refuses).
wait_for 20 eval '[ "$(shortcut 1 open registered)" = False ]' || td_fail "a shortcut counts as registered without the extension"
[[ -n $(shortcut 1 open reason) ]] || td_fail "the shortcuts do not say why they fail"
gn_run "$OSTREL_BIN" open 2 || td_fail "ostrel open failed without the extension"
wait_for 30 eval '[ "$(copies)" = 1 ]' || td_fail "Ostrel did not launch the client without the extension"

cat "$TD_LOGS/gnome-start.txt"
echo "PASS"
