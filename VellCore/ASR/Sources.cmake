vell_sources(VellCore
  ASRSessionConfiguration.cpp)
vell_test_sources(VellCore
  ../tests/ASR/ASRSessionConfigurationTests.cpp)
