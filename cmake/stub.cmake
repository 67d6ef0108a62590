# The stub: qelp32.exe, exactly StubSize bytes, no C++ runtime.
# No -fdata-sections: MinGW then puts zero-initialised globals in .data$name
# sections that take room in the file instead of .bss, which takes none.
enable_language(RC)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

add_executable(qelp32_image WIN32
  ${QELP_SOURCES}
  platform/win32/entry.cpp
  platform/win32/memory.cpp
  platform/win32/system.cpp
  platform/win32/files.cpp
  platform/win32/system_functions.cpp
  dialogs/qelp32.rc
)
target_include_directories(qelp32_image PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
set_target_properties(qelp32_image PROPERTIES
  OUTPUT_NAME qelp32-unpadded
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/image)
target_compile_definitions(qelp32_image PRIVATE WIN32_LEAN_AND_MEAN NOMINMAX STRICT)
target_compile_options(qelp32_image PRIVATE
  $<$<COMPILE_LANGUAGE:CXX>:-Os -Wall -Wextra -Werror -fno-exceptions -fno-rtti
    -fno-asynchronous-unwind-tables -fno-unwind-tables -ffunction-sections
    -fno-stack-protector -fno-threadsafe-statics
    -fomit-frame-pointer -fno-ident>)
# The decoder's fast path and the CRC carry nearly every byte of every entry:
# they are built for speed; the rest of the stub, the table builder and the
# slow path's bit reader among it, for size (bench/inflate_stub_speed.sh
# compares the two).
set_source_files_properties(inflate/blocks.cpp archive/crc32.cpp
  PROPERTIES COMPILE_OPTIONS -O2)
target_link_options(qelp32_image PRIVATE
  -nostdlib -s -mwindows -Wl,--gc-sections -Wl,-e,_QelpStart
  -Wl,--dynamicbase -Wl,--nxcompat -Wl,--tsaware
  -Wl,-T,${CMAKE_SOURCE_DIR}/cmake/rsrc_last.ld)
# Relinked, and so padded again, when the layout or the padding changes.
set_target_properties(qelp32_image PROPERTIES
  LINK_DEPENDS "${CMAKE_SOURCE_DIR}/cmake/rsrc_last.ld;${CMAKE_SOURCE_DIR}/cmake/finish_stub.py")
# Only kernel32 and msvcrt are imported; every other system library is loaded
# by full path at start (platform/win32/system_functions.cpp).
target_link_libraries(qelp32_image PRIVATE kernel32 msvcrt gcc)

# The icon is drawn by a script, so the picture lives in the repo as code.
set(ICON ${CMAKE_BINARY_DIR}/generated/mnicon.ico)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/generated)
add_custom_command(OUTPUT ${ICON}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/dialogs/make_icon.py ${ICON}
  DEPENDS ${CMAKE_SOURCE_DIR}/dialogs/make_icon.py)
add_custom_target(qelp32_icon DEPENDS ${ICON})
add_dependencies(qelp32_image qelp32_icon)
set_source_files_properties(dialogs/qelp32.rc PROPERTIES
  OBJECT_DEPENDS "${ICON};${CMAKE_SOURCE_DIR}/dialogs/dialog_templates.h;${CMAKE_SOURCE_DIR}/dialogs/qelp32.manifest")
set(CMAKE_RC_FLAGS "${CMAKE_RC_FLAGS} -I${CMAKE_SOURCE_DIR} -I${CMAKE_BINARY_DIR}/generated -c 1252")

# Pad to StubSize, or fail when the image does not fit.
add_custom_command(TARGET qelp32_image POST_BUILD
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/finish_stub.py
          $<TARGET_FILE:qelp32_image> ${CMAKE_BINARY_DIR}/qelp32.exe ${QELP_STUB_SIZE}
  VERBATIM)

add_subdirectory(tools/e2e-driver)
add_subdirectory(tests/e2e/planted)
add_subdirectory(bench/controls)

# CMake links every Windows program against user32, gdi32, shell32 and more
# by default. The stub imports only kernel32 and msvcrt, and a call with no
# row in platform/win32/system_functions.cpp must fail to link rather than
# pull an import library back in. The value a directory ends with holds for
# all its targets; the subdirectories above took the default with them.
set(CMAKE_CXX_STANDARD_LIBRARIES "")
