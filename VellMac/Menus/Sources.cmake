# The menus: what the tray item's menu shows for the app model's state (plain logic, VellMac),
# the tray item and the main window's menu bar (VellMacUI).
vell_sources(VellMac StatusMenuModel.cpp)
vell_test_sources(VellMac tests/StatusMenuModelTests.cpp)
target_sources(VellMacUI PRIVATE ${CMAKE_CURRENT_LIST_DIR}/StatusItemController.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StatusMenuReading.cpp ${CMAKE_CURRENT_LIST_DIR}/MainMenu.cpp)
if(VELL_BUILD_TESTS)
  target_sources(VellMacUITests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests/MenusUITests.cpp)
endif()
