#include "QtTestApplication.hpp"

#include "VellCore/Records/AudioMeterState.hpp"
#include "VellDesign/Insights/InsightsPresentation.hpp"
#include "VellDesign/Widgets/AnimatedWidgets.hpp"
#include "VellDesign/Widgets/ApplicationChooser.hpp"
#include "VellDesign/Widgets/ChooserWidget.hpp"
#include "VellDesign/Widgets/CollapsibleSearchField.hpp"
#include "VellDesign/Widgets/DesignWidgets.hpp"
#include "VellDesign/Widgets/ListWidgets.hpp"
#include "VellDesign/Widgets/PaginatedCardSectionWidget.hpp"
#include "VellPlatform/testing/Applications/FakeApplicationDirectory.hpp"

#include <QAccessible>
#include <QLabel>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace vell::design {
namespace {

QAccessibleInterface* accessible(QWidget* widget) {
    return QAccessible::queryAccessibleInterface(widget);
}

TEST(Widgets, KeycapRowIsOneElementNamedBySentence) {
    testing::testApplication();
    ShortcutKeycapsWidget row(KeycapLegend{"double-tap", {"fn"}, "Fn/Globe"}, true, true, true);
    EXPECT_EQ(accessible(&row)->text(QAccessible::Name), "double-tap Fn/Globe");
    EXPECT_GT(row.sizeHint().width(), 2 * 24);
    ShortcutKeycapsWidget reduced(KeycapLegend{"press", {"K"}, "K"}, false, false, false,
                                  {AppTheme::orb, ColorScheme::light, Contrast::standard, true});
    reduced.setPressed(true); // Reduce Motion: the keys go down at once
    EXPECT_EQ(reduced.pressDepth(), 1);
    row.setPressed(true); // otherwise they spring down from where they were
    EXPECT_LT(row.pressDepth(), 1);
    KeycapWidget key("K", false);
    EXPECT_EQ(accessible(&key)->text(QAccessible::Name), "K");
    const QSize size = key.sizeHint();
    key.setPressed(true); // a pressed key keeps its layout size
    EXPECT_EQ(key.sizeHint(), size);
    EXPECT_EQ(size.width(), 24); // a one-letter key takes the minimum width
}

TEST(Widgets, MeterSpeaksTheLevel) {
    testing::testApplication();
    AudioMeterState meter(0.427f);
    MeterWidget widget(meter, true);
    EXPECT_EQ(accessible(&widget)->text(QAccessible::Name), "Microphone level");
    EXPECT_EQ(widget.accessibleValue(), "42 percent");
    meter.update(0.9f);
    QCoreApplication::processEvents();
    EXPECT_EQ(accessible(&widget)->text(QAccessible::Description), "90 percent");
    widget.setActive(false);
    EXPECT_EQ(accessible(&widget)->text(QAccessible::Name), "Captured audio");
    EXPECT_EQ(accessible(&widget)->text(QAccessible::Description), "Processing");
}

TEST(Widgets, LockedCapsuleOffersItsControlsAsButtonsAndByKeyboard) {
    testing::testApplication();
    AudioMeterState meter(0.5f);
    int cancels = 0, finishes = 0;
    HUDCapsuleWidget capsule(
        HUDPhase::recording(false), meter, HUDMode::dictation, true, [&] { ++cancels; },
        [&] { ++finishes; });
    capsule.setEnvironment({AppTheme::classic});
    capsule.show();
    EXPECT_FALSE(capsule.cancelButton()->isVisible());
    EXPECT_EQ(accessible(&capsule)->text(QAccessible::Name), "Microphone level");

    capsule.setPhase(HUDPhase::recording(true));
    ASSERT_TRUE(capsule.cancelButton()->isVisible());
    auto* cancel = accessible(capsule.cancelButton());
    auto* finish = accessible(capsule.finishButton());
    EXPECT_EQ(cancel->role(), QAccessible::Button);
    EXPECT_EQ(cancel->text(QAccessible::Name), "Cancel and discard dictation");
    EXPECT_EQ(finish->role(), QAccessible::Button);
    EXPECT_EQ(finish->text(QAccessible::Name), "Finish dictation");

    capsule.finishButton()->setFocus();
    QTest::keyClick(capsule.finishButton(), Qt::Key_Space);
    EXPECT_EQ(finishes, 1);
    QTest::mouseClick(capsule.cancelButton(), Qt::LeftButton);
    EXPECT_EQ(cancels, 1);
    // A press dragged 12 points away is cancelled.
    QTest::mousePress(capsule.finishButton(), Qt::LeftButton, {}, QPoint(2, 2));
    QTest::mouseRelease(capsule.finishButton(), Qt::LeftButton, {}, QPoint(16, 2));
    EXPECT_EQ(finishes, 1);
}

TEST(Widgets, OrbCapsuleOffersItsControlsAsActionsOfTheLevelElement) {
    testing::testApplication();
    AudioMeterState meter(0.427f);
    int cancels = 0, finishes = 0;
    HUDCapsuleWidget capsule(
        HUDPhase::recording(true), meter, HUDMode::dictation, true, [&] { ++cancels; },
        [&] { ++finishes; });
    capsule.show();
    auto* access = QAccessible::queryAccessibleInterface(&capsule);
    EXPECT_EQ(access->text(QAccessible::Name), "Microphone level");
    EXPECT_EQ(access->text(QAccessible::Value), "42 percent");
    auto* actions = access->actionInterface();
    ASSERT_NE(actions, nullptr);
    EXPECT_EQ(actions->actionNames(),
              (QStringList{"Cancel and discard dictation", "Finish dictation"}));
    actions->doAction("Finish dictation");
    EXPECT_EQ(finishes, 1);
    // Not hovered: the slots stay shut; the host's pointer knowledge overrides hover.
    EXPECT_FALSE(capsule.finishButton()->isVisible());
    capsule.setPointerOverride(true);
    EXPECT_TRUE(capsule.finishButton()->isVisible());
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(capsule.finishButton())->state().invisible);
    capsule.setPointerOverride(false);
    EXPECT_FALSE(capsule.cancelButton()->isVisible());
    actions->doAction("Cancel and discard dictation");
    EXPECT_EQ(cancels, 1);
    capsule.setPhase(HUDPhase::processing());
    EXPECT_TRUE(actions->actionNames().isEmpty());
    EXPECT_EQ(access->text(QAccessible::Name), "Transcribing");
}

