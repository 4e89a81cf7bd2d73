vell_sources(VellCore DiagnosticCause.cpp)
vell_test_sources(VellCore ../tests/Diagnostics/DiagnosticCauseTests.cpp)
