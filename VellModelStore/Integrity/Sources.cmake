vell_sources(VellModelStore IntegrityVerifier.cpp)
vell_test_sources(VellModelStore ../tests/Integrity/IntegrityVerifierTests.cpp)
