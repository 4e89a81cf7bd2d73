vell_sources(VellQwenASR QwenASREngine.cpp QwenASRSession.cpp)
vell_test_sources(VellQwenASR ../tests/Engine/QwenASREngineTests.cpp ../tests/Engine/QwenASRSessionTests.cpp
  ../tests/Engine/QwenRealModelSmokeTests.cpp)
