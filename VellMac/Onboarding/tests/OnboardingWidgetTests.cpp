#include "VellMac/Onboarding/OnboardingBrand.hpp"
#include "VellMac/Onboarding/OnboardingPermissionRows.hpp"
#include "VellMac/Onboarding/OnboardingThemeStep.hpp"
#include "VellMac/Onboarding/OnboardingView.hpp"
#include "VellMac/Onboarding/OnboardingWelcomeView.hpp"
#include "VellMac/Onboarding/tests/FakeOnboardingServices.hpp"
#include "VellMac/UI/QtMainExecutor.hpp"

#include "VellCore/Concurrency/ManualClock.hpp"
#include "VellDesign/Widgets/AnimatedWidgets.hpp"

#include "VellMac/UI/tests/WidgetTestApplication.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

namespace vell {
namespace {

using testing::FakeOnboardingServices;

QApplication& widgetApplication() {
    return vell::testing::widgetApplication();
}

void settle() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
}

design::DesignEnvironment environment(design::ColorScheme scheme = design::ColorScheme::light) {
    design::DesignEnvironment result;
    result.scheme = scheme;
    result.reduceMotion = true;
    return result;
}

struct WindowFixture {
    WindowFixture() { widgetApplication(); }
    ~WindowFixture() {
        window.reset();
        controller.reset();
        vell::settle();
    }
    // Runs the queued work and lets a step's page finish arriving.
    void settle() {
        vell::settle();
        if (window) {
            time.advance(1);
            view().advanceTransition();
        }
        vell::settle();
    }
    void make(design::ColorScheme scheme = design::ColorScheme::light) {
        controller = std::make_unique<OnboardingWindowController>(
            main, clock, services, [this] { window->show(); }, [this] { ++completed; });
        window =
            std::make_unique<OnboardingWindow>(*controller, environment(scheme), nullptr, time);
        controller->show();
        settle();
    }
    OnboardingView& view() { return *window->view(); }
    OnboardingModel& model() { return controller->onboarding(); }

