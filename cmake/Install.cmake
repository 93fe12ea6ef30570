# What `cmake --install` puts in place, and the Debian package CPack makes of
# it (`make package`):
#   bin/zelplayer, bin/zeltool
#   share/man/man1/zelplayer.1.gz, zeltool.1.gz   made from the README's sections
#                                                "zelplayer" and "zeltool" by
#                                                scripts/readme-to-man
#   share/applications/zelplayer.desktop         opens a show given as a file
#   share/mime/packages/zelplayer.xml            application/x-zelshow, *.ZlShow
#   share/icons/hicolor/scalable/apps/zelplayer.svg
#   share/icons/hicolor/scalable/mimetypes/application-x-zelshow.svg
#   share/doc/zelplayer/README.md
# The desktop, MIME, icon and manual-page databases are brought up to date by
# the triggers of Debian's desktop-file-utils, shared-mime-info,
# hicolor-icon-theme and man-db when the package is installed.
include(GNUInstallDirs)

find_package(Python3 REQUIRED COMPONENTS Interpreter)

install(TARGETS zelplayer zeltool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# zel_man_page(NAME FROM TO): the manual page NAME(1) from the README's
# lines between the headings FROM and TO, through packaging/NAME.1.in.
set(ZEL_MAN_DIR ${PROJECT_BINARY_DIR}/man)
set(zel_man_pages)
function(zel_man_page name from to)
  set(page ${ZEL_MAN_DIR}/${name}.1.gz)
  add_custom_command(OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ZEL_MAN_DIR}
    COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/scripts/readme-to-man ${PROJECT_SOURCE_DIR}/README.md
            ${PROJECT_SOURCE_DIR}/packaging/${name}.1.in ${page} --from ${from} --to ${to}
            --version ${PROJECT_VERSION}
    DEPENDS ${PROJECT_SOURCE_DIR}/scripts/readme-to-man ${PROJECT_SOURCE_DIR}/README.md
            ${PROJECT_SOURCE_DIR}/packaging/${name}.1.in
    COMMENT "Manual page ${name}(1) from the README"
    VERBATIM)
  set(zel_man_pages ${zel_man_pages} ${page} PARENT_SCOPE)
endfunction()
zel_man_page(zelplayer "### zelplayer" "### zeltool")
zel_man_page(zeltool "### zeltool" "## Layout")
add_custom_target(man_pages ALL DEPENDS ${zel_man_pages})
install(FILES ${zel_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES packaging/zelplayer.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/zelplayer-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME zelplayer.xml)
install(FILES packaging/zelplayer.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES packaging/application-x-zelshow.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/mimetypes)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package: zelplayer_VERSION_ARCH.deb in the build folder. Its
# library dependencies are computed by dpkg-shlibdeps (dpkg-dev, and CPack
# needs `file`); what the programs load at run time without linking it (GL
# through libepoxy and SDL, the fonts the shows' Windows fonts map to, the
# opener of web and mail addresses, the printing commands) is named here.
set(ZEL_PACKAGE_MAINTAINER "zelplayer maintainers <maintainers@zelplayer.invalid>"
    CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zelplayer)
set(CPACK_PACKAGE_VENDOR zelplayer)
set(CPACK_PACKAGE_CONTACT "${ZEL_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "slide-show player")
# Below the summary line; CPack indents it as Debian wants it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [=[zelplayer plays slide shows: a package of pictures, music, video, fonts
and project text, appended to the player or in a .ZlShow file. Every frame
is composed from the leaving slide, the arriving slide and the transition
between them and drawn with OpenGL, to the show's music.

zeltool, the show author's companion, packs, lists, checks and inspects
shows.]=])
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libgl1, libegl1")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "fonts-liberation2, fonts-dejavu-core, xdg-utils, desktop-file-utils, shared-mime-info, hicolor-icon-theme")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "cups-client")
set(CPACK_STRIP_FILES ON)
include(CPack)
