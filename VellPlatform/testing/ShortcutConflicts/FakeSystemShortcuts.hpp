#pragma once

#include "VellPlatform/ShortcutConflicts/SystemShortcuts.hpp"

namespace vell::platform::testing {

// Answers the shortcuts the test sets, and counts the reads.
class FakeSystemShortcuts final : public SystemShortcutSource {
public:
    std::vector<SystemShortcut> systemShortcuts() override {
        ++reads;
        return shortcuts;
    }

    std::vector<SystemShortcut> shortcuts;
    int reads = 0;
};

} // namespace vell::platform::testing
