#include "QtTestApplication.hpp"

#include "VellCore/Records/AudioMeterState.hpp"
#include "VellDesign/Widgets/DesignWidgets.hpp"

#include <QAccessible>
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

TEST(Widgets, CommandCapsuleHasNoCancel) {
    testing::testApplication();
    AudioMeterState meter;
    HUDCapsuleWidget capsule(HUDPhase::recording(true), meter, HUDMode::command, false);
    capsule.show();
    EXPECT_FALSE(capsule.cancelButton()->isVisible());
    EXPECT_EQ(accessible(capsule.finishButton())->text(QAccessible::Name),
              "Finish Launcher recording");
}

} // namespace
} // namespace vell::design
