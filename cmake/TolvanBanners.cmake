# Sets TOLVAN_BANNER and TOLVAN_LEGACY_BANNER, the version banners of the two
# editions, from src/plugin/version.h: for the tests and the package
# description.
include_guard(GLOBAL)
set(tolvan_version_header ${PROJECT_SOURCE_DIR}/src/plugin/version.h)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY
             CMAKE_CONFIGURE_DEPENDS ${tolvan_version_header})
foreach(edition IN ITEMS Current Legacy)
  file(STRINGS ${tolvan_version_header} tolvan_banner_line
       REGEX "k${edition}Banner\\[\\] *= *\"")
  if(NOT tolvan_banner_line MATCHES "\"([^\"]+)\"")
    message(FATAL_ERROR
            "no k${edition}Banner string found in ${tolvan_version_header}")
  endif()
  if(edition STREQUAL "Current")
    set(TOLVAN_BANNER "${CMAKE_MATCH_1}")
  else()
    set(TOLVAN_LEGACY_BANNER "${CMAKE_MATCH_1}")
  endif()
endforeach()
