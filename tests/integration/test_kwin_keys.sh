#!/usr/bin/env bash
# Global shortcuts in a KDE Plasma Wayland session (headless KWin): Ostrel binds its groups'
# shortcuts through the desktop's GlobalShortcuts portal, and a press that kglobalaccel
# delivers runs the group's action: open launches the app once and raises it after, hide
# minimizes and restores it, quit closes it. A combination that KWin already holds is
# reported as taken, with who holds it, while the others work. Ostrel runs as a native
# Wayland client here, so KWin also places its panel: under the pointer, kept above, on
# every desktop and off the taskbar. Where KDE's portal asks the user before it binds new
# shortcuts (xdg-desktop-portal-kde 6.4 and later), a new one is "waiting" until the dialog is
# answered, and one declined there is reported failed, not registered.
# A KWin that cannot start fails this test; OSTREL_SKIP_WAYLAND=1 skips it on purpose.
set -uo pipefail

: "${OSTREL_BIN:?path of the ostrel binary}" "${OSTREL_SOURCE:?source root}"
CLIENT=$(dirname "$OSTREL_BIN")/tests/identity-client
source "$OSTREL_SOURCE/scripts/test-desktop"
td_wayland_opt_out
source "$OSTREL_SOURCE/scripts/test-kwin"

kw_init
export QT_LOGGING_RULES="ostrel.*=true;kwin_scripting.debug=true"
# xdg-desktop-portal-kde 6.4 and later show a "Global Shortcuts Requested" dialog for shortcuts
# new to the app; ones the user allowed before bind at once. The test's first shortcuts count
# as allowed in an earlier session, as kglobalaccel keeps them; Meta+2 is KWin's.
PORTAL_ASKS=0
dpkg --compare-versions "$(dpkg-query -W -f='${Version}' xdg-desktop-portal-kde 2>/dev/null)" ge 6.4~ && PORTAL_ASKS=1
if [[ $PORTAL_ASKS == 1 ]]; then
    mkdir -p "$XDG_CONFIG_HOME"
    cat >"$XDG_CONFIG_HOME/kglobalshortcutsrc" <<'ALLOWED'
[org.tavrin.Ostrel]
_k_friendly_name=Ostrel
ostrel-18-256=Meta+1,Meta+1,Open Native
ostrel-18-2304=Meta+Alt+1,Meta+Alt+1,Hide Native
ostrel-18-768=Meta+Shift+1,Meta+Shift+1,Quit Native
ostrel-19-256=none,Meta+2,Open Taken
ostrel-20-2304=Meta+Alt+3,Meta+Alt+3,Hide Native
ALLOWED
fi
kw_start

export XDG_DATA_DIRS=$TD_DIR/no-system-entries:/usr/share
APPS=$XDG_DATA_HOME/applications
# An app id of this run's own: the Wayland tests run as one user, and another test's client
# of the same id, running meanwhile, would count here (and Ostrel would take it for ours).
NATIVE=ostrel-native-$$
mkdir -p "$APPS" "$TD_DIR/no-system-entries" "$XDG_DATA_HOME/Tavrin" "$XDG_CONFIG_HOME/Tavrin"
printf '[Desktop Entry]\nType=Application\nName=Native Client\nExec=%s --app-id %s\n' \
    "$CLIENT" "$NATIVE" >"$APPS/$NATIVE.desktop"
# Ostrel's own entry, as an install has it: xdg-desktop-portal 1.19 and later take an app id
# only when they find its entry.
printf '[Desktop Entry]\nType=Application\nName=Ostrel\nExec=%s\n' "$OSTREL_BIN" >"$APPS/org.tavrin.Ostrel.desktop"
# Super+1 opens, Alt+Super+1 hides, Shift+Super+1 quits; Super+2 is KWin's before Ostrel asks.
cat >"$XDG_DATA_HOME/Tavrin/groups.json" <<GROUPS
[
    {"apps": [{"bundleID": "$NATIVE", "name": "Native Client", "path": "$APPS/$NATIVE.desktop"}],
     "hotkey": {"key": "1", "keyCode": 18, "modifiers": 256},
     "hideHotkey": {"key": "1", "keyCode": 18, "modifiers": 2304},
     "quitHotkey": {"key": "1", "keyCode": 18, "modifiers": 768},
     "id": "11111111-1111-4111-8111-111111111111", "name": "Native"},
    {"apps": [], "hotkey": {"key": "2", "keyCode": 19, "modifiers": 256},
     "id": "22222222-2222-4222-8222-222222222222", "name": "Taken"}
]
GROUPS
printf '[General]\ndidAddHideQuitDefaults=true\ndidAddQuitFallback345=true\n' >"$XDG_CONFIG_HOME/Tavrin/Ostrel.conf"
[[ $KW_USER == "$(id -un)" ]] || chown -R "$KW_USER:" "$TD_DIR"

