#!/usr/bin/env bash
# Which app is running, on a real desktop with real clients: each group holds one app that is
# hard to recognise (a second xterm entry beside Debian's, a GTK app whose app id names no
# entry, a frameless Qt window, a window that maps late, no window at all, a launcher script
# that leaves its program in the background, a program that forks and exits). For each:
# the group counts it as running, two opens leave one copy, hide minimizes it and quit ends it.
set -uo pipefail

: "${OSTREL_BIN:?path of the ostrel binary}" "${OSTREL_SOURCE:?source root}"
CLIENT=$(dirname "$OSTREL_BIN")/tests/identity-client
source "$OSTREL_SOURCE/scripts/test-desktop"

td_init
td_start_xvfb
td_start_openbox
td_start_dbus

# The user's entries in XDG_DATA_HOME; the system's, Debian's xterm and GTK widget factory
# entries among them, where the machine has them (GTK needs the system's data folders too).
SYSTEM=/usr/share
export XDG_DATA_DIRS=$SYSTEM
APPS=$XDG_DATA_HOME/applications
mkdir -p "$APPS" "$XDG_DATA_HOME/Tavrin" "$XDG_CONFIG_HOME/Tavrin"
for f in debian-xterm gtk3-widget-factory; do
    [ -f "$SYSTEM/applications/$f.desktop" ] || td_fail "$SYSTEM/applications/$f.desktop is missing (xterm, gtk-3-examples)"
done
grep -q '^StartupWMClass=XTerm' "$SYSTEM/applications/debian-xterm.desktop" || td_fail "Debian's xterm entry changed"
entry() { # entry ID EXEC [extra line]
    printf '[Desktop Entry]\nType=Application\nName=%s\nExec=%s\n%s\n' "$1" "$2" "${3:-}" >"$APPS/$1.desktop"
}
entry foo-term "xterm -class Foo -e sleep 600" StartupWMClass=Foo
entry my-term "xterm -e sleep 601"
entry frameless "$CLIENT --frameless"
entry late "$CLIENT --late 1500"
entry windowless "$CLIENT --no-window"
entry daemon "$CLIENT --daemon"
cat >"$TD_DIR/start-clock" <<'SH'
#!/bin/sh
# A launcher script: the program goes on in the background, the script ends.
setsid xclock -name scriptclock &
exit 0
SH
chmod +x "$TD_DIR/start-clock"
entry script "$TD_DIR/start-clock"

