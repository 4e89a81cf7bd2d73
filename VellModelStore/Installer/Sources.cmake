vell_sources(VellModelStore ModelInstaller.cpp ModelInstallerStaging.cpp)
vell_test_sources(VellModelStore ../tests/Installer/ModelInstallerStagingTests.cpp)
