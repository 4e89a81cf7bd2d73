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

# The desktop test: the Welcome window as a program of its own over the setup's fakes, walked
# over AT-SPI on the private headless desktop run-with-desktop starts and stops.
if(VELL_BUILD_TESTS)
  add_executable(VellOnboardingDemo ${CMAKE_CURRENT_LIST_DIR}/tests/desktop/OnboardingDemo.cpp)
  target_link_libraries(VellOnboardingDemo PRIVATE VellMacUI)
  add_executable(VellOnboardingDesktopTests
    ${CMAKE_CURRENT_LIST_DIR}/tests/desktop/OnboardingDesktopTests.cpp)
  target_link_libraries(VellOnboardingDesktopTests PRIVATE VellCoreTesting
    VellPlatformAccessibility Qt6::Core GTest::gtest)
  add_test(NAME VellOnboardingDesktopTests
    COMMAND ${PROJECT_SOURCE_DIR}/scripts/run-with-desktop
            $<TARGET_FILE:VellOnboardingDesktopTests>)
  set_tests_properties(VellOnboardingDesktopTests PROPERTIES LABELS VellMac SKIP_RETURN_CODE 77
    TIMEOUT 300 ENVIRONMENT "VELL_ONBOARDING_DEMO=$<TARGET_FILE:VellOnboardingDemo>")
endif()
