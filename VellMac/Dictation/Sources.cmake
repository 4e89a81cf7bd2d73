# The dictation screens. The delivery feedback and the microphone choice are plain values the
# app model publishes and reads, so they live in the application library; the pages' rules and
# the pages, sheets and panes over them are on the Qt side.
vell_sources(VellMac DictationDeliveryFeedback.cpp MicrophoneChoice.cpp)
target_sources(VellMacUI PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/DictationPagePresentation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DictationSettingsPresentation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LibraryPresentation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StylePresentation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DictationWidgetKit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DictionaryPage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SnippetsPage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StylePage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DictationSettingsPane.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DictationPage.cpp)
if(VELL_BUILD_TESTS)
  target_sources(VellMacUITests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/tests/DictationPresentationTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/DictionaryPageTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/StylePageTests.cpp)
  target_link_libraries(VellMacUITests PRIVATE VellPlatformApplicationsTesting)
  # Screenshots of the pages, to look at.
  target_compile_definitions(VellMacUITests PRIVATE
    VELL_DICTATION_SCREENSHOTS="${CMAKE_BINARY_DIR}/screenshots/dictation"
    VELL_DICTATION_GOLDENS="${CMAKE_CURRENT_LIST_DIR}/tests/goldens")
endif()
