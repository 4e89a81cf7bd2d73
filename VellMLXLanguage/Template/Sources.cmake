vell_sources(VellMLXLanguage ChatTemplate.cpp)
vell_test_sources(VellMLXLanguage ../tests/Template/ChatTemplateTests.cpp)
if(VELL_BUILD_TESTS)
  target_compile_definitions(VellMLXLanguageTests PRIVATE
    VELL_CHAT_TEMPLATE_DATA="${CMAKE_CURRENT_LIST_DIR}/../tests/Template/data")
endif()
