# How every folder registers its tests (tests/*, fuzz/), and the version
# banners that the tests expect. Included from the root before the folders
# that register tests.
#
#   tolvan_add_tests(<binary> SOURCES <file>... [LIBS <library>...]
#                    [PREFIX <prefix>])
#     Builds the GoogleTest program <binary> from the sources, linked with
#     the libraries, the test support (tests/) and GoogleTest's main, and
#     registers each of its tests by its GoogleTest name, after <prefix> when
#     one is given.
#
#   tolvan_add_tests(<name> COMMAND <program> [<argument>...]
#                    [TIMEOUT <seconds>])
#     Registers one test that runs the command. A program that is a target of
#     this build runs as its built file, under the cross-compiling emulator
#     (Wine) in a Windows build.
include(GoogleTest)

function(tolvan_add_tests name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "PREFIX;TIMEOUT"
                        "SOURCES;LIBS;COMMAND")
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR
            "tolvan_add_tests(${name}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(ARG_COMMAND)
    if(ARG_SOURCES OR ARG_LIBS OR ARG_PREFIX)
      message(FATAL_ERROR "tolvan_add_tests(${name}): COMMAND takes no "
                          "SOURCES, LIBS or PREFIX")
    endif()
    add_test(NAME ${name} COMMAND ${ARG_COMMAND})
    if(ARG_TIMEOUT)
      set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
    endif()
    return()
  endif()
  if(NOT ARG_SOURCES OR ARG_TIMEOUT)
    message(FATAL_ERROR "tolvan_add_tests(${name}): a GoogleTest program "
                        "takes SOURCES, and no TIMEOUT")
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} tolvan_test_support
                        tolvan_test_main tolvan_warnings)
  set(prefix "")
  if(ARG_PREFIX)
    set(prefix TEST_PREFIX "${ARG_PREFIX}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 ${prefix})
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/TolvanBanners.cmake)
