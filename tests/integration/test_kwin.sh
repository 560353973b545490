#!/usr/bin/env bash
# Ostrel in a KDE Plasma Wayland session (headless KWin): it learns of native Wayland windows
# through the script it loads into KWin. A group opens its app once; opening again starts no
# second copy; hide has KWin minimize the window and open restores it; quit closes it. Apps
# get the session's environment, not the Qt platform Ostrel picked for itself, and nobody but
# KWin may tell Ostrel what windows exist.
# A KWin that cannot start fails this test; OSTREL_SKIP_WAYLAND=1 skips it on purpose.
set -uo pipefail

: "${OSTREL_BIN:?path of the ostrel binary}" "${OSTREL_SOURCE:?source root}"
CLIENT=$(dirname "$OSTREL_BIN")/tests/identity-client
source "$OSTREL_SOURCE/scripts/test-desktop"
td_wayland_opt_out
source "$OSTREL_SOURCE/scripts/test-kwin"

kw_init
# KWin writes what its scripts print to its log: the test's own view of the windows.
export QT_LOGGING_RULES="ostrel.*=true;kwin_scripting.debug=true"
kw_start

export XDG_DATA_DIRS=$TD_DIR/no-system-entries
APPS=$XDG_DATA_HOME/applications
# An app id of this run's own: the Wayland tests run as one user, and another test's client
# of the same id, running meanwhile, would count here (and Ostrel would take it for ours).
NATIVE=ostrel-native-$$
mkdir -p "$APPS" "$XDG_DATA_DIRS" "$XDG_DATA_HOME/Tavrin" "$XDG_CONFIG_HOME/Tavrin"
printf '[Desktop Entry]\nType=Application\nName=Native Client\nExec=%s --app-id %s --env-to %s\n' \
    "$CLIENT" "$NATIVE" "$TD_DIR/client-env" >"$APPS/$NATIVE.desktop"
# A slow starter: its window shows seconds after its process; closed, it lives on (a tray app).
printf '[Desktop Entry]\nType=Application\nName=Slow Client\nExec=%s --app-id ostrel-slow --late 3000 --stay\n' \
    "$CLIENT" >"$APPS/ostrel-slow.desktop"
cat >"$XDG_DATA_HOME/Tavrin/groups.json" <<GROUPS
[
    {"apps": [{"bundleID": "$NATIVE", "name": "Native Client", "path": "$APPS/$NATIVE.desktop"}],
     "id": "11111111-1111-4111-8111-111111111111", "name": "Native"},
    {"apps": [{"bundleID": "ostrel-slow", "name": "Slow Client", "path": "$APPS/ostrel-slow.desktop"}],
     "id": "22222222-2222-4222-8222-222222222222", "name": "Slow"}
]
GROUPS
printf '[General]\ndidAddHideQuitDefaults=true\ndidAddQuitFallback345=true\n' >"$XDG_CONFIG_HOME/Tavrin/Ostrel.conf"
[[ $KW_USER == "$(id -un)" ]] || chown -R "$KW_USER:" "$TD_DIR"

LOG=$TD_LOGS/ostrel.log
kw_spawn ostrel "$OSTREL_BIN"
wait_for 60 grep -q "ready:" "$LOG" || td_fail "ostrel did not start"
grep -q "workspace service: KWinWorkspaceService" "$LOG" || td_fail "Ostrel did not choose the KWin backend"
kw_run "$OSTREL_BIN" list | grep -q "^Running apps: KWin" || td_fail "ostrel list does not name the KWin backend"

