#!/usr/bin/env bash
# Ostrel in a Sway session (headless): it learns of native Wayland windows through
# foreign-toplevel and of their pids through Sway IPC, and binds its shortcuts at run time over
# that IPC, with no line of Ostrel's in Sway's config; a combination the config binds (in an
# included file) stays Sway's, and a config reload keeps Ostrel's bindings. Keys typed with
# wtype: a group opens its app once, again starts no second copy, hide puts the window in the
# scratchpad and shows it again, quit closes it and the app ends; no process starts for a press. The tray icon shows in swaybar; a click
# on it opens the panel at the pointer, floating and sticky, and the panel closes when
# another window takes the focus. Without Sway's IPC, as on other wlroots compositors,
# foreign-toplevel alone still opens, activates and closes, and Sway runs Ostrel's command line
# from the lines `ostrel shortcuts --sway` prints, pasted into its config.
# A Sway that cannot start fails this test; OSTREL_SKIP_WAYLAND=1 skips it on purpose.
set -uo pipefail

: "${OSTREL_BIN:?path of the ostrel binary}" "${OSTREL_SOURCE:?source root}"
CLIENT=$(dirname "$OSTREL_BIN")/tests/identity-client
source "$OSTREL_SOURCE/scripts/test-desktop"
td_wayland_opt_out
source "$OSTREL_SOURCE/scripts/test-sway"

sw_init
export QT_LOGGING_RULES="ostrel.*=true"

export XDG_DATA_DIRS=$TD_DIR/no-system-entries
APPS=$XDG_DATA_HOME/applications
# An app id of this run's own: the Wayland tests run as one user, and another test's client
# of the same id, running meanwhile, would count here (and Ostrel would take it for ours).
NATIVE=ostrel-native-$$
mkdir -p "$APPS" "$XDG_DATA_DIRS" "$XDG_DATA_HOME/Tavrin" "$XDG_CONFIG_HOME/Tavrin"
printf '[Desktop Entry]\nType=Application\nName=Native Client\nExec=%s --app-id %s --env-to %s\n' \
    "$CLIENT" "$NATIVE" "$TD_DIR/client-env" >"$APPS/$NATIVE.desktop"
# Super+1 opens, Alt+Super+1 hides or shows, Shift+Super+1 quits; the second group has only
# a shortcut to open, which the user's Sway config binds already.
cat >"$XDG_DATA_HOME/Tavrin/groups.json" <<GROUPS
[
    {"apps": [{"bundleID": "$NATIVE", "name": "Native Client", "path": "$APPS/$NATIVE.desktop"}],
     "id": "11111111-1111-4111-8111-111111111111", "name": "Native",
     "hotkey": {"key": "1", "keyCode": 18, "modifiers": 256},
     "hideHotkey": {"key": "1", "keyCode": 18, "modifiers": 2304},
     "quitHotkey": {"key": "1", "keyCode": 18, "modifiers": 768}},
    {"apps": [], "id": "22222222-2222-4222-8222-222222222222", "name": "Empty",
     "hotkey": {"key": "2", "keyCode": 19, "modifiers": 256}}
]
GROUPS
printf '[General]\ndidAddHideQuitDefaults=true\ndidAddQuitFallback345=true\n' >"$XDG_CONFIG_HOME/Tavrin/Ostrel.conf"
[[ $KW_USER == "$(id -un)" ]] || chown -R "$KW_USER:" "$TD_DIR"

echo "ostrel shortcuts --sway: the binding lines, before Ostrel runs"
BINDINGS=$TD_DIR/ostrel-bindings
kw_run "$OSTREL_BIN" shortcuts --sway >"$BINDINGS" || td_fail "ostrel shortcuts --sway failed"
cat "$BINDINGS"
G1=11111111-1111-4111-8111-111111111111
for want in "bindsym Mod4+1 exec $OSTREL_BIN open $G1" "bindsym Mod4+Mod1+1 exec $OSTREL_BIN toggle-hidden $G1" \
            "bindsym Mod4+Shift+1 exec $OSTREL_BIN quit $G1" "#   no shortcut to hide this group"; do
    grep -qxF -- "$want" "$BINDINGS" || td_fail "missing from the bindings: $want"
done

