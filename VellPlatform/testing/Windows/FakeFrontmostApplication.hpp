#pragma once

// A frontmost application the test sets; every question is counted.

#include "VellPlatform/Windows/FrontmostApplication.hpp"

#include <functional>

namespace vell::platform::testing {

class FakeFrontmostApplication final : public FrontmostApplication {
public:
    std::optional<ActiveApplication> application;
    int questions = 0;
    // Runs before each answer, so a test can switch applications between two questions.
    std::function<void(int question)> beforeAnswer;

    std::optional<ActiveApplication> current() override {
        ++questions;
        if (beforeAnswer) {
            beforeAnswer(questions);
        }
        return application;
    }
};

} // namespace vell::platform::testing
