vell_sources(VellModelStore InstallMarker.cpp InstalledAssetInspector.cpp)
vell_test_sources(VellModelStore ../tests/Install/InstalledAssetInspectorTests.cpp)