CONFIG=$TD_DIR/sway.conf
# The user's own bindings, in a folder the config includes as Debian's does; the pasted lines
# come later, for the run without IPC.
mkdir -p "$TD_DIR/sway.d"
printf 'bindsym $mod+2 exec true\n' >"$TD_DIR/sway.d/keys.conf"
PASTED=$TD_DIR/pasted.conf
: >"$PASTED"
cat >"$CONFIG" <<CONFIG
set \$mod Mod4
output HEADLESS-1 resolution 1600x1000 position 0 0
xwayland enable
bar {
    position top
    status_command while date +%T; do sleep 60; done
    tray_output *
}
include $TD_DIR/sway.d/*
include $PASTED
CONFIG
sw_validate "$CONFIG" || td_fail "Sway refuses the config: $(cat "$TD_LOGS/sway-validate.log")"
cp "$BINDINGS" "$PASTED"
sw_validate "$CONFIG" || td_fail "Sway refuses the config with the bindings: $(cat "$TD_LOGS/sway-validate.log")"
: >"$PASTED"
[[ $KW_USER == "$(id -un)" ]] || chown -R "$KW_USER:" "$TD_DIR/sway.d" "$PASTED"
sw_start "$CONFIG"

LOG=$TD_LOGS/ostrel.log
sw_spawn ostrel "$OSTREL_BIN"
wait_for 60 grep -q "ready:" "$LOG" || td_fail "ostrel did not start"
grep -q "workspace service: WlrWorkspaceService" "$LOG" || td_fail "Ostrel did not choose the wlroots backend: $(grep 'workspace service' "$LOG")"
sw_run "$OSTREL_BIN" list | grep -q "^Running apps: wlroots foreign-toplevel, with Sway IPC" \
    || td_fail "ostrel list does not name the wlroots backend: $(sw_run "$OSTREL_BIN" list | tail -n 1)"
grep -q "global shortcuts: Sway's IPC" "$LOG" || td_fail "Ostrel did not bind its shortcuts over Sway's IPC: $(grep 'global shortcuts' "$LOG")"
echo "ostrel list: group 1's shortcuts are held; Super+2 stays the config's, which is named"
shortcut_of() { # shortcut_of GROUP ROLE FIELD: a field of a shortcut in ostrel list --json
    sw_run "$OSTREL_BIN" list --json | python3 -c "import json,sys; print(json.load(sys.stdin)[$1]['shortcuts']['$2']['$3'])"
}
wait_for 10 eval '[ "$(shortcut_of 0 open registered)" = True ]' || td_fail "Super+1 is not held: $(sw_run "$OSTREL_BIN" list)"
for role in hide quit; do
    [[ $(shortcut_of 0 $role registered) == True ]] || td_fail "group 1's $role shortcut is not held: $(sw_run "$OSTREL_BIN" list)"
done
[[ $(shortcut_of 1 open registered) == False ]] || td_fail "Ostrel took Super+2 from Sway's config"
sw_run "$OSTREL_BIN" list --json | grep -q '"binding"' && td_fail "ostrel list offers a line to paste where Ostrel binds keys itself"
shortcut_of 1 open reason | grep -qF 'bindsym $mod+2 exec true' || td_fail "the config's line is not named: $(shortcut_of 1 open reason)"

# sway_windows: Sway's own windows, "app_id,pid,scratchpad" one a line.
sway_windows() {
    sw_msg -t get_tree | python3 -c '
import json, sys
def walk(n, scratch):
    scratch = scratch or n.get("name") == "__i3_scratch"
    if n.get("pid") and n.get("type") in ("con", "floating_con"):
        print("%s,%d,%s" % (n.get("app_id") or (n.get("window_properties") or {}).get("class"), n["pid"], "hidden" if scratch else "shown"))
    for c in n.get("nodes", []) + n.get("floating_nodes", []):
        walk(c, scratch)
walk(json.load(sys.stdin), False)'
}
windows_of_are() { # windows_of_are APP_ID COUNT [hidden|shown]
    local all
    all=$(sway_windows | grep "^$1,")
    [[ $(grep -c . <<<"$all") == "$2" ]] || return 1
    [[ -z ${3:-} ]] || ! grep -qv ",$3\$" <<<"$all"
}
client_window_is() { windows_of_are "$NATIVE" "$@"; }
# Only this session's: other tests on the machine may run the same client at the same time.
client_count() {
    local p n=0
    for p in $(kw_pids); do
        tr '\0' ' ' <"/proc/$p/cmdline" 2>/dev/null | grep -q -- "--app-id $NATIVE\( \|$\)" && n=$((n + 1))
    done
    echo $n
}
group_field() { # group_field FIELD: group 1's FIELD in ostrel list --json
    sw_run "$OSTREL_BIN" list --json | python3 -c "import json,sys; print(json.load(sys.stdin)[0]['$1'])"
}
running_is() { [[ "$(group_field running)" == "$1" ]]; }
key() { sw_run wtype "$@"; } # wtype -M logo 1 -m logo: Super+1 through the virtual keyboard

echo "Super+1: Sway reports the binding to Ostrel; the native client launches once and counts as running"
td_checking shortcuts
key -M logo 1 -m logo || td_fail "wtype failed"
wait_for 30 client_window_is 1 shown || td_fail "Sway shows no window of the client: $(sway_windows)"
td_proved shortcuts
td_checking "running apps"
wait_for 20 running_is 1 || td_fail "ostrel list does not count the client as running"
CLIENT_PID=$(sway_windows | sed -n "s/^$NATIVE,\([0-9]*\),.*/\1/p")
grep -q "toplevel [0-9]* $NATIVE pid $CLIENT_PID" "$LOG" || td_fail "Ostrel did not learn the client's pid from Sway"
wait_for 10 test -s "$TD_DIR/client-env" || td_fail "the client wrote no environment"
grep -q '^QT_QPA_PLATFORM=' "$TD_DIR/client-env" && td_fail "Ostrel passed its own QT_QPA_PLATFORM on"
grep -q "^WAYLAND_DISPLAY=" "$TD_DIR/client-env" || td_fail "the client did not get WAYLAND_DISPLAY"

