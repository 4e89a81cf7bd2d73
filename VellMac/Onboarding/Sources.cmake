# First-run setup: the model and the window controller are plain C++ in the application library;
# the Welcome window's pages are widgets in VellMacUI.
vell_sources(VellMac OnboardingModel.cpp OnboardingWindowController.cpp OnboardingPresentation.cpp)
vell_test_sources(VellMac tests/OnboardingModelTests.cpp tests/OnboardingPresentationTests.cpp)
