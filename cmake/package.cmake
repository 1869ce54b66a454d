# `make package`: a Debian package built by CPack from the install rules.
# Besides the program, its desktop entry, its icon and the MIME type of its
# projects (src/), it carries the manual page, the Debian documentation
# files and the guide.

find_program(GZIP_PROGRAM gzip REQUIRED)
# zarn_gzip(SOURCE NAME): SOURCE compressed at build time to
# ${CMAKE_BINARY_DIR}/pkg/NAME.gz; -n leaves out name and time, so the same
# file gives the same bytes.
function(zarn_gzip source name)
  set(out ${CMAKE_BINARY_DIR}/pkg/${name})
  add_custom_command(OUTPUT ${out}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${out}
    COMMAND ${GZIP_PROGRAM} -9nf ${out}
    DEPENDS ${source}
    VERBATIM)
  add_custom_target(zarn_gzip_${name} ALL DEPENDS ${out}.gz)
endfunction()
zarn_gzip(${CMAKE_SOURCE_DIR}/res/zarn.1 zarn.1)
zarn_gzip(${CMAKE_SOURCE_DIR}/res/debian/changelog changelog)

install(FILES ${CMAKE_BINARY_DIR}/pkg/zarn.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/res/debian/copyright ${CMAKE_BINARY_DIR}/pkg/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The guide 帮助 → 使用说明 opens: the README with docs/ beside it, so its
# links hold, the example projects included.
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zarn)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Zarn developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tool to test and debug TCP and UDP connections by hand")
set(CPACK_PACKAGE_DESCRIPTION [=[Zarn opens any number of debug pages, each a TCP server, a TCP client or a
UDP endpoint. A page shows every received block as text or hexadecimal with
a millisecond timestamp, and sends text or hexadecimal bytes, optionally
followed by a Modbus CRC-16, once, on Enter or at a fixed interval. Pages
are kept in projects; menu commands act on many pages at once, and a
connection overview lists every open page. The user interface is Chinese.]=])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The project has no mail address; Debian requires one in this field. The
# default is a reserved, undeliverable one: whoever builds a package for
# others sets theirs.
set(ZARN_PACKAGE_MAINTAINER "Zarn developers <nobody@zarn.invalid>" CACHE STRING
    "Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZARN_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The Qt libraries come from dpkg-shlibdeps; the fonts and Qt's Chinese
# translations are needed for the Chinese interface but are not linked.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wqy-microhei, fonts-dejavu-core, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
