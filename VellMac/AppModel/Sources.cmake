vell_sources(VellMac AppModelRecords.cpp DictationStatus.cpp StorageWork.cpp AppModel.cpp
  DesktopPermissionClient.cpp EngineResidences.cpp EngineFactories.cpp
  CenterAvailability.cpp)
vell_test_sources(VellMac ../tests/AppModel/AppModelRecordsTests.cpp
  ../tests/AppModel/DictationStatusTests.cpp ../tests/AppModel/StorageWorkTests.cpp
  ../tests/AppModel/AppModelTests.cpp ../tests/AppModel/DesktopPermissionClientTests.cpp
  ../tests/AppModel/EngineResidencesTests.cpp ../tests/AppModel/EngineFactoriesTests.cpp)
# The app model drives the model availability center; of the platform it uses the interfaces
# only (the application wires the backends).
target_link_libraries(VellMac PUBLIC VellModelStore)
if(VELL_BUILD_TESTS)
  target_link_libraries(VellMacTests PRIVATE VellPlatformLaunchAtLoginTesting
    VellPlatformMemoryTesting VellPlatformDesktopPermissionsTesting)
endif()
vell_sources(VellMac AppModelSystemActions.cpp)