    QtMainExecutor main;
    design::ManualScheduler time;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    FakeOnboardingServices services;
    std::unique_ptr<OnboardingWindowController> controller;
    std::unique_ptr<OnboardingWindow> window;
    int completed = 0;
};

template <class W> W* find(QWidget& root, const QString& text) {
    for (auto* widget : root.findChildren<W*>()) {
        if (widget->accessibleName() == text && widget->isVisible()) {
            return widget;
        }
    }
    return nullptr;
}

TEST(OnboardingWindowTest, walksFromWelcomeToAFinishedSetup) {
    WindowFixture f;
    f.make();
    ASSERT_TRUE(f.window->isVisible());
    EXPECT_EQ(f.window->windowTitle(), "Welcome");
    EXPECT_EQ(f.window->size(), QSize(840, 500));
    EXPECT_FALSE(f.view().footer()->isVisible()); // no footer on the welcome page
    EXPECT_EQ(f.view().stepIndicator()->accessibleName(), "Step 1 of 4");

    auto* getStarted = find<QPushButton>(*f.window, "Get started");
    ASSERT_TRUE(getStarted);
    QTest::mouseClick(getStarted, Qt::LeftButton);
    vell::settle();
    // The language page arrives: hidden for a tenth of a second, then fading in.
    EXPECT_EQ(f.view().pageOpacity(), 0);
    f.time.advance(0.15);
    EXPECT_GT(f.view().pageOpacity(), 0);
    EXPECT_LT(f.view().pageOpacity(), 1);
    f.settle();
    EXPECT_EQ(f.view().pageOpacity(), 1);
    EXPECT_EQ(f.model().step.get(), OnboardingStep::language);
    EXPECT_TRUE(f.view().footer()->isVisible());
    EXPECT_EQ(f.view().primaryButton()->title(), "Download & continue");
    EXPECT_TRUE(f.view().primaryButton()->isEnabled());
    EXPECT_EQ(f.services.appSettings.diagnosticsConsent(), DiagnosticsConsent::crashesAndErrors);

    QTest::mouseClick(f.view().primaryButton(), Qt::LeftButton);
    f.settle();
    EXPECT_EQ(f.model().step.get(), OnboardingStep::theme);
    EXPECT_EQ(f.view().primaryButton()->title(), "Continue");
    // The window follows the theme chosen on its cards at once.
    auto* classic = f.view().page()->findChild<OnboardingThemeChoice*>();
    ASSERT_TRUE(classic);
    QTest::mouseClick(classic->card(1), Qt::LeftButton);
    f.settle();
    EXPECT_EQ(f.view().environment().theme, design::AppTheme::classic);
    QTest::keyClick(&f.view(), Qt::Key_Return);
    f.settle();
    EXPECT_EQ(f.model().step.get(), OnboardingStep::permissions);
    EXPECT_EQ(f.view().primaryButton()->title(), "Open Vell One");
    EXPECT_FALSE(f.view().primaryButton()->isEnabled());
    EXPECT_EQ(f.view().stepIndicator()->accessibleName(), "Step 4 of 4");

    auto* strip = f.view().page()->findChild<DownloadStrip*>();
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->shown(), DownloadStripShown::progress);
    EXPECT_EQ(strip->headline(), "Starting your download\u2026");
    PreparationSummary failed;
    failed.kind = PreparationSummary::Kind::failed;
    failed.headline = "Couldn\u2019t download Qwen3 ASR";
    failed.detail = "The network connection was lost.";
    f.services.setSummary(failed);
    f.settle();
    EXPECT_EQ(strip->shown(), DownloadStripShown::failed);
    EXPECT_EQ(strip->headline(), "Couldn\u2019t download Qwen3 ASR");
    f.services.calls.clear();
    QTest::mouseClick(strip->retryButton(), Qt::LeftButton);
    EXPECT_EQ(f.services.calls, (std::vector<std::string>{"prepareModel qwen3-asr-0.6b"}));

    f.services.setInstalled("qwen3-asr-0.6b");
    f.settle();
    EXPECT_EQ(strip->shown(), DownloadStripShown::ready);
    ASSERT_TRUE(f.view().primaryButton()->isEnabled());
    QTest::mouseClick(f.view().primaryButton(), Qt::LeftButton);
    f.settle();
    EXPECT_EQ(f.completed, 1);
    EXPECT_FALSE(f.window->isVisible());
}

TEST(OnboardingWindowTest, permissionRowsFollowTheSnapshot) {
    WindowFixture f;
    f.make();
    f.model().getStarted();
    f.model().confirmLanguageAndModel();
    f.model().confirmTheme();
    f.settle();
    auto rows = f.view().page()->findChildren<PermissionRow*>();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_FALSE(rows[0]->showsGranted());
    EXPECT_EQ(rows[0]->button()->text(), "Allow");
    EXPECT_FALSE(rows[1]->button()->isEnabled()); // accessibility waits for the microphone
    QTest::mouseClick(rows[0]->button(), Qt::LeftButton);
    EXPECT_EQ(f.services.calls.back(), "requestMicrophone");

    f.services.snapshot = {MicrophonePermissionState::authorized, false, false};
    f.clock->advance(0.75); // the poll reads the new snapshot
    f.settle();
    f.settle();
    EXPECT_TRUE(rows[0]->showsGranted());
    EXPECT_TRUE(rows[1]->button()->isEnabled());
    QTest::mouseClick(rows[1]->button(), Qt::LeftButton);
    EXPECT_EQ(f.services.calls.back(), "requestAccessibility");
    EXPECT_TRUE(f.model().awaitingAccessibilityGrant());

    // Closing the window stops the poll; showing it again restarts it with a fresh snapshot.
    f.window->close();
    EXPECT_FALSE(f.model().isPolling());
    f.services.snapshot.accessibility = true;
    f.controller->show();
    f.settle();
    EXPECT_TRUE(f.model().isPolling());
    EXPECT_TRUE(rows[1]->showsGranted());
}

