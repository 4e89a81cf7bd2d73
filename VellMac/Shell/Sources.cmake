# The application shell: the program entry and its routing, the single running instance, the
# launch composition, the window scenes (main window, settings window) and what every window
# applies (theme, page ground, page titles). The program `vell-one` is built here.
find_package(Qt6 6.4 REQUIRED COMPONENTS Network)
target_sources(VellMacUI PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Sections.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SettingsNavigation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LaunchRouting.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SingleInstance.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WindowOpener.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AppTermination.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UpdateRelaunchGate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ThemeEnvironment.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ShellSymbols.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PageGround.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PageTitleBar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AppNotifications.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AppContainer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SidebarRows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainWindow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SettingsWindow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AppScenes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LaunchFoundation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LiveAppModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LiveDictationScreens.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LiveSettingsPanes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Composition.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AppDelegate.cpp)
# The running application's backends: the desktop's appearance, permissions, autostart entry,
# memory pressure, sound server, file manager and log, and the speech engine of the recognisers.
target_link_libraries(VellMacUI PUBLIC Qt6::Network VellPlatformAppearance
  VellPlatformDesktopPermissions VellPlatformLaunchAtLogin VellPlatformMemory VellPlatformAudio
  VellPlatformFileManager VellPlatformFiles VellPlatformLogging VellPlatformSpeechEngine)
# The composition root's desktop parts: the X server's keys and floating windows, the desktop's
# keybindings (shortcut conflicts) and its installed applications (per-app styles).
target_link_libraries(VellMacUI PUBLIC VellPlatformGlobalHotkeys VellPlatformFloatingWindows
  VellPlatformShortcutConflicts VellPlatformApplications)

add_executable(vell-one ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(vell-one PRIVATE VellMacUI)
set_target_properties(vell-one PROPERTIES AUTOMOC ON)

if(VELL_BUILD_TESTS)
  target_sources(VellMacUITests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/tests/ShellLogicTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/ShellWindowTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/SingleInstanceTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/AppDelegateTests.cpp)
  target_link_libraries(VellMacUITests PRIVATE VellPlatformAppearanceTesting)
  target_compile_definitions(VellMacUITests PRIVATE
    VELL_SHELL_SCREENSHOTS="${CMAKE_BINARY_DIR}/screenshots/shell")

  # The desktop entry `make run` writes for vell:// links.
  add_test(NAME ShellDesktopEntry COMMAND ${CMAKE_CURRENT_LIST_DIR}/tests/desktop-entry-test
    ${PROJECT_SOURCE_DIR}/scripts/install-desktop-entry)
  set_tests_properties(ShellDesktopEntry PROPERTIES LABELS VellMac)

  # The program on a private headless desktop: its main window over AT-SPI, the hand-over of a
  # second launch, and a quit that leaves no process behind.
  add_executable(VellShellDesktopTests ${CMAKE_CURRENT_LIST_DIR}/tests/desktop/ShellDesktopTests.cpp)
  target_link_libraries(VellShellDesktopTests PRIVATE VellCoreTesting VellPlatformAccessibility
    Qt6::Gui GTest::gtest)
  target_compile_definitions(VellShellDesktopTests PRIVATE
    VELL_SHELL_DESKTOP_SCREENSHOTS="${CMAKE_BINARY_DIR}/screenshots/shell-desktop")
  add_test(NAME VellShellDesktopTests
    COMMAND ${PROJECT_SOURCE_DIR}/scripts/run-with-desktop $<TARGET_FILE:VellShellDesktopTests>)
  set_tests_properties(VellShellDesktopTests PROPERTIES LABELS VellMac SKIP_RETURN_CODE 77
    TIMEOUT 300 ENVIRONMENT "VELL_ONE_PROGRAM=$<TARGET_FILE:vell-one>")
endif()