echo "Super+1 again: no second copy; Sway focuses the window"
key -M logo 1 -m logo
wait_for 10 eval '[ "$(grep -c "Sway: \[con_id=[0-9]*\] focus" "$LOG")" -ge 1 ]' || td_fail "Ostrel did not focus the running client"
sleep 1 # a second copy would show by now: its process starts before any window
[[ $(client_count) == 1 ]] || td_fail "a second copy started ($(client_count) processes)"
running_is 1 || td_fail "running is no longer 1"
td_proved "running apps"
[[ $(grep -c "Sway reports shortcut [0-9]* pressed" "$LOG") == 2 ]] || td_fail "the presses did not reach Ostrel over IPC"
# No exec binding exists: a started ostrel would have to come from elsewhere.
grep -q "exec.*ostrel" "$CONFIG" "$TD_DIR/sway.d/keys.conf" "$PASTED" && td_fail "the config runs ostrel"

echo "Alt+Super+1: the window goes to the scratchpad, and counts as hidden"
td_checking hide
key -M logo -M alt 1 -m alt -m logo
wait_for 20 client_window_is 1 hidden || td_fail "the window was not hidden: $(sway_windows)"
echo "Alt+Super+1 again: the window comes back"
key -M logo -M alt 1 -m alt -m logo
wait_for 20 client_window_is 1 shown || td_fail "the window was not shown again: $(sway_windows)"
running_is 1 || td_fail "running is no longer 1 after hide and show"
td_proved hide

echo "swaymsg reload: Sway drops run-time bindings; Ostrel binds them again"
sw_msg reload >/dev/null || td_fail "Sway did not reload"
wait_for 10 grep -q "Sway reloaded its config: 3 of 3 shortcuts bound again" "$LOG" \
    || td_fail "Ostrel did not bind again after the reload: $(grep 'Sway reloaded' "$LOG")"

echo "Super+Shift+1: the window closes and the client ends"
td_checking quit
key -M logo -M shift 1 -m shift -m logo
wait_for 20 client_window_is 0 || td_fail "the window did not close: $(sway_windows)"
wait_for 20 eval '[ "$(client_count)" = 0 ]' || td_fail "the client still runs"
wait_for 20 eval '! [ -e /proc/$CLIENT_PID ]' || td_fail "the client's process stays: $(cat /proc/$CLIENT_PID/stat 2>/dev/null)"
wait_for 20 running_is 0 || td_fail "ostrel list still counts the client"
td_proved quit

