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
  target_compile_options(project_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer)
  target_link_options(project_options INTERFACE -fsanitize=address,undefined)
endif()

# DALI_ONLY limits the configured folders (a ;-list of paths relative to the
# source root, e.g. "platform/kernel;common/protocol"), so that work in one
# folder can be built while another folder is half-written.
set(DALI_ONLY "" CACHE STRING "Configure only these folders (and their parents and children)")
