# First-run setup: the model and the window controller are plain C++ in the application library;
# the Welcome window's pages are widgets in VellMacUI.
vell_sources(VellMac OnboardingModel.cpp OnboardingWindowController.cpp OnboardingPresentation.cpp
  AppOnboardingServices.cpp)
vell_test_sources(VellMac tests/OnboardingModelTests.cpp tests/OnboardingPresentationTests.cpp)
target_sources(VellMacUI PRIVATE ${CMAKE_CURRENT_LIST_DIR}/OnboardingBrand.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OnboardingThemeStep.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OnboardingPermissionRows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OnboardingWelcomeView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OnboardingView.cpp)
if(VELL_BUILD_TESTS)
  target_sources(VellMacUITests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests/OnboardingWidgetTests.cpp)
endif()
if(VELL_BUILD_TESTS)
  # Where the screenshot test leaves its pictures of every page.
  target_compile_definitions(VellMacUITests PRIVATE
    VELL_ONBOARDING_SCREENSHOTS="${CMAKE_BINARY_DIR}/screenshots/onboarding")
endif()
