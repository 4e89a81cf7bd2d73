# Header-only fake: FakeCrashReporter.hpp.
vell_platform_fakes(CrashReporting)