TEST(Widgets, CapsuleReshapesWithTheChangesAnimation) {
    testing::testApplication();
    AudioMeterState meter;
    for (bool reduceMotion : {false, true}) {
        ManualScheduler clock;
        HUDCapsuleWidget capsule(HUDPhase::recording(false), meter, HUDMode::dictation, true, {},
                                 {}, clock);
        capsule.setEnvironment(
            {AppTheme::classic, ColorScheme::light, Contrast::standard, reduceMotion});
        const double before = capsule.currentWidth();
        capsule.setPhase(HUDPhase::recording(true)); // both slots open to 28 points
        const double after = hudCapsuleSize({.presentation = capsule.state().presentation(),
                                             .theme = AppTheme::classic})
                                 .width();
        EXPECT_GT(after, before);
        if (reduceMotion) {
            EXPECT_EQ(capsule.currentWidth(), after);
        } else {
            EXPECT_EQ(capsule.currentWidth(), before); // starts where it was
            clock.advance(0.11);
            EXPECT_GT(capsule.currentWidth(), before);
            EXPECT_LT(capsule.currentWidth(), after);
            clock.advance(1);
            EXPECT_EQ(capsule.currentWidth(), after);
        }
        EXPECT_GE(capsule.width(), int(after)); // room for the widest shape
    }
}

TEST(Widgets, CommandCapsuleHasNoCancel) {
    testing::testApplication();
    AudioMeterState meter;
    HUDCapsuleWidget capsule(HUDPhase::recording(true), meter, HUDMode::command, false);
    capsule.show();
    EXPECT_FALSE(capsule.cancelButton()->isVisible());
    EXPECT_EQ(accessible(capsule.finishButton())->text(QAccessible::Name),
              "Finish Launcher recording");
}

TEST(Widgets, OrbIsDecorativeAndTurnsOnlyWhenAskedAndAllowed) {
    testing::testApplication();
    ManualScheduler clock(100);
    OrbWidget orb(VellProduct::dictation, OrbMode::recordingSlow, 1, true, {}, clock);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(&orb)->state().invisible);
    EXPECT_TRUE(orb.testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_DOUBLE_EQ(orb.rotorAngle(), 120);
    clock.advance(1);
    EXPECT_NEAR(orb.rotorAngle(), 120 + 193, 1e-9);
    orb.setMode(OrbMode::paused, true); // stops where it stands, without a jump
    clock.advance(5);
    EXPECT_NEAR(orb.rotorAngle(), 313, 1e-9);
    orb.setMode(OrbMode::rest, false);
    clock.advance(15);
    EXPECT_NEAR(orb.rotorAngle(), 313, 1e-9); // one whole turn later

    OrbWidget reduced(VellProduct::launcher, OrbMode::listening, 1, true,
                      {AppTheme::orb, ColorScheme::light, Contrast::standard, true}, clock);
    EXPECT_TRUE(reduced.isStill());
    clock.advance(3);
    EXPECT_DOUBLE_EQ(reduced.rotorAngle(), 300);
}

