# Cross toolchain for 64-bit Windows: mingw-w64 with POSIX threads (std::thread
# and std::mutex need them), the programs and tests run under Wine.
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_PREFIX_PATH=<Qt;GoogleTest;json>
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_triple}-windres)

# Libraries and packages come only from the cross sysroot and the prefixes
# given in CMAKE_PREFIX_PATH; programs (moc, rcc, the host Qt tools) from the
# build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${_triple} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest and the test discovery run the .exe files through Wine. Debian puts
# the 64-bit loader outside PATH.
find_program(SPACEWARDEN_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(SPACEWARDEN_WINE64)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${SPACEWARDEN_WINE64})
endif()
