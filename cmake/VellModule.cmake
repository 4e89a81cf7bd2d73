# Helpers shared by every module's CMakeLists.txt.
#
# A module is one library target named after its folder. Its sources are listed in the
# module's CMakeLists.txt or in `Sources.cmake` files of its area sub-folders, which
# vell_include_areas() picks up so that areas can be added without touching the module file.

# vell_add_module(NAME [DEPS ...]) — declares the library; sources are added afterwards.
function(vell_add_module name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC)
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  if(VELL_BUILD_TESTS)
    add_executable(${name}Tests)
    target_link_libraries(${name}Tests PRIVATE ${name} GTest::gtest GTest::gmock GTest::gtest_main)
    gtest_discover_tests(${name}Tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${name})
  endif()
endfunction()

# vell_sources(NAME file...) — library sources, relative to the calling folder.
function(vell_sources name)
  list(TRANSFORM ARGN PREPEND "${CMAKE_CURRENT_LIST_DIR}/")
  target_sources(${name} PRIVATE ${ARGN})
endfunction()

# vell_test_sources(NAME file...) — test sources of the module's test executable.
function(vell_test_sources name)
  if(VELL_BUILD_TESTS)
    list(TRANSFORM ARGN PREPEND "${CMAKE_CURRENT_LIST_DIR}/")
    target_sources(${name}Tests PRIVATE ${ARGN})
  endif()
endfunction()

# vell_include_areas() — includes every <area>/Sources.cmake below the calling folder.
macro(vell_include_areas)
  file(GLOB _vell_area_files CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*/Sources.cmake")
  list(SORT _vell_area_files)
  foreach(_vell_area_file IN LISTS _vell_area_files)
    include(${_vell_area_file})
  endforeach()
endmacro()
