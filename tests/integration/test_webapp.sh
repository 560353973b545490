#!/usr/bin/env bash
# A web app beside its browser, with the real Chromium on Xvfb + openbox: Chromium runs every
# window of a profile in one process, so a web app opened while the browser runs is a window
# of the browser's process, and the browser opened while the web app runs is one of the web
# app's. Each way round: the one opened second is shown running, three opens leave one window,
# hide and show reach its windows and none of the other's (also after Ostrel restarted), and
# quitting either one first leaves nothing of it while the other goes on until it is quit too.
set -uo pipefail

: "${OSTREL_BIN:?path of the ostrel binary}" "${OSTREL_SOURCE:?source root}"
source "$OSTREL_SOURCE/scripts/test-desktop"
command -v chromium >/dev/null || td_fail "chromium is not installed (scripts/install-deps)"

td_init
td_start_xvfb
td_start_openbox
td_start_dbus

# Chromium's profile is the default one in the test's home, so that its browser windows have
# the class a user's have ("chromium"). Nothing it does may reach the network: no background
# or component traffic, no sync, and no name resolves.
FLAGS="--no-first-run --no-default-browser-check --disable-background-networking --disable-component-update"
FLAGS+=" --disable-sync --disable-gpu --disable-domain-reliability --password-store=basic"
FLAGS+=' "--host-resolver-rules=MAP * ~NOTFOUND"' # quoted as an Exec line quotes
[ "$(id -u)" = 0 ] && FLAGS+=" --no-sandbox" # Chromium refuses to run as root with its sandbox

