# Header-only fake: FakeCrashReporter.hpp.
