vell_sources(VellMac ASRModelRegistry.cpp LiveRecognitionCatalogs.cpp ModelStoreAccess.cpp
  ModelSelection.cpp CleanupModelInstall.cpp VoiceDetectionModel.cpp
  RecognitionModelPreparation.cpp DiarizationModelSelection.cpp ModelAvailabilityApplication.cpp)
vell_test_sources(VellMac ../tests/Models/ASRModelRegistryTests.cpp
  ../tests/Models/ModelSelectionTests.cpp)
# The registry joins the recognisers built into this release.
target_link_libraries(VellMac PUBLIC VellLocalASR VellQwenASR)
if(VELL_BUILD_TESTS)
  target_link_libraries(VellMacTests PRIVATE VellPlatformSpeechEngineTesting)
endif()
