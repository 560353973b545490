#!/usr/bin/env bash
# A proper install: `cmake --install` with DESTDIR puts the program, its desktop entry, its
# icons and its data where a desktop finds them; the Debian package built by CPack names its
# dependencies, installs into a fresh folder tree and its binary runs.
set -uo pipefail

: "${OSTREL_BIN:?path of the ostrel binary}" "${OSTREL_SOURCE:?source root}"
BUILD=$(dirname "$OSTREL_BIN")
source "$OSTREL_SOURCE/scripts/test-desktop"
td_init

echo "install with DESTDIR"
DESTDIR=$TD_DIR/dest cmake --install "$BUILD" --prefix /usr >"$TD_LOGS/install.log" 2>&1 || td_fail "cmake --install failed"
ROOT=$TD_DIR/dest/usr
for f in bin/ostrel share/applications/ostrel.desktop share/icons/hicolor/scalable/apps/ostrel.svg \
         share/icons/hicolor/48x48/apps/ostrel.png share/icons/hicolor/256x256/apps/ostrel.png \
         share/man/man1/ostrel.1.gz share/bash-completion/completions/ostrel \
         share/zsh/vendor-completions/_ostrel share/fish/vendor_completions.d/ostrel.fish \
         share/icons/hicolor/symbolic/apps/ostrel-symbolic.svg; do
    [ -e "$ROOT/$f" ] || td_fail "not installed: $f"
done
desktop-file-validate "$ROOT/share/applications/ostrel.desktop" || td_fail "the desktop entry does not validate"
man -l "$ROOT/share/man/man1/ostrel.1.gz" 2>/dev/null | grep -q 'toggle-hidden' || td_fail "the installed manual page does not read"
"$ROOT/bin/ostrel" --version | grep -q '^ostrel ' || td_fail "the installed binary does not run"

echo "the Debian package"
mkdir -p "$TD_DIR/deb"
(cd "$BUILD" && cpack -G DEB -B "$TD_DIR/deb") >"$TD_LOGS/cpack.log" 2>&1 || td_fail "cpack failed"
DEB=$(ls "$TD_DIR"/deb/ostrel_*.deb 2>/dev/null | head -n 1)
[ -n "$DEB" ] || td_fail "no package was built"
DEPENDS=$(dpkg-deb -f "$DEB" Depends)
for dep in libqt6widgets6 libqt6dbus6 libqt6svg6 libxcb1 qt6-qpa-plugins; do
    grep -q "$dep" <<<"$DEPENDS" || td_fail "the package does not depend on $dep: $DEPENDS"
done
CONTENTS=$(dpkg-deb -c "$DEB")
for f in applications/ostrel.desktop man/man1/ostrel.1.gz bash-completion/completions/ostrel; do
    grep -q "./usr/share/$f" <<<"$CONTENTS" || td_fail "the package lacks $f"
done
dpkg-deb -x "$DEB" "$TD_DIR/fresh" || td_fail "the package does not unpack"
"$TD_DIR/fresh/usr/bin/ostrel" --version | grep -q '^ostrel ' || td_fail "the packaged binary does not run"
if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    # Every dependency resolves on this system (a dry run changes nothing).
    apt-get install -s "$DEB" >"$TD_LOGS/apt.log" 2>&1 || td_fail "the package's dependencies do not resolve: $(tail -5 "$TD_LOGS/apt.log")"
fi

echo "the installed program starts and answers"
td_start_xvfb
td_start_openbox
td_start_dbus
QT_QPA_PLATFORM=xcb td_spawn installed "$TD_DIR/fresh/usr/bin/ostrel"
wait_for 30 "$TD_DIR/fresh/usr/bin/ostrel" list || td_fail "the installed program does not answer"
echo "test_install: all checks passed"
