vell_sources(VellCohereRuntime CohereLanguage.cpp)
vell_test_sources(VellCohereRuntime ../tests/Language/CohereLanguageTests.cpp)
