target_sources(VellPlatformTesting PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/FakeAudioCapture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FakeAudioInputActivity.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FaultyAudioFiles.cpp)
