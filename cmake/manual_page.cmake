# Included by the install (cmake --install, cpack): the manual page names
# the user guide by the path that this install gives it, which only the
# install knows (the configured prefix, --prefix DIR, or cpack's /usr).

# The path of the guide as the page's source names it, for the default
# prefix; the install puts the real one in its place.
set(HANSWAP_PAGE_GUIDE_PATH "/usr/local/share/doc/hanswap/guide.md.gz")

# Writes OUTPUT_DIR/hanswap.1.gz: the page SOURCE naming DOCDIR/guide.md.gz
# (DOCDIR under the install prefix when relative), compressed with GZIP
# without a name or time stamp, as Debian wants.
function(hanswap_fill_manual_page source output_dir docdir gzip)
  if(NOT IS_ABSOLUTE "${docdir}")
    set(docdir "${CMAKE_INSTALL_PREFIX}/${docdir}")
  endif()
  cmake_path(SET guide NORMALIZE "${docdir}/guide.md.gz")
  # In troff a backslash is written \e, and a hyphen of a path \-.
  string(REPLACE "\\" "\\e" guide "${guide}")
  string(REPLACE "-" "\\-" guide "${guide}")

  file(READ "${source}" page)
  string(FIND "${page}" "${HANSWAP_PAGE_GUIDE_PATH}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${source} no longer names the guide as ${HANSWAP_PAGE_GUIDE_PATH}")
  endif()
  string(REPLACE "${HANSWAP_PAGE_GUIDE_PATH}" "${guide}" page "${page}")
  file(MAKE_DIRECTORY "${output_dir}")
  file(WRITE "${output_dir}/hanswap.1" "${page}")
  execute_process(COMMAND "${gzip}" -9nf "${output_dir}/hanswap.1" COMMAND_ERROR_IS_FATAL ANY)
endfunction()
