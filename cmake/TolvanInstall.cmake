# Installation of the plug-in libraries and their public header, with a CMake
# package configuration (find_package(tolvan) gives tolvan::tolvan and
# tolvan::tolvan_legacy) and a pkg-config file (tolvan.pc). Included from
# src/CMakeLists.txt once the library targets exist; the tool installs itself
# from tools/.
include(CMakePackageConfigHelpers)

set(TOLVAN_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/tolvan"
    CACHE STRING "Where the CMake package configuration is installed")

install(TARGETS tolvan tolvan_legacy
  EXPORT tolvanTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/tolvan/tolvan.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tolvan)

install(EXPORT tolvanTargets
  NAMESPACE tolvan::
  DESTINATION ${TOLVAN_INSTALL_CMAKEDIR})
configure_package_config_file(
  ${CMAKE_CURRENT_LIST_DIR}/tolvanConfig.cmake.in
  ${PROJECT_BINARY_DIR}/tolvanConfig.cmake
  INSTALL_DESTINATION ${TOLVAN_INSTALL_CMAKEDIR})
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/tolvanConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/tolvanConfig.cmake
  ${PROJECT_BINARY_DIR}/tolvanConfigVersion.cmake
  DESTINATION ${TOLVAN_INSTALL_CMAKEDIR})

# The .pc file finds its prefix from its own place (${pcfiledir}), so an
# install moved or made with `cmake --install --prefix` stays usable.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(tolvan_pc_prefix "${CMAKE_INSTALL_PREFIX}")
  set(tolvan_pc_libdir "${CMAKE_INSTALL_LIBDIR}")
else()
  set(tolvan_pc_prefix "\${pcfiledir}/..")
  string(REPLACE "/" ";" tolvan_libdir_parts "${CMAKE_INSTALL_LIBDIR}")
  foreach(part IN LISTS tolvan_libdir_parts)
    if(part)
      string(APPEND tolvan_pc_prefix "/..")
    endif()
  endforeach()
  set(tolvan_pc_libdir "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
endif()
if(IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(tolvan_pc_includedir "${CMAKE_INSTALL_INCLUDEDIR}")
else()
  set(tolvan_pc_includedir "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/tolvan.pc.in
               ${PROJECT_BINARY_DIR}/tolvan.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tolvan.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