# sway_place APP_ID: "x y width height workspace floating" of the app's window, from Sway's tree.
sway_place() {
    sw_msg -t get_tree | python3 -c '
import json, sys
def walk(n, ws):
    if n.get("type") == "workspace":
        ws = n.get("name")
    if n.get("app_id") == sys.argv[1] and n.get("type") in ("con", "floating_con"):
        r, title = n["rect"], n["deco_rect"]["height"]  # the frame: with its title bar
        print(r["x"], r["y"] - title, r["width"], r["height"] + title, ws, "floating" if n["type"] == "floating_con" else "tiled")
    for c in n.get("nodes", []) + n.get("floating_nodes", []):
        walk(c, ws)
walk(json.load(sys.stdin), "")' "$1"
}
placed_at() { # placed_at X Y: the client's window within 4 pixels of X,Y
    local x y
    read -r x y _ <<<"$(sway_place "$NATIVE")"
    [[ -n $x ]] && (( (x - $1) * (x - $1) <= 16 && (y - $2) * (y - $2) <= 16 ))
}
on_workspace() { [[ $(sway_place "$NATIVE" | cut -d' ' -f5) == "$1" ]]; }

echo "layouts: a floating window saved, moved, put back by open; hide and show keep it"
td_checking layouts
sw_msg "for_window [app_id=\"$NATIVE\"] floating enable" >/dev/null || td_fail "swaymsg for_window failed"
sw_run "$OSTREL_BIN" open Native || td_fail "ostrel open failed"
wait_for 30 eval 'sway_place "$NATIVE" | grep -q floating' || td_fail "no floating window of the client: $(sway_place "$NATIVE")"
sw_msg "[app_id=\"$NATIVE\"] resize set width 500 px height 300 px, move absolute position 200 150" >/dev/null
wait_for 10 placed_at 200 150 || td_fail "the test could not move the window: $(sway_place "$NATIVE")"
read -r _ _ W0 H0 _ <<<"$(sway_place "$NATIVE")"
sw_run "$OSTREL_BIN" save-layout Native || td_fail "ostrel save-layout failed"
sw_run "$OSTREL_BIN" list --json | python3 -c 'import json,sys; p=json.load(sys.stdin)[0]["apps"][0]["places"][0]; print(p); assert p["output"] == "HEADLESS-1" and p["desktop"] == "1", p' \
    || td_fail "list --json does not show the saved place"
sw_msg "[app_id=\"$NATIVE\"] resize set width 300 px height 200 px, move absolute position 700 500" >/dev/null
wait_for 10 placed_at 700 500 || td_fail "the window did not move away: $(sway_place "$NATIVE")"
sw_run "$OSTREL_BIN" open Native || td_fail "ostrel open (restore) failed"
wait_for 10 placed_at 200 150 || td_fail "open did not put the window back: $(sway_place "$NATIVE")"
read -r _ _ W H _ <<<"$(sway_place "$NATIVE")"
(( (W - W0) * (W - W0) <= 16 && (H - H0) * (H - H0) <= 16 )) || td_fail "open did not give the window its size back: ${W}x$H, not ${W0}x$H0"
key -M logo -M alt 1 -m alt -m logo
wait_for 20 client_window_is 1 hidden || td_fail "the window was not hidden"
key -M logo -M alt 1 -m alt -m logo
wait_for 20 client_window_is 1 shown || td_fail "the window was not shown again"
wait_for 10 placed_at 200 150 || td_fail "hide and show moved the window: $(sway_place "$NATIVE")"

echo "layouts: quit, then open places the relaunched app"
sw_run "$OSTREL_BIN" quit Native
wait_for 20 eval '[ "$(client_count)" = 0 ]' || td_fail "the client still runs"
sw_run "$OSTREL_BIN" open Native || td_fail "ostrel open (relaunch) failed"
wait_for 30 client_window_is 1 shown || td_fail "the client did not start again"
wait_for 10 placed_at 200 150 || td_fail "the relaunched client is not where it was saved: $(sway_place "$NATIVE")"

echo "layouts: a saved output that is gone maps to the one there is, at the same spot"
python3 - "$XDG_DATA_HOME/Tavrin/groups.json" <<'PY'
import json, sys
path = sys.argv[1]
groups = json.load(open(path))
groups[0]["apps"][0]["places"] = [{"output": "GONE-1", "outputArea": {"x": 0, "y": 0, "width": 3200, "height": 2000},
                                   "frame": {"x": 1600, "y": 1000, "width": 400, "height": 200},
                                   "maximized": False, "fullscreen": False, "desktop": "1"}]
