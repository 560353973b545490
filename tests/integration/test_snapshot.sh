#!/usr/bin/env bash
# Snapshot mode with no display at all: "--snapshot DIR" writes DIR/panel.png at twice the
# panel's size for 0, 2 and 5 groups, exits 0, replaces an old picture, and draws the
# light colours also under "--dark" (the two pictures are the same). With 0, 3 and 12
# groups every group is in the picture, uncut, with no scroll bar.
set -uo pipefail

: "${OSTREL_BIN:?path of the ostrel binary}" "${OSTREL_SOURCE:?source root}"
source "$OSTREL_SOURCE/scripts/test-desktop"
td_init
unset DISPLAY

for n in 0 2 5; do
    rm -rf "$XDG_DATA_HOME/Tavrin" "$XDG_CONFIG_HOME/Tavrin"
    mkdir -p "$XDG_DATA_HOME/Tavrin" "$XDG_CONFIG_HOME/Tavrin"
    cp "$OSTREL_SOURCE/tests/fixtures/groups-$n.json" "$XDG_DATA_HOME/Tavrin/groups.json"
    for mode in light dark; do
        out=$TD_DIR/shots/$n-$mode
        mkdir -p "$out"
        echo stale >"$out/panel.png"
        args=(--snapshot "$out")
        [ $mode = dark ] && args=(--dark "${args[@]}")
        timeout 60 "$OSTREL_BIN" "${args[@]}" >"$TD_LOGS/snapshot-$n-$mode.log" 2>&1
        status=$?
        [ $status = 0 ] || td_fail "$n groups, $mode: exit status $status"
        size=$(identify -format '%w %h' "$out/panel.png" 2>/dev/null) || td_fail "$n groups, $mode: no PNG written"
        read -r w h <<<"$size"
        [ "$w" = 760 ] || td_fail "$n groups, $mode: $w pixels wide, not 2 × 380"
        ((h % 2 == 0 && h > 300)) || td_fail "$n groups, $mode: odd or tiny height $h"
        [ ! -e "$out/editor.png" ] || [ $n != 0 ] || td_fail "no groups, yet an editor picture"
    done
    cmp -s "$TD_DIR/shots/$n-light/panel.png" "$TD_DIR/shots/$n-dark/panel.png" \
        || td_fail "$n groups: --dark changed the snapshot"
done
# 0, 3 and 12 groups: the picture shows every group, no scroll bar cuts it, and every
# "Open all" circle lies wholly inside it. The circles are the long runs of ink down the
# column of their centres (the header's "+" is a thin ring and gives only short ones).
for n in 0 3 12; do
    rm -rf "$XDG_DATA_HOME/Tavrin" "$XDG_CONFIG_HOME/Tavrin"
    mkdir -p "$XDG_DATA_HOME/Tavrin" "$XDG_CONFIG_HOME/Tavrin"
    cp "$OSTREL_SOURCE/tests/fixtures/groups-$n.json" "$XDG_DATA_HOME/Tavrin/groups.json"
    out=$TD_DIR/shots/all-$n
    mkdir -p "$out"
    timeout 60 "$OSTREL_BIN" --snapshot "$out" >"$TD_LOGS/snapshot-all-$n.log" 2>&1 || td_fail "$n groups: snapshot failed"
    python3 - "$out/panel.png" "$OSTREL_SOURCE/tests/fixtures/groups-$n.json" "$n" <<'PY' || td_fail "$n groups: see above"
import json, subprocess, sys
png, fixture, n = sys.argv[1], sys.argv[2], int(sys.argv[3])
w, h = map(int, subprocess.check_output(["identify", "-format", "%w %h", png]).split())
groups = json.load(open(fixture))
# The third group is the expanded card (the first when fewer); the others with apps are rows
# with an "Open all" circle at their right end.
expanded = 2 if len(groups) >= 3 else 0
want = sum(1 for i, g in enumerate(groups) if i != expanded and g["apps"])
x = 2 * (380 - 18 - 17)
txt = subprocess.check_output(["convert", png, "-crop", f"1x{h}+{x}+0", "-depth", "8", "txt:-"], text=True)
dark = []
for line in txt.splitlines()[1:]:
    pos, rest = line.split(":", 1)
    rgb = rest.split("(")[1].split(")")[0].split(",")[:3]
    if max(float(c) for c in rgb) < 60:
        dark.append(int(pos.split(",")[1]))
runs = []
for y in dark:
    if runs and y - runs[-1][1] <= 20:
        runs[-1][1] = y
    else:
        runs.append([y, y])
circles = [r for r in runs if r[1] - r[0] >= 52]
print(f"{n} groups: {w}x{h}, {len(circles)} Open circles at {circles}, {want} expected", file=sys.stderr)
if len(circles) != want:
    sys.exit(f"{len(circles)} whole Open circles, expected {want}")
if any(r[1] >= h - 2 or r[0] <= 1 for r in circles):
    sys.exit("an Open circle touches the picture's edge")
if any(68 - 2 > r[1] - r[0] or r[1] - r[0] > 68 + 4 for r in circles):
    sys.exit("an Open circle is cut")
# The editor's picture: its right edge is plain paper, where a scroll bar would be drawn.
editor = png.replace("panel.png", "editor.png")
if n:
    ew, eh = map(int, subprocess.check_output(["identify", "-format", "%w %h", editor]).split())
    colours = subprocess.check_output(["convert", editor, "-crop", f"24x{eh}+{ew - 24}+0", "-unique-colors", "-depth", "8", "txt:-"], text=True)
    count = len(colours.splitlines()) - 1
    print(f"editor.png {ew}x{eh}: {count} colours along the right edge", file=sys.stderr)
    if ew != 1040 or eh < 1800 or count > 2:
        sys.exit("editor.png is not 520 wide, at least 900 tall, paper to its right edge (a scroll bar?)")
PY
done

h0=$(identify -format '%h' "$TD_DIR/shots/0-light/panel.png")
h2=$(identify -format '%h' "$TD_DIR/shots/2-light/panel.png")
((h2 > h0)) || td_fail "two groups are not taller than the empty state ($h2 ≤ $h0)"
echo PASS
