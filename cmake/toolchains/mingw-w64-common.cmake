# What the 32- and 64-bit Windows toolchain files share. They set
# CMAKE_SYSTEM_PROCESSOR and TOLVAN_MINGW_TRIPLET, then include this file.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${TOLVAN_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOLVAN_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TOLVAN_MINGW_TRIPLET}-windres)
set(CMAKE_OBJDUMP ${TOLVAN_MINGW_TRIPLET}-objdump CACHE FILEPATH "objdump for PE files")

set(CMAKE_FIND_ROOT_PATH /usr/${TOLVAN_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The compiler's runtime (libgcc, libstdc++, winpthread) is linked into every
# program, so that nothing but Windows' own DLLs has to travel with it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Programs and DLLs land together in bin/, so that a test program finds the
# DLL it links without a search path.
if(NOT CMAKE_RUNTIME_OUTPUT_DIRECTORY)
  set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
endif()

# Programs built here run under Wine, each build folder with its own prefix.
set(CMAKE_CROSSCOMPILING_EMULATOR
    ${CMAKE_CURRENT_LIST_DIR}/../wine-run.sh ${CMAKE_BINARY_DIR}/wineprefix)
