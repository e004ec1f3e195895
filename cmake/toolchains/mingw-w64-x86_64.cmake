# Cross-compiles for 64-bit Windows with Debian's mingw-w64 toolchain, in its
# posix thread flavour (std::thread and std::mutex, which GoogleTest uses).
# Programs built here run under Wine through cmake/wine-run.sh.
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(TOLVAN_MINGW_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
