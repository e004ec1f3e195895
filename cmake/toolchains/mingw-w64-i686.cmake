# Cross-compiles for 32-bit Windows with Debian's mingw-w64 toolchain, in its
# posix thread flavour (std::thread and std::mutex, which GoogleTest uses).
# Programs built here run under Wine through cmake/wine-run.sh.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(TOLVAN_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
