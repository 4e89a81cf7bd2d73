vell_sources(VellLocalDiarization
  NemotronSourceTimeline.cpp
  NemotronSpeakerTurns.cpp
  NemotronStreamingResampler.cpp)
vell_test_sources(VellLocalDiarization
  ../tests/Nemotron/NemotronSourceTimelineTests.cpp
  ../tests/Nemotron/NemotronSpeakerTurnsTests.cpp
  ../tests/Nemotron/NemotronStreamingResamplerTests.cpp)
