vell_sources(VellAutomation LauncherSystemProcess.cpp)
vell_test_sources(VellAutomation ../tests/Processes/LauncherSystemProcessTests.cpp)
