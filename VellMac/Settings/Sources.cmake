vell_sources(VellMac SettingsStore.cpp InMemorySettingsStore.cpp JSONFileSettingsStore.cpp
  AppSettings.cpp AppResources.cpp AgentAccessSettings.cpp)
vell_test_sources(VellMac ../tests/Settings/SettingsFileTests.cpp
  ../tests/Settings/AppSettingsMigrationTests.cpp ../tests/Settings/AppSettingsTests.cpp ../tests/Settings/AppResourcesTests.cpp
  ../tests/Settings/AgentAccessSettingsTests.cpp)
# Agent access is switched through the store's gate files.
target_link_libraries(VellMac PUBLIC VellStorage)
if(VELL_BUILD_TESTS)
  target_link_libraries(VellMacTests PRIVATE VellCoreTesting VellPlatformLoggingTesting)
endif()
