# VellQwenRuntimeTesting: tiny checkpoints for tests — encoder, decoder, forced aligner and whole
# recogniser folders written as safetensors the real loaders read. Linked by the runtime's tests
# and by the tests of the modules built on the runtime.
if(VELL_BUILD_TESTS)
  add_library(VellQwenRuntimeTesting STATIC)
  target_sources(VellQwenRuntimeTesting PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/TinyEncoder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TinyDecoder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TinyAligner.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TinyModel.cpp)
  target_link_libraries(VellQwenRuntimeTesting PUBLIC VellQwenRuntime GTest::gtest)
  target_link_libraries(VellQwenRuntimeTests PRIVATE VellQwenRuntimeTesting)
endif()