json.dump(groups, open(path + ".new", "w"), indent=4)
PY
mv "$XDG_DATA_HOME/Tavrin/groups.json.new" "$XDG_DATA_HOME/Tavrin/groups.json"
[[ $KW_USER == "$(id -un)" ]] || chown "$KW_USER:" "$XDG_DATA_HOME/Tavrin/groups.json"
wait_for 10 eval 'sw_run "$OSTREL_BIN" list --json | grep -q GONE-1' || td_fail "Ostrel did not take the outside edit"
read -r AX AY AW AH < <(sw_msg -t get_workspaces | python3 -c 'import json,sys; r=[w for w in json.load(sys.stdin) if w["name"]=="1"][0]["rect"]; print(r["x"], r["y"], r["width"], r["height"])')
sw_run "$OSTREL_BIN" open Native || td_fail "ostrel open (mapped output) failed"
wait_for 10 placed_at $((AX + AW / 2)) $((AY + AH / 2)) || td_fail "the window is not at the middle of this output: $(sway_place "$NATIVE"), area $AX $AY $AW $AH"

echo "layouts: a tiled window keeps its workspace only"
sw_run "$OSTREL_BIN" quit Native
wait_for 20 eval '[ "$(client_count)" = 0 ]' || td_fail "the client still runs"
sw_msg "for_window [app_id=\"$NATIVE\"] floating disable" >/dev/null
sw_run "$OSTREL_BIN" forget-layout Native || td_fail "ostrel forget-layout failed"
sw_run "$OSTREL_BIN" open Native || td_fail "ostrel open (tiled) failed"
wait_for 30 eval 'sway_place "$NATIVE" | grep -q tiled' || td_fail "the client's window is not tiled: $(sway_place "$NATIVE")"
sw_run "$OSTREL_BIN" save-layout Native || td_fail "ostrel save-layout (tiled) failed"
sw_msg "[app_id=\"$NATIVE\"] move container to workspace 2" >/dev/null
wait_for 10 on_workspace 2 || td_fail "the test could not move the window to workspace 2: $(sway_place "$NATIVE")"
sw_run "$OSTREL_BIN" open Native || td_fail "ostrel open (workspace) failed"
wait_for 10 on_workspace 1 || td_fail "open did not bring the tiled window back to workspace 1: $(sway_place "$NATIVE")"
sw_run "$OSTREL_BIN" quit Native
wait_for 20 eval '[ "$(client_count)" = 0 ]' || td_fail "the client still runs"
td_proved layouts

echo "tray: swaybar hosts Ostrel's StatusNotifierItem"
watcher() { # watcher PROPERTY: a property of swaybar's StatusNotifierWatcher
    sw_run dbus-send --session --print-reply --dest=org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
        org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierWatcher string:"$1" 2>/dev/null
}
watcher IsStatusNotifierHostRegistered | grep -q "boolean true" || td_fail "swaybar runs no StatusNotifierItem host"
OSTREL_PID=$(for p in $(pgrep -u "$KW_USER" -x ostrel); do
    grep -qzx "OSTREL_TEST_SESSION=$TD_DIR" "/proc/$p/environ" && echo "$p"; done)