# kwin_windows: KWin's own list of normal windows, "appId,minimized,pid" joined by ";", read
# by a script of the test's (not Ostrel's) that prints it to KWin's log.
kwin_windows() {
    # Called in command substitutions too: the counter lives in a file.
    local n=$(($(cat "$TD_DIR/probes" 2>/dev/null || echo 0) + 1))
    echo "$n" >"$TD_DIR/probes"
    local name=ostrel-test-probe-$n js=$TD_DIR/probe-$n.js
    cat >"$js" <<JS
const all = typeof workspace.windowList === "function" ? workspace.windowList() : workspace.clientList();
const out = [];
for (let i = 0; i < all.length; ++i)
    if (all[i].normalWindow)
        out.push(all[i].desktopFileName + "," + all[i].minimized + "," + all[i].pid);
print("$name=" + out.join(";") + "=end");
JS
    [[ $KW_USER == "$(id -un)" ]] || chown "$KW_USER:" "$js"
    kw_run dbus-send --session --print-reply --dest=org.kde.KWin /Scripting org.kde.kwin.Scripting.loadScript \
        string:"$js" string:"$name" >/dev/null || return 1
    kw_run dbus-send --session --print-reply --dest=org.kde.KWin /Scripting org.kde.kwin.Scripting.start >/dev/null
    wait_for 10 grep -q "$name=" "$TD_LOGS/kwin.log"
    kw_run dbus-send --session --print-reply --dest=org.kde.KWin /Scripting org.kde.kwin.Scripting.unloadScript \
        string:"$name" >/dev/null
    sed -n "s/.*$name=\(.*\)=end.*/\1/p" "$TD_LOGS/kwin.log" | head -n 1
}
windows_of_are() { # windows_of_are APP_ID COUNT [minimized]: what KWin has of APP_ID
    local all
    all=$(kwin_windows | tr ';' '\n' | grep "^$1,")
    [[ $(grep -c . <<<"$all") == "$2" ]] || return 1
    [[ -z ${3:-} ]] || ! grep -qv "^$1,$3," <<<"$all"
}
client_window_is() { windows_of_are "$NATIVE" "$@"; }
# Only this session's: other tests on the machine may run the same client at the same time.
copies_of() {
    local p n=0
    for p in $(kw_pids); do
        tr '\0' ' ' <"/proc/$p/cmdline" 2>/dev/null | grep -q -- "--app-id $1\( \|$\)" && n=$((n + 1))
    done
    echo $n
}
client_count() { copies_of "$NATIVE"; }
running_is() { # running_is COUNT: group 1's running count, from the command line
    [[ "$(kw_run "$OSTREL_BIN" list --json | python3 -c 'import json,sys; print(json.load(sys.stdin)[0]["running"])')" == "$1" ]]
}

td_checking "running apps"
echo "open: the native client launches once and KWin's window counts as running"
kw_run "$OSTREL_BIN" open 1 || td_fail "ostrel open failed"
wait_for 30 client_window_is 1 false || td_fail "KWin shows no window of the client: $(kwin_windows)"
wait_for 20 running_is 1 || td_fail "ostrel list does not count the client as running"
grep -q "KWin: added.*$NATIVE" "$LOG" || td_fail "the bridge did not report the window"
CLIENT_PID=$(kwin_windows | tr ';' '\n' | sed -n "s/^$NATIVE,[a-z]*,\([0-9]*\)\$/\1/p")
[[ -n $CLIENT_PID ]] || td_fail "KWin gives no pid for the client's window"

echo "the client got the session's environment"
wait_for 10 test -s "$TD_DIR/client-env" || td_fail "the client wrote no environment"
grep -q '^QT_QPA_PLATFORM=' "$TD_DIR/client-env" && td_fail "Ostrel passed its own QT_QPA_PLATFORM on: $(grep QT_QPA "$TD_DIR/client-env")"
grep -q "^WAYLAND_DISPLAY=$KW_SOCKET\$" "$TD_DIR/client-env" || td_fail "the client did not get WAYLAND_DISPLAY"

echo "open again: no second copy"
kw_run "$OSTREL_BIN" open 1 || td_fail "the second open failed"
wait_for 10 eval '[ "$(grep -c "KWin: \"activate\"" "$LOG")" -ge 1 ]' || td_fail "Ostrel did not activate the running client"
sleep 1 # a second copy would show by now: its process starts before any window
[[ $(client_count) == 1 ]] || td_fail "a second copy started ($(client_count) processes)"
client_window_is 1 false || td_fail "KWin's windows changed: $(kwin_windows)"
running_is 1 || td_fail "running is no longer 1"
td_proved "running apps"

