vell_sources(VellAutomation AppleScriptCommandExecutor.cpp)
vell_test_sources(VellAutomation ../tests/Scripts/AppleScriptCommandExecutorTests.cpp)
