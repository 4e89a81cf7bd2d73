vell_sources(VellQwenRuntime ByteLevelAlphabet.cpp Qwen3Tokenizer.cpp TokenizerError.cpp)
vell_test_sources(VellQwenRuntime ../tests/Tokenizer/Qwen3TokenizerTests.cpp)