echo "only KWin may report windows"
OSTREL_NAME=$(kw_run dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.GetNameOwner string:org.tavrin.Ostrel 2>/dev/null | sed -n 's/.*string "\(.*\)"/\1/p')
[[ -n $OSTREL_NAME ]] || td_fail "Ostrel's bus name not found"
if kw_run dbus-send --session --print-reply --dest="$OSTREL_NAME" /org/tavrin/Ostrel/KWinBridge \
    org.tavrin.Ostrel.KWinBridge.windowList string:'[]' >/dev/null 2>&1; then
    td_fail "Ostrel took a window list from a client that is not KWin"
fi
running_is 1 || td_fail "a forged window list changed what runs"
if kw_run dbus-send --session --print-reply --reply-timeout=2000 --dest="$OSTREL_NAME" /org/tavrin/Ostrel/KWinBridge \
    org.tavrin.Ostrel.KWinBridge.nextRequests >/dev/null 2>&1; then
    td_fail "Ostrel let a client that is not KWin ask for its requests"
fi

echo "a restarted Ostrel replaces the bridge of the one before and sees the window at once"
OSTREL_PID=$(kw_ostrel_pid) || td_fail "Ostrel's pid not found"
kill -KILL $OSTREL_PID # no chance to unload its script
wait_for 10 eval '! [ -e /proc/$OSTREL_PID ]' || td_fail "Ostrel did not end"
kw_spawn ostrel-again "$OSTREL_BIN"
LOG=$TD_LOGS/ostrel-again.log
wait_for 60 grep -q "ready:" "$LOG" || td_fail "ostrel did not start again"
wait_for 20 running_is 1 || td_fail "the restarted Ostrel does not count the running client"
kw_run "$OSTREL_BIN" open 1 || td_fail "ostrel open after the restart failed"
wait_for 10 grep -q 'KWin: "activate"' "$LOG" || td_fail "the restarted Ostrel did not activate the client"
[[ $(client_count) == 1 ]] || td_fail "a second copy started after the restart"

echo "hide: KWin minimizes the window; open restores it"
td_checking hide
kw_run "$OSTREL_BIN" hide 1 || td_fail "ostrel hide failed"
wait_for 20 client_window_is 1 true || td_fail "the window was not minimized: $(kwin_windows)"
kw_run "$OSTREL_BIN" open 1 || td_fail "ostrel open (restore) failed"
wait_for 20 client_window_is 1 false || td_fail "the window was not restored: $(kwin_windows)"
td_proved hide

echo "quit: the window closes and the client ends"
td_checking quit
kw_run "$OSTREL_BIN" quit 1 || td_fail "ostrel quit failed"
wait_for 20 client_window_is 0 || td_fail "the window did not close: $(kwin_windows)"
wait_for 20 eval '[ "$(client_count)" = 0 ]' || td_fail "the client still runs"
# Ostrel started it: Ostrel reaps it, no zombie stays behind.
wait_for 20 eval '! [ -e /proc/$CLIENT_PID ]' || td_fail "the client's process stays: $(cat /proc/$CLIENT_PID/stat)"
wait_for 20 running_is 0 || td_fail "ostrel list still counts the client"
td_proved quit
# Requests went to the bridge's standing question: no script was loaded for any of them.
grep -q "KWin bridge takes requests as they come" "$LOG" || td_fail "the bridge never asked for requests"
grep -q "KWin ran ostrel-command" "$LOG" && td_fail "a request went as a script: $(grep -m1 'KWin ran' "$LOG")"
grep -q "KWin did not load" "$LOG" && td_fail "a command script was refused"

echo "a slow app: opening again while it starts adds no copy; hide waits for its window"
kw_run "$OSTREL_BIN" open 2 || td_fail "ostrel open 2 failed"
kw_run "$OSTREL_BIN" open 2 || td_fail "the second ostrel open 2 failed"
kw_run "$OSTREL_BIN" hide 2 || td_fail "ostrel hide 2 failed"
windows_of_are ostrel-slow 0 || td_fail "the slow client showed its window too soon for this test"
wait_for 30 windows_of_are ostrel-slow 1 true || td_fail "the slow client's window was not minimized once it showed: $(kwin_windows)"
[[ $(copies_of ostrel-slow) == 1 ]] || td_fail "the slow client started $(copies_of ostrel-slow) times"
echo "quit: an app that lives on without its window gets SIGTERM after a grace"
kw_run "$OSTREL_BIN" quit 2 || td_fail "ostrel quit 2 failed"
wait_for 20 windows_of_are ostrel-slow 0 || td_fail "the slow client's window did not close: $(kwin_windows)"
wait_for 30 eval '[ "$(copies_of ostrel-slow)" = 0 ]' || td_fail "the slow client still runs"
grep -q "stays alive without windows: SIGTERM" "$LOG" || td_fail "the slow client ended, but not through Ostrel's SIGTERM"