# name, entry, pattern that counts the app's processes, its windows' class or instance ("-"
# for none); one row's app runs at a time
ROWS=(
    "foo-term|foo-term|xterm -class Foo|Foo"
    "my-term|my-term|xterm -e sleep 601|xterm"
    "gtk|gtk3-widget-factory|gtk3-widget-factory|gtk3-widget-factory"
    "frameless|frameless|identity-client --frameless|identity-client"
    "late|late|identity-client --late|identity-client"
    "windowless|windowless|identity-client --no-window|-"
    "daemon|daemon|identity-client --daemon|identity-client"
    "script|script|xclock -name scriptclock|scriptclock"
)
groups=""
for i in "${!ROWS[@]}"; do
    IFS='|' read -r name id _ _ <<<"${ROWS[$i]}"
    dir=$APPS
    [ -f "$dir/$id.desktop" ] || dir=$SYSTEM/applications
    groups+="${groups:+,}
    {\"apps\": [{\"bundleID\": \"$id\", \"name\": \"$id\", \"path\": \"$dir/$id.desktop\"}],
     \"id\": \"$(printf '%08d' $((i + 1)))-1111-4111-8111-111111111111\", \"name\": \"$name\"}"
done
printf '[%s\n]\n' "$groups" >"$XDG_DATA_HOME/Tavrin/groups.json"
printf '[General]\ndidAddHideQuitDefaults=true\ndidAddQuitFallback345=true\n' >"$XDG_CONFIG_HOME/Tavrin/Ostrel.conf"

start_ostrel() {
    QT_QPA_PLATFORM=xcb QT_LOGGING_RULES="ostrel.*=true" td_spawn ostrel "$OSTREL_BIN"
    OSTREL_PID=$TD_PID
    wait_for 30 grep -q "ready:" "$TD_LOGS/ostrel.log" || td_fail "ostrel did not start"
}
start_ostrel

count() { pgrep -f -- "$1" | wc -l; }
count_is() { [ "$(count "$1")" = "$2" ]; }
running_is() { # running_is NAME COUNT: the group's running count, from the command line
    [ "$("$OSTREL_BIN" list --json | python3 -c "
import json, sys
print(next(g['running'] for g in json.load(sys.stdin) if g['name'] == sys.argv[1]))" "$1")" = "$2" ]
}
windows_of() { # the client windows of that class or instance
    local w
    for w in $(xprop -root _NET_CLIENT_LIST | grep -o '0x[0-9a-f]*'); do
        xprop -id "$w" WM_CLASS 2>/dev/null | grep -q "\"$1\"" && echo "$w"
    done
}
has_window() { [ -n "$(windows_of "$1")" ]; }
all_hidden() {
    local w ws
    ws=$(windows_of "$1")
    [ -n "$ws" ] || return 1
    for w in $ws; do xprop -id "$w" _NET_WM_STATE | grep -q _NET_WM_STATE_HIDDEN || return 1; done
}

for row in "${ROWS[@]}"; do
    IFS='|' read -r name id pattern class <<<"$row"
    echo "== $name"
    "$OSTREL_BIN" open "$name" || td_fail "$name: open failed"
    "$OSTREL_BIN" open "$name" || td_fail "$name: second open failed"
    if [ "$class" != - ]; then
        wait_for 20 has_window "$class" || td_fail "$name: no window"
    fi
    wait_for 20 running_is "$name" 1 || td_fail "$name: not counted as running: $("$OSTREL_BIN" list)"
    "$OSTREL_BIN" open "$name" || td_fail "$name: third open failed"
    sleep 1
    count_is "$pattern" 1 || td_fail "$name: $(count "$pattern") processes after three opens"
    running_is "$name" 1 || td_fail "$name: running count changed: $("$OSTREL_BIN" list)"
    if [ "$class" != - ]; then
        "$OSTREL_BIN" toggle-hidden "$name" || td_fail "$name: hide failed"
        wait_for 10 all_hidden "$class" || td_fail "$name: hide left a window shown"
        grep -q "beep" "$TD_LOGS/ostrel.log" && td_fail "$name: hide beeped"
        "$OSTREL_BIN" open "$name" || td_fail "$name: open after hide failed"
        wait_for 10 eval "! all_hidden '$class'" || td_fail "$name: open did not restore it"
    fi
    "$OSTREL_BIN" quit "$name" || td_fail "$name: quit failed"
    wait_for 20 count_is "$pattern" 0 || td_fail "$name: quit left $(count "$pattern") processes"
    wait_for 10 running_is "$name" 0 || td_fail "$name: still counted as running after quit"
done

echo "== a late window: presses while it starts add nothing, and a hide then waits for the window"
"$OSTREL_BIN" open late || td_fail "open late failed"
for _ in 1 2 3 4 5; do "$OSTREL_BIN" open late; done
"$OSTREL_BIN" toggle-hidden late || td_fail "hide while starting failed"
wait_for 20 has_window identity-client || td_fail "late: no window"
wait_for 10 all_hidden identity-client || td_fail "late: the hide asked while starting was not done"
count_is "identity-client --late" 1 || td_fail "late: $(count "identity-client --late") processes after six opens"
"$OSTREL_BIN" quit late

echo "== a windowless app, opened 50 times by shortcut-speed requests"
for _ in $(seq 50); do "$OSTREL_BIN" open windowless; done
wait_for 10 count_is "identity-client --no-window" 1 || td_fail "windowless: $(count "identity-client --no-window") processes"
running_is windowless 1 || td_fail "windowless: not running"

echo "== apps Ostrel launched are still recognised after it restarts"
"$OSTREL_BIN" open my-term || td_fail "open my-term failed"
wait_for 20 has_window xterm || td_fail "my-term: no window"
td_stop "$OSTREL_PID"
: >"$TD_LOGS/ostrel.log"
start_ostrel
wait_for 10 running_is my-term 1 || td_fail "my-term not recognised after a restart: $("$OSTREL_BIN" list)"
wait_for 10 running_is windowless 1 || td_fail "windowless app not recognised after a restart: $("$OSTREL_BIN" list)"
"$OSTREL_BIN" open my-term
sleep 1
count_is "xterm -e sleep 601" 1 || td_fail "my-term: a second copy after the restart"
kill -0 "$OSTREL_PID" || td_fail "ostrel died"
echo "test_identity: all checks passed"
