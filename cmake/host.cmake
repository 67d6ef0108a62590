# The host build: the program over platform/host, the tools, the tests.
enable_testing()

# Tests and the program core they exercise run under ASan and UBSan.
add_library(qelp_sanitize INTERFACE)
option(QELP_SANITIZE "Build tests with AddressSanitizer and UBSan" ON)
if(QELP_SANITIZE)
  target_compile_options(qelp_sanitize INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  target_link_options(qelp_sanitize INTERFACE -fsanitize=address,undefined)
endif()

file(GLOB QELP_HOST_PLATFORM_SOURCES ${CMAKE_SOURCE_DIR}/platform/host/*.cpp)
add_library(qelp_core STATIC ${QELP_SOURCES} ${QELP_HOST_PLATFORM_SOURCES} dialogs/templates_host.cpp)
target_include_directories(qelp_core PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_options(qelp_core PRIVATE -Wall -Wextra)
target_link_libraries(qelp_core PUBLIC qelp_sanitize)

set(QELP_STUB_DIR ${CMAKE_SOURCE_DIR}/build/stub CACHE PATH "Where the stub build put qelp32.exe")

foreach(dir tests/unit tools/qelp-pack tests/e2e fuzz bench)
  if(EXISTS ${CMAKE_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
  endif()
endforeach()

# The stub image as Windows sees it: size, form, imports, resources.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME image.stub
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/image/check_stub_image.py ${QELP_STUB_DIR}/qelp32.exe)
