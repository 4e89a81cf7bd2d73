# Installing a packaged build run from a download, a temporary folder or a read-only mount into
# the user's own folders: the decisions and file work (VellMac), and the dialogs (VellMacUI).
vell_sources(VellMac AppInstallation.cpp DiskImageInstallation.cpp PosixInstallFileSystem.cpp
  InstallerJourney.cpp)
vell_test_sources(VellMac tests/DiskImageInstallationTests.cpp tests/AppInstallationFolderTests.cpp
  tests/InstallerJourneyTests.cpp)
target_sources(VellMacUI PRIVATE ${CMAKE_CURRENT_LIST_DIR}/InstallationApplication.cpp)
if(VELL_BUILD_TESTS)
  target_sources(VellMacUITests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests/InstallationDialogsUITests.cpp)
endif()
