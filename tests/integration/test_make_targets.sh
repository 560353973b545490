#!/usr/bin/env bash
# `make run` builds what running needs and no test; `make install` and `make deb` build every
# file an install() rule takes from the build tree. Read from the Makefile's recipes and the
# build's own graph, without building.
set -uo pipefail

: "${OSTREL_BIN:?path of the ostrel binary}" "${OSTREL_SOURCE:?source root}"
BUILD=$(cd "$(dirname "$OSTREL_BIN")" && pwd)
source "$OSTREL_SOURCE/scripts/test-desktop"
td_init

[ -f "$BUILD/build.ninja" ] || td_fail "the build in $BUILD was not made with Ninja"
# The targets a recipe passes to `cmake --build`.
recipe_targets() { # recipe_targets MAKE_TARGET
    make -s -n -C "$OSTREL_SOURCE" "$1" BUILD="$BUILD" 2>/dev/null \
        | sed -n 's/^cmake --build .* --target \(.*\)$/\1/p' | head -n 1
}
RUN=$(recipe_targets build)
[ -n "$RUN" ] || td_fail "make build names no targets: it would build everything"
for t in ostrel gnome_extension; do
    [[ " $RUN " == *" $t "* ]] || td_fail "make build does not build $t: $RUN"
done
# What building them runs, order-only steps included (the font that `ostrel` waits for).
COMMANDS=$(ninja -C "$BUILD" -t commands $RUN)
# Nothing of the tests: no unit test, no tool an integration test drives.
TESTS=$(grep -oE '[^ ]*tests/[^ ]*' <<<"$COMMANDS" | head -n 3)
[ -z "$TESTS" ] || td_fail "make build builds tests: $TESTS"
# The font and the translations that `ostrel` loads at run time come with it.
grep -q 'data/Fonts/InstrumentSerif-Regular.ttf' <<<"$COMMANDS" || td_fail "make build leaves out the bundled font"
grep -q 'lrelease' <<<"$COMMANDS" || td_fail "make build leaves out the translations"

for goal in install deb; do
    TARGETS=$(recipe_targets $goal)
    [ -n "$TARGETS" ] || td_fail "make $goal builds nothing before installing"
    BUILT=$(ninja -C "$BUILD" -t commands $TARGETS)
    # Every file or folder of the build tree that an install rule copies is made by a step.
    # A folder is made by the step that names it or a folder above it (the extension's build).
    made() {
        local p=$1
        while [ "$p" != "$BUILD" ] && [ "$p" != / ]; do
            grep -qF " $p" <<<"$BUILT" || grep -qF "${p#"$BUILD"/}" <<<"$BUILT" && return 0
            p=$(dirname "$p")
        done
        return 1
    }
    while read -r path; do
        made "$path" || td_fail "make $goal does not build ${path#"$BUILD"/}, which the install takes"
    done < <(grep -rhoE "\"$BUILD/[^\"\$]+\"" --include=cmake_install.cmake "$BUILD" | tr -d '"' | grep -v 'cmake_install.cmake$' | sort -u)
done
echo "test_make_targets: all checks passed"