[[ -n $OSTREL_PID ]] || td_fail "Ostrel's pid not found"
item_of_ostrel() { # the bus name of the registered item whose connection is Ostrel's process
    local item name
    for item in $(watcher RegisteredStatusNotifierItems | sed -n 's/.*string "\([^"]*\)".*/\1/p'); do
        name=${item%%/*}
        sw_run dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
            org.freedesktop.DBus.GetConnectionUnixProcessID string:"$name" 2>/dev/null | grep -q "uint32 $OSTREL_PID\$" \
            && { echo "$item"; return 0; }
    done
    return 1
}
ITEM=""
wait_for 20 eval 'ITEM=$(item_of_ostrel)' || td_fail "no StatusNotifierItem of Ostrel is registered with swaybar: $(watcher RegisteredStatusNotifierItems)"
echo "  item $ITEM"

echo "a click on the tray icon opens the panel at the pointer, floating and sticky"
td_checking panel
# panel_con: Ostrel's panel in Sway's tree: "x,y,width,height,sticky,focused", empty when not shown.
panel_con() {
    sw_msg -t get_tree | python3 -c '
import json, sys
def walk(n):
    if n.get("pid") == int(sys.argv[1]) and n.get("name") == "Ostrel" and n.get("visible"):
        r = n["rect"]
        print("%d,%d,%d,%d,%s,%s" % (r["x"], r["y"], r["width"], r["height"], n.get("sticky"), n.get("focused")))
    for c in n.get("nodes", []) + n.get("floating_nodes", []):
        walk(c)
walk(json.load(sys.stdin))' "$OSTREL_PID"
}
panel_at_pointer() { # centred across the pointer (500,400), over it, sticky
    local p
    p=$(panel_con)
    [[ -n $p ]] || return 1
    IFS=, read -r x y w h sticky focused <<<"$p"
    ((x + w / 2 >= 495 && x + w / 2 <= 505 && y <= 400 && y + h >= 400)) && [[ $sticky == True ]]
}
sw_msg seat - cursor set 500 400 >/dev/null || td_fail "cannot move Sway's pointer"
# What swaybar sends on a left click on the icon.
sw_run dbus-send --session --print-reply --dest="${ITEM%%/*}" "/${ITEM#*/}" org.kde.StatusNotifierItem.Activate int32:500 int32:400 \
    >/dev/null || td_fail "the tray icon does not take a click"
wait_for 20 panel_at_pointer || td_fail "the panel did not open at the pointer, floating and sticky: $(panel_con) $(grep 'panel' "$LOG" | tail -n 3)"
grep -q "panel on Sway: con [0-9]* made sticky" "$LOG" || td_fail "the panel was not placed through Sway IPC"
sleep 1 # the panel fits its content after showing: Sway centres a resized window, Ostrel puts it back
panel_at_pointer || td_fail "the panel left the pointer after it showed: $(panel_con)"
td_proved panel
echo "the panel closes when another window takes the focus"
sw_spawn other "$CLIENT" --app-id ostrel-other
wait_for 30 windows_of_are ostrel-other 1 || td_fail "the other client shows no window"
sw_msg "[app_id=ostrel-other] focus" >/dev/null
wait_for 20 eval '[ -z "$(panel_con)" ]' || td_fail "the panel stays open after the focus went elsewhere: $(panel_con)"

echo "without Sway's IPC (as on other wlroots compositors): foreign-toplevel alone opens, activates and closes,"
echo "from the lines ostrel shortcuts --sway printed, pasted into the config"
kill "$OSTREL_PID"
wait_for 20 eval '! [ -e /proc/$OSTREL_PID ]' || td_fail "Ostrel did not end on SIGTERM"
cp "$BINDINGS" "$PASTED"
sw_msg reload >/dev/null || td_fail "Sway did not reload with the pasted lines"
LOG=$TD_LOGS/ostrel-plain.log
kw_spawn ostrel-plain "$OSTREL_BIN" # kw_spawn: no SWAYSOCK
wait_for 60 grep -q "ready:" "$LOG" || td_fail "ostrel did not start without SWAYSOCK"
kw_run "$OSTREL_BIN" list | grep -q "^Running apps: wlroots foreign-toplevel (no pids" \
    || td_fail "ostrel list does not say the pids are missing: $(kw_run "$OSTREL_BIN" list | tail -n 1)"

key -M logo 1 -m logo
wait_for 30 client_window_is 1 shown || td_fail "Sway shows no window of the client: $(sway_windows)"
wait_for 20 running_is 1 || td_fail "the client does not count as running without pids"
sw_msg "[app_id=ostrel-other] focus" >/dev/null
key -M logo 1 -m logo
wait_for 10 grep -q 'foreign-toplevel: activate' "$LOG" || td_fail "Ostrel did not activate the client through foreign-toplevel"
sleep 1
[[ $(client_count) == 1 ]] || td_fail "a second copy started without pids ($(client_count) processes)"
key -M logo -M shift 1 -m shift -m logo
wait_for 20 client_window_is 0 || td_fail "the window did not close through foreign-toplevel: $(sway_windows)"
wait_for 20 eval '[ "$(client_count)" = 0 ]' || td_fail "the client still runs"
wait_for 20 running_is 0 || td_fail "ostrel list still counts the client"

grep "Sway answers" "$TD_LOGS/sway-start.txt"
echo "PASS"
