# VellMLXLanguageTesting: tiny random-weight model folders for tests, written as the real
# loaders read them, and a naive float reference of their forward pass.
if(VELL_BUILD_TESTS)
  add_library(VellMLXLanguageTesting STATIC)
  target_sources(VellMLXLanguageTesting PRIVATE ${CMAKE_CURRENT_LIST_DIR}/TinyLanguageModel.cpp)
  target_link_libraries(VellMLXLanguageTesting PUBLIC VellMLXLanguage VellQwenRuntimeTesting)
  target_link_libraries(VellMLXLanguageTests PRIVATE VellMLXLanguageTesting
    VellPlatformMemoryTesting)
endif()
