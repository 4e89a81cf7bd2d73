// The panel's widgets offscreen: cards, the view's surfaces and buttons, the content window's
// fitting, and screenshots of each panel state over a light and a dark desktop, saved under
// build/screenshots/panel for review.

#include "VellCore/Records/AudioMeterState.hpp"
#include "VellDesign/Widgets/DesignWidgets.hpp"
#include "VellMac/Panel/FloatingPanel.hpp"
#include "VellMac/Panel/HUDNoticeCard.hpp"
#include "VellPlatform/testing/FloatingWindows/FakeFloatingWindows.hpp"

#include "VellMac/UI/tests/WidgetTestApplication.hpp"
#include <QAbstractButton>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include <gtest/gtest.h>

namespace vell {
namespace {

bool haveApplication() {
    vell::testing::widgetApplication();
    return true;
}

#define REQUIRE_WIDGETS()                                                                          \
    if (!haveApplication()) {                                                                      \
        GTEST_SKIP() << "another test made a non-GUI application in this process";                 \
    }

void settle() {
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::processEvents();
    }
}

struct ViewFixture : ::testing::Test {
    ChangeAnnouncement owner;
    PublishedProperty<DictationPhase> phase{owner, DictationPhase::idle()};
    PublishedProperty<std::string> lastTranscript{owner, std::string()};
    PublishedProperty<bool> showHUD{owner, true};
    PublishedProperty<std::optional<MeetingAutoStopCountdown>> autoStop{owner, std::nullopt};
    AudioMeterState meter{0.6f};
    HUDPresentation presentation;
    std::vector<std::string> calls;
    design::DesignEnvironment environment{design::AppTheme::orb, design::ColorScheme::light,
                                          design::Contrast::standard, true};

    HUDViewModel model() {
        return HUDViewModel{
            .phase = phase,
            .lastTranscript = lastTranscript,
            .showHUD = showHUD,
            .audioMeter = meter,
            .commands = nullptr,
            .meetingAutoStop = &autoStop,
            .cancelDictation = [this] { calls.push_back("cancel"); },
            .dismissDictationStatusNotice = [this] { calls.push_back("dismiss"); },
            .copyTranscript = [this](const std::string& t) { calls.push_back("copy " + t); },
            .stopAndProcess = [this] { calls.push_back("stop"); },
            .beginLockedDictation = [this] { calls.push_back("begin"); },
            .keepMeetingRecording = [this] { calls.push_back("keep"); },
            .makeLauncherPill = {},
            .makeMeetingPill = {},
            .now = [] { return Date(1000); },
        };
    }
    void present(DictationPhase shown, std::optional<DictationStatusNotice> notice = {},
                 MeetingCapturePhase meeting = MeetingCapturePhase::idle()) {
        presentation.sizingRevision = presentation.sizingRevision.get() + 1;
        presentation.phase = std::move(shown);
        presentation.notice = notice;
        presentation.meetingPhase = std::move(meeting);
        presentation.isVisible = true;
        settle();
    }
};

TEST_F(ViewFixture, NoticeCardOffersCopyOnlyForDeliveryNoticesWithATranscript) {
    REQUIRE_WIDGETS();
    HUDView view(model(), presentation, environment);
    lastTranscript = "hello world";
    present(DictationPhase::idle(), DictationStatusNotice::historyNotSaved);
    ASSERT_EQ(view.surface(), HUDSurface::notice);
    auto* card = view.noticeCard();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->content().title, "Transcript ready");
    EXPECT_EQ(card->width(), 500);
    ASSERT_NE(card->actionButton(), nullptr);
    EXPECT_EQ(card->actionButton()->text(), "Copy Latest Transcript");
    ASSERT_NE(card->dismissButton(), nullptr);
    EXPECT_EQ(card->dismissButton()->accessibleName(), "Dismiss message");
    EXPECT_EQ(card->dismissButton()->toolTip(), "Dismiss (Escape)");
    card->actionButton()->click();
    card->dismissButton()->click();
    EXPECT_EQ(calls, (std::vector<std::string>{"copy hello world", "dismiss"}));

