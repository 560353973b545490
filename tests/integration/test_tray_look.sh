#!/usr/bin/env bash
# The tray icon on a dark and on a light tray of a light desktop: Ostrel looks at the tray
# around its icon, and the glyph itself (not only a halo around it) stands out from the tray
# at 4.5:1 or more; the icon's corners show the tray.
set -uo pipefail

: "${OSTREL_BIN:?path of the ostrel binary}" "${OSTREL_SOURCE:?source root}"
source "$OSTREL_SOURCE/scripts/test-desktop"

td_init
td_start_xvfb 1200x800x24
td_start_openbox
td_start_dbus
mkdir -p "$XDG_DATA_HOME/Tavrin" "$XDG_CONFIG_HOME/Tavrin"
cp "$OSTREL_SOURCE/tests/fixtures/groups-2.json" "$XDG_DATA_HOME/Tavrin/groups.json"
printf '[General]\ndidAddHideQuitDefaults=true\ndidAddQuitFallback345=true\n' >"$XDG_CONFIG_HOME/Tavrin/Ostrel.conf"

for tint in 0x202020 0xf0f0f0; do
    td_spawn trayer-$tint trayer --edge top --align right --widthtype request --height 32 \
        --transparent true --alpha 0 --tint $tint
    TRAYER=$TD_PID
    wait_for 10 xdotool search --class trayer || td_fail "trayer ($tint) did not come up"
    QT_QPA_PLATFORM=xcb QT_LOGGING_RULES="ostrel.panel=true;ostrel.app=true" td_spawn ostrel-$tint "$OSTREL_BIN"
    OSTREL=$TD_PID
    wait_for 30 grep -q "ready:" "$TD_LOGS/ostrel-$tint.log" || td_fail "ostrel did not start ($tint tray)"
    wait_for 20 td_find_tray_icon || td_fail "the tray icon was not embedded ($tint tray)"
    if [ $tint = 0x202020 ]; then
        wait_for 10 grep -q "the tray is dark at the icon" "$TD_LOGS/ostrel-$tint.log" \
            || td_fail "Ostrel did not see the dark tray"
    fi
    sleep 1 # the icon drawn again in its new ink
    shot=$TD_LOGS/icon-$tint.png
    import -window root -crop "${ICON_W}x${ICON_H}+${ICON_X}+${ICON_Y}" "$shot" || td_fail "no picture of the icon"
    python3 - "$shot" "$ICON_W" "$ICON_H" <<'PY' || td_fail "$tint tray: see above"
import subprocess, sys
png, w, h = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
txt = subprocess.check_output(["convert", png, "-depth", "8", "txt:-"], text=True)
px = {}
for line in txt.splitlines()[1:]:
    pos, rest = line.split(":", 1)
    x, y = map(int, pos.split(","))
    px[x, y] = [int(float(c)) for c in rest.split("(")[1].split(")")[0].split(",")[:3]]
def lum(c):
    f = lambda v: v / 12.92 if v <= 0.03928 else ((v + 0.055) / 1.055) ** 2.4
    r, g, b = (v / 255 for v in c)
    return 0.2126 * f(r) + 0.7152 * f(g) + 0.0722 * f(b)
def ratio(a, b):
    la, lb = lum(a), lum(b)
    return (max(la, lb) + 0.05) / (min(la, lb) + 0.05)
ground = px[0, 0]
for corner in [(w - 1, 0), (0, h - 1), (w - 1, h - 1)]:
    if ratio(px[corner], ground) > 1.1:
        sys.exit(f"the corners differ: {px[corner]} and {ground}")
# The mark is 18/22 of the slot, centred; the middle of its top-left square is glyph.
size = h * 18 / 22
x0, y0 = (w - size) / 2, (h - size) / 2
body = px[int(x0 + size * 4.5 / 18), int(y0 + size * 4.5 / 18)]
r = ratio(body, ground)
print(f"tray {ground}, glyph {body}: {r:.2f}:1")
if r < 4.5:
    sys.exit(f"the glyph stands out {r:.2f}:1 from the tray")
PY
    td_stop "$OSTREL" >/dev/null
    td_stop "$TRAYER" >/dev/null
done
echo "PASS"
