# Helpers shared by every module's CMakeLists.txt.
#
# A module is one library target named after its folder. Its sources are listed in the
# module's CMakeLists.txt or in `Sources.cmake` files of its area sub-folders, which
# vell_include_areas() picks up so that areas can be added without touching the module file.

# The build holds the layers: a target sees the headers of the modules it links (directly or
# through their public dependencies) and no others. Each module's headers are reached as
# "<Module>/..." through an include folder of its own in the build tree that holds nothing but a
# link to the module's folder; that folder is a usage requirement of the module's target, so it
# travels only along declared link edges, and an include of an undeclared module fails to compile.

# vell_header_root(FOLDER OUT) — the include folder through which "<FOLDER>/..." reaches the
# project folder FOLDER; made (or refreshed) at configure time.
function(vell_header_root folder out)
  set(root "${CMAKE_BINARY_DIR}/include/${folder}")
  file(MAKE_DIRECTORY "${root}")
  file(CREATE_LINK "${PROJECT_SOURCE_DIR}/${folder}" "${root}/${folder}" SYMBOLIC)
  set(${out} "${root}" PARENT_SCOPE)
endfunction()

# vell_add_module(NAME [DEPS ...] [PRIVATE_DEPS ...]) — declares the library; sources are added
# afterwards. DEPS are the modules (and libraries) its headers and sources use.
function(vell_add_module name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  vell_header_root(${name} root)
  add_library(${name} STATIC)
  target_include_directories(${name} PUBLIC "$<BUILD_INTERFACE:${root}>")
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  if(VELL_BUILD_TESTS)
    add_executable(${name}Tests)
    target_link_libraries(${name}Tests PRIVATE ${name} GTest::gtest GTest::gmock GTest::gtest_main)
    if(VELL_SANITIZE)
      # A sanitized process takes a second of CPU to start, longer than most tests run: the
      # executable runs whole, once, and a leak anywhere in it fails it at exit.
      add_test(NAME ${name}Tests COMMAND ${name}Tests)
      set_tests_properties(${name}Tests PROPERTIES LABELS ${name})
    else()
      gtest_discover_tests(${name}Tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${name})
    endif()
  endif()
endfunction()

# vell_sources(NAME file...) — library sources, relative to the calling folder.
function(vell_sources name)
  list(TRANSFORM ARGN PREPEND "${CMAKE_CURRENT_LIST_DIR}/")
  target_sources(${name} PRIVATE ${ARGN})
endfunction()

# vell_test_sources(NAME file...) — test sources of the module's test executable. With
# VELL_TEST_AREAS set ("VellCore/Concurrency;..."), a module named there keeps only the tests of
# the areas named; the sanitizer leg uses it to run the runtime's tests without compiling every
# value and text test a second time.
function(vell_test_sources name)
  if(VELL_BUILD_TESTS AND VELL_TEST_AREAS)
    file(RELATIVE_PATH area "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_LIST_DIR}")
    set(limited OFF)
    foreach(entry IN LISTS VELL_TEST_AREAS)
      if(entry MATCHES "^${name}/")
        set(limited ON)
      endif()
    endforeach()
    if(limited AND NOT area IN_LIST VELL_TEST_AREAS)
      return()
    endif()
  endif()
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