# kwin_script NAME JS: runs JS in KWin as a script of the test's and leaves it loaded.
kwin_script() {
    local js=$TD_DIR/$1.js
    printf '%s\n' "$2" >"$js"
    [[ $KW_USER == "$(id -un)" ]] || chown "$KW_USER:" "$js"
    kw_run dbus-send --session --print-reply --dest=org.kde.KWin /Scripting org.kde.kwin.Scripting.loadScript \
        string:"$js" string:"$1" >/dev/null || return 1
    kw_run dbus-send --session --print-reply --dest=org.kde.KWin /Scripting org.kde.kwin.Scripting.start >/dev/null
}
kwin_script ostrel-test-holder 'registerShortcut("Test holder", "Held by the test", "Meta+2", function() {});' \
    || td_fail "KWin did not take the test's script"

LOG=$TD_LOGS/ostrel.log
# Without an X display Ostrel's own windows are native Wayland ones.
unset DISPLAY
kw_spawn ostrel "$OSTREL_BIN"
wait_for 60 grep -q "ready:" "$LOG" || td_fail "ostrel did not start"
td_checking shortcuts
grep -q "global shortcuts: the GlobalShortcuts portal" "$LOG" || td_fail "Ostrel did not choose the portal: $(grep 'global shortcuts' "$LOG")"
wait_for 30 grep -q "granted ostrel-18-256" "$LOG" || td_fail "the portal did not grant Super+1: $(grep -i portal "$LOG" | tail -n 5)"

echo "a combination KWin holds is reported taken, with who holds it"
wait_for 20 grep -q 'refused late: "taken by .*Held by the test' "$LOG" \
    || td_fail "Super+2 was not reported taken: $(grep -i 'refused\|taken' "$LOG")"

COMPONENT=$(kw_shortcut_component ostrel-18-256) || td_fail "no kglobalaccel component holds Ostrel's shortcuts"

fired() { grep -c "shortcut fired: $1 group" "$LOG"; }
# press SHORTCUT ACTION: kglobalaccel delivers the shortcut as a key press would.
press() {
    PRESS_ACTION=$2
    PRESS_BEFORE=$(fired "$2")
    kw_run gdbus call --session -d org.kde.kglobalaccel -o "$COMPONENT" \
        -m org.kde.kglobalaccel.Component.invokeShortcut "$1" >/dev/null \
        || td_fail "kglobalaccel did not take the press of $1"
    wait_for 10 eval '[ "$(fired "$PRESS_ACTION")" -gt "$PRESS_BEFORE" ]' || td_fail "$1 did not fire $2"
}
client_count() { pgrep -f -- "--app-id $NATIVE( |\$)" | grep -c .; }
running_is() {
    [[ "$(kw_run "$OSTREL_BIN" list --json | python3 -c 'import json,sys; print(json.load(sys.stdin)[0]["running"])')" == "$1" ]]
}
hidden_is() {
    [[ "$(kw_run "$OSTREL_BIN" list --json | python3 -c 'import json,sys; print(str(json.load(sys.stdin)[0].get("hidden", 0)))')" == "$1" ]]
}

echo "Super+1: the group opens"
press ostrel-18-256 open
wait_for 30 running_is 1 || td_fail "the client does not run after Super+1"
td_proved shortcuts
echo "Super+1 again: raised, no second copy"
press ostrel-18-256 open
sleep 1
[[ $(client_count) == 1 ]] || td_fail "Super+1 again started another copy ($(client_count))"
echo "Alt+Super+1: hidden, and again: shown"
press ostrel-18-2304 hide
wait_for 20 grep -q 'KWin: "minimize"' "$LOG" || td_fail "Alt+Super+1 did not minimize the client"
press ostrel-18-2304 hide
wait_for 20 grep -q 'KWin: "unminimize"' "$LOG" || td_fail "Alt+Super+1 again did not restore the client"
echo "Shift+Super+1: the client quits"
press ostrel-18-768 quit
wait_for 20 eval '[ "$(client_count)" = 0 ]' || td_fail "the client still runs after Shift+Super+1"
wait_for 20 running_is 0 || td_fail "ostrel list still counts the client"

# set_shortcut FIELD KEY KEYCODE MODIFIERS: the first group's shortcut, edited in its file.
set_shortcut() {
    python3 - "$XDG_DATA_HOME/Tavrin/groups.json" "$@" <<'EDIT'
import json, sys
path, field, key, code, modifiers = sys.argv[1:]
groups = json.load(open(path))
groups[0][field] = {"key": key, "keyCode": int(code), "modifiers": int(modifiers)}
json.dump(groups, open(path, "w"), indent=4)
EDIT
}
echo "a changed shortcut is bound anew, under the same component"
set_shortcut hideHotkey 3 20 2304
wait_for 20 grep -q "granted ostrel-20-2304" "$LOG" || td_fail "Alt+Super+3 was not bound after the edit"
[[ $(kw_shortcut_component ostrel-20-2304) == "$COMPONENT" ]] || td_fail "the shortcuts moved to another component"
# kglobalaccel lists a shortcut before it takes presses of it: pressed again until it fires.
invoke_hide() {
    kw_run gdbus call --session -d org.kde.kglobalaccel -o "$COMPONENT" \
        -m org.kde.kglobalaccel.Component.invokeShortcut ostrel-20-2304 >/dev/null
    sleep 0.5
    [ "$(fired hide)" -gt "$PRESS_BEFORE" ]
}
PRESS_BEFORE=$(fired hide)
wait_for 10 invoke_hide || td_fail "Alt+Super+3 did not fire hide"