    present(DictationPhase::idle(), DictationStatusNotice::styleUnavailable);
    ASSERT_NE(view.noticeCard(), nullptr);
    EXPECT_EQ(view.noticeCard()->actionButton(), nullptr);
    EXPECT_EQ(view.accessibleName(), "Vell One dictation controls");
}

TEST_F(ViewFixture, FailureCardCancelsAndTheCapsuleFinishReadsTheModelsPhase) {
    REQUIRE_WIDGETS();
    HUDView view(model(), presentation, environment);
    lastTranscript = "draft";
    present(DictationPhase::failed("Couldn\u2019t insert or copy the transcript. Try again."));
    ASSERT_EQ(view.surface(), HUDSurface::failure);
    ASSERT_NE(view.noticeCard()->actionButton(), nullptr);
    view.noticeCard()->dismissButton()->click();
    EXPECT_EQ(calls, (std::vector<std::string>{"cancel"}));

    calls.clear();
    present(DictationPhase::recording());
    ASSERT_EQ(view.surface(), HUDSurface::capsule);
    EXPECT_EQ(view.content(), view.capsule());
    for (const auto& [modelPhase, expected] :
         std::vector<std::pair<DictationPhase, std::vector<std::string>>>{
             {DictationPhase::recording(), {"stop"}},
             {DictationPhase::succeeded("Inserted"), {"stop", "begin"}},
             {DictationPhase::processing("x"), {"stop", "begin"}}}) {
        phase = modelPhase;
        view.capsule()->perform(design::HUDAccessibilityAction::Kind::finish);
        EXPECT_EQ(calls, expected);
    }
}

TEST_F(ViewFixture, MeetingStackShowsTheCountdownOnlyWhileRecordingAndNoticesOnlyWithShowHUD) {
    REQUIRE_WIDGETS();
    HUDView view(model(), presentation, environment);
    using R = MeetingAutoStopCountdown::Reason;
    autoStop = MeetingAutoStopCountdown{{R::Kind::silence, std::nullopt, 5}, Date(1030)};
    lastTranscript = "x";
    view.show();
    present(DictationPhase::idle(), DictationStatusNotice::historyNotSaved,
            MeetingCapturePhase::recording(Date()));
    ASSERT_EQ(view.surface(), HUDSurface::meeting);
    auto* notice = dynamic_cast<MeetingAutoStopNotice*>(view.noticeCard()->parentWidget());
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->lastAnnouncement(),
              "No speech for 5 minutes. Notes will be saved in 30 seconds unless you keep "
              "recording.");
    const auto cards = view.noticeCards();
    ASSERT_EQ(cards.size(), 2); // the countdown's card and the notice, without a copy button
    EXPECT_EQ(cards[1]->actionButton(), nullptr);
    notice->card()->actionButton()->click();
    EXPECT_EQ(calls, (std::vector<std::string>{"keep"}));
    EXPECT_EQ(view.accessibleName(), "Vell One notetaker controls");

    showHUD = false;
    present(DictationPhase::idle(), DictationStatusNotice::historyNotSaved,
            MeetingCapturePhase::saving());
    EXPECT_TRUE(view.noticeCards().empty());
}

TEST_F(ViewFixture, SizesAreReportedOnlyWhileVisible) {
    REQUIRE_WIDGETS();
    HUDView view(model(), presentation, environment);
    std::vector<HUDSize> sizes;
    view.setContentSizeChanged([&](HUDSize size, bool reduceMotion) {
        EXPECT_TRUE(reduceMotion);
        sizes.push_back(size);
    });
    presentation.phase = DictationPhase::recording();
    settle();
    EXPECT_TRUE(sizes.empty());
    present(DictationPhase::recording());
    ASSERT_FALSE(sizes.empty());
    EXPECT_GT(sizes.back().width, 0);
}

