# Two checks that a program carries only the backends it uses: one on the build's link graph,
# one on the built executable.
#
# vell_check_linked_libraries(TARGET [REQUIRED prefix...] [FORBIDDEN prefix...]) — a test that
# reads the shared libraries the built executable loads (ldd, so indirect ones count too) and
# fails when a FORBIDDEN one is among them or a REQUIRED one is missing. Prefixes are matched
# against the start of a library's file name ("libav" covers libavformat, libavcodec, ...).
#
# The same file is the test's script, run as `cmake -P` with EXECUTABLE, and REQUIRED and FORBIDDEN as comma-separated lists.

if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.25)
  execute_process(COMMAND ldd "${EXECUTABLE}" OUTPUT_VARIABLE _listing RESULT_VARIABLE _result)
  if(NOT _result EQUAL 0)
    message(FATAL_ERROR "ldd could not read ${EXECUTABLE}")
  endif()
  string(REPLACE "\n" ";" _lines "${_listing}")
  set(_loaded "")
  foreach(_line IN LISTS _lines)
    if(_line MATCHES "^[ \t]*([^ \t]+)")
      get_filename_component(_name "${CMAKE_MATCH_1}" NAME)
      list(APPEND _loaded "${_name}")
    endif()
  endforeach()
  string(REPLACE "," ";" FORBIDDEN "${FORBIDDEN}")
  string(REPLACE "," ";" REQUIRED "${REQUIRED}")
  set(_failures "")
  foreach(_prefix IN LISTS FORBIDDEN REQUIRED)
    set(_found "")
    foreach(_name IN LISTS _loaded)
      string(FIND "${_name}" "${_prefix}" _at)
      if(_at EQUAL 0)
        list(APPEND _found "${_name}")
      endif()
    endforeach()
    if(_prefix IN_LIST FORBIDDEN AND _found)
      list(APPEND _failures "links ${_found}")
    elseif(_prefix IN_LIST REQUIRED AND NOT _found)
      list(APPEND _failures "does not link ${_prefix}")
    endif()
  endforeach()
  if(_failures)
    list(JOIN _failures ", " _text)
    message(FATAL_ERROR "${EXECUTABLE}: ${_text}")
  endif()
  return()
endif()

function(vell_check_linked_libraries target)
  cmake_parse_arguments(ARG "" "" "REQUIRED;FORBIDDEN" ${ARGN})
  list(JOIN ARG_REQUIRED "," _required)
  list(JOIN ARG_FORBIDDEN "," _forbidden)
  add_test(NAME ${target}.LinkedLibraries
           COMMAND ${CMAKE_COMMAND} "-DEXECUTABLE=$<TARGET_FILE:${target}>"
                   "-DREQUIRED=${_required}" "-DFORBIDDEN=${_forbidden}"
                   -P "${CMAKE_CURRENT_FUNCTION_LIST_FILE}")
endfunction()

# vell_check_link_closure(TARGET FORBIDDEN target...) — fails the configuration when TARGET
# links any FORBIDDEN target, directly or through the libraries it links (a static library's
# private dependencies included, as they end up on the link line). Run once every target of
# the project is declared.
function(vell_check_link_closure target)
  cmake_parse_arguments(ARG "" "" "FORBIDDEN" ${ARGN})
  list(JOIN ARG_FORBIDDEN "," _forbidden)
  cmake_language(EVAL CODE "
    cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]]
                   CALL _vell_check_link_closure [[${target}]] [[${_forbidden}]])")
endfunction()

function(_vell_check_link_closure target forbidden)
  string(REPLACE "," ";" forbidden "${forbidden}")
  set(_seen "")
  set(_queue "${target}")
  set(_path_${target} "${target}")
  while(_queue)
    list(POP_FRONT _queue _current)
    if(_current IN_LIST _seen OR NOT TARGET "${_current}")
      continue()
    endif()
    list(APPEND _seen "${_current}")
    get_target_property(_type "${_current}" TYPE)
    set(_links "")
    if(NOT _type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(_direct "${_current}" LINK_LIBRARIES)
      if(_direct)
        list(APPEND _links ${_direct})
      endif()
    endif()
    get_target_property(_interface "${_current}" INTERFACE_LINK_LIBRARIES)
    if(_interface)
      list(APPEND _links ${_interface})
    endif()
    foreach(_link IN LISTS _links)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" _link "${_link}")
      # By name first: imported targets of other folders are not visible here.
      if(_link IN_LIST forbidden)
        message(FATAL_ERROR "${target} must not link ${_link}: ${_path_${_current}} -> ${_link}")
      endif()
      if(NOT TARGET "${_link}")
        continue()
      endif()
      get_target_property(_aliased "${_link}" ALIASED_TARGET)
      if(_aliased)
        set(_link "${_aliased}")
      endif()
      if(NOT DEFINED _path_${_link})
        set(_path_${_link} "${_path_${_current}} -> ${_link}")
      endif()
      list(APPEND _queue "${_link}")
    endforeach()
  endwhile()
endfunction()
