#!/usr/bin/env bash
# Snapshot mode with no display at all: "--snapshot DIR" writes DIR/panel.png at twice the
# panel's size for 0, 2 and 5 groups, exits 0, replaces an old picture, and draws the
# light colours also under "--dark" (the two pictures are the same).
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
h0=$(identify -format '%h' "$TD_DIR/shots/0-light/panel.png")
h2=$(identify -format '%h' "$TD_DIR/shots/2-light/panel.png")
((h2 > h0)) || td_fail "two groups are not taller than the empty state ($h2 ≤ $h0)"
echo PASS
