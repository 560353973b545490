#!/usr/bin/env bash
# Which app is running, on a real desktop with real clients: each group holds one app that is
# hard to recognise (a second xterm entry beside Debian's, a GTK app whose app id names no
# entry, a frameless Qt window, a window that maps late, no window at all, a launcher script
# that leaves its program in the background, a program that forks and exits, the user's
# wrapper entry for a GTK app whose app id another entry has). For each: the group counts it
# as running, two opens leave one copy, hide minimizes it and quit ends it. Then programs
# that inherit a launch's traces without being the launch: one started from the shell of a
# terminal Ostrel launched, and one left in an app's systemd scope after the app quit.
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
# The user's own entry for a GTK application; the entry its app id names joins the system's
# entries at the restart below.
entry my-factory "env GDK_BACKEND=x11 FOO=1 gtk3-widget-factory"
mkdir -p "$TD_DIR/system2/applications"
printf '[Desktop Entry]\nType=Application\nName=Widget Factory\nExec=gtk3-widget-factory\n' \
    >"$TD_DIR/system2/applications/org.gtk.WidgetFactory.desktop"
# A terminal that passes its environment on (st; xterm does not), whose shell starts a
# program of its own, which has its own entry.
script() { # script NAME BODY: a shell script in the test folder
    printf '#!/bin/sh\n%s\n' "$2" >"$TD_DIR/$1"
    chmod +x "$TD_DIR/$1"
}
script term-shell 'setsid xterm -class TermChild -e sleep 604 &
exec sleep 605'
entry term "st -n TermHost -c TermHost -e $TD_DIR/term-shell"
entry termchild "xterm -class TermChild -e sleep 604" StartupWMClass=TermChild
# An app a desktop's launcher placed in a scope of its own, which leaves a program behind.
entry scopeapp "xterm -class ScopeHost -e sleep 607"
script scope-host 'setsid xterm -class Orphan -e sleep 606 &
exec sleep 607'
script scope-wrapper 'xterm -class XTerm -e sleep 608
true'
entry orphan "xterm -class Orphan -e sleep 606" StartupWMClass=Orphan
# Launched for another session of the same user, on another display.
entry elsewhere "sleep 609"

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
# After the restart, with the entry its app id names installed.
LATE_ROWS=("my-factory|my-factory|gtk3-widget-factory|gtk3-widget-factory")
EXTRA=("term|term" "termchild|termchild" "scopeapp|scopeapp" "orphan|orphan" "elsewhere|elsewhere")
ALL=("${ROWS[@]}" "${LATE_ROWS[@]}" "${EXTRA[@]}")
groups=""
for i in "${!ALL[@]}"; do
    IFS='|' read -r name id _ _ <<<"${ALL[$i]}"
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

check_row() {
    local name id pattern class
    IFS='|' read -r name id pattern class <<<"$1"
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
}
for row in "${ROWS[@]}"; do check_row "$row"; done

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
# What a launcher of another session started carries the same traces, for another display.
GIO_LAUNCHED_DESKTOP_FILE=$APPS/elsewhere.desktop DISPLAY=:977 \
    sh -c 'export GIO_LAUNCHED_DESKTOP_FILE_PID=$$; exec sleep 609' &
td_track $! elsewhere
: >"$TD_LOGS/ostrel.log"
export XDG_DATA_DIRS=$TD_DIR/system2:$SYSTEM
start_ostrel
wait_for 10 running_is my-term 1 || td_fail "my-term not recognised after a restart: $("$OSTREL_BIN" list)"
wait_for 10 running_is windowless 1 || td_fail "windowless app not recognised after a restart: $("$OSTREL_BIN" list)"
running_is elsewhere 0 || td_fail "an app launched for another session counts as this one's: $("$OSTREL_BIN" list)"
"$OSTREL_BIN" open my-term
sleep 1
count_is "xterm -e sleep 601" 1 || td_fail "my-term: a second copy after the restart"
kill -0 "$OSTREL_PID" || td_fail "ostrel died"
"$OSTREL_BIN" quit my-term
"$OSTREL_BIN" quit windowless
wait_for 20 count_is "xterm -e sleep 601" 0 || td_fail "my-term: quit left it running"

for row in "${LATE_ROWS[@]}"; do check_row "$row"; done

echo "== a program started from the shell of a terminal Ostrel launched is not the terminal"
"$OSTREL_BIN" open term || td_fail "open term failed"
wait_for 20 has_window TermChild || td_fail "term: its shell's program showed no window"
tr '\0' '\n' <"/proc/$(pgrep -f "xterm -class TermChild")/environ" | grep -q "^GIO_LAUNCHED_DESKTOP_FILE=.*/term.desktop" ||
    td_fail "term: its shell's program did not inherit the terminal's launch"
tr '\0' '\n' <"/proc/$(pgrep -f "xterm -class TermChild")/environ" | grep -qx "GIO_LAUNCHED_DESKTOP_FILE_PID=$(pgrep -f "^st -n TermHost")" ||
    td_fail "term: the launch's variables do not name the terminal's own pid"
