vell_sources(VellMac AppModelRecords.cpp DictationStatus.cpp StorageWork.cpp AppModel.cpp
  DesktopPermissionClient.cpp EngineResidences.cpp EngineFactories.cpp
  CenterAvailability.cpp DictationRoadDetail.cpp AppModelDictation.cpp AppModelDictationRun.cpp
  AppModelDictationStop.cpp DictationAdapters.cpp)
vell_test_sources(VellMac ../tests/AppModel/AppModelRecordsTests.cpp
  ../tests/AppModel/DictationStatusTests.cpp ../tests/AppModel/StorageWorkTests.cpp
  ../tests/AppModel/AppModelTests.cpp ../tests/AppModel/DesktopPermissionClientTests.cpp
  ../tests/AppModel/EngineResidencesTests.cpp ../tests/AppModel/EngineFactoriesTests.cpp ../tests/AppModel/DictationRoadTests.cpp)
# The app model drives the model availability center; of the platform it uses the interfaces
# only (the application wires the backends).
target_link_libraries(VellMac PUBLIC VellModelStore)
# The dictation road runs the dictation pipeline and records through the audio module.
target_link_libraries(VellMac PUBLIC VellPipeline VellAudio VellScreenContext)
if(VELL_BUILD_TESTS)
  target_link_libraries(VellMacTests PRIVATE VellPlatformLaunchAtLoginTesting
    VellPlatformMemoryTesting VellPlatformDesktopPermissionsTesting)
endif()

# One dictation end to end on a private headless desktop (run-with-desktop) with the private
# sound server .ci/run starts: the GTK entry it dictates into is zenity's.
if(VELL_BUILD_TESTS)
  find_package(Qt6 REQUIRED COMPONENTS Gui)
  add_executable(VellDictationDesktopTests
    ${CMAKE_CURRENT_LIST_DIR}/../tests/AppModel/desktop/DictationDesktopTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../TextDelivery/tests/desktop/WindowFocus.cpp)
  target_link_libraries(VellDictationDesktopTests PRIVATE VellMac VellCoreTesting VellStorage
    VellPlatformAccessibility VellPlatformInput VellPlatformClipboard VellPlatformWindows
    VellPlatformAudio Qt6::Gui PkgConfig::TextDeliveryX11 GTest::gtest)
  add_test(NAME VellDictationDesktopTests
    COMMAND ${PROJECT_SOURCE_DIR}/scripts/run-with-desktop
            $<TARGET_FILE:VellDictationDesktopTests>)
  set_tests_properties(VellDictationDesktopTests PROPERTIES LABELS VellMac SKIP_RETURN_CODE 77
    TIMEOUT 300)
endif()
vell_sources(VellMac AppModelSystemActions.cpp)
