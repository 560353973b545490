#!/usr/bin/env bash
# Window places on X11 against a real desktop: Xvfb split into two monitors, openbox and xterm,
# driven through tests/tools/workspace-probe. A place read and put back brings a window that
# was moved, resized, maximized or sent to another desktop back where it was.
set -uo pipefail

tools="$(dirname "$OSTREL_BIN")/tests"
probe="$tools/workspace-probe"
source "$OSTREL_SOURCE/scripts/test-desktop"

td_init
td_start_xvfb 1600x1000x24
# Two monitors side by side, as a laptop beside a screen.
xrandr --setmonitor Left 800/211x1000/264+0+0 none >/dev/null 2>&1 || td_fail "xrandr cannot split the screen"
xrandr --setmonitor Right 800/211x1000/264+800+0 none >/dev/null 2>&1 || td_fail "xrandr cannot split the screen"
td_start_openbox
work=$TD_DIR

fail() {
    echo "--- probe output" >&2; tail -n 20 "$work/probe.out" >&2 || true
    td_fail "$@"
}
expect() {
    local what="$1"; shift
    wait_for 20 "$@" || fail "$what"
}
last_apps() { grep '^{"apps"' "$work/probe.out" | tail -n 1; }
apps_has() { last_apps | grep -q -- "$1"; }

export XDG_DATA_DIRS="$work/none" QT_LOGGING_RULES="ostrel.*=true"
mkdir -p "$XDG_DATA_HOME/applications"
printf '[Desktop Entry]\nType=Application\nName=XTerm\nExec=xterm\n' >"$XDG_DATA_HOME/applications/xterm.desktop"

mkfifo "$work/in"
"$probe" <"$work/in" >"$work/probe.out" 2>"$TD_LOGS/probe.log" &
td_track $! probe
exec 7>"$work/in"
send() { echo "$*" >&7; }

# near "x y w h" "x y w h": every value within 4 pixels.
near() {
    local a=($1) b=($2) i d
    for i in 0 1 2 3; do
        d=$((a[i] - b[i]))
        ((d < -4 || d > 4)) && return 1
    done
    return 0
}
export -f td_frame_of near
saved_places() { grep '^{"places"' "$work/probe.out" | tail -n 1; }
# first_place EXPR: a Python expression on p, the first place saved.
first_place() { saved_places | python3 -c "import json, sys; ps = json.load(sys.stdin)['places']; p = ps[0]; sys.exit(0 if len(ps) == 1 and ($1) else 1)"; }
save() {
    local before
    before=$(grep -c '^{"places"' "$work/probe.out")
    send save xterm
    expect "places read" sh -c "[ \$(grep -c '^{\"places\"' '$work/probe.out') -gt $before ]"
}

td_spawn xterm xterm -class XTerm -geometry 70x20+900+120 -e sh -c 'sleep 1000'
xterm_pid=$TD_PID
expect "xterm maps" sh -c "xdotool search --pid $xterm_pid >/dev/null"
win=$(xdotool search --pid "$xterm_pid" | head -n 1)
expect "xterm is running" apps_has "\"id\":\"xterm\""
expect "xterm has its frame" sh -c "xprop -id $win _NET_FRAME_EXTENTS | grep -q ="

echo "a place names the monitor, the frame and the desktop"
save
home=$(td_frame_of "$win")
read -r hx hy hw hh <<<"$home"
first_place "p['output'] == 'Right' and p['desktop'] == '0' and not p['maximized'] and not p['fullscreen']
             and abs(p['x'] - $hx) <= 1 and abs(p['y'] - $hy) <= 1 and abs(p['width'] - $hw) <= 1 and abs(p['height'] - $hh) <= 1" \
    || fail "the place read is not the frame xwininfo shows ($home): $(saved_places)"

echo "moved, resized and sent to another desktop: put back"
xdotool windowmove "$win" 60 300
xdotool windowsize "$win" 300 200
xdotool set_desktop_for_window "$win" 1
expect "xterm moved away" bash -c "! near \"\$(td_frame_of $win)\" \"$home\""
send restore xterm
expect "xterm back on its desktop" sh -c "[ \"\$(xdotool get_desktop_for_window $win)\" = 0 ]"
expect "xterm back where it was ($home)" bash -c "near \"\$(td_frame_of $win)\" \"$home\""

echo "quit, then open: the new instance is placed when its first window shows, whatever its geometry asks"
send terminate xterm
expect "xterm quit" sh -c "! kill -0 $xterm_pid 2>/dev/null"
expect "no xterm left" sh -c "! grep '^{\"apps\"' '$work/probe.out' | tail -n 1 | grep -q '\"id\":\"xterm\"'"
send open xterm xterm -class XTerm -geometry 40x10+50+50 -e sleep 1000
expect "the new xterm maps" sh -c "xdotool search --onlyvisible --class XTerm >/dev/null"
win=$(xdotool search --onlyvisible --class XTerm | head -n 1)
xterm_pid=$(xdotool getwindowpid "$win")
expect "the new xterm where the first was saved ($home)" bash -c "near \"\$(td_frame_of $win)\" \"$home\""

echo "maximized by the user: a saved plain place unmaximizes it"
wmctrl -i -r "$win" -b add,maximized_vert,maximized_horz
expect "xterm maximized" sh -c "xprop -id $win _NET_WM_STATE | grep -q MAXIMIZED_HORZ"
send restore xterm
expect "xterm no longer maximized" sh -c "! xprop -id $win _NET_WM_STATE | grep -q MAXIMIZED"
expect "xterm back where it was after the maximize ($home)" bash -c "near \"\$(td_frame_of $win)\" \"$home\""

echo "a maximized place comes back maximized"
wmctrl -i -r "$win" -b add,maximized_vert,maximized_horz
expect "xterm maximized" sh -c "xprop -id $win _NET_WM_STATE | grep -q MAXIMIZED_HORZ"
save
first_place "p['maximized']" || fail "maximized not read: $(saved_places)"
wmctrl -i -r "$win" -b remove,maximized_vert,maximized_horz
expect "xterm unmaximized" sh -c "! xprop -id $win _NET_WM_STATE | grep -q MAXIMIZED"
send restore xterm
expect "xterm maximized again" sh -c "xprop -id $win _NET_WM_STATE | grep -q MAXIMIZED_VERT"

echo "a monitor that is gone: the window goes to one there is, on-screen"
wmctrl -i -r "$win" -b remove,maximized_vert,maximized_horz
expect "xterm unmaximized" sh -c "! xprop -id $win _NET_WM_STATE | grep -q MAXIMIZED"
xdotool windowmove "$win" 1300 600
expect "xterm on the right" bash -c "set -- \$(td_frame_of $win); [ \$1 -ge 1290 ]"
save
first_place "p['output'] == 'Right' and not p['maximized']" || fail "not saved on Right: $(saved_places)"
xrandr --delmonitor Right >/dev/null 2>&1 || fail "xrandr cannot remove a monitor"
xdotool windowmove "$win" 100 100
send restore xterm
expect "placed on another monitor" grep -q 'place .* on "[^R]' "$TD_LOGS/probe.log"
expect "xterm on-screen" bash -c "set -- \$(td_frame_of $win); [ \$1 -ge 0 ] && [ \$2 -ge 0 ] && [ \$((\$1 + \$3)) -le 1600 ] && [ \$((\$2 + \$4)) -le 1000 ] && [ \$1 -ne 100 ]"

kill "$xterm_pid"
echo "ok"
