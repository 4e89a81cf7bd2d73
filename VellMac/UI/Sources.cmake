# The Qt side of the application: the main executor over the event loop and the ties from the
# app model's published properties to widgets. The windows, pages and panels of the feature
# folders join this library (VellMacUI); the app model and settings stay free of Qt.
target_sources(VellMacUI PRIVATE ${CMAKE_CURRENT_LIST_DIR}/QtMainExecutor.cpp)
if(VELL_BUILD_TESTS)
  target_sources(VellMacUITests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests/UIBridgeTests.cpp)
endif()
