# cmake -DBUILD_DIR=<build folder> -P Check.cmake — compiles the two layer probes.
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target VellLayerProbeDeclared
  RESULT_VARIABLE declared OUTPUT_VARIABLE declaredOutput ERROR_VARIABLE declaredOutput)
if(NOT declared EQUAL 0)
  message(FATAL_ERROR "The probe that includes only declared modules did not compile:\n${declaredOutput}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target VellLayerProbeUndeclared
  RESULT_VARIABLE undeclared OUTPUT_VARIABLE undeclaredOutput ERROR_VARIABLE undeclaredOutput)
if(undeclared EQUAL 0)
  message(FATAL_ERROR "A header of an undeclared module was reachable:\n${undeclaredOutput}")
endif()
if(NOT undeclaredOutput MATCHES "VellStorage/AgentNotes/AgentNoteStoreError\\.hpp['\"]?:? (No such file or directory|file not found)")
  message(FATAL_ERROR "The undeclared include failed for another reason:\n${undeclaredOutput}")
endif()
message(STATUS "An undeclared module's header is out of reach; declared ones compile.")
