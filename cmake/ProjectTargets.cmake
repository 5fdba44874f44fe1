include(GoogleTest)

function(_dali_wanted dir out)
  if(NOT DALI_ONLY)
    set(${out} TRUE PARENT_SCOPE)
    return()
  endif()
  foreach(e IN LISTS DALI_ONLY)
    string(FIND "${e}/" "${dir}/" parent_pos)
    string(FIND "${dir}/" "${e}/" child_pos)
    if(parent_pos EQUAL 0 OR child_pos EQUAL 0)
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

# Adds the named child folders of the current folder that have a CMakeLists.txt;
# without names, every such child folder in alphabetical order.
function(dali_add_existing_subdirectories)
  set(names ${ARGN})
  if(NOT names)
    file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
    list(SORT children)
    foreach(c IN LISTS children)
      get_filename_component(d ${c} DIRECTORY)
      if(NOT d STREQUAL "tests")
        list(APPEND names ${d})
      endif()
    endforeach()
  endif()
  foreach(n IN LISTS names)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${n}/CMakeLists.txt)
      file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/${n})
      _dali_wanted(${rel} wanted)
      if(wanted)
        add_subdirectory(${n})
      endif()
    endif()
  endforeach()
endfunction()

# dali_add_test(<name> SOURCES ... [LIBS ...] [TIMEOUT s] [LABELS ...] [RESOURCE_LOCK ...])
# A GoogleTest executable whose cases are registered with CTest one by one.
# RESOURCE_LOCK names what the cases hold alone (e.g. a fixed loopback port),
# so that a parallel run never starts two of them at once.
function(dali_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS;RESOURCE_LOCK" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE project_options ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  # An empty value would shift the property list: only given ones are passed.
  set(properties TIMEOUT ${T_TIMEOUT})
  if(T_LABELS)
    list(APPEND properties LABELS "${T_LABELS}")
  endif()
  if(T_RESOURCE_LOCK)
    list(APPEND properties RESOURCE_LOCK "${T_RESOURCE_LOCK}")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 30
    PROPERTIES ${properties}
    EXTRA_ARGS --gtest_color=no)
endfunction()

# A helper program started by tests (a second process on the other end).
function(dali_add_test_helper name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE project_options ${T_LIBS} Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
endfunction()
