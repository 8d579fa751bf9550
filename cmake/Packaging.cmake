# The Debian package, made by `cpack -G DEB` in the build folder: the program, its desktop entry,
# icon, AppStream metainfo, man page and catalogues, installed under /usr, with the dependencies
# dpkg-shlibdeps finds in the program (Qt 6, SQLite, the C++ runtime) and the Qt platform plugins,
# which Qt loads at run time and so no library names.
set(packaging_dir ${PROJECT_BINARY_DIR}/packaging)
configure_file(${PROJECT_SOURCE_DIR}/packaging/org.pelmora.Pelmora.metainfo.xml
               ${packaging_dir}/org.pelmora.Pelmora.metainfo.xml @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/pelmora.1 ${packaging_dir}/pelmora.1 @ONLY)
find_program(PELMORA_GZIP gzip REQUIRED)
add_custom_command(OUTPUT ${packaging_dir}/pelmora.1.gz
    COMMAND ${PELMORA_GZIP} -9n -c ${packaging_dir}/pelmora.1 > ${packaging_dir}/pelmora.1.gz
    DEPENDS ${packaging_dir}/pelmora.1
    COMMENT "Compressing the man page")
add_custom_target(pelmora_man_page ALL DEPENDS ${packaging_dir}/pelmora.1.gz)
# The licence and the changelog where Debian keeps them (for a package of its own making, the
# changelog is changelog.gz).
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog ${packaging_dir}/changelog @ONLY)
add_custom_command(OUTPUT ${packaging_dir}/changelog.gz
    COMMAND ${PELMORA_GZIP} -9n -c ${packaging_dir}/changelog > ${packaging_dir}/changelog.gz
    DEPENDS ${packaging_dir}/changelog
    COMMENT "Compressing the changelog")
add_custom_target(pelmora_changelog ALL DEPENDS ${packaging_dir}/changelog.gz)
install(FILES ${packaging_dir}/org.pelmora.Pelmora.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${packaging_dir}/pelmora.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${packaging_dir}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/pelmora)

set(CPACK_PACKAGE_NAME pelmora)
set(CPACK_PACKAGE_VENDOR "Pelmora")
set(CPACK_PACKAGE_CONTACT "Pelmora maintainers <maintainers@pelmora.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "terminal for serial lines")
# Lines of at most 79 characters: Debian's tools indent each by one.
set(CPACK_PACKAGE_DESCRIPTION
    "Pelmora talks to modems, the console ports of routers and switches, and\nembedded boards over a serial line through a VT100/ANSI or VT52 terminal,\nwith line lamps, DTR/RTS and break control, a traffic monitor, session logs\nand paced paste and file send.")
set(CPACK_PACKAGE_LICENSE "GPL-3.0-or-later")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# The fallback faces the xterm emulation draws CJK, emoji, box drawing and symbols from.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core, fonts-dejavu-extra, fonts-noto-cjk, fonts-noto-color-emoji")
include(CPack)
