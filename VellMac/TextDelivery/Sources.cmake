vell_sources(VellMac
  TextDeliveryRecords.cpp
  PasteboardTransaction.cpp
  PasteShortcut.cpp
  UnicodeTypingDispatcher.cpp
  TextInserter.cpp
  DesktopTextInsertionEnvironment.cpp)
vell_test_sources(VellMac tests/TextDeliveryPiecesTests.cpp tests/TextDeliveryRoadTests.cpp
  tests/PasteboardTransactionTests.cpp)
if(VELL_BUILD_TESTS)
  target_link_libraries(VellMacTests PRIVATE VellPlatformAccessibilityTesting
    VellPlatformClipboardTesting VellPlatformInputTesting VellPlatformWindowsTesting)
endif()
