pkg_check_modules(Soxr REQUIRED IMPORTED_TARGET soxr)
vell_platform_backend(SpeechEngine PRIVATE_DEPS PkgConfig::Soxr)
vell_sources(VellPlatformSpeechEngine LinuxSpeechEngine.cpp SoxrSampleRateConverter.cpp)
# The streaming voice-activity rule is plain arithmetic every backend shares.
vell_sources(VellPlatform VoiceActivity.cpp)
vell_test_sources(VellPlatform ../tests/SpeechEngine/SoxrSampleRateConverterTests.cpp
  ../tests/SpeechEngine/VoiceActivityRuleTests.cpp)
if(VELL_BUILD_TESTS)
  # The tests compare block-by-block conversion with libsoxr's one-shot conversion.
  target_link_libraries(VellPlatformTests PRIVATE PkgConfig::Soxr)
endif()