wait_for 10 running_is termchild 1 || td_fail "term: the program its shell started is not its own app: $("$OSTREL_BIN" list)"
running_is term 1 || td_fail "term: not running: $("$OSTREL_BIN" list)"
"$OSTREL_BIN" open termchild
sleep 1
count_is "xterm -class TermChild" 1 || td_fail "termchild: a second copy was started"
"$OSTREL_BIN" toggle-hidden term || td_fail "term: hide failed"
wait_for 10 all_hidden TermHost || td_fail "term: hide left the terminal shown"
all_hidden TermChild && td_fail "term: hiding the terminal hid the program its shell started"
"$OSTREL_BIN" open term
wait_for 10 eval "! all_hidden TermHost" || td_fail "term: open did not restore it"
"$OSTREL_BIN" quit termchild || td_fail "termchild: quit failed"
wait_for 20 count_is "xterm -class TermChild" 0 || td_fail "termchild: quit left it running"
has_window TermHost || td_fail "term: quitting the program its shell started closed the terminal"
running_is term 1 || td_fail "term: no longer running after its shell's program quit"
"$OSTREL_BIN" quit term || td_fail "term: quit failed"
wait_for 20 count_is "st -n TermHost" 0 || td_fail "term: quit left it running"
wait_for 10 running_is term 0 || td_fail "term: still running after quit"
echo "== ... nor after the terminal quit"
"$OSTREL_BIN" open term || td_fail "open term again failed"
wait_for 20 has_window TermChild || td_fail "term: its shell's program showed no window the second time"
"$OSTREL_BIN" quit term || td_fail "term: quit failed"
wait_for 20 count_is "st -n TermHost" 0 || td_fail "term: quit left it running"
has_window TermChild || td_fail "term: quitting the terminal closed the program its shell started"
wait_for 10 running_is term 0 || td_fail "term: what its shell started is taken for it after it quit: $("$OSTREL_BIN" list)"
running_is termchild 1 || td_fail "termchild: not running after the terminal quit: $("$OSTREL_BIN" list)"
"$OSTREL_BIN" quit termchild || td_fail "termchild: quit failed"
wait_for 20 count_is "xterm -class TermChild" 0 || td_fail "termchild: quit left it running"

# A scope can be made only by root, in a systemd hierarchy of cgroups.
SCOPES=""
for h in /sys/fs/cgroup/systemd /sys/fs/cgroup/unified /sys/fs/cgroup; do
    if [ "$(id -u)" = 0 ] && [ -f "$h/cgroup.procs" ] && mkdir -p "$h/app.slice" 2>/dev/null; then
        SCOPES=$h/app.slice
        break
    fi
done
if [ -z "$SCOPES" ]; then
    echo "== (scopes: not root or no writable cgroup hierarchy; skipped)"
else
    echo "== an app in a scope of its own, then what it leaves there"
    # As a desktop's launcher does: the process enters a scope named after its pid, then runs
    # the entry's program, which starts a program of its own.
    # shellcheck disable=SC2016
    sh -c 'd=$1/app-gnome-scopeapp-$$.scope; mkdir -p "$d" && echo $$ >"$d/cgroup.procs" &&
        exec xterm -class ScopeHost -e "$2"' sh "$SCOPES" "$TD_DIR/scope-host" &
    wait_for 20 has_window ScopeHost || td_fail "scopeapp: no window"
    wait_for 20 has_window Orphan || td_fail "scopeapp: the program it started showed no window"
    grep -q "app-gnome-scopeapp-" "/proc/$(pgrep -f "xterm -class Orphan")/cgroup" || td_fail "the program is not in the app's scope"
    wait_for 10 running_is scopeapp 1 || td_fail "scopeapp: the app in its scope is not running: $("$OSTREL_BIN" list)"
    wait_for 10 running_is orphan 1 || td_fail "orphan: the program the app started is taken for the app: $("$OSTREL_BIN" list)"
    "$OSTREL_BIN" quit scopeapp || td_fail "scopeapp: quit failed"
    wait_for 20 count_is "xterm -class ScopeHost" 0 || td_fail "scopeapp: quit left it running"
    wait_for 10 running_is scopeapp 0 || td_fail "scopeapp: what it left in its scope is taken for it: $("$OSTREL_BIN" list)"
    has_window Orphan || td_fail "orphan: quitting the app closed the program it left"
    running_is orphan 1 || td_fail "orphan: not running after the app that started it quit"
    "$OSTREL_BIN" quit scopeapp
    sleep 1
    has_window Orphan || td_fail "orphan: a second quit of the gone app closed it"
    "$OSTREL_BIN" quit orphan || td_fail "orphan: quit failed"
    wait_for 20 count_is "xterm -class Orphan" 0 || td_fail "orphan: quit left it running"

    echo "== a wrapper in a scope forks the program"
    # shellcheck disable=SC2016
    sh -c 'd=$1/app-gnome-scopeapp-$$.scope; mkdir -p "$d" && echo $$ >"$d/cgroup.procs" && exec "$2"' \
        sh "$SCOPES" "$TD_DIR/scope-wrapper" &
    wait_for 20 has_window XTerm || td_fail "scopeapp: the wrapper's program showed no window"
    wait_for 10 running_is scopeapp 1 || td_fail "scopeapp: the wrapper's program is not counted: $("$OSTREL_BIN" list)"
    "$OSTREL_BIN" open scopeapp
    sleep 1
    count_is "xterm -class ScopeHost" 0 || td_fail "scopeapp: open started a second copy beside the wrapper's"
    "$OSTREL_BIN" toggle-hidden scopeapp || td_fail "scopeapp: hide failed"
    wait_for 10 all_hidden XTerm || td_fail "scopeapp: hide left the wrapper's program shown"
    "$OSTREL_BIN" quit scopeapp || td_fail "scopeapp: quit failed"
    wait_for 20 count_is "xterm -class XTerm -e sleep 608" 0 || td_fail "scopeapp: quit left the wrapper's program running"
    rmdir "$SCOPES"/app-gnome-scopeapp-*.scope 2>/dev/null
fi
kill -0 "$OSTREL_PID" || td_fail "ostrel died"
echo "test_identity: all checks passed"
