# Compile options shared by every target of the tree.
add_library(project_options INTERFACE)
target_compile_options(project_options INTERFACE -Wall -Wextra)
target_include_directories(project_options INTERFACE ${PROJECT_SOURCE_DIR})
target_compile_definitions(project_options INTERFACE
  DALI_VERSION_MAJOR=${PROJECT_VERSION_MAJOR}
  DALI_VERSION_MINOR=${PROJECT_VERSION_MINOR}
  DALI_VERSION_PATCH=${PROJECT_VERSION_PATCH})

option(DALI_SANITIZE "Build with address and undefined-behaviour sanitizers" OFF)
if(DALI_SANITIZE)
  # A report ends the program (and so fails its test) instead of scrolling by.
  target_compile_options(project_options INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)
  target_link_options(project_options INTERFACE -fsanitize=address,undefined)
endif()

# The libFuzzer build (clang only, a build folder of its own: scripts/lib.sh
# makes it in build/fuzz-clang): every library is instrumented for the fuzzer's
# coverage and built with the address and undefined-behaviour sanitizers;
# only the targets of fuzz/ are built there.
option(DALI_FUZZ "Build the libFuzzer targets of fuzz/ (clang)" OFF)
if(DALI_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "DALI_FUZZ needs clang (CXX=clang++), not ${CMAKE_CXX_COMPILER_ID}")
  endif()
  target_compile_options(project_options INTERFACE -fsanitize=fuzzer-no-link,address,undefined
    -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(project_options INTERFACE -fsanitize=address,undefined)
endif()

# DALI_ONLY limits the configured folders (a ;-list of paths relative to the
# source root, e.g. "platform/kernel;common/protocol"), so that work in one
# folder can be built while another folder is half-written.
set(DALI_ONLY "" CACHE STRING "Configure only these folders (and their parents and children)")
