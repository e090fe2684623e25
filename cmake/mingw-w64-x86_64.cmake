# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (posix thread model).
# Tests run under Wine through CTest's cross-compiling emulator (cmake/wine/wine-test-run).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ORVANE_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ORVANE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ORVANE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ORVANE_MINGW_TRIPLE}-windres)

# Dependencies built by scripts/bootstrap live in a cache outside the clone.
if(NOT ORVANE_DEPS_DIR)
  if(DEFINED ENV{ORVANE_DEPS_DIR})
    set(ORVANE_DEPS_DIR "$ENV{ORVANE_DEPS_DIR}")
  else()
    set(ORVANE_DEPS_DIR "$ENV{HOME}/.cache/orvane-deps")
  endif()
endif()
file(GLOB ORVANE_MINGW_DEP_PREFIXES "${ORVANE_DEPS_DIR}/*-mingw")

set(CMAKE_FIND_ROOT_PATH /usr/${ORVANE_MINGW_TRIPLE} ${ORVANE_MINGW_DEP_PREFIXES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# libgcc, libstdc++ and winpthread linked in: the binaries import only system DLLs. Each
# executable and DLL then carries its own copy of the C++ runtime, so unused sections are
# dropped. Function names and line tables (-g1) are kept in the build's binaries; the bundle's
# copies are stripped, their debug information kept apart (runner/tools/split_debug_info.sh):
# smaller images load faster (start-up is measured under Wine).
set(CMAKE_C_FLAGS_INIT "-ffunction-sections -fdata-sections -g1")
set(CMAKE_CXX_FLAGS_INIT "-ffunction-sections -fdata-sections -g1")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--gc-sections")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -Wl,--gc-sections")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -Wl,--gc-sections")

if(NOT ORVANE_NO_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine/wine-test-run;${CMAKE_BINARY_DIR}/wineprefix")
endif()