TEST(Widgets, RecordingDotSpeaksItsState) {
    testing::testApplication();
    ManualScheduler clock;
    RecordingDotWidget dot(true, true, {}, clock);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&dot)->text(QAccessible::Name), "Paused");
    dot.setState(true, false);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&dot)->text(QAccessible::Name), "Recording");
}

TEST(Widgets, CrossfadeSwapsAtOnceBeforeItHasSettled) {
    testing::testApplication();
    auto* first = new QWidget;
    auto* second = new QWidget;
    CrossfadeSlot slot(first, second, true);
    slot.setShowsFirst(false); // still the first appearance: no animation
    EXPECT_EQ(slot.firstOpacity(), 0);
    EXPECT_TRUE(first->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_FALSE(second->testAttribute(Qt::WA_TransparentForMouseEvents));
    slot.settle();
    slot.setShowsFirst(true); // later changes fade
    EXPECT_LT(slot.firstOpacity(), 1);
}

TEST(Widgets, FindOpensOnlyTheActiveWindowsSearch) {
    testing::testApplication();
    std::vector<bool> first, second;
    QWidget window1, window2;
    auto* search1 = new CollapsibleSearchField(
        "Search notes", [&](bool shown) { first.push_back(shown); }, &window1);
    auto* search2 = new CollapsibleSearchField(
        "Search notes", [&](bool shown) { second.push_back(shown); }, &window2);
    window1.show();
    window2.show();
    QApplication::setActiveWindow(&window2);
    SearchFocusRequests::instance().post();
    EXPECT_TRUE(first.empty());
    EXPECT_EQ(second, std::vector<bool>{true});
    EXPECT_TRUE(search2->hasFocus());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(search1)->text(QAccessible::Name),
              "Search notes");
    EXPECT_EQ(search1->width(), 30);
}

TEST(Widgets, ChooserByKeyboard) {
    testing::testApplication();
    using Option = ChooserWidget::Option;
    std::string selection = "small";
    ChooserWidget chooser(
        "Transcription model", 170, "Choose a model",
        {Option{"small", "Small", {}, "Fast", {}, {}},
         Option{"large", "Large", {}, {}, "Needs 4 GB of memory", {}},
         Option{"medium", "Medium", {}, {}, {}, {}}},
        [&] { return selection; }, [&](const std::string& id) { selection = id; },
        [](const Option& option) { return new QLabel(QString::fromStdString(option.title)); });
    chooser.show();
    auto* access = QAccessible::queryAccessibleInterface(&chooser);
    EXPECT_EQ(access->role(), QAccessible::Button);
    EXPECT_EQ(access->text(QAccessible::Name), "Transcription model");
    EXPECT_EQ(access->text(QAccessible::Description), "Small");
    EXPECT_EQ(access->text(QAccessible::Help), "Opens the list of options");

    QTest::keyClick(&chooser, Qt::Key_Space);
    ASSERT_TRUE(chooser.state().isPresented());
    EXPECT_EQ(chooser.panel()->height(), 270);
    EXPECT_EQ(chooser.shownDetail()->id, "small");
    QTest::keyClick(chooser.list(), Qt::Key_Down); // the unavailable option: looked at only
    EXPECT_EQ(chooser.shownDetail()->id, "large");
    QTest::keyClick(chooser.list(), Qt::Key_Return);
    EXPECT_TRUE(chooser.state().isPresented());
    EXPECT_EQ(selection, "small");
    QTest::keyClick(chooser.list(), Qt::Key_Down);
    QTest::keyClick(chooser.list(), Qt::Key_Return);
    EXPECT_EQ(selection, "medium");
    EXPECT_FALSE(chooser.state().isPresented());
    EXPECT_EQ(access->text(QAccessible::Description), "Medium");
}

