#pragma once
// The offscreen application the shell's tests run in, created on first use.

#include "VellMac/UI/tests/WidgetTestApplication.hpp"

#include <QApplication>

namespace vell::testing {

// Null when another test of this process already made a plain QCoreApplication.
inline QApplication* shellTestApplication() {
    return &widgetApplication();
}

} // namespace vell::testing
