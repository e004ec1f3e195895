# The Debian package (`cmake --build --preset default --target package`, or
# `cmake --workflow --preset package`) and what it brings beyond the
# libraries, the header, the CMake package and the pkg-config file of
# cmake/TolvanInstall.cmake: the tool with its man pages and shell
# completions, the docs, the copyright file and the changelog. Also the
# source archive (target source_archive). Included from the root after
# the tool's folder.

set(TOLVAN_PACKAGE_MAINTAINER "The TOLVAN developers <tolvan@example.org>"
    CACHE STRING "The Debian package's Maintainer field")
set(tolvan_docdir ${CMAKE_INSTALL_DATAROOTDIR}/doc/tolvan)

# Files and folders a package installs are rw-r--r-- and rwxr-xr-x, whatever
# the umask of the build.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)

# The man pages and completions are made by running what was just built,
# which a cross build cannot.
if(TOLVAN_BUILD_TOOLS AND NOT CMAKE_CROSSCOMPILING)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)

  # Man pages from the tool's help and the docs (packaging/make-man.py).
  set(tolvan_man_dir ${PROJECT_BINARY_DIR}/man)
  file(GLOB tolvan_man_docs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.md)
  add_custom_command(
    OUTPUT ${tolvan_man_dir}/tolvan.1.gz
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${tolvan_man_dir}
    COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/packaging/make-man.py
            $<TARGET_FILE:tolvan_tool> ${PROJECT_SOURCE_DIR}/docs
            ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${tolvan_man_dir}
    DEPENDS tolvan_tool ${PROJECT_SOURCE_DIR}/packaging/make-man.py
            ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${tolvan_man_docs}
    COMMENT "Writing the man pages"
    VERBATIM)

  # Shell completions from the table of the subcommands' options.
  set(tolvan_completion_dir ${PROJECT_BINARY_DIR}/completions)
  add_custom_command(
    OUTPUT ${tolvan_completion_dir}/tolvan ${tolvan_completion_dir}/_tolvan
           ${tolvan_completion_dir}/tolvan.fish
    COMMAND ${CMAKE_COMMAND} -E make_directory ${tolvan_completion_dir}
    COMMAND tolvan_completions bash ${tolvan_completion_dir}/tolvan
    COMMAND tolvan_completions zsh ${tolvan_completion_dir}/_tolvan
    COMMAND tolvan_completions fish ${tolvan_completion_dir}/tolvan.fish
    DEPENDS tolvan_completions
    COMMENT "Writing the shell completions"
    VERBATIM)

  # The Debian changelog from CHANGELOG.md: a native package's changelog
  # goes to /usr/share/doc/tolvan/changelog.gz.
  add_custom_command(
    OUTPUT ${PROJECT_BINARY_DIR}/debian/changelog.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/debian
    COMMAND Python3::Interpreter
            ${PROJECT_SOURCE_DIR}/packaging/make-changelog.py
            ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_VERSION}
            ${TOLVAN_PACKAGE_MAINTAINER}
            ${PROJECT_BINARY_DIR}/debian/changelog.gz
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/make-changelog.py
            ${PROJECT_SOURCE_DIR}/CHANGELOG.md
    COMMENT "Writing the Debian changelog"
    VERBATIM)

  add_custom_target(tolvan_package_files ALL
    DEPENDS ${tolvan_man_dir}/tolvan.1.gz ${tolvan_completion_dir}/tolvan
            ${PROJECT_BINARY_DIR}/debian/changelog.gz)

  install(DIRECTORY ${tolvan_man_dir}/
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
          FILES_MATCHING PATTERN "*.1.gz")
  install(FILES ${tolvan_completion_dir}/tolvan
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions)
  install(FILES ${tolvan_completion_dir}/_tolvan
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/zsh/vendor-completions)
  install(FILES ${tolvan_completion_dir}/tolvan.fish
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/fish/vendor_completions.d)
  install(FILES ${PROJECT_BINARY_DIR}/debian/changelog.gz
          DESTINATION ${tolvan_docdir})
endif()

# The docs, and the licence where Debian looks for it.
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${tolvan_docdir})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${tolvan_docdir}/docs)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${tolvan_docdir}
        RENAME copyright)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
        RENAME tolvan)

# The source archive: the files of the commit checked out (HEAD), nothing a
# build or a test wrote.
find_package(Git QUIET)
if(GIT_FOUND)
  set(tolvan_source_archive
      ${PROJECT_BINARY_DIR}/tolvan-${PROJECT_VERSION}.tar.gz)
  add_custom_target(source_archive
    COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} archive --format=tar.gz
            --prefix=tolvan-${PROJECT_VERSION}/ -o ${tolvan_source_archive}
            HEAD
    COMMENT "Writing ${tolvan_source_archive} from HEAD"
    VERBATIM)
endif()

# The Debian package: tolvan_VERSION_ARCH.deb in the build folder.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tolvan)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${TOLVAN_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TOLVAN_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# render --png runs rsvg-convert.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS librsvg2-bin)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "converter of grade files (graded garment pattern pieces)")
# The libraries go where the dynamic loader looks: its cache is updated by
# libc's ldconfig trigger (packaging/debian/triggers). Maintainer scripts of
# our own keep CPack from adding ldconfig calls to its default ones.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/packaging/debian/triggers
    ${PROJECT_SOURCE_DIR}/packaging/debian/postinst
    ${PROJECT_SOURCE_DIR}/packaging/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The extended description; CPack puts the summary before it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Grade files are fixed-column text files that describe one garment
pattern piece: its lines of points, a size table and the position of every
graded point in every size. TOLVAN loads a piece, normalises it, renumbers
the grade rules, promotes ungraded points with interpolated growth and
writes the file back.
.
This package holds the command-line tool tolvan (convert, check, batch,
inspect, render, export to DXF and RUL, import from DXF and RUL), with man
pages and bash, zsh and fish completion, and the plug-in libraries that
host programs load by name, with their C header, a CMake package and a
pkg-config file: libtolvan.so, the current edition (banner
${TOLVAN_BANNER}), and libtolvan_legacy.so, the legacy edition
(banner ${TOLVAN_LEGACY_BANNER}).")
include(CPack)