# kwin_eval JS: runs JS (which sets `out`, a string) in a script of the test's own and prints out.
kwin_eval() {
    local n=$(($(cat "$TD_DIR/probes" 2>/dev/null || echo 0) + 1))
    echo "$n" >"$TD_DIR/probes"
    local name=ostrel-test-probe-$n js=$TD_DIR/probe-$n.js
    printf 'const all = typeof workspace.windowList === "function" ? workspace.windowList() : workspace.clientList();\nlet out = "";\n%s\nprint("%s=" + out + "=end");\n' "$1" "$name" >"$js"
    [[ $KW_USER == "$(id -un)" ]] || chown "$KW_USER:" "$js"
    kw_run dbus-send --session --print-reply --dest=org.kde.KWin /Scripting org.kde.kwin.Scripting.loadScript \
        string:"$js" string:"$name" >/dev/null || return 1
    kw_run dbus-send --session --print-reply --dest=org.kde.KWin /Scripting org.kde.kwin.Scripting.start >/dev/null
    wait_for 10 grep -q "$name=" "$TD_LOGS/kwin.log"
    kw_run dbus-send --session --print-reply --dest=org.kde.KWin /Scripting org.kde.kwin.Scripting.unloadScript \
        string:"$name" >/dev/null
    sed -n "s/.*$name=\(.*\)=end.*/\1/p" "$TD_LOGS/kwin.log" | head -n 1
}
# frame_of APP_ID: "x y width height" of the app's window, as KWin has it.
frame_of() {
    kwin_eval "for (const w of all) if (w.normalWindow && w.desktopFileName === \"$1\") { const g = w.frameGeometry; out = [g.x, g.y, g.width, g.height].map(Math.round).join(\" \"); }"
}
move_to() { # move_to APP_ID X Y: the user drags the window there
    kwin_eval "for (const w of all) if (w.normalWindow && w.desktopFileName === \"$1\") { const g = w.frameGeometry; w.frameGeometry = {x: $2, y: $3, width: g.width, height: g.height}; out = \"moved\"; }" >/dev/null
}
near() { # near "X Y W H" X Y: the frame's corner within 4 pixels of X,Y
    local x y
    read -r x y _ <<<"$1"
    [[ -n $x ]] && (( ${x#-} >= 0 && (x - $2) * (x - $2) <= 16 && (y - $3) * (y - $3) <= 16 ))
}
frame_near() { near "$(frame_of "$1")" "$2" "$3"; }

echo "layouts: save where the window is, move it, open puts it back"
td_checking layouts
kw_run "$OSTREL_BIN" open Native || td_fail "ostrel open Native failed"
wait_for 30 client_window_is 1 false || td_fail "the client did not show again: $(kwin_windows)"
move_to "$NATIVE" 120 160
wait_for 10 frame_near "$NATIVE" 120 160 || td_fail "the test could not move the window: $(frame_of "$NATIVE")"
wait_for 10 eval 'kw_run "$OSTREL_BIN" save-layout Native' || td_fail "ostrel save-layout failed"
SAVED=$(kw_run "$OSTREL_BIN" list --json | python3 -c 'import json,sys; p=json.load(sys.stdin)[0]["apps"][0]["places"][0]; f=p["frame"]; print(f["x"], f["y"], p["output"], p["desktop"])')
[[ $SAVED == "120 160 0 1" || $SAVED == "120 160 Virtual-0 "* ]] || td_fail "list --json shows another place: $SAVED"
grep -q '"places"' "$XDG_DATA_HOME/Tavrin/groups.json" || td_fail "the layout is not in groups.json"
move_to "$NATIVE" 700 500
wait_for 10 frame_near "$NATIVE" 700 500 || td_fail "the window did not move away: $(frame_of "$NATIVE")"
kw_run "$OSTREL_BIN" open Native || td_fail "ostrel open (restore the layout) failed"
wait_for 10 frame_near "$NATIVE" 120 160 || td_fail "open did not put the window back: $(frame_of "$NATIVE")"
[[ $(client_count) == 1 ]] || td_fail "open started a second copy"

echo "layouts: hide and show keep the place"
kw_run "$OSTREL_BIN" hide Native || td_fail "ostrel hide failed"
wait_for 20 client_window_is 1 true || td_fail "the window was not minimized"
kw_run "$OSTREL_BIN" toggle-hidden Native || td_fail "ostrel toggle-hidden failed"
wait_for 20 client_window_is 1 false || td_fail "the window did not show again"
frame_near "$NATIVE" 120 160 || td_fail "hide and show moved the window: $(frame_of "$NATIVE")"

echo "layouts: quit, then open places the relaunched app"
kw_run "$OSTREL_BIN" quit Native || td_fail "ostrel quit failed"
wait_for 20 client_window_is 0 || td_fail "the window did not close"
wait_for 20 eval '[ "$(client_count)" = 0 ]' || td_fail "the client still runs"
kw_run "$OSTREL_BIN" open Native || td_fail "ostrel open (relaunch) failed"
wait_for 30 client_window_is 1 false || td_fail "the client did not start again"
wait_for 10 frame_near "$NATIVE" 120 160 || td_fail "the relaunched client is not where it was saved: $(frame_of "$NATIVE")"

echo "layouts: a saved output that is gone maps to the one there is, at the same spot"
# Another program edits the file: the window was saved on a larger output this session lacks.
python3 - "$XDG_DATA_HOME/Tavrin/groups.json" <<'PY'
import json, sys
path = sys.argv[1]
groups = json.load(open(path))
groups[0]["apps"][0]["places"] = [{"output": "GONE-1", "outputArea": {"x": 0, "y": 0, "width": 2560, "height": 1600},
                                   "frame": {"x": 1280, "y": 400, "width": 300, "height": 120},
                                   "maximized": False, "fullscreen": False}]
json.dump(groups, open(path + ".new", "w"), indent=4)
PY
mv "$XDG_DATA_HOME/Tavrin/groups.json.new" "$XDG_DATA_HOME/Tavrin/groups.json"
[[ $KW_USER == "$(id -un)" ]] || chown "$KW_USER:" "$XDG_DATA_HOME/Tavrin/groups.json"
wait_for 10 eval 'kw_run "$OSTREL_BIN" list --json | grep -q GONE-1' || td_fail "Ostrel did not take the outside edit"
kw_run "$OSTREL_BIN" open Native || td_fail "ostrel open (mapped output) failed"
wait_for 10 frame_near "$NATIVE" 640 200 || td_fail "the window is not at the same spot of this output: $(frame_of "$NATIVE")"

echo "layouts: forget, and open leaves the window where it is"
kw_run "$OSTREL_BIN" forget-layout Native || td_fail "ostrel forget-layout failed"
kw_run "$OSTREL_BIN" list --json | grep -q '"places"' && td_fail "list --json still shows places after forget-layout"
move_to "$NATIVE" 300 300
wait_for 10 frame_near "$NATIVE" 300 300 || td_fail "the window did not move"
kw_run "$OSTREL_BIN" open Native || td_fail "ostrel open (no layout) failed"
sleep 1
frame_near "$NATIVE" 300 300 || td_fail "open moved a window that has no saved place: $(frame_of "$NATIVE")"
kw_run "$OSTREL_BIN" quit Native
# Places travel as the bridge's requests, with the place as their arguments: no script each.
grep -q "KWin ran ostrel-command" "$LOG" && td_fail "a place went as a script: $(grep -m1 'KWin ran' "$LOG")"
td_proved layouts

grep "KWin ran\|KWin bridge\|KWin on the bus" "$LOG" "$TD_LOGS/kwin-start.txt" | sed 's/^[^:]*://' | head -n 12
echo "PASS"