TEST(HUDNoticeCardTest, KeepsItsWidthAndCutsTheDetailAtFourLines) {
    REQUIRE_WIDGETS();
    std::string words;
    for (int i = 0; i < 120; ++i) {
        words += "word ";
    }
    HUDNoticeCard plain({.symbol = "info.circle.fill",
                         .title = "Short",
                         .detail = "One line.",
                         .action = std::nullopt,
                         .dismiss = {}});
    HUDNoticeCard full({.symbol = "info.circle.fill",
                        .tone = HUDNoticeCard::Tone::error,
                        .title = words,
                        .detail = words,
                        .action = HUDNoticeCard::Action{"Act", {}},
                        .dismiss = [] {}});
    for (HUDNoticeCard* card : {&plain, &full}) {
        card->adjustSize();
        EXPECT_EQ(card->width(), 500);
    }
    EXPECT_EQ(plain.dismissButton(), nullptr);
    EXPECT_EQ(plain.actionButton(), nullptr);
    const auto* detail = full.findChildren<QLabel*>().at(1);
    EXPECT_LE(detail->height(), 4 * QFontMetrics(detail->font()).lineSpacing());
    // The close button keeps its 40-point square at the trailing edge.
    EXPECT_EQ(full.dismissButton()->size(), QSize(40, 40));
    EXPECT_EQ(full.dismissButton()->geometry().right(), 500 - 8 - 1);
    EXPECT_LT(plain.height(), full.height());
}

struct PanelWindowFixture : ViewFixture {
    platform::testing::FakeFloatingWindows floating;
};

TEST_F(PanelWindowFixture, ContentWindowGrowsAtOnceAndShrinksLater) {
    REQUIRE_WIDGETS();
    FloatingPanel panel(model(), presentation, environment, &floating);
    panel.setFrame({100, 500, 400, 80});
    auto* content = panel.contentWindow();
    content->fit({0, 100}, false);
    content->fit({100, 0}, false);
    EXPECT_EQ(content->requestedSize(), (HUDSize{1, 1}));
    EXPECT_TRUE(panel.ignoresMouseEvents());

    // Hidden: applied at once, and the panel takes the mouse from then on.
    content->fit({201, 40}, false);
    EXPECT_EQ(panel.frame(), (HUDRect{100 + 200 - 109, 580 - 56, 218, 56}));
    EXPECT_FALSE(panel.ignoresMouseEvents());
    EXPECT_FALSE(content->hasPendingShrink());

    panel.orderFront();
    EXPECT_EQ(floating.madeFloating.size(), 1u);
    content->fit({301.2, 47.3}, false); // grows both ways: no shrink pending
    EXPECT_EQ(panel.frame().width, 318);
    EXPECT_EQ(panel.frame().height, 64);
    EXPECT_FALSE(content->hasPendingShrink());
    const double bottom = panel.frame().y + panel.frame().height;
    content->fit({201, 40}, false); // waits before shrinking
    EXPECT_EQ(panel.frame().width, 318);
    EXPECT_TRUE(content->hasPendingShrink());
    content->fit({201, 40}, true); // reduced motion: at once
    EXPECT_EQ(panel.frame().width, 218);
    EXPECT_EQ(panel.frame().y + panel.frame().height, bottom);
    EXPECT_FALSE(content->hasPendingShrink());
}

TEST_F(PanelWindowFixture, TakesLauncherKeysOnlyWhileAcceptingThem) {
    REQUIRE_WIDGETS();
    FloatingPanel panel(model(), presentation, environment, &floating);
    std::vector<std::string> keys;
    panel.setLauncherKeyCallbacks(LauncherKeyCallbacks{
        .confirm = [&] { keys.push_back("confirm"); },
        .cancel = [&] { keys.push_back("cancel"); },
        .moveSelection =
            [&](int offset) {
                keys.push_back("move " + std::to_string(offset));
                return true;
            },
        .goBack = [&] { return false; },
        .typeQuery =
            [&](const std::string& text) {
                keys.push_back("type " + text);
                return true;
            },
    });
    const auto press = [&](int key, Qt::KeyboardModifiers modifiers, QString text,
                           bool repeat = false) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, text, repeat);
        QCoreApplication::sendEvent(&panel, &event);
        return event.isAccepted();
    };
    press(Qt::Key_Return, Qt::NoModifier, "\r");
    EXPECT_TRUE(keys.empty());
    panel.setAcceptsCommandKeys(true);
    EXPECT_TRUE(press(Qt::Key_Return, Qt::NoModifier, "\r"));
    EXPECT_TRUE(press(Qt::Key_Return, Qt::NoModifier, "\r", true)); // swallowed repeat
    EXPECT_TRUE(press(Qt::Key_Escape, Qt::NoModifier, "\x1b"));
    EXPECT_TRUE(press(Qt::Key_Down, Qt::NoModifier, {}));
    EXPECT_FALSE(press(Qt::Key_Left, Qt::NoModifier, {}));
    EXPECT_TRUE(press(Qt::Key_A, Qt::ShiftModifier, "A"));
    EXPECT_FALSE(press(Qt::Key_A, Qt::ControlModifier, "\x01"));
    EXPECT_EQ(keys, (std::vector<std::string>{"confirm", "cancel", "move 1", "type A"}));
}

