#include "VellMac/Diagnostics/DiagnosticsWindow.hpp"

#include "VellMac/UI/tests/WidgetTestApplication.hpp"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

namespace vell {
namespace {

QApplication& diagnosticsApplication() {
    return testing::widgetApplication();
}

// A small owner of announcements, as the app model is.
struct Announcer {
    ChangeAnnouncement changes;
};

TEST(DiagnosticsWindowTest, showsTheFactsRebuildsOnChangesAndRunsItsButtons) {
    diagnosticsApplication();
    Announcer model;
    DiagnosticsFacts facts;
    facts.dictationActivationSummary = "Hold Fn/Globe";
    int snapshots = 0, refreshes = 0, reveals = 0;
    std::string copied;
    DiagnosticsSources sources;
    sources.facts = [&] { return facts; };
    sources.snapshot = [&] {
        ++snapshots;
        return DiagnosticsSnapshot{};
    };
    sources.refreshLatestPerformance = [&] { ++refreshes; };
    sources.copy = [&](const std::string& text) { copied = text; };
    sources.revealLog = [&] { ++reveals; };
    sources.changes = {&model.changes};

    for (auto scheme : {design::ColorScheme::light, design::ColorScheme::dark}) {
        design::DesignEnvironment environment;
        environment.scheme = scheme;
        DiagnosticsWindow window(sources, environment);
        EXPECT_EQ(window.windowTitle(), "Diagnostics");
        window.show();
        QCoreApplication::processEvents();
        EXPECT_GE(refreshes, 1);
        EXPECT_EQ(window.groups().size(), 6u);

        facts.historyTotalCount = 42;
        const int before = snapshots;
        model.changes.fire();
        QCoreApplication::processEvents();
        EXPECT_EQ(snapshots, before + 1); // a new snapshot with every rebuild
        bool shown = false;
        for (auto* label : window.findChildren<QLabel*>()) {
            shown = shown || (label->text() == "42" && label->accessibleName() == "Dictations");
        }
        EXPECT_TRUE(shown);

        QTest::mouseClick(window.copyButton(), Qt::LeftButton);
        EXPECT_EQ(std::count(copied.begin(), copied.end(), '\n'), 16);
        QTest::mouseClick(window.revealButton(), Qt::LeftButton);

        const std::filesystem::path folder = VELL_ONBOARDING_SCREENSHOTS;
        std::filesystem::create_directories(folder);
        const auto file =
            folder / (std::string("diagnostics-") +
                      (scheme == design::ColorScheme::light ? "light" : "dark") + ".png");
        EXPECT_TRUE(window.grab().save(QString::fromStdString(file.string())));
        facts.historyTotalCount.reset();
    }
    EXPECT_EQ(reveals, 2);
}

} // namespace
} // namespace vell
