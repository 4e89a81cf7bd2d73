vell_sources(VellAutomation DefaultCommandCatalog.cpp BuiltInCommandScripts.cpp)
vell_test_sources(VellAutomation ../tests/Catalog/DefaultCommandCatalogTests.cpp)

# The built-in scripts are kept as AppleScript files and compiled in as texts.
set(_vell_scripts OpenApp SearchWeb AskChatGPTApp AskClaudeApp OpenWebsite AssistantTemplate
    AssistantChatGPTTail AssistantClaudeTail)
set(_vell_script_texts "// Generated from VellAutomation/Catalog/Scripts; do not edit.\n")
foreach(_vell_script IN LISTS _vell_scripts)
  set(_vell_script_file "${CMAKE_CURRENT_LIST_DIR}/Scripts/${_vell_script}.applescript")
  file(READ "${_vell_script_file}" _vell_script_text)
  string(APPEND _vell_script_texts
    "static const char ${_vell_script}Text[] = R\"vellscript(${_vell_script_text})vellscript\";\n")
  set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               "${_vell_script_file}")
endforeach()
file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/generated/VellAutomation/BuiltInScriptTexts.inc"
     CONTENT "${_vell_script_texts}" @ONLY)
target_include_directories(VellAutomation PRIVATE "${CMAKE_BINARY_DIR}/generated/VellAutomation")
