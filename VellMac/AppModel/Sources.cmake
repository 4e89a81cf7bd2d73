vell_sources(VellMac AppModelRecords.cpp DictationStatus.cpp StorageWork.cpp AppModel.cpp)
vell_test_sources(VellMac ../tests/AppModel/AppModelRecordsTests.cpp
  ../tests/AppModel/DictationStatusTests.cpp ../tests/AppModel/StorageWorkTests.cpp
  ../tests/AppModel/AppModelTests.cpp)
# The app model drives the model availability center and wires the platform's login item and
# memory-pressure watch.
target_link_libraries(VellMac PUBLIC VellModelStore VellPlatformLaunchAtLogin VellPlatformMemory)
if(VELL_BUILD_TESTS)
  target_link_libraries(VellMacTests PRIVATE VellPlatformLaunchAtLoginTesting
    VellPlatformMemoryTesting)
endif()