echo "the panel: KWin puts it under the pointer, above the others, on every desktop, off the taskbar"
td_checking panel
kw_run "$OSTREL_BIN" show-panel || td_fail "ostrel show-panel failed"
probe=$TD_DIR/panel-probe.js
cat >"$probe" <<'JS'
const all = typeof workspace.windowList === "function" ? workspace.windowList() : workspace.clientList();
const out = [];
for (let i = 0; i < all.length; ++i)
    if (all[i].resourceClass == "org.tavrin.Ostrel" || all[i].desktopFileName == "org.tavrin.Ostrel")
        out.push([all[i].caption, all[i].keepAbove, all[i].onAllDesktops, all[i].skipTaskbar,
                  all[i].frameGeometry.x - workspace.cursorPos.x, all[i].frameGeometry.y - workspace.cursorPos.y].join(","));
print("panel-probe=" + out.join(";") + "=end");
JS
[[ $KW_USER == "$(id -un)" ]] || chown "$KW_USER:" "$probe"
panel_placed() {
    local n=$(($(cat "$TD_DIR/probes" 2>/dev/null || echo 0) + 1))
    echo "$n" >"$TD_DIR/probes"
    kw_run dbus-send --session --print-reply --dest=org.kde.KWin /Scripting org.kde.kwin.Scripting.loadScript \
        string:"$probe" string:"panel-probe-$n" >/dev/null || return 1
    kw_run dbus-send --session --print-reply --dest=org.kde.KWin /Scripting org.kde.kwin.Scripting.start >/dev/null
    sleep 0.3
    kw_run dbus-send --session --print-reply --dest=org.kde.KWin /Scripting org.kde.kwin.Scripting.unloadScript \
        string:"panel-probe-$n" >/dev/null
    PANEL=$(sed -n 's/.*panel-probe=\(.*\)=end.*/\1/p' "$TD_LOGS/kwin.log" | tail -n 1)
    # caption, keepAbove, onAllDesktops, skipTaskbar, x and y from the pointer
    python3 - "$PANEL" <<'CHECK'
import sys
rows = [r.split(",") for r in sys.argv[1].split(";") if r]
ok = any(r[1:4] == ["true", "true", "true"] and 0 <= int(float(r[4])) <= 8 and 0 < int(float(r[5])) <= 16 for r in rows)
sys.exit(0 if ok else 1)
CHECK
}
wait_for 20 panel_placed || td_fail "KWin did not place the panel: $PANEL"
td_proved panel

echo "a new shortcut: bound at once, or, where KDE's portal asks first, waiting until the dialog is answered"
set_shortcut quitHotkey 4 21 768
quit_shortcut() { # FIELD
    kw_run "$OSTREL_BIN" list --json | python3 -c "import json,sys; print(json.load(sys.stdin)[0]['shortcuts']['quit'].get('$1', ''))"
}
if [[ $PORTAL_ASKS == 0 ]]; then
    wait_for 20 grep -q "granted ostrel-21-768" "$LOG" || td_fail "Shift+Super+4 was not bound after the edit"
else
    wait_for 20 eval '[ "$(quit_shortcut waiting)" = True ]' || td_fail "Shift+Super+4 is not waiting: $(kw_run "$OSTREL_BIN" list --json)"
    [[ $(quit_shortcut registered) == False ]] || td_fail "a shortcut waiting for the dialog counts as registered"
    kw_run "$OSTREL_BIN" list | grep -q "Shift+Super+4 *waiting for your approval in the desktop's dialog" \
        || td_fail "ostrel list does not say the shortcut waits: $(kw_run "$OSTREL_BIN" list)"
    echo "the user closes the dialog: the shortcut is declined, and says so"
    # Closed as a user closes it, until it is gone (it may not be mapped yet).
    decline() {
        DECLINES=$((${DECLINES:-0} + 1))
        kwin_script "ostrel-test-decline-$DECLINES" '
const all = typeof workspace.windowList === "function" ? workspace.windowList() : workspace.clientList();
for (let i = 0; i < all.length; ++i)
    if (/portal\.desktop\.kde|xdg-desktop-portal-kde/.test(String(all[i].resourceClass))) {
        print("closing " + all[i].resourceClass + ": " + all[i].caption);
        all[i].closeWindow();
    }' || return 1
        sleep 0.5
        [ "$(quit_shortcut waiting)" = "" ]
    }
    wait_for 20 decline || td_fail "still waiting after the dialog closed: $(grep 'closing' "$TD_LOGS/kwin.log")"
    [[ $(quit_shortcut registered) == False ]] || td_fail "a shortcut declined in the dialog counts as registered"
    reason=$(quit_shortcut reason)
    [[ $reason == *"no keys in KDE's shortcut settings"* ]] || td_fail "the declined shortcut gives no useful reason: '$reason'"
fi
grep -q "KWin did not load" "$LOG" && td_fail "a KWin script was refused"
echo "PASS"
