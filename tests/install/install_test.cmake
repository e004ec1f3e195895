# Run by ctest (see CMakeLists.txt): install into WORK_DIR/prefix, build the
# consumer against it, run both consumer programs and the installed tool.
cmake_minimum_required(VERSION 3.25)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc
                  OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

set(prefix ${WORK_DIR}/prefix)
set(consumer_build ${WORK_DIR}/consumer)
file(REMOVE_RECURSE ${WORK_DIR})

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
foreach(file IN ITEMS include/tolvan/tolvan.h)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()

# pkg-config looks here only; the CMake package is found by the prefix.
file(GLOB_RECURSE pc_files ${prefix}/*/tolvan.pc)
if(NOT pc_files)
  message(FATAL_ERROR "tolvan.pc not installed under ${prefix}")
endif()
list(GET pc_files 0 pc_file)
get_filename_component(pc_dir ${pc_file} DIRECTORY)
set(ENV{PKG_CONFIG_PATH} ${pc_dir})
set(ENV{PKG_CONFIG_LIBDIR} ${pc_dir})

set(flags "")
set(link_flags "")
if(SANITIZE)
  set(flags "-fsanitize=${SANITIZE}")
  set(link_flags "${flags}")
  # The library is C++: clang's C driver leaves out the sanitizers' C++
  # runtime (UndefinedBehaviorSanitizer's type checks, which need the C++
  # library) unless asked.
  if(C_COMPILER MATCHES "clang")
    string(APPEND link_flags " -fsanitize-link-c++-runtime -lstdc++")
  endif()
endif()
run(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${consumer_build} -G ${GENERATOR}
    -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_PREFIX_PATH=${prefix}
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
    "-DCMAKE_C_FLAGS=${flags}" "-DCMAKE_EXE_LINKER_FLAGS=${link_flags}")
run(${CMAKE_COMMAND} --build ${consumer_build})

foreach(program IN ITEMS consumer_cmake consumer_pkgconfig consumer_legacy)
  set(want "${BANNER}")
  if(program STREQUAL "consumer_legacy")
    set(want "${LEGACY_BANNER}")
  endif()
  run(${consumer_build}/${program})
  if(NOT run_output STREQUAL "${want}\n")
    message(FATAL_ERROR "${program} printed '${run_output}', not '${want}'")
  endif()
endforeach()

if(BUILD_TOOLS)
  run(${prefix}/bin/tolvan --version)
  string(FIND "${run_output}" "${BANNER}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "installed tolvan --version printed '${run_output}'")
  endif()
endif()
message(STATUS "install and consumer: ok")
