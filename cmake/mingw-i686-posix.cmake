# qelp-pack.exe's tree (build/win): MinGW-w64 i686 in its POSIX-threads
# flavour, whose C++ runtime has std::thread (Debian's default i686 g++ is
# the win32-threads flavour, which lacks it in GCC 12). The stub's tree
# keeps the default: it uses no C++ runtime at all. libdeflate and zopfli
# come from build/mingw-deps (scripts/mingw_deps.sh).
include(${CMAKE_CURRENT_LIST_DIR}/mingw-i686.cmake)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
list(APPEND CMAKE_FIND_ROOT_PATH ${CMAKE_CURRENT_LIST_DIR}/../build/mingw-deps)
set(QELP_WINDOWS_PACKER ON CACHE BOOL "Build qelp-pack.exe only")
