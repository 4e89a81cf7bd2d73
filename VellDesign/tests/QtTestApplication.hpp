#pragma once
// One offscreen QApplication for the module's tests, created on first use.

#include <QApplication>

namespace vell::design::testing {

inline QApplication& testApplication() {
    static int argc = 1;
    static char name[] = "VellDesignTests";
    static char* argv[] = {name, nullptr};
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        return *existing;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: Qt's font cache is gone by the time static objects are torn down.
    static auto* app = new QApplication(argc, argv);
    return *app;
}

} // namespace vell::design::testing
