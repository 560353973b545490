#!/usr/bin/env bash
# The control socket under a crowd: 1,100 clients that connect and never speak, with Ostrel
# held to 1,024 descriptors (and once to 48, so that accepting runs out of them). The
# command line still gets its answer, Ostrel stays idle instead of spinning, and the silent
# connections are closed after a while.
set -uo pipefail

: "${OSTREL_BIN:?path of the ostrel binary}" "${OSTREL_SOURCE:?source root}"
source "$OSTREL_SOURCE/scripts/test-desktop"

td_init
td_start_xvfb
td_start_openbox
# A tray holds the icon: without one, Ostrel shows its panel a moment after it starts, and
# that panel would be made while the crowd holds every descriptor.
td_start_trayer
export DBUS_SESSION_BUS_ADDRESS=disabled:

mkdir -p "$XDG_DATA_HOME/Tavrin" "$XDG_CONFIG_HOME/Tavrin"
cat >"$XDG_DATA_HOME/Tavrin/groups.json" <<'EOF2'
[{"apps": [], "id": "11111111-1111-4111-8111-111111111111", "name": "Work"}]
EOF2
printf '[General]\ndidAddHideQuitDefaults=true\ndidAddQuitFallback345=true\n' >"$XDG_CONFIG_HOME/Tavrin/Ostrel.conf"
SOCKET=$XDG_RUNTIME_DIR/ostrel-control

# cpu_ticks PID: user + system time so far, in clock ticks.
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
open_fds() { ls "/proc/$1/fd" | wc -l; }

# crowd N: N connections that say nothing, held open in the background until the test ends.
crowd() {
    python3 - "$SOCKET" "$1" "$TD_DIR/crowd-ready" <<'PY' &
import errno, resource, socket, sys, time
path, count, ready = sys.argv[1], int(sys.argv[2]), sys.argv[3]
resource.setrlimit(resource.RLIMIT_NOFILE, (count + 64, count + 64))
held = []
for n in range(count):
    s = socket.socket(socket.AF_UNIX)
    s.setblocking(False)
    # The first hundred wait for room in the listener's queue, so that the crowd is real;
    # the rest try once.
    for attempt in range(40 if n < 100 else 1):
        try:
            s.connect(path)
            break
        except OSError as e:  # the listener's queue is full: the connection is not made
            if e.errno != errno.EAGAIN:
                raise
            time.sleep(0.005)
    held.append(s)
open(ready, "w").write(str(len(held)))
time.sleep(600)
PY
    td_track $! crowd
}

for limit in 1024 48; do
    rm -f "$TD_DIR/crowd-ready"
    LOG=$TD_LOGS/ostrel-$limit.log
    QT_QPA_PLATFORM=xcb QT_LOGGING_RULES="ostrel.app.info=true;ostrel.control.info=true;ostrel.panel.debug=true" \
        td_spawn "ostrel-$limit" bash -c "ulimit -n $limit && exec \"\$0\"" "$OSTREL_BIN"
    OSTREL_PID=$TD_PID
    wait_for 30 grep -q "ready:" "$LOG" || td_fail "ostrel did not start (limit $limit)"
    # Ostrel looks at the tray's pixels once the icon is in place; the sanitizer build must
    # see those types too before the crowd takes every descriptor (see below).
    wait_for 30 grep -q "looked at the tray under the icon" "$LOG" || td_fail "ostrel did not look at the tray (limit $limit)"

    # One answer before the crowd. (It also lets the sanitizer build check its types while
    # it can: that check needs a pipe, which it cannot make with every descriptor in use.)
    "$OSTREL_BIN" list >/dev/null || td_fail "list did not answer (limit $limit)"
    crowd 1100
    CROWD=${TD_PIDS[-1]}
    wait_for 30 test -s "$TD_DIR/crowd-ready" || td_fail "the crowd did not connect (limit $limit)"

    # The command line gets through the crowd.
    "$OSTREL_BIN" list --json >"$TD_DIR/out" 2>"$TD_DIR/err" || td_fail "list did not answer in the crowd (limit $limit): $(cat "$TD_DIR/err")"
    grep -q '"Work"' "$TD_DIR/out" || td_fail "list answered wrongly (limit $limit)"
    [[ -s $TD_DIR/err ]] && td_fail "list printed more than its answer (limit $limit): $(cat "$TD_DIR/err")"

    # Idle while the crowd waits: well under a third of one core over 3 s (a spin uses all of it).
    before=$(cpu_ticks "$OSTREL_PID")
    sleep 3
    used=$(($(cpu_ticks "$OSTREL_PID") - before))
    ((used < 100)) || td_fail "ostrel used $used ticks in 3 s with silent clients (limit $limit)"

    # The silent connections are closed on Ostrel's side.
    wait_for 30 eval "(( \$(open_fds $OSTREL_PID) < 40 ))" || td_fail "silent clients were not timed out: $(open_fds "$OSTREL_PID") descriptors (limit $limit)"
    td_alive "$OSTREL_PID" || td_fail "ostrel died in the crowd (limit $limit)"
    "$OSTREL_BIN" list >/dev/null || td_fail "list did not answer after the crowd (limit $limit)"
    td_stop "$CROWD"
    td_stop "$OSTREL_PID" || td_fail "ostrel exited with an error (limit $limit)"
done
grep -q "cannot accept a control connection: Too many open files; pausing" "$TD_LOGS/ostrel-48.log" \
    || td_fail "the descriptor limit was never reached at 48; the test proves nothing there"

echo "PASS: control socket"
