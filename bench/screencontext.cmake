vell_add_benchmark(ScreenContextBench SOURCES ScreenContextBench.cpp
  DEPS VellScreenContext VellPlatformAccessibility VellPlatformWindows
       VellPlatformAccessibilityTesting VellPlatformWindowsTesting)
