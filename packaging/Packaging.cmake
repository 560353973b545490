# Desktop integration and the Debian package.

# The hicolor PNGs are rendered from the one SVG at build time.
add_executable(render-icon tools/render-icon.cpp)
target_link_libraries(render-icon PRIVATE Qt6::Gui Qt6::Svg)

set(OSTREL_ICON_SVG ${CMAKE_SOURCE_DIR}/packaging/icons/org.tavrin.Ostrel.svg)
set(OSTREL_ICON_PNGS)
foreach(size 16 22 24 32 48 64 128 256)
    set(png ${CMAKE_BINARY_DIR}/icons/${size}x${size}/org.tavrin.Ostrel.png)
    add_custom_command(OUTPUT ${png}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}x${size}
        COMMAND render-icon ${OSTREL_ICON_SVG} ${size} ${png}
        DEPENDS render-icon ${OSTREL_ICON_SVG}
        COMMENT "Rendering the ${size}px icon")
    list(APPEND OSTREL_ICON_PNGS ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(icons ALL DEPENDS ${OSTREL_ICON_PNGS})

install(FILES ${OSTREL_ICON_SVG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# The tray's symbolic variant, which StatusNotifierItem hosts recolour to fit their panel.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/icons/org.tavrin.Ostrel-symbolic.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/symbolic/apps)
install(FILES packaging/org.tavrin.Ostrel.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/org.tavrin.Ostrel.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# `ostrel open Work` and the desktop's launchers start Ostrel through the bus when it is not
# running. The bus needs the program's full path, known only when installing (--prefix, and
# CPack's /usr).
install(CODE "
    set(service \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/dbus-1/services/org.tavrin.Ostrel.service\")
    message(STATUS \"Installing: \${service}\")
    file(WRITE \"\${service}\" \"[D-BUS Service]\\nName=org.tavrin.Ostrel\\nExec=\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/ostrel\\n\")
")

# The manual page, compressed as Debian installs them (no time stamp, so builds compare equal).
set(OSTREL_MAN_GZ ${CMAKE_BINARY_DIR}/man/ostrel.1.gz)
add_custom_command(OUTPUT ${OSTREL_MAN_GZ}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND gzip -9nc ${CMAKE_SOURCE_DIR}/packaging/ostrel.1 > ${OSTREL_MAN_GZ}
    DEPENDS ${CMAKE_SOURCE_DIR}/packaging/ostrel.1
    COMMENT "Compressing the manual page")
add_custom_target(manpage ALL DEPENDS ${OSTREL_MAN_GZ})
install(FILES ${OSTREL_MAN_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Shell completions, where each shell looks for those of installed packages.
install(FILES packaging/completions/ostrel.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME ostrel)
install(FILES packaging/completions/ostrel.zsh DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions RENAME _ostrel)
install(FILES packaging/completions/ostrel.fish DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)

# What Debian's rules ask of every package: a changelog and a copyright file in its doc folder.
set(OSTREL_CHANGELOG_GZ ${CMAKE_BINARY_DIR}/doc/changelog.gz)
add_custom_command(OUTPUT ${OSTREL_CHANGELOG_GZ}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/doc
    COMMAND gzip -9nc ${CMAKE_SOURCE_DIR}/packaging/debian/changelog > ${OSTREL_CHANGELOG_GZ}
    DEPENDS ${CMAKE_SOURCE_DIR}/packaging/debian/changelog
    COMMENT "Compressing the changelog")
add_custom_target(changelog ALL DEPENDS ${OSTREL_CHANGELOG_GZ})
install(FILES ${OSTREL_CHANGELOG_GZ} packaging/debian/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/ostrel)

set(CPACK_GENERATOR DEB)
# The binary is stripped and its debug symbols go into a package of their own (ostrel-dbgsym).
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_PACKAGE_NAME ostrel)
set(CPACK_PACKAGE_VENDOR Tavrin)
set(CPACK_PACKAGE_CONTACT "Ostrel developers <ostrel@tavrin.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Open the apps you use together with one shortcut")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "A tray utility that opens groups of applications with one global shortcut.\n Apps that are not running are launched, running ones are restored and brought\n forward; each group can also be hidden, shown and quit with a shortcut.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Shared libraries come from dpkg-shlibdeps; the Qt platform and SVG plugins are loaded at run
# time and so must be named, as must libdbus, which `ostrel` loads for commands to a running
# Ostrel. The SVG ones (the window icon, themed icons) have a package of
# their own since Qt 6.7.2-5 (Debian 13); before, libqt6svg6 held them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libdbus-1-3, qt6-qpa-plugins, qt6-svg-plugins | libqt6svg6 (<< 6.7.2-5~)")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "dbus-user-session, qt6-translations-l10n")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The GNOME Shell extension's link is made by the maintainer scripts, not shipped.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/debian/postinst
    ${CMAKE_SOURCE_DIR}/packaging/debian/prerm ${CMAKE_SOURCE_DIR}/packaging/debian/triggers)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
