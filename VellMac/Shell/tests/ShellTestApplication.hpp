#pragma once
// The offscreen application the shell's tests run in, created on first use.

#include <QApplication>

namespace vell::testing {

// Null when another test of this process already made a plain QCoreApplication.
inline QApplication* shellTestApplication() {
    static int argc = 1;
    static char name[] = "VellMacUITests";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() != nullptr) {
        return qobject_cast<QApplication*>(QCoreApplication::instance());
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: Qt's font cache is gone by the time static objects are torn down.
    static auto* app = new QApplication(argc, argv);
    return app;
}

} // namespace vell::testing
