# Cross build for 64-bit Windows with Debian's mingw-w64 (posix threads, so std::thread and
# std::mutex work), a static C and C++ runtime (the programs need no mingw DLLs beside them), and
# ccache through the project's launcher. Tests run their .exe through scripts/wine-run.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ravok_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ravok_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ravok_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${ravok_mingw}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${ravok_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run)