TEST(OnboardingWidgetTest, themeCardsWriteTheSettingAndArrowsMoveItOnlyWithFocus) {
    widgetApplication();
    FakeOnboardingServices services;
    OnboardingThemeChoice row(services.appSettings, environment());
    row.resize(700, 300);
    row.show();
    settle();
    row.clearFocus();
    EXPECT_EQ(row.accessibleName(), "Theme");
    EXPECT_TRUE(row.card(0)->isSelected());
    EXPECT_FALSE(row.card(0)->showsFocus());
    QKeyEvent early(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QCoreApplication::sendEvent(&row, &early);
    EXPECT_EQ(services.appSettings.theme.get(), AppTheme::orb); // not focused yet
    row.move(-1);
    EXPECT_EQ(services.appSettings.theme.get(), AppTheme::orb); // clamped, no wrap

    services.store.clearChanges();
    QTest::mouseClick(row.card(0), Qt::LeftButton);
    settle();
    EXPECT_EQ(services.store.changes().size(), 1u); // the same value written again
    EXPECT_TRUE(row.card(0)->showsFocus());

    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QCoreApplication::sendEvent(&row, &right);
    EXPECT_TRUE(right.isAccepted());
    EXPECT_EQ(services.appSettings.theme.get(), AppTheme::classic);
    EXPECT_EQ(std::get<std::string>(*services.store.object("theme")), "classic");
    QKeyEvent again(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, "", true);
    QCoreApplication::sendEvent(&row, &again);
    EXPECT_TRUE(again.isAccepted());
    EXPECT_EQ(services.appSettings.theme.get(), AppTheme::classic);
    settle();
    EXPECT_TRUE(row.card(1)->isSelected());
    EXPECT_FALSE(row.card(0)->showsFocus());
    EXPECT_EQ(row.card(1)->accessibleDescription(), "A plain Mac look.");
}

TEST(OnboardingWidgetTest, theStepIndicatorSpringsOnlyOnceSettledAndNotUnderReduceMotion) {
    widgetApplication();
    design::ManualScheduler time;
    auto moving = environment();
    moving.reduceMotion = false;
    OnboardingStepIndicator indicator(OnboardingStep::welcome, moving, nullptr, time);
    EXPECT_EQ(indicator.accessibleName(), "Step 1 of 4");
    indicator.setStep(OnboardingStep::language); // before it has settled: at once
    EXPECT_EQ(indicator.capsuleWidth(OnboardingStep::language), 20);
    EXPECT_EQ(indicator.capsuleWidth(OnboardingStep::welcome), 6);
    indicator.settle();
    indicator.setStep(OnboardingStep::welcome); // back: the earlier capsule widens
    time.advance(0.05);
    EXPECT_GT(indicator.capsuleWidth(OnboardingStep::welcome), 6);
    EXPECT_LT(indicator.capsuleWidth(OnboardingStep::welcome), 20);
    time.advance(2);
    EXPECT_NEAR(indicator.capsuleWidth(OnboardingStep::welcome), 20, 0.01);
    EXPECT_NEAR(indicator.capsuleWidth(OnboardingStep::language), 6, 0.01);

    OnboardingStepIndicator still(OnboardingStep::welcome, environment(), nullptr, time);
    still.settle();
    still.setStep(OnboardingStep::permissions);
    EXPECT_EQ(still.capsuleWidth(OnboardingStep::permissions), 20);
    EXPECT_EQ(still.accessibleName(), "Step 4 of 4");
}

TEST(OnboardingWidgetTest, pillButtonsDimAndTakeClicksOnlyInsideTheCapsule) {
    widgetApplication();
    OnboardingPillButton pill("Go", OnboardingPillButton::Kind::primary, environment());
    EXPECT_EQ(pill.sizeHint(), QSize(84, 34)); // a short label keeps the minimum width
    pill.resize(pill.sizeHint());
    int clicks = 0;
    QObject::connect(&pill, &QPushButton::clicked, [&] { ++clicks; });
    QTest::mouseClick(&pill, Qt::LeftButton, {}, QPoint(1, 1)); // the corner, outside
    EXPECT_EQ(clicks, 0);
    QTest::mouseClick(&pill, Qt::LeftButton, {}, QPoint(42, 17));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(pill.pillOpacity(), 1.0);
    pill.setDown(true);
    EXPECT_EQ(pill.pillOpacity(), 0.78);
    pill.setEnabled(false);
    EXPECT_EQ(pill.pillOpacity(), 0.3);
}

TEST(OnboardingWidgetTest, theWelcomePageDrawsFromItsInputsAlone) {
    widgetApplication();
    int started = 0;
    bool box = true;
    OnboardingWelcomeView page([&] { return box; }, [&](bool value) { box = value; },
                               [&] { ++started; }, "Shares crash and error reports.",
                               environment());
    page.resize(840, 500);
    page.show();
    settle();
    EXPECT_TRUE(page.diagnosticsBox()->isChecked());
    EXPECT_EQ(page.diagnosticsBox()->toolTip(), "Shares crash and error reports.");
    page.diagnosticsBox()->click();
    EXPECT_FALSE(box);
    QTest::keyClick(&page, Qt::Key_Return);
    QTest::mouseClick(page.getStartedButton(), Qt::LeftButton);
    EXPECT_EQ(started, 2);

    // The self-check: a fixed box and an action that does nothing.
    OnboardingWelcomeView fixed([] { return false; }, {}, {}, "", environment());
    fixed.resize(840, 500);
    EXPECT_FALSE(fixed.grab().isNull());
    QTest::mouseClick(fixed.getStartedButton(), Qt::LeftButton);
}

// Every page in light and dark, saved for looking at.
TEST(OnboardingScreenshotTest, everyPageLightAndDark) {
    const std::filesystem::path folder = VELL_ONBOARDING_SCREENSHOTS;
    std::filesystem::create_directories(folder);
    for (auto scheme : {design::ColorScheme::light, design::ColorScheme::dark}) {
        WindowFixture f;
        f.services.appSettings.selectedDiarizationModelID = std::nullopt;
        f.make(scheme);
        const std::string suffix = scheme == design::ColorScheme::light ? "light" : "dark";
        const auto save = [&](const std::string& name) {
            f.settle();
            const QImage image = f.window->grab().toImage();
            ASSERT_FALSE(image.isNull());
            ASSERT_TRUE(image.save(
                QString::fromStdString((folder / (name + "-" + suffix + ".png")).string())));
        };
        save("1-welcome");
        f.model().getStarted();
        save("2-language");
        f.model().confirmLanguageAndModel();
        save("3-theme");
        f.model().confirmTheme();
        PreparationSummary downloading;
        downloading.kind = PreparationSummary::Kind::downloading;
        downloading.modelID = "qwen3-asr-0.6b";
        downloading.headline = "Downloading Qwen3 ASR 0.6B";
        downloading.detail = "412.0 MB of 1.20 GB (34%)";
        downloading.fractionCompleted = 0.34;
        f.services.setSummary(downloading);
        f.services.setPermissions({MicrophonePermissionState::authorized, false, false});
        save("4-permissions");
        PreparationSummary failed;
        failed.kind = PreparationSummary::Kind::failed;
        failed.modelID = "qwen3-asr-0.6b";
        failed.headline = "Couldn\u2019t download Qwen3 ASR 0.6B";
        failed.detail = "The network connection was lost.";
        f.services.setSummary(failed);
        save("4-permissions-failed");
        f.services.setInstalled("qwen3-asr-0.6b");
        save("5-ready");
    }
}

} // namespace
} // namespace vell
