#pragma once
// The one offscreen widget application of VellMacUITests, created on first use. Every test of
// the executable uses it (also those that need only a core application), so whichever runs
// first, widget tests find a QApplication.

#include <QApplication>

namespace vell::testing {

inline QApplication& widgetApplication() {
    static int argc = 1;
    static char name[] = "VellMacUITests";
    static char* argv[] = {name, nullptr};
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        return *existing;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: Qt's font cache is gone by the time static objects are torn down.
    static auto* app = new QApplication(argc, argv);
    return *app;
}

} // namespace vell::testing
