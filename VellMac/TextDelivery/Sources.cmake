vell_sources(VellMac
  TextDeliveryRecords.cpp
  PasteboardTransaction.cpp
  PasteShortcut.cpp
  UnicodeTypingDispatcher.cpp
  TextInserter.cpp
  DesktopTextInsertionEnvironment.cpp
  LinuxTextDelivery.cpp
  TextDestinationResolver.cpp)
# The Linux backends the live inserter is bound to.
target_link_libraries(VellMac PUBLIC VellPlatformAccessibility VellPlatformInput
  VellPlatformClipboard VellPlatformWindows)
vell_test_sources(VellMac tests/TextDeliveryPiecesTests.cpp tests/TextDeliveryRoadTests.cpp
  tests/PasteboardTransactionTests.cpp
  tests/TextDestinationResolverTests.cpp)
if(VELL_BUILD_TESTS)
  target_link_libraries(VellMacTests PRIVATE VellPlatformAccessibilityTesting
    VellPlatformClipboardTesting VellPlatformInputTesting VellPlatformWindowsTesting)
endif()

# The desktop tests: real applications on a private headless X11 desktop with an accessibility
# bus, which run-with-desktop starts and stops around them.
if(VELL_BUILD_TESTS)
  find_package(Qt6 REQUIRED COMPONENTS Gui Widgets)
  pkg_check_modules(TextDeliveryX11 REQUIRED IMPORTED_TARGET x11)
  add_executable(VellTextDeliveryTarget ${CMAKE_CURRENT_LIST_DIR}/tests/desktop/LineEditTarget.cpp)
  target_link_libraries(VellTextDeliveryTarget PRIVATE Qt6::Widgets)
  add_executable(VellMacDesktopTests
    ${CMAKE_CURRENT_LIST_DIR}/tests/desktop/TextDeliveryDesktopTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/desktop/WindowFocus.cpp)
  target_link_libraries(VellMacDesktopTests PRIVATE VellMac VellCoreTesting
    VellPlatformAccessibility VellPlatformInput VellPlatformClipboard VellPlatformWindows
    Qt6::Gui PkgConfig::TextDeliveryX11 GTest::gtest)
  add_test(NAME VellMacDesktopTests
    COMMAND ${PROJECT_SOURCE_DIR}/scripts/run-with-desktop
            $<TARGET_FILE:VellMacDesktopTests>)
  set_tests_properties(VellMacDesktopTests PROPERTIES LABELS VellMac SKIP_RETURN_CODE 77
    TIMEOUT 300 ENVIRONMENT "VELL_TEXT_TARGET=$<TARGET_FILE:VellTextDeliveryTarget>")
endif()
