vell_sources(VellCore DiagnosticCause.cpp VellError.cpp
  DiagnosticSystemCause.cpp LocalStorageFailure.cpp PlatformError.cpp DiagnosticClassification.cpp
  DiagnosticFailure.cpp DiagnosticsCenter.cpp AppFailureClassifier.cpp)
vell_test_sources(VellCore
  ../tests/Diagnostics/DiagnosticCauseTests.cpp
  ../tests/Diagnostics/VellErrorTests.cpp
  ../tests/Diagnostics/DiagnosticClassificationTests.cpp
  ../tests/Diagnostics/AppFailureClassifierTests.cpp
  ../tests/Diagnostics/DiagnosticFailureTests.cpp
  ../tests/Diagnostics/DiagnosticsCenterTests.cpp
  ../tests/Diagnostics/MainThreadWatchdogTests.cpp)
