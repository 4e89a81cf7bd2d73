vell_sources(VellCore DiagnosticCause.cpp VellError.cpp)
vell_test_sources(VellCore
  ../tests/Diagnostics/DiagnosticCauseTests.cpp
  ../tests/Diagnostics/VellErrorTests.cpp)
