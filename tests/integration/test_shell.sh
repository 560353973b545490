#!/usr/bin/env bash
# The shell side of an install: the manual page renders without a warning and names every
# command; the bash, zsh and fish completions offer the commands, the switches and the
# groups of the running Ostrel (names with spaces and quotes included, never app names).
set -uo pipefail

: "${OSTREL_BIN:?path of the ostrel binary}" "${OSTREL_SOURCE:?source root}"
source "$OSTREL_SOURCE/scripts/test-desktop"
td_init
PKG=$OSTREL_SOURCE/packaging

echo "the manual page"
warnings=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$PKG/ostrel.1" 2>&1 >"$TD_DIR/man.txt")
[ -z "$warnings" ] || td_fail "man warns: $warnings"
for word in open hide toggle-hidden quit list show-panel show-editor shortcuts new-group --sway --hyprland --labwc --snapshot "EXIT STATUS" groups.json; do
    grep -q -- "$word" "$TD_DIR/man.txt" || td_fail "the manual page does not mention $word"
done

echo "a running Ostrel with awkward group names"
mkdir -p "$TD_DIR/bin" "$XDG_DATA_HOME/Tavrin" "$XDG_CONFIG_HOME/Tavrin"
ln -s "$OSTREL_BIN" "$TD_DIR/bin/ostrel"
export PATH=$TD_DIR/bin:$PATH
cat >"$XDG_DATA_HOME/Tavrin/groups.json" <<'JSON'
[
    {"apps": [{"bundleID": "x", "name": "AppNotAGroup", "path": "/nowhere/x.desktop"}],
     "id": "11111111-1111-4111-8111-111111111111", "name": "Work"},
    {"apps": [], "id": "22222222-2222-4222-8222-222222222222", "name": "Deep Work"},
    {"apps": [], "id": "33333333-3333-4333-8333-333333333333", "name": "Say \"hi\" \\ now"}
]
JSON
printf '[General]\ndidAddHideQuitDefaults=true\ndidAddQuitFallback345=true\n' >"$XDG_CONFIG_HOME/Tavrin/Ostrel.conf"
QT_QPA_PLATFORM=offscreen td_spawn ostrel "$OSTREL_BIN"
wait_for 30 ostrel list || td_fail "ostrel did not start"
NAMES=$'Work\nDeep Work\nSay "hi" \\ now'

echo "bash"
bash_complete() { # bash_complete WORD…: what the completion offers for the last word
    bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _ostrel; printf "%s\n" "${COMPREPLY[@]}"' \
        _ "$PKG/completions/ostrel.bash" ostrel "$@"
}
[ "$(bash_complete to)" = toggle-hidden ] || td_fail "bash: 'to' gives $(bash_complete to)"
[ "$(bash_complete --sn)" = --snapshot ] || td_fail "bash: '--sn' gives $(bash_complete --sn)"
[ "$(bash_complete list --)" = "$(printf -- '--json\n--no-start')" ] || td_fail "bash: 'list --' gives $(bash_complete list --)"
want=$(printf '%q\n' "Work" "Deep Work" 'Say "hi" \ now')
[ "$(bash_complete open '')" = "$want" ] || td_fail "bash: groups are $(bash_complete open '')"
[ "$(bash_complete quit De)" = 'Deep\ Work' ] || td_fail "bash: 'quit De' gives $(bash_complete quit De)"
[ -z "$(bash_complete open Work '')" ] || td_fail "bash: a second group offered"
[ "$(bash_complete shortcuts --s)" = --sway ] || td_fail "bash: 'shortcuts --s' gives $(bash_complete shortcuts --s)"
[ "$(bash_complete shortcuts --l)" = --labwc ] || td_fail "bash: 'shortcuts --l' gives $(bash_complete shortcuts --l)"
[ "$(bash_complete new-g)" = new-group ] || td_fail "bash: 'new-g' gives $(bash_complete new-g)"
# After the name, the desktop file IDs of installed apps.
mkdir -p "$XDG_DATA_HOME/applications"
printf '[Desktop Entry]\nType=Application\nName=Tick\nExec=true\n' >"$XDG_DATA_HOME/applications/tick-tock.desktop"
[ "$(XDG_DATA_DIRS=/nonexistent bash_complete new-group Work tick)" = tick-tock.desktop ] ||
    td_fail "bash: 'new-group Work tick' gives $(XDG_DATA_DIRS=/nonexistent bash_complete new-group Work tick)"
[ -z "$(bash_complete new-group '')" ] || td_fail "bash: apps offered for the name"
[ "$(bash_complete open --n)" = --no-start ] || td_fail "bash: 'open --n' gives $(bash_complete open --n)"
[ "$(bash_complete open --no-start De)" = 'Deep\ Work' ] || td_fail "bash: 'open --no-start De' gives $(bash_complete open --no-start De)"
[ "$(bash_complete show-editor --)" = --no-start ] || td_fail "bash: 'show-editor --' gives $(bash_complete show-editor --)"

echo "fish"
fish_complete() { fish -c "source '$PKG/completions/ostrel.fish'; complete -C '$1'" | cut -f1; }
# fish sorts what it offers
[ "$(fish_complete 'ostrel open ' | sort)" = "$(sort <<<"$NAMES")" ] || td_fail "fish: groups are $(fish_complete 'ostrel open ')"
fish_complete 'ostrel ' | grep -qx toggle-hidden || td_fail "fish: no commands: $(fish_complete 'ostrel ')"
fish_complete 'ostrel list --' | grep -qx -- --json || td_fail "fish: no --json"
fish_complete 'ostrel shortcuts --' | grep -qx -- --hyprland || td_fail "fish: no --hyprland"
fish_complete 'ostrel shortcuts --' | grep -qx -- --labwc || td_fail "fish: no --labwc"
XDG_DATA_DIRS=/nonexistent fish_complete 'ostrel new-group Work tick' | grep -qx tick-tock.desktop ||
    td_fail "fish: no app IDs after the name: $(XDG_DATA_DIRS=/nonexistent fish_complete 'ostrel new-group Work tick')"
fish_complete 'ostrel open --' | grep -qx -- --no-start || td_fail "fish: no --no-start"
[ "$(fish_complete 'ostrel open --no-start ' | sort)" = "$(sort <<<"$NAMES")" ] || td_fail "fish: no groups after --no-start"

echo "zsh"
zsh -n "$PKG/completions/ostrel.zsh" || td_fail "zsh: the completion does not parse"
got=$(zsh -c "$(sed -n '/^_ostrel_groups()/,/^}/p' "$PKG/completions/ostrel.zsh"); _ostrel_groups")
[ "$got" = "$NAMES" ] || td_fail "zsh: groups are $got"
echo "test_shell: all checks passed"
