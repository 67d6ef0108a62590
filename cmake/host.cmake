# The host build: the program over platform/host, the tools, the tests.
enable_testing()

# Tests and the program core they exercise run under ASan and UBSan.
add_library(qelp_sanitize INTERFACE)
option(QELP_SANITIZE "Build tests with AddressSanitizer and UBSan" ON)
if(QELP_SANITIZE)
  target_compile_options(qelp_sanitize INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  target_link_options(qelp_sanitize INTERFACE -fsanitize=address,undefined)
endif()

# Our stand-in for the Win32 calls the program makes.
set(QELP_HOST_PLATFORM_SOURCES
  platform/host/controls.cpp
  platform/host/dialogs.cpp
  platform/host/directory_list.cpp
  platform/host/drawing.cpp
  platform/host/files.cpp
  platform/host/find.cpp
  platform/host/messages.cpp
  platform/host/paths.cpp
  platform/host/program_services.cpp
  platform/host/reset.cpp
  platform/host/shell.cpp
  platform/host/text.cpp
  platform/host/user.cpp
  platform/host/windows.cpp
  platform/host/codepages.cpp
  dialogs/templates_host.cpp
)

# The archive core needs of the host layer only the allocator and the code
# page conversions.
set(QELP_ARCHIVE_PLATFORM_SOURCES
  platform/host/codepages.cpp
  platform/host/program_services.cpp
)

# Each source is compiled once per configuration: the tests' (sanitized),
# the tool's (plain) and, in fuzz/, the fuzzers' (instrumented). `flavor`
# is an interface library with the configuration's flags, or none.
function(qelp_archive_library name flavor)
  set(sources ${QELP_ARCHIVE_SOURCES} ${QELP_ARCHIVE_PLATFORM_SOURCES})
  list(TRANSFORM sources PREPEND ${CMAKE_SOURCE_DIR}/)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_compile_options(${name} PRIVATE -Wall -Wextra)
  if(flavor)
    target_link_libraries(${name} PUBLIC ${flavor})
  endif()
endfunction()

# The rest of the program over the host layer, on the core of the same
# configuration.
function(qelp_core_library name archive)
  set(program ${QELP_SOURCES})
  list(REMOVE_ITEM program ${QELP_ARCHIVE_SOURCES})
  set(platform ${QELP_HOST_PLATFORM_SOURCES})
  list(REMOVE_ITEM platform ${QELP_ARCHIVE_PLATFORM_SOURCES})
  list(TRANSFORM program PREPEND ${CMAKE_SOURCE_DIR}/)
  list(TRANSFORM platform PREPEND ${CMAKE_SOURCE_DIR}/)
  add_library(${name} STATIC ${program} ${platform})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_compile_options(${name} PRIVATE -Wall -Wextra)
  target_link_libraries(${name} PUBLIC ${archive})
endfunction()
qelp_archive_library(qelp_archive_checked qelp_sanitize)
qelp_archive_library(qelp_archive "")
qelp_core_library(qelp_core qelp_archive_checked)

set(QELP_STUB_DIR ${CMAKE_SOURCE_DIR}/build/stub CACHE PATH "Where the stub build put qelp32.exe")

# `make install` and cpack copy what is built; they do not build everything first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
add_subdirectory(tools/qelp-pack)
include(cmake/package.cmake)
add_subdirectory(tests/unit)
add_subdirectory(tests/packer)
add_subdirectory(tests/e2e)
add_subdirectory(fuzz)
add_subdirectory(bench)

# The stub image as Windows sees it: size, form, imports, resources.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME image.stub
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/image/check_stub_image.py
          ${QELP_STUB_DIR}/qelp32.exe ${QELP_STUB_SIZE})
set_tests_properties(image.stub PROPERTIES LABELS image)
