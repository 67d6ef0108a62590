# qelp-pack.exe, the packer for 32-bit Windows, from the same sources as
# the Linux one: tools/qelp-pack with its system/*_win32.cpp half, over the
# stub's archive core built against the real kernel32 (its code page
# conversions) and the C runtime's heap.
set(archive ${QELP_ARCHIVE_SOURCES})
list(TRANSFORM archive PREPEND ${CMAKE_SOURCE_DIR}/)
add_library(qelp_archive STATIC ${archive} ${CMAKE_SOURCE_DIR}/tools/qelp-pack/system/archive_memory_win32.cpp)
target_include_directories(qelp_archive PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_definitions(qelp_archive PUBLIC WIN32_LEAN_AND_MEAN NOMINMAX STRICT)
target_compile_options(qelp_archive PRIVATE -Wall -Wextra)

# Static libraries only (zlib from libz-mingw-w64-dev has an import library
# too): the program must run with no DLL beside it.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)

set(QELP_STUB_DIR ${CMAKE_SOURCE_DIR}/build/stub CACHE PATH "Where the stub build put qelp32.exe")
add_subdirectory(tools/qelp-pack)

# For the tests: osslsigncode as qelp-pack.exe runs it, in a folder of its own
# that a test puts on Wine's PATH.
add_executable(osslsigncode_stand_in tests/packer/osslsigncode_stand_in.cpp)
target_link_libraries(osslsigncode_stand_in PRIVATE shell32)
target_link_options(osslsigncode_stand_in PRIVATE -static -s)
set_target_properties(osslsigncode_stand_in PROPERTIES OUTPUT_NAME osslsigncode
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/stand-in)
