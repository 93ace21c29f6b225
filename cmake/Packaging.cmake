# What `cmake --install` puts beside the program (desktop entry, software-centre listing,
# icons, manual page, README) and the Debian package that `cpack -G DEB` makes of it. The
# program itself goes to games/ (see the top CMakeLists.txt).
include(GNUInstallDirs)

# Installing and packaging take what has been built and build nothing themselves: cpack
# would otherwise build every target of the tree first, tests and benchmarks included,
# even in a tree where only the program was built.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

# The desktop entry starts the program by its installed path, since games/ is not on every
# desktop session's PATH. The path is known only when installing (cpack installs with a
# prefix of its own), so the entry is written then, straight into place under DESTDIR.
install(CODE "
  set(varnok_entry_source [[${PROJECT_SOURCE_DIR}/assets/varnok.desktop]])
  set(varnok_bindir [[${CMAKE_INSTALL_BINDIR}]])
  set(varnok_appdir [[${CMAKE_INSTALL_DATADIR}/applications]])
  include([[${PROJECT_SOURCE_DIR}/cmake/InstallDesktopEntry.cmake]])
")

# The AppStream listing, named by its component id; its release is the project's version.
set(VARNOK_APPSTREAM_ID io.github.varnok.varnok)
configure_file(${PROJECT_SOURCE_DIR}/assets/varnok.metainfo.xml.in
               ${PROJECT_BINARY_DIR}/${VARNOK_APPSTREAM_ID}.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/${VARNOK_APPSTREAM_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

file(GLOB varnok_icon_dirs LIST_DIRECTORIES true ${PROJECT_SOURCE_DIR}/assets/icons/*x*)
foreach(dir ${varnok_icon_dirs})
  get_filename_component(size ${dir} NAME)
  install(FILES ${dir}/varnok.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps)
endforeach()

# Debian wants manual pages compressed; -n keeps the name and time out, so the bytes repeat.
set(varnok_man ${PROJECT_BINARY_DIR}/varnok.6.gz)
add_custom_command(OUTPUT ${varnok_man}
  COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/docs/varnok.6 > ${varnok_man}
  DEPENDS ${PROJECT_SOURCE_DIR}/docs/varnok.6
  COMMENT "Compressing the manual page" VERBATIM)
add_custom_target(manpage ALL DEPENDS ${varnok_man})
# Whoever builds the program can install it.
add_dependencies(varnok manpage)
install(FILES ${varnok_man} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)

install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME varnok)
set(CPACK_PACKAGE_VENDOR "Varnok developers")
set(CPACK_PACKAGE_CONTACT "Varnok developers <varnok@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "two-player top-down tank duel")
set(CPACK_PACKAGE_DESCRIPTION
  "Two tanks drive about a dark arena seen from above and fire shells at each other,\n"
  "picking up a weapon bonus and a repair bonus. Two people share one keyboard, a person\n"
  "plays the computer, the computer plays itself, or two machines play over the network.\n"
  "Every match's result is added to a plain-text match log.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
