# Fakes of the platform facilities, one folder per facility as in the library itself; each
# folder lists its files in its own Sources.cmake.
file(GLOB _vell_fake_areas CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/*/Sources.cmake")
list(SORT _vell_fake_areas)
foreach(_vell_fake_area IN LISTS _vell_fake_areas)
  include(${_vell_fake_area})
endforeach()
