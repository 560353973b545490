#!/usr/bin/env bash
# packaging/gnome-extension-link links the form of the extension that the installed GNOME Shell
# loads, follows a GNOME upgrade, and never removes what is not its own link.
#   gnome_extension_link.sh SOURCE_ROOT
set -uo pipefail
root=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
data=$tmp/share
sh "$root/src/platform/gnome/extension/build.sh" "$data/ostrel/gnome-shell-extension" >/dev/null || fail "build"
link=$data/gnome-shell/extensions/ostrel@tavrin.org
mkdir -p "$tmp/bin"
helper() { OSTREL_GNOME_SHELL=$tmp/bin/gnome-shell sh "$root/packaging/gnome-extension-link" "$@" >/dev/null; }
shell_version() { # shell_version VERSION|none: what `gnome-shell --version` says
    rm -f "$tmp/bin/gnome-shell"
    [[ $1 == none ]] || printf '#!/bin/sh\necho "GNOME Shell %s"\n' "$1" >"$tmp/bin/gnome-shell"
    [[ $1 == none ]] || chmod +x "$tmp/bin/gnome-shell"
}
# version | form linked
while read -r version form; do
    shell_version "$version"
    helper link "$data" || fail "link with GNOME $version"
    [[ -L $link && -f $link/metadata.json ]] || fail "no working link with GNOME $version"
    [[ $(readlink "$link") == "../../ostrel/gnome-shell-extension/$form/ostrel@tavrin.org" ]] \
        || fail "GNOME $version got $(readlink "$link"), not the $form form"
done <<'TABLE'
43.9 legacy
44.10 legacy
45.0 esm
50.1 esm
none esm
TABLE
helper unlink "$data" || fail "unlink"
[[ -e $link || -L $link ]] && fail "unlink left the link"
mkdir -p "$link" && touch "$link/mine"
helper link "$data" && fail "a folder of someone else's was replaced"
helper unlink "$data"
[[ -f $link/mine ]] || fail "unlink removed a folder that was not Ostrel's link"
echo PASS
