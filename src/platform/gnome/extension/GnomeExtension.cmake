# Ostrel's GNOME Shell extension: bridge.js built into the GNOME 43-44 form and the 45+ form,
# in the build tree's gnome-extension/, both installed; the one the installed GNOME Shell
# loads is linked into gnome-shell/extensions at install time (packaging/gnome-extension-link).
set(OSTREL_GNOME_EXT_SRC ${CMAKE_CURRENT_LIST_DIR})
set(OSTREL_GNOME_EXT_OUT ${CMAKE_BINARY_DIR}/gnome-extension)
set(OSTREL_GNOME_EXT_UUID ostrel@tavrin.org)
set(OSTREL_GNOME_EXT_FILES)
foreach(form legacy esm)
    foreach(file extension.js bridge.js metadata.json ostrel-symbolic.svg)
        list(APPEND OSTREL_GNOME_EXT_FILES ${OSTREL_GNOME_EXT_OUT}/${form}/${OSTREL_GNOME_EXT_UUID}/${file})
    endforeach()
endforeach()
add_custom_command(OUTPUT ${OSTREL_GNOME_EXT_FILES}
    COMMAND sh ${OSTREL_GNOME_EXT_SRC}/build.sh ${OSTREL_GNOME_EXT_OUT} ${PROJECT_VERSION_MINOR}
    DEPENDS ${OSTREL_GNOME_EXT_SRC}/build.sh ${OSTREL_GNOME_EXT_SRC}/bridge.js
            ${CMAKE_SOURCE_DIR}/packaging/icons/org.tavrin.Ostrel-symbolic.svg
    COMMENT "Building the GNOME Shell extension (43-44 and 45+ forms)"
    VERBATIM)
add_custom_target(gnome_extension ALL DEPENDS ${OSTREL_GNOME_EXT_FILES})

set(OSTREL_GNOME_EXT_DEST ${CMAKE_INSTALL_DATADIR}/ostrel/gnome-shell-extension)
install(DIRECTORY ${OSTREL_GNOME_EXT_OUT}/legacy ${OSTREL_GNOME_EXT_OUT}/esm DESTINATION ${OSTREL_GNOME_EXT_DEST})
install(PROGRAMS ${CMAKE_SOURCE_DIR}/packaging/gnome-extension-link DESTINATION ${OSTREL_GNOME_EXT_DEST})
# `make install` links the form now; the Debian package does it in its postinst (and again
# when gnome-shell is upgraded), so that the link is not a file dpkg owns.
install(CODE "
    if(NOT \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\" MATCHES \"/_CPack_Packages/\")
        execute_process(COMMAND sh \"${CMAKE_SOURCE_DIR}/packaging/gnome-extension-link\" link
                                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}\"
                        RESULT_VARIABLE ostrel_link_status)
        if(NOT ostrel_link_status EQUAL 0)
            message(WARNING \"The GNOME Shell extension was not linked into gnome-shell/extensions\")
        endif()
    endif()")
