# The settings panes: their presentation logic (plain C++, tested by tables) and the thin widgets
# over it, in the Qt side of the application.
target_sources(VellMacUI PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ShortcutRecorder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SystemShortcutConflicts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ShortcutSettings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ModelDetail.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ModelsPresentation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StoragePresentation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PermissionsPresentation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GeneralPresentation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SettingsForm.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ModelStatusRowWidget.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ModelsSettingsPane.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StorageSettingsPane.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PrivacySettingsPane.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GeneralSettingsPane.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ShortcutCaptureSheet.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ShortcutsSettingsPane.cpp)
if(VELL_BUILD_TESTS)
  target_sources(VellMacUITests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/tests/ShortcutRecorderTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/ShortcutSettingsTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/ModelsPresentationTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/PanePresentationTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/SettingsPaneWidgetTests.cpp)
endif()
if(VELL_BUILD_TESTS)
  # The widget tests save each pane's pictures (light and dark) here, to be looked at.
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/tests/SettingsPaneWidgetTests.cpp
    PROPERTIES COMPILE_DEFINITIONS
    "VELL_SETTINGS_PANES_SCREENS=\"${CMAKE_BINARY_DIR}/screens/settings-panes\"")
endif()