TEST(Widgets, ReadoutsAndPlaceholdersSpeakOneFactEach) {
    testing::testApplication();
    auto name = [](QWidget& w) {
        return QAccessible::queryAccessibleInterface(&w)->text(QAccessible::Name);
    };
    RatingBarWidget speed("Speed", 7, 5);
    EXPECT_EQ(name(speed), "Speed, 5 out of 5");
    EmptyRowWidget empty("No terms yet", "Add a word to spell it your way.");
    EXPECT_EQ(name(empty), "No terms yet, Add a word to spell it your way.");
    EXPECT_GT(empty.heightForWidth(120), empty.heightForWidth(600)); // wraps when narrow
    StatusLineWidget status("Needs attention", "exclamationmark.triangle", BadgeTone::warning);
    EXPECT_EQ(name(status), "Needs attention");
    BadgeWidget badge("A long badge that never wraps", BadgeTone::neutral);
    EXPECT_EQ(badge.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);

    InsightsRowWidget insights({12345,
                                140,
                                9,
                                40000,
                                15000,
                                {{0, false}, {12345, true}},
                                {insightsDayName(Date(788140800), "en_US", "UTC"),
                                 insightsDayName(Date(788227200), "en_US", "UTC")}},
                               false);
    const auto bars = insights.chart()->findChildren<QWidget*>();
    ASSERT_EQ(bars.size(), 2);
    EXPECT_EQ(name(*bars[0]), "Tuesday, December 23");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(bars[0])->text(QAccessible::Description),
              "0 words"); // the day's own count, though it is drawn as a stub
    EXPECT_EQ(name(*insights.figure(0)), "Words, 12,345");
    EXPECT_EQ(name(*insights.figure(1)), "Avg. WPM, 140");
    EXPECT_EQ(name(*insights.chart()), "Dictation activity for the last 7 days");
    EXPECT_EQ(
        QAccessible::queryAccessibleInterface(insights.chart())->text(QAccessible::Description),
        "40000 words total");
}

TEST(Widgets, PaginatedSectionAsksOncePerAppearanceOfItsFooter) {
    testing::testApplication();
    int requests = 0;
    QScrollArea area;
    area.resize(300, 200);
    auto* section = new PaginatedCardSectionWidget(
        {"Notes", "Loading notes…", "No notes yet", "Start notetaking to create a note.",
         "Loading more notes…", "Search to reach older notes."},
        [](std::size_t i) {
            auto* label = new QLabel(QString("Note %1").arg(i));
            label->setFixedHeight(40);
            return label;
        },
        [&] { ++requests; });
    area.setWidget(section);
    area.setWidgetResizable(true);
    std::vector<std::string> ids;
    for (int i = 0; i < 20; ++i) {
        ids.push_back(std::to_string(i));
    }
    section->setItems(ids, {false, true, false, true});
    area.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(requests, 0); // the footer is below the fold

    area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    EXPECT_EQ(requests, 1);
    section->setItems(ids, {true, true, false, true}); // rebuilt with the footer still in view
    QCoreApplication::processEvents();
    area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    EXPECT_EQ(requests, 1);

    area.verticalScrollBar()->setValue(0);
    QCoreApplication::processEvents();
    area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    EXPECT_EQ(requests, 2);

    section->setItems({}, {true, false, false, false}); // nothing loaded yet: no request
    QCoreApplication::processEvents();
    EXPECT_EQ(requests, 2);
}

TEST(Widgets, ApplicationChooserListsOthersAndReturnsTheChosenOne) {
    testing::testApplication();
    platform::testing::FakeApplicationDirectory directory;
    directory.applications = {
        {"org.example.Editor", "Editor", "text-editor", "", true},
        {"com.korvane.vell.mac", "Vell One", "", "", true},
        {"org.example.Browser", "Browser", "/nonexistent/icon.png", "", true}};
    ApplicationCatalog catalog(directory);
    ApplicationChooserDialog dialog(catalog);
    EXPECT_EQ(dialog.windowTitle(), "Choose Application");
    ASSERT_EQ(dialog.list()->count(), 2); // this application is never offered
    EXPECT_EQ(dialog.list()->item(0)->text(), "Browser");
    dialog.show();
    dialog.list()->setFocus();
    QTest::keyClick(dialog.list(), Qt::Key_Down);
    QTest::keyClick(dialog.list(), Qt::Key_Down);
    QTest::keyClick(dialog.list(), Qt::Key_Return);
    ASSERT_TRUE(dialog.chosen());
    EXPECT_EQ(dialog.chosen()->bundleIdentifier, "org.example.editor");

    ApplicationChooserDialog cancelled(catalog);
    cancelled.show();
    cancelled.list()->setCurrentRow(0);
    QTest::keyClick(&cancelled, Qt::Key_Escape);
    EXPECT_FALSE(cancelled.chosen());
}

} // namespace
} // namespace vell::design
