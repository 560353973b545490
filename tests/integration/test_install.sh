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
for f in bin/ostrel share/applications/org.tavrin.Ostrel.desktop share/icons/hicolor/scalable/apps/org.tavrin.Ostrel.svg \
         share/icons/hicolor/48x48/apps/org.tavrin.Ostrel.png share/icons/hicolor/256x256/apps/org.tavrin.Ostrel.png \
         share/man/man1/ostrel.1.gz share/bash-completion/completions/ostrel \
         share/zsh/vendor-completions/_ostrel share/fish/vendor_completions.d/ostrel.fish \
         share/icons/hicolor/symbolic/apps/org.tavrin.Ostrel-symbolic.svg \
         share/metainfo/org.tavrin.Ostrel.metainfo.xml share/dbus-1/services/org.tavrin.Ostrel.service; do
    [ -e "$ROOT/$f" ] || td_fail "not installed: $f"
done
# The program proper, which `ostrel` loads for all but commands to a running Ostrel.
compgen -G "$ROOT/lib/*/ostrel/ostrel-program.so" >/dev/null || compgen -G "$ROOT/lib/ostrel/ostrel-program.so" >/dev/null \
    || td_fail "not installed: ostrel-program.so"
desktop-file-validate "$ROOT/share/applications/org.tavrin.Ostrel.desktop" || td_fail "the desktop entry does not validate"
appstreamcli validate --no-net "$ROOT/share/metainfo/org.tavrin.Ostrel.metainfo.xml" >"$TD_LOGS/appstream.log" 2>&1 \
    || td_fail "the AppStream metainfo does not validate: $(cat "$TD_LOGS/appstream.log")"
# One name everywhere: the entry's file, its icon, the metainfo's id, the bus name it is started by.
grep -qx 'Icon=org.tavrin.Ostrel' "$ROOT/share/applications/org.tavrin.Ostrel.desktop" || td_fail "the entry names another icon"
grep -q '<launchable type="desktop-id">org.tavrin.Ostrel.desktop</launchable>' "$ROOT/share/metainfo/org.tavrin.Ostrel.metainfo.xml" \
    || td_fail "the metainfo launches another entry"
grep -qx 'Name=org.tavrin.Ostrel' "$ROOT/share/dbus-1/services/org.tavrin.Ostrel.service" || td_fail "the bus service has another name"
grep -qx 'Exec=/usr/bin/ostrel' "$ROOT/share/dbus-1/services/org.tavrin.Ostrel.service" || td_fail "the bus service starts another program"
man -l "$ROOT/share/man/man1/ostrel.1.gz" 2>/dev/null | grep -q 'toggle-hidden' || td_fail "the installed manual page does not read"
"$ROOT/bin/ostrel" --version | grep -q '^ostrel ' || td_fail "the installed binary does not run"

echo "the Debian package"
mkdir -p "$TD_DIR/deb"
(cd "$BUILD" && cpack -G DEB -B "$TD_DIR/deb") >"$TD_LOGS/cpack.log" 2>&1 || td_fail "cpack failed"
DEB=$(ls "$TD_DIR"/deb/ostrel_*.deb 2>/dev/null | grep -v dbgsym | head -n 1)
[ -n "$DEB" ] || td_fail "no package was built"
DEPENDS=$(dpkg-deb -f "$DEB" Depends)
for dep in libqt6widgets6 libqt6dbus6 libqt6svg6 libxcb1 libdbus-1-3 qt6-qpa-plugins 'qt6-svg-plugins | libqt6svg6 (<< 6.7.2-5~)'; do
    grep -qF "$dep" <<<"$DEPENDS" || td_fail "the package does not depend on $dep: $DEPENDS"
done
CONTENTS=$(dpkg-deb -c "$DEB")
for f in applications/org.tavrin.Ostrel.desktop metainfo/org.tavrin.Ostrel.metainfo.xml man/man1/ostrel.1.gz \
         bash-completion/completions/ostrel dbus-1/services/org.tavrin.Ostrel.service; do
    grep -q "./usr/share/$f" <<<"$CONTENTS" || td_fail "the package lacks $f"
done
# Debian's own rules: no errors (a changelog, a copyright file, a stripped binary whose
# symbols are in the -dbgsym package beside it).
lintian --tag-display-limit 0 "$DEB" >"$TD_LOGS/lintian.log" 2>&1
grep '^E:' "$TD_LOGS/lintian.log" && td_fail "lintian finds errors in the package"
compgen -G "$TD_DIR/deb/ostrel-dbgsym_*deb" >/dev/null \
    || td_fail "no package of debug symbols was built: $(ls "$TD_DIR/deb")"
file -L "$(dpkg-deb --fsys-tarfile "$DEB" | tar -x -C "$TD_DIR" ./usr/bin/ostrel && echo "$TD_DIR/usr/bin/ostrel")" | grep -q ', stripped' \
    || td_fail "the packaged binary is not stripped"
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