// ---- Screenshots ------------------------------------------------------------------------------

QString screenshotFolder() {
    const QString folder =
        QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots/panel");
    QDir().mkpath(folder);
    return folder;
}

TEST_F(ViewFixture, ScreenshotsOfEveryPanelState) {
    REQUIRE_WIDGETS();
    using R = MeetingAutoStopCountdown::Reason;
    autoStop = MeetingAutoStopCountdown{{R::Kind::callEnded, "Zoom", 0}, Date(1042)};
    lastTranscript = "Let's meet at ten tomorrow.";
    struct Shot {
        const char* name;
        DictationPhase phase;
        bool locked;
        std::optional<DictationStatusNotice> notice;
        MeetingCapturePhase meeting;
    };
    const Shot shots[] = {
        {"recording", DictationPhase::recording(), false, {}, MeetingCapturePhase::idle()},
        {"recording-locked", DictationPhase::recording(), true, {}, MeetingCapturePhase::idle()},
        {"processing",
         DictationPhase::processing("Transcribing"),
         false,
         {},
         MeetingCapturePhase::idle()},
        {"copied",
         DictationPhase::succeeded("Copied to clipboard"),
         false,
         {},
         MeetingCapturePhase::idle()},
        {"notice-delivery", DictationPhase::idle(), false,
         DictationStatusNotice::deliveryUnconfirmed, MeetingCapturePhase::idle()},
        {"notice-style", DictationPhase::idle(), false, DictationStatusNotice::styleUnavailable,
         MeetingCapturePhase::idle()},
        {"failure",
         DictationPhase::failed("The microphone stopped sending audio. Check the input "
                                "device in Settings and try again."),
         false,
         {},
         MeetingCapturePhase::idle()},
        {"meeting-autostop", DictationPhase::idle(), false,
         DictationStatusNotice::meetingCaptureActive, MeetingCapturePhase::recording(Date())},
    };
    for (const auto theme : {design::AppTheme::orb, design::AppTheme::classic}) {
        auto env = environment;
        env.theme = theme;
        HUDView view(model(), presentation, env);
        for (const auto& shot : shots) {
            presentation.isLocked = shot.locked;
            present(shot.phase, shot.notice, shot.meeting);
            ASSERT_NE(view.content(), nullptr) << shot.name;
            const QRect area = view.content()->geometry().adjusted(-16, -16, 16, 16) &
                               QRect(QPoint(0, 0), view.size());
            for (const auto& [desktop, backdrop] : {std::pair{"light", QColor(236, 236, 240)},
                                                    std::pair{"dark", QColor(28, 28, 32)}}) {
                for (const int ratio : {1, 2}) {
                    QImage image(area.size() * ratio, QImage::Format_ARGB32_Premultiplied);
                    image.setDevicePixelRatio(ratio);
                    image.fill(backdrop);
                    QPainter painter(&image);
                    view.render(&painter, QPoint(), QRegion(area));
                    painter.end();
                    const QString path =
                        QStringLiteral("%1/%2-%3-%4@%5x.png")
                            .arg(screenshotFolder(), shot.name,
                                 theme == design::AppTheme::orb ? "orb" : "classic", desktop)
                            .arg(ratio);
                    ASSERT_TRUE(image.save(path)) << path.toStdString();
                }
            }
            presentation.isVisible = false;
            settle();
        }
    }
}

} // namespace
} // namespace vell
