# Fakes of the platform facilities, one library per facility, VellPlatform<Facility>Testing,
# declared by the facility's folder here with vell_platform_fakes().
#
# vell_platform_fakes(FACILITY [DEPS ...] [SOURCES ...]) — header-only fakes without SOURCES.
function(vell_platform_fakes facility)
  cmake_parse_arguments(ARG "" "" "DEPS;SOURCES" ${ARGN})
  set(name VellPlatform${facility}Testing)
  if(ARG_SOURCES)
    list(TRANSFORM ARG_SOURCES PREPEND "${CMAKE_CURRENT_LIST_DIR}/")
    add_library(${name} STATIC ${ARG_SOURCES})
    target_link_libraries(${name} PUBLIC VellPlatform ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE VellPlatform ${ARG_DEPS})
  endif()
  if(VELL_BUILD_TESTS)
    target_link_libraries(VellPlatformTests PRIVATE ${name})
  endif()
endfunction()

file(GLOB _vell_fake_areas CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/*/Sources.cmake")
list(SORT _vell_fake_areas)
foreach(_vell_fake_area IN LISTS _vell_fake_areas)
  include(${_vell_fake_area})
endforeach()
