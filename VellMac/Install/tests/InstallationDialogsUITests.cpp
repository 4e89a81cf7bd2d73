// The installer's questions as the user sees them: pictures of the offer and of the manual
// help, light and dark, under build/VellMac/screenshots.

#include "FakeInstallFileSystem.hpp"
#include "VellMac/Install/InstallationApplication.hpp"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>

#include <gtest/gtest.h>

namespace vell::install {
namespace {

TEST(InstallationDialogsScreenshots, offerAndManualHelp) {
    static int argc = 1;
    static char name[] = "VellMacUITests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        new QApplication(argc, argv);
    }
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        GTEST_SKIP() << "another test made a non-widget application object first";
    }
    testing::FakeInstallFileSystem files;
    MessageBoxInstallationDialogs dialogs;
    const InstallationFlow flow(files, dialogs, {}, InstallLocations::forHome("/home/ada"),
                                "/tmp/Vell.AppImage", {});
    QDir().mkpath("screenshots");
    const std::pair<const char*, bool> schemes[] = {{"light", false}, {"dark", true}};
    for (const auto& [scheme, dark] : schemes) {
        const QPalette saved = QApplication::palette();
        if (dark) {
            QPalette palette = saved;
            palette.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2e));
            palette.setColor(QPalette::WindowText, QColor(0xf2, 0xf2, 0xf5));
            palette.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3e));
            palette.setColor(QPalette::ButtonText, QColor(0xf2, 0xf2, 0xf5));
            QApplication::setPalette(palette);
        }
        QMessageBox offer;
        QPushButton* yes = MessageBoxInstallationDialogs::prepare(
            offer, flow.offerTitle(), flow.offerDetail(), "Move to Applications");
        EXPECT_EQ(yes->text(), "Move to Applications");
        EXPECT_EQ(offer.buttons().size(), 2);
        offer.adjustSize();
        EXPECT_TRUE(offer.grab().save(QString("screenshots/install-offer-%1.png").arg(scheme)));
        QMessageBox manual;
        MessageBoxInstallationDialogs::prepare(manual, flow.manualTitle(), flow.replaceDetail(),
                                               "Open Applications");
        manual.adjustSize();
        EXPECT_TRUE(manual.grab().save(QString("screenshots/install-replace-%1.png").arg(scheme)));
        QApplication::setPalette(saved);
    }
}

} // namespace
} // namespace vell::install
