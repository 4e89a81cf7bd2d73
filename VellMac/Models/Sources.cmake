vell_sources(VellMac ASRModelRegistry.cpp LiveRecognitionCatalogs.cpp ModelStoreAccess.cpp
  ModelSelection.cpp CleanupModelInstall.cpp VoiceDetectionModel.cpp
  RecognitionModelPreparation.cpp DiarizationModelSelection.cpp ModelAvailabilityApplication.cpp)
vell_test_sources(VellMac ../tests/Models/ASRModelRegistryTests.cpp
  ../tests/Models/ModelSelectionTests.cpp)
# The registry joins the recognisers built into this release; the diarization catalog says
# which speaker-label models this host can offer.
target_link_libraries(VellMac PUBLIC VellLocalASR VellQwenASR VellLocalDiarization)
if(VELL_BUILD_TESTS)
  target_link_libraries(VellMacTests PRIVATE VellPlatformSpeechEngineTesting)
endif()
