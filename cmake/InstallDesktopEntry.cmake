# Run by `cmake --install` and cpack: installs the desktop entry with Exec naming the
# program by its installed path. Set before: varnok_entry_source (the entry), varnok_bindir
# and varnok_appdir (relative to the install prefix, or absolute).
cmake_path(ABSOLUTE_PATH varnok_bindir BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}" NORMALIZE)
cmake_path(ABSOLUTE_PATH varnok_appdir BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}" NORMALIZE)
file(READ "${varnok_entry_source}" varnok_entry)
string(REGEX REPLACE "(^|\n)Exec=varnok" "\\1Exec=${varnok_bindir}/varnok" varnok_entry
       "${varnok_entry}")
set(varnok_entry_file "${varnok_appdir}/varnok.desktop")
message(STATUS "Installing: $ENV{DESTDIR}${varnok_entry_file}")
file(WRITE "$ENV{DESTDIR}${varnok_entry_file}" "${varnok_entry}")
file(CHMOD "$ENV{DESTDIR}${varnok_entry_file}"
     PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${varnok_entry_file}")
