# What `cmake --install` puts where, and the packages `cpack` makes of it:
#   cpack -G DEB   a Debian package (lintian-clean: stripped binary, gzipped
#                  manual page and changelog, machine-readable copyright;
#                  configured with -DHANSWAP_DEBIAN_FLAGS=ON, the binary is
#                  built with Debian's hardening flags too);
#   cpack -G ZIP   in a Windows build, hanswap-VERSION-win64.zip with
#                  hanswap.exe, the licence and the user guide, the text
#                  files with CR LF line ends.
include(GNUInstallDirs)

set(HANSWAP_MAINTAINER "The hanswap developers <maintainers@users.noreply.c-seed-f85cd78d.example>"
  CACHE STRING "Maintainer of the packages, with a contact address")

if(WIN32)
  # A copy of a text file with CR LF line ends, made when CMake configures
  # and made again when the file changes.
  function(hanswap_crlf_copy source destination)
    file(READ "${PROJECT_SOURCE_DIR}/${source}" text)
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE "${PROJECT_BINARY_DIR}/${destination}" "${text}")
    set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
      "${PROJECT_SOURCE_DIR}/${source}")
  endfunction()
  hanswap_crlf_copy(LICENSE LICENSE.txt)
  hanswap_crlf_copy(doc/guide.md guide.txt)

  install(TARGETS hanswap RUNTIME DESTINATION .)
  install(FILES "${PROJECT_BINARY_DIR}/LICENSE.txt" "${PROJECT_BINARY_DIR}/guide.txt" DESTINATION .)

  set(CPACK_SYSTEM_NAME win64)
  set(CPACK_GENERATOR ZIP)
else()
  # Debian wants the manual page and the changelog compressed, reproducibly
  # (no name or time stamp in the gzip header).
  find_program(HANSWAP_GZIP gzip REQUIRED)
  function(hanswap_gzip source name)
    add_custom_command(OUTPUT "${PROJECT_BINARY_DIR}/${name}.gz"
      COMMAND "${CMAKE_COMMAND}" -E copy "${PROJECT_SOURCE_DIR}/${source}" "${PROJECT_BINARY_DIR}/${name}"
      COMMAND "${HANSWAP_GZIP}" -9nf "${PROJECT_BINARY_DIR}/${name}"
      DEPENDS "${PROJECT_SOURCE_DIR}/${source}"
      VERBATIM)
  endfunction()
  hanswap_gzip(debian/changelog changelog.Debian)
  hanswap_gzip(doc/guide.md guide.md)
  add_custom_target(hanswap_compressed_docs ALL DEPENDS
    "${PROJECT_BINARY_DIR}/changelog.Debian.gz" "${PROJECT_BINARY_DIR}/guide.md.gz")

  install(TARGETS hanswap RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # A stripped install (cpack's, or cmake --install --strip) also drops the
  # compiler's .comment and any .note section, as Debian's dh_strip does.
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:hanswap>\"
        COMMAND_ERROR_IS_FATAL ANY)
    endif()")
  # The manual page gives the guide's installed path, so it is filled in
  # (and compressed) by the install itself, which knows the prefix.
  install(CODE "
    include(\"${PROJECT_SOURCE_DIR}/cmake/manual_page.cmake\")
    hanswap_fill_manual_page(\"${PROJECT_SOURCE_DIR}/doc/hanswap.1\" \"${PROJECT_BINARY_DIR}/installed-page\"
      \"${CMAKE_INSTALL_DOCDIR}\" \"${HANSWAP_GZIP}\")")
  install(FILES "${PROJECT_BINARY_DIR}/installed-page/hanswap.1.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES debian/copyright "${PROJECT_BINARY_DIR}/changelog.Debian.gz"
    "${PROJECT_BINARY_DIR}/guide.md.gz" DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES debian/hanswap.lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
    RENAME hanswap)

  set(CPACK_GENERATOR DEB)
endif()

set(CPACK_PACKAGE_NAME hanswap)
set(CPACK_PACKAGE_VENDOR "The hanswap developers")
set(CPACK_PACKAGE_CONTACT "${HANSWAP_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert Chinese text files between HZ, GB2312, BIG5 and UTF-8")
set(CPACK_PACKAGE_DESCRIPTION [[
hanswap converts Chinese text files between four encodings: HZ (the
seven-bit form of old Usenet news and mail, RFC 1843), GB2312, BIG5 and
UTF-8. Between GB2312 and BIG5 it also exchanges simplified and traditional
characters, one character at a time, through two built-in code tables.

It converts one file or every file that a wildcard matches, takes each
file's encoding from its extension or its content, and never replaces a
file of the run or leaves a partial output behind.]])
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
include(CPack)