mkdir -p "$TD_DIR/page"
PAGE=$TD_DIR/page/notes.html
printf '<!doctype html><title>Notes</title><p>notes</p>\n' >"$PAGE"
# Chromium names an --app window after its URL: a file's path without the first slash, with
# slashes as underscores.
APP_CLASS=${PAGE#/}
APP_CLASS=${APP_CLASS//\//_}

SYSTEM=/usr/share
export XDG_DATA_DIRS=$SYSTEM
APPS=$XDG_DATA_HOME/applications
mkdir -p "$APPS" "$XDG_DATA_HOME/Tavrin" "$XDG_CONFIG_HOME/Tavrin"
printf '[Desktop Entry]\nType=Application\nName=Browser\nExec=chromium %s %%U\nStartupWMClass=chromium\n' "$FLAGS" \
    >"$APPS/browser.desktop"
printf '[Desktop Entry]\nType=Application\nName=Notes\nExec=chromium %s --app=file://%s\nStartupWMClass=%s\n' \
    "$FLAGS" "$PAGE" "$APP_CLASS" >"$APPS/notes.desktop"
cat >"$XDG_DATA_HOME/Tavrin/groups.json" <<JSON
[
    {"apps": [{"bundleID": "browser", "name": "Browser", "path": "$APPS/browser.desktop"}],
     "id": "00000001-1111-4111-8111-111111111111", "name": "browser"},
    {"apps": [{"bundleID": "notes", "name": "Notes", "path": "$APPS/notes.desktop"}],
     "id": "00000002-1111-4111-8111-111111111111", "name": "notes"}
]
JSON
printf '[General]\ndidAddHideQuitDefaults=true\ndidAddQuitFallback345=true\n' >"$XDG_CONFIG_HOME/Tavrin/Ostrel.conf"

start_ostrel() {
    : >"$TD_LOGS/ostrel.log"
    QT_QPA_PLATFORM=xcb QT_LOGGING_RULES="ostrel.*=true" td_spawn ostrel "$OSTREL_BIN"
    OSTREL_PID=$TD_PID
    wait_for 30 grep -q "ready:" "$TD_LOGS/ostrel.log" || td_fail "ostrel did not start"
}
start_ostrel

running_is() { # running_is GROUP COUNT
    [ "$("$OSTREL_BIN" list --json | python3 -c "
import json, sys
print(next(g['running'] for g in json.load(sys.stdin) if g['name'] == sys.argv[1]))" "$1")" = "$2" ]
}
windows_of() { # the client windows whose WM_CLASS instance is exactly that
    local w
    for w in $(xprop -root _NET_CLIENT_LIST | grep -o '0x[0-9a-f]*'); do
        xprop -id "$w" WM_CLASS 2>/dev/null | grep -q "= \"$1\"," && echo "$w"
    done
}
count_windows() { windows_of "$1" | wc -l; }
windows_are() { [ "$(count_windows "$1")" = "$2" ]; }
hidden() { xprop -id "$1" _NET_WM_STATE | grep -q _NET_WM_STATE_HIDDEN; }
all_hidden() {
    local w ws
    ws=$(windows_of "$1")
    [ -n "$ws" ] || return 1
    for w in $ws; do hidden "$w" || return 1; done
}
none_hidden() {
    local w
    for w in $(windows_of "$1"); do hidden "$w" && return 1; done
    return 0
}
# Chromium's processes of this test: its helpers carry the test's home too.
chromium_pids() {
    local p
    for p in $(pgrep -f /usr/lib/chromium/); do
        tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qx "HOME=$HOME" && echo "$p"
    done
}
no_chromium() { [ -z "$(chromium_pids)" ]; }
list() { "$OSTREL_BIN" list; }

# first: the group Ostrel opens first; second: the one opened while it runs; each group's
# window instance.
declare -A CLASS=([browser]=chromium [notes]=$APP_CLASS)
check_pair() { # check_pair FIRST SECOND QUIT-FIRST restart|-
    local first=$1 second=$2 quit_first=$3 restart=$4
    echo "== $second opened while the $first Ostrel launched runs; $quit_first quit first"
    "$OSTREL_BIN" open "$first" || td_fail "$first: open failed"
    wait_for 60 windows_are "${CLASS[$first]}" 1 || td_fail "$first: no window (windows: $(xprop -root _NET_CLIENT_LIST))"
    wait_for 20 running_is "$first" 1 || td_fail "$first: not running: $(list)"

    "$OSTREL_BIN" open "$second" || td_fail "$second: open failed"
    "$OSTREL_BIN" open "$second" || td_fail "$second: second open failed"
    wait_for 30 windows_are "${CLASS[$second]}" 1 ||
        td_fail "$second: $(count_windows "${CLASS[$second]}") windows of class ${CLASS[$second]} (all: $(for w in $(xprop -root _NET_CLIENT_LIST | grep -o '0x[0-9a-f]*'); do xprop -id "$w" WM_CLASS; done))"
    wait_for 20 running_is "$second" 1 || td_fail "$second: not running beside $first: $(list)"
    running_is "$first" 1 || td_fail "$first: no longer running once $second opened: $(list)"
    [ "$(xprop -id "$(windows_of "${CLASS[$second]}")" _NET_WM_PID)" = "$(xprop -id "$(windows_of "${CLASS[$first]}")" _NET_WM_PID)" ] ||
        td_fail "$second: its window is not one of $first's process, as Chromium's are"
    "$OSTREL_BIN" open "$second" || td_fail "$second: third open failed"
    sleep 2
    windows_are "${CLASS[$second]}" 1 || td_fail "$second: $(count_windows "${CLASS[$second]}") windows after three opens"
    windows_are "${CLASS[$first]}" 1 || td_fail "$first: $(count_windows "${CLASS[$first]}") windows after $second opened"
    running_is "$second" 1 || td_fail "$second: running count changed: $(list)"

    # Once Ostrel restarted, it knows of neither launch: Chromium blanks its environment as it
    # sets its process title, so only the windows tell. The quit of one must still leave the
    # other's process alone.
    if [ "$restart" = restart ]; then
        echo "   ... and after Ostrel restarted"
        td_stop "$OSTREL_PID"
        start_ostrel
        wait_for 10 running_is "$second" 1 || td_fail "$second: not running after a restart: $(list)"
        wait_for 10 running_is "$first" 1 || td_fail "$first: not running after a restart: $(list)"
    fi

    local app other
    for app in "$second" "$first"; do
        [ "$app" = "$first" ] && other=$second || other=$first
        "$OSTREL_BIN" toggle-hidden "$app" || td_fail "$app: hide failed"
        wait_for 10 all_hidden "${CLASS[$app]}" || td_fail "$app: hide left a window of it shown"
        sleep 0.5
        none_hidden "${CLASS[$other]}" || td_fail "hiding $app hid $other"
        grep -q "beep" "$TD_LOGS/ostrel.log" && td_fail "$app: hide beeped"
        "$OSTREL_BIN" open "$app" || td_fail "$app: open after hide failed"
        wait_for 10 none_hidden "${CLASS[$app]}" || td_fail "$app: open did not show it again"
    done

    # Quit one while the other runs, then the other.
    local gone=$second kept=$first
    [ "$quit_first" = "$first" ] && gone=$first kept=$second
    "$OSTREL_BIN" quit "$gone" || td_fail "$gone: quit failed"
    wait_for 20 windows_are "${CLASS[$gone]}" 0 || td_fail "$gone: quit left its window"
    wait_for 10 running_is "$gone" 0 || td_fail "$gone: still running after quit: $(list)"
    sleep 6 # past the grace after which a process left without windows is signalled
    windows_are "${CLASS[$kept]}" 1 || td_fail "$kept: quitting $gone closed it"
    running_is "$kept" 1 || td_fail "$kept: not running after $gone quit: $(list)"
    "$OSTREL_BIN" quit "$kept" || td_fail "$kept: quit failed"
    wait_for 30 no_chromium || td_fail "$kept: quit left Chromium running: $(chromium_pids | tr '\n' ' ')"
    wait_for 10 running_is "$kept" 0 || td_fail "$kept: still running after quit: $(list)"
    running_is "$gone" 0 || td_fail "$gone: running once everything quit: $(list)"
}
check_pair browser notes notes -
check_pair browser notes browser restart
check_pair notes browser browser -
check_pair notes browser notes restart
kill -0 "$OSTREL_PID" || td_fail "ostrel died"
echo "test_webapp: all checks passed"
