vell_sources(VellCohereRuntime SentencePieceModel.cpp SentencePieceEncoder.cpp)
vell_test_sources(VellCohereRuntime
  ../tests/SentencePiece/SentencePieceModelTests.cpp
  ../tests/SentencePiece/SentencePieceEncoderTests.cpp)
