#include "VellDesign/AgentIcons/AgentArtwork.hpp"
#include "VellDesign/Applications/ApplicationCatalog.hpp"
#include "VellDesign/Chooser/Chooser.hpp"
#include "VellDesign/GroupedCard/GroupedCard.hpp"
#include "VellDesign/Insights/InsightsPresentation.hpp"
#include "VellDesign/Keycaps/KeycapLegend.hpp"
#include "VellDesign/Motion/SettledPresence.hpp"
#include "VellDesign/Orb/OrbMotion.hpp"
#include "VellDesign/Readouts/Readouts.hpp"
#include "VellDesign/RecordingAndHUD/HUDCapsulePresentation.hpp"
#include "VellDesign/RecordingAndHUD/MeterPresentation.hpp"
#include "VellDesign/Rows/RowActions.hpp"
#include "VellDesign/Rows/RowPresentation.hpp"
#include "VellDesign/Search/CollapsibleSearchState.hpp"
#include "VellDesign/Theme/Theme.hpp"

#include "VellCore/Dictation/DictationShortcutBinding.hpp"
#include "VellCore/Dictation/Snippet.hpp"
#include "VellCore/Notes/NoteDocument.hpp"
#include "VellCore/Notes/NoteSummaryTemplate.hpp"
#include "VellCore/Records/DictationDashboardMetrics.hpp"
#include "VellCore/Records/HistoryPage.hpp"
#include "VellPlatform/testing/Applications/FakeApplicationDirectory.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace vell::design {
namespace {

// ---- Tokens and theme

TEST(BrandTokens, MeterShapeIsSymmetricWithATallCentre) {
    const auto& meter = BrandTokens::capsule().meter;
    ASSERT_EQ(meter.shape.size(), std::size_t(meter.barCount));
    for (int i = 0; i < meter.barCount; ++i) {
        EXPECT_EQ(meter.shape[i], meter.shape[meter.barCount - 1 - i]);
    }
    EXPECT_EQ(meter.shape[3], 1.0f);
}

TEST(Theme, SurfaceResolution) {
    using R = VellSurfaceRole;
    const auto& s = BrandTokens::surface();
    struct Case {
        R role;
        ColorScheme scheme;
        Contrast contrast;
        Color expected;
    };
    const Case cases[] = {
        {R::page, ColorScheme::light, Contrast::increased, s.light.page},
        {R::card, ColorScheme::dark, Contrast::increased, s.dark.card},
        {R::ink, ColorScheme::dark, Contrast::standard, s.dark.ink},
        {R::secondary, ColorScheme::light, Contrast::standard, s.light.secondary},
        {R::secondary, ColorScheme::light, Contrast::increased, s.lightIncreasedContrast.secondary},
        {R::line, ColorScheme::dark, Contrast::increased, s.darkIncreasedContrast.line},
        {R::line, ColorScheme::dark, Contrast::standard, s.dark.line},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VellSurface::color(c.role, AppTheme::orb, c.scheme, c.contrast), c.expected);
    }
    // Classic: the system's colours; contrast plays no part.
    for (R role : allSurfaceRoles) {
        for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            EXPECT_EQ(VellSurface::color(role, AppTheme::classic, scheme, Contrast::standard),
                      VellSurface::color(role, AppTheme::classic, scheme, Contrast::increased));
        }
    }
    EXPECT_EQ(VellSurface::color(R::card, AppTheme::classic, ColorScheme::dark, Contrast::standard),
              Color::sRGB(1, 1, 1, 0.055));
    EXPECT_EQ(
        VellSurface::color(R::card, AppTheme::classic, ColorScheme::light, Contrast::standard),
        Color::sRGB(0, 0, 0, 0.031));
}

TEST(Theme, IncreasedContrastMovesAwayFromThePage) {
    const auto& s = BrandTokens::surface();
    auto lum = [](const Color& c) { return c.red + c.green + c.blue; };
    EXPECT_LT(lum(s.lightIncreasedContrast.secondary), lum(s.light.secondary));
    EXPECT_GT(lum(s.darkIncreasedContrast.secondary), lum(s.dark.secondary));
    EXPECT_LT(lum(s.lightIncreasedContrast.line), lum(s.light.line));
    EXPECT_GT(lum(s.darkIncreasedContrast.line), lum(s.dark.line));
}

TEST(Theme, PalettesAndRawValues) {
    for (VellProduct product : allProducts) {
        const auto& palette = ProductPalette::of(product);
        EXPECT_EQ(palette.glow.alpha, 0.5);
        EXPECT_EQ(palette.glow.withAlpha(1), palette.c);
        EXPECT_EQ(palette.a.alpha, 1);
        const auto stops = palette.orbStops();
        EXPECT_EQ(stops.front().color, palette.b);
        EXPECT_EQ(stops.back().color, palette.b);
        EXPECT_EQ(stops.back().location, 1.0);
        EXPECT_EQ(productFromRawValue(rawValue(product)), product);
    }
    EXPECT_EQ(appThemeFromRawValue("orb"), AppTheme::orb);
    EXPECT_EQ(appThemeFromRawValue("classic"), AppTheme::classic);
    EXPECT_EQ(appThemeFromRawValue("Orb"), std::nullopt);
    EXPECT_EQ(productFromRawValue("Dictation"), std::nullopt);
    EXPECT_EQ(DesignEnvironment{}.theme, AppTheme::orb);
}

// ---- Motion

TEST(Motion, ReduceMotionDropsSpatialCurvesOnly) {
    EXPECT_FALSE(VellMotion::animation(VellMotion::standard, true));
    EXPECT_FALSE(VellMotion::animation(VellMotion::quick, true));
    EXPECT_FALSE(VellMotion::animation(VellMotion::exit, true));
    EXPECT_EQ(VellMotion::animation(VellMotion::fade, true), VellMotion::fade);
    EXPECT_EQ(VellMotion::animation(VellMotion::standard, false), VellMotion::standard);
}

TEST(Motion, CurvesStartAtZeroAndSettleWithoutOvershoot) {
    for (const auto& curve :
         {VellMotion::standard, VellMotion::quick, VellMotion::exit, VellMotion::fade}) {
        EXPECT_EQ(curve.progress(0), 0);
        double previous = 0;
        for (double t = 0.01; t < 1; t += 0.01) {
            const double value = curve.progress(t);
            EXPECT_GE(value, previous - 1e-12);
            EXPECT_LE(value, 1 + 1e-12);
            previous = value;
        }
        EXPECT_NEAR(curve.progress(curve.settlingTime()), 1, 0.02);
    }
    const Transition moving{0, 10, 1, VellMotion::standard};
    EXPECT_EQ(moving.valueAt(0.5), 0);
    EXPECT_EQ(moving.valueAt(5), 10);
    const auto retarget = moving.retargeted(1.05, 0, VellMotion::standard);
    EXPECT_DOUBLE_EQ(retarget.valueAt(1.05), moving.valueAt(1.05));
}

TEST(Motion, IsPrepend) {
    using O = std::optional<int>;
    struct Case {
        O previousFirst, first, second;
        bool expected;
    };
    const Case cases[] = {{1, 2, 1, true},   {1, 1, 2, false},  {1, 2, 3, false},
                          {{}, 2, 1, false}, {1, {}, 1, false}, {1, 2, {}, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(VellMotion::isPrepend(c.previousFirst, c.first, c.second), c.expected);
    }
}

TEST(PresenceSchedule, Wait) {
    using D = std::optional<double>;
    EXPECT_EQ(PresenceSchedule::wait(true, false, {}, 0.6, 1), D(0.6));
    EXPECT_EQ(PresenceSchedule::wait(true, true, 0.1, 0.6, 1), D());
    EXPECT_NEAR(*PresenceSchedule::wait(false, true, 0.3, 0.6, 1), 0.7, 1e-12);
    EXPECT_EQ(PresenceSchedule::wait(false, true, 1.5, 0.6, 1), D());
    EXPECT_EQ(PresenceSchedule::wait(false, true, D(), 0.6, 1), D());
    EXPECT_EQ(PresenceSchedule::wait(false, false, D(), 0.6, 1), D());
}

struct PresenceFixture {
    ManualScheduler clock;
    SettledPresence<std::string> presence{clock, 0.6, 1.0, true};
    std::vector<std::string> changes;
    PresenceFixture() {
        presence.observe([this](const auto& shown, const auto& animation) {
            changes.push_back((shown ? *shown : "-") + (animation ? "~" : ""));
        });
    }
};

TEST(SettledPresence, ShowsOnlySettledValuesAndKeepsThemAMinimumTime) {
    {
        PresenceFixture f; // a value withdrawn inside the delay is never shown
        f.presence.update("a");
        f.clock.advance(0.5);
        f.presence.update(std::nullopt);
        f.clock.advance(2);
        EXPECT_TRUE(f.changes.empty());
    }
    {
        PresenceFixture f; // shown after the delay, kept until a second after it appeared
        f.presence.update("a");
        f.clock.advance(0.6);
        EXPECT_EQ(f.changes, std::vector<std::string>{"a~"});
        f.clock.advance(0.3);
        f.presence.update(std::nullopt);
        f.clock.advance(0.69);
        EXPECT_EQ(f.presence.shown(), "a");
        f.clock.advance(0.02);
        EXPECT_EQ(f.changes, (std::vector<std::string>{"a~", "-~"}));
    }
    {
        PresenceFixture f; // a replacement while shown is immediate and unanimated
        f.presence.update("a");
        f.clock.advance(0.6);
        f.presence.update("b");
        f.presence.update("b");
        EXPECT_EQ(f.changes, (std::vector<std::string>{"a~", "b"}));
    }
    {
        PresenceFixture f; // a value that keeps changing is not shown until it holds still
        for (int i = 0; i < 5; ++i) {
            f.presence.update(std::to_string(i));
            f.clock.advance(0.5);
        }
        EXPECT_TRUE(f.changes.empty());
        f.clock.advance(0.1);
        EXPECT_EQ(f.changes, std::vector<std::string>{"4~"});
    }
}

TEST(SettledPresence, FirstValueTakenOverAtOnceUnlessItWaits) {
    ManualScheduler clock;
    SettledPresence<int> immediate(clock, 0.6, 1, false);
    immediate.update(7);
    EXPECT_EQ(immediate.shown(), 7);
    SettledPresence<int> waiting(clock, 0.6, 1, true);
    waiting.update(7);
    EXPECT_EQ(waiting.shown(), std::nullopt);
    std::optional<SettledPresence<int>> gone(std::in_place, clock, 0.6, 1, true);
    gone->update(1);
    gone.reset();
    clock.advance(1); // the pending timer finds no holder
    SUCCEED();
}

// ---- Keycaps

TEST(KeycapLegend, Resolve) {
    const auto fn = DictationShortcutBinding::function();
    const auto all = DictationShortcutBinding::keyboard(
        {49,
         {ActivationModifiers::command, ActivationModifiers::shift, ActivationModifiers::option,
          ActivationModifiers::control, ActivationModifiers::function},
         "Space"});
    const auto plain = DictationShortcutBinding::keyboard({0, {}, "M"});
    for (auto g : {KeycapGesture::hold, KeycapGesture::doubleTap, KeycapGesture::press}) {
        EXPECT_FALSE(KeycapLegend::resolve(DictationShortcutBinding::disabled(), g));
    }
    const auto tap = *KeycapLegend::resolve(fn, KeycapGesture::doubleTap);
    EXPECT_EQ(tap, (KeycapLegend{"double-tap", {"fn"}, "Fn/Globe"}));
    EXPECT_EQ(tap.sentence(), "double-tap Fn/Globe");
    // A keyboard whose Fn never reaches the desktop: the stand-in key is what the user presses.
    setFunctionKeyLabel({"Right Ctrl", "Right Ctrl"});
    EXPECT_EQ(*KeycapLegend::resolve(fn, KeycapGesture::hold),
              (KeycapLegend{"hold", {"Right Ctrl"}, "Right Ctrl"}));
    setFunctionKeyLabel({});
    EXPECT_EQ(tap.visualVerb(), "2×");
    EXPECT_EQ(KeycapLegend::resolve(all, KeycapGesture::press)->caps,
              (std::vector<std::string>{"fn", "⌃", "⌥", "⇧", "⌘", "Space"}));
    EXPECT_EQ(KeycapLegend::resolve(plain, KeycapGesture::hold)->caps,
              std::vector<std::string>{"M"});
    auto held = *KeycapLegend::resolve(plain, KeycapGesture::hold);
    auto pressed = *KeycapLegend::resolve(plain, KeycapGesture::press);
    held.verb = pressed.verb;
    EXPECT_EQ(held, pressed);
}

TEST(ShortcutKeycaps, Content) {
    const KeycapLegend tap{"double-tap", {"fn"}, "Fn/Globe"};
    const KeycapLegend hold{"hold", {"⌃", "K"}, "⌃K"};
    struct Case {
        KeycapLegend legend;
        bool showsVerb, capitalizes, repeats;
        std::optional<std::string> verb;
        std::vector<std::string> keys;
    };
    const Case cases[] = {
        {tap, true, true, true, "2×", {"fn", "fn"}},
        {tap, false, true, false, std::nullopt, {"fn"}},
        {hold, true, true, true, "Hold", {"⌃", "K"}},
        {hold, true, false, false, "hold", {"⌃", "K"}},
    };
    for (const auto& c : cases) {
        const auto content =
            shortcutKeycapsContent(c.legend, c.showsVerb, c.capitalizes, c.repeats);
        EXPECT_EQ(content.verbText, c.verb);
        EXPECT_EQ(content.keys, c.keys);
        EXPECT_EQ(content.accessibilityLabel, c.legend.sentence());
    }
}

// ---- Meter, dot, orb, HUD

TEST(Meter, BarHeightsAndTexts) {
    const float nan = std::nanf("");
    for (float level : {0.0f, -1.0f, nan}) {
        for (double h : MeterPresentation::barHeights(level, true)) {
            EXPECT_DOUBLE_EQ(h, 3);
        }
    }
    const std::vector<double> full{6.08, 8.83, 12.02, 14, 12.02, 8.83, 6.08};
    const auto heights = MeterPresentation::barHeights(1.7f, true);
    for (std::size_t i = 0; i < full.size(); ++i) {
        EXPECT_NEAR(heights[i], full[i], 1e-5);
    }
    for (double h : MeterPresentation::barHeights(1, false)) {
        EXPECT_DOUBLE_EQ(h, 3);
    }
    EXPECT_EQ(MeterPresentation::accessibilityValue(0.427f, true), "42 percent");
    EXPECT_EQ(MeterPresentation::accessibilityLabel(false), "Captured audio");
    EXPECT_EQ(MeterPresentation::accessibilityValue(0.5f, false), "Processing");
    EXPECT_DOUBLE_EQ(MeterPresentation::opacity(false), 0.38);
    EXPECT_DOUBLE_EQ(MeterPresentation::barResponse(3), 0.07);
    EXPECT_DOUBLE_EQ(MeterPresentation::barResponse(0), 0.10);
}

TEST(RecordingDot, LookAndPulse) {
    EXPECT_EQ(recordingDotLook(true, true).accessibilityLabel, "Paused");
    EXPECT_FALSE(recordingDotLook(true, true).isFilled);
    EXPECT_FALSE(recordingDotLook(true, true).isActive);
    EXPECT_EQ(recordingDotLook(false, false).accessibilityLabel, "Not recording");
    EXPECT_TRUE(recordingDotLook(false, false).isFilled);
    EXPECT_EQ(recordingDotLook(true, false).accessibilityLabel, "Recording");
    EXPECT_NEAR(recordingDotPulse(true, false, 0.8).scale, 0.78, 1e-9);
    EXPECT_NEAR(recordingDotPulse(true, false, 0.8).opacity, 0.62, 1e-9);
    EXPECT_NEAR(recordingDotPulse(true, false, 1.6).scale, 1, 1e-9);
    EXPECT_EQ(recordingDotPulse(true, true, 0.8).scale, 1);
    EXPECT_EQ(recordingDotPulse(false, false, 0.8).opacity, 1);
}

TEST(Orb, MotionValues) {
    EXPECT_EQ(orbMotionValues(OrbMode::listening, -0.3), orbMotionValues(OrbMode::listening, 0));
    EXPECT_EQ(orbMotionValues(OrbMode::listening, 1.7), orbMotionValues(OrbMode::listening, 1));
    EXPECT_EQ(orbMotionValues(OrbMode::listening, 1), (OrbMotionValues{380, 1.12, 1, false}));
    EXPECT_NEAR(orbMotionValues(OrbMode::recordingSlow, 1).degreesPerSecond, 193, 1e-9);
    EXPECT_NEAR(orbMotionValues(OrbMode::recordingSlow, 1).scale, 1.054, 1e-9);
    EXPECT_EQ(orbMotionValues(OrbMode::processing, 0.5), (OrbMotionValues{220, 1, 0, true}));
    EXPECT_EQ(orbMotionValues(OrbMode::done, 1).degreesPerSecond, 24);
    EXPECT_EQ(orbMotionValues(OrbMode::paused, 1).degreesPerSecond, 0);
    EXPECT_STREQ(orbGlyph(OrbMode::done)->symbol, "checkmark");
    EXPECT_STREQ(orbGlyph(OrbMode::paused)->symbol, "pause.fill");
    EXPECT_FALSE(orbGlyph(OrbMode::listening));
}

TEST(Orb, RotorKeepsItsAngleAcrossSpeedChanges) {
    OrbRotor rotor(VellProduct::notetaker, 10, 24);
    EXPECT_DOUBLE_EQ(rotor.angleAt(10), 210);
    EXPECT_DOUBLE_EQ(rotor.angleAt(25), 210); // one turn in 15 s
    rotor.setSpeed(12, 0);                    // paused: stops where it stands
    EXPECT_DOUBLE_EQ(rotor.angleAt(12), 258);
    EXPECT_DOUBLE_EQ(rotor.angleAt(100), 258);
    rotor.setSpeed(100, 100); // resumes from there without a jump
    EXPECT_DOUBLE_EQ(rotor.angleAt(100), 258);
    EXPECT_DOUBLE_EQ(rotor.angleAt(100.5), 308);
}

TEST(HUDCapsule, PhaseChangesRevealTheConfirmationOnlyAfterTheLatestChange) {
    HUDCapsuleState created(HUDPhase::confirmation("Done"));
    EXPECT_TRUE(created.presentation().confirmationIsVisible);
    EXPECT_FALSE(created.request(HUDPhase::confirmation("Done"), false));

    HUDCapsuleState state(HUDPhase::recording(false));
    const auto toB = state.request(HUDPhase::confirmation("B"), false);
    ASSERT_TRUE(toB);
    EXPECT_FALSE(state.presentation().confirmationIsVisible);
    EXPECT_EQ(toB->animation, VellMotionCurve::spring(0.22));
    const auto toProcessing = state.request(HUDPhase::processing(), false);
    EXPECT_EQ(toProcessing->animation, VellMotionCurve::easeOut(0.18));
    EXPECT_FALSE(state.changeFinished(toB->revision));
    EXPECT_FALSE(state.presentation().confirmationIsVisible);
    EXPECT_TRUE(state.changeFinished(toProcessing->revision));
    EXPECT_EQ(state.presentation().revision, 2);

    HUDCapsuleState reduced(HUDPhase::recording(false));
    const auto change = reduced.request(HUDPhase::confirmation("A"), true);
    EXPECT_FALSE(change->animation);
    EXPECT_TRUE(reduced.presentation().confirmationIsVisible);
    EXPECT_TRUE(reduced.request(HUDPhase::confirmation("B"), true));
}

TEST(HUDCapsule, LayoutAndAccessibility) {
    const HUDCapsulePresentation locked{HUDPhase::recording(true), 1, true};
    // Orb look: slots open only while hovered; the ring instead while not.
    auto shut = hudLayout(locked, HUDMode::dictation, AppTheme::orb, false);
    EXPECT_EQ(shut.cancelSlotWidth, 0);
    EXPECT_EQ(shut.orbRingOpacity, 1);
    auto open = hudLayout(locked, HUDMode::dictation, AppTheme::orb, true);
    EXPECT_EQ(open.cancelSlotWidth, 28);
    EXPECT_EQ(open.finishSlotWidth, 28);
    EXPECT_EQ(open.trailingPadding, 6);
    EXPECT_EQ(hudLayout(locked, HUDMode::command, AppTheme::orb, true).cancelSlotWidth, 0);
    // Classic look: hover changes nothing; slots open with the lock.
    auto classic = hudLayout(locked, HUDMode::dictation, AppTheme::classic, false);
    EXPECT_EQ(classic.cancelSlotWidth, 28);
    EXPECT_EQ(classic.finishSlotWidth, 28);
    EXPECT_TRUE(hudLayout(locked, HUDMode::command, AppTheme::classic, false).showsLauncherSymbol);
    const HUDCapsulePresentation unlocked{HUDPhase::recording(false), 0, true};
    EXPECT_EQ(hudLayout(unlocked, HUDMode::dictation, AppTheme::classic, false).leadingPadding, 10);
    EXPECT_EQ(hudLayout(unlocked, HUDMode::dictation, AppTheme::classic, false).trailingPadding,
              10);

    auto a = hudOrbAccessibility(locked, HUDMode::dictation, 0.427f);
    EXPECT_EQ(a.label, "Microphone level");
    EXPECT_EQ(a.value, "42 percent");
    EXPECT_EQ(a.actions, (std::vector<HUDAccessibilityAction>{
                             {"Cancel and discard dictation", HUDAccessibilityAction::Kind::cancel},
                             {"Finish dictation", HUDAccessibilityAction::Kind::finish}}));
    auto command = hudOrbAccessibility(locked, HUDMode::command, 0);
    EXPECT_EQ(command.label, "Listening");
    EXPECT_EQ(command.value, "0 percent");
    ASSERT_EQ(command.actions.size(), 1u);
    EXPECT_EQ(command.actions[0].name, "Finish Launcher recording");
    EXPECT_EQ(hudOrbAccessibility({HUDPhase::processing(), 1, true}, HUDMode::command, 1).value,
              "");
    EXPECT_EQ(hudOrbAccessibility({HUDPhase::confirmation("Sent"), 1, false}, HUDMode::dictation, 0)
                  .label,
              "");
    EXPECT_TRUE(hudPressCompletes(11.9, -11.9));
    EXPECT_FALSE(hudPressCompletes(12, 0));
}

TEST(HUDCapsule, HoverCountsOnlyInTheOrbLook) {
    HUDCapsuleState state(HUDPhase::recording(true));
    EXPECT_FALSE(state.hover(true, AppTheme::classic, false));
    auto entered = state.hover(true, AppTheme::orb, false);
    ASSERT_TRUE(entered);
    EXPECT_EQ(*entered, VellMotionCurve::spring(0.22));
    EXPECT_FALSE(state.hover(true, AppTheme::orb, false));
    EXPECT_EQ(*state.hover(false, AppTheme::orb, false), VellMotionCurve::easeOut(0.18));
}

// ---- Rows

TEST(NoteRow, TitleAndLength) {
    const std::pair<std::string, std::string> titles[] = {
        {"   ", "Untitled note"},
        {"Voice note", "Untitled note"},
        {"Meeting note", "Untitled note"},
        {"voice note", "voice note"},
        {"  Plan  \n", "Plan"},
    };
    for (const auto& [title, shown] : titles) {
        EXPECT_EQ(noteDisplayTitle(title), shown);
    }
    const std::pair<double, std::string> lengths[] = {
        {0, "0:00"},     {0.4, "0:00"},     {59.5, "1:00"},  {61, "1:01"},
        {3600, "60:00"}, {3599.6, "60:00"}, {5400, "90:00"}, {-5, "0:00"}};
    for (const auto& [seconds, text] : lengths) {
        EXPECT_EQ(minutesSeconds(seconds), text) << seconds;
    }
    EXPECT_FALSE(minutesSeconds(std::nan("")));
}

TEST(NoteRow, MenusFollowTheActionsGiven) {
    NoteDocument note;
    note.title = "Plan";
    note.setUserNotes(" ");
    note.updatedAt = Date(100);
    std::vector<std::string> copied;
    int copyNotes = 0;
    NoteRowActions all;
    all.open = [] {};
    all.remove = [] {};
    all.copyText = [&](const std::string& text) { copied.push_back(text); };
    all.summarize = [](const NoteSummaryTemplate&) {};
    NoteRowPresentation row({&note, 5400.0, false, false, {}}, all, {"en_US", "UTC"});
    // Notes of a single space can be copied; with no transcript there is nothing to summarise.
    EXPECT_EQ(menuOutline(row.actionsMenu()),
              (std::vector<std::string>{"Copy Notes", "(Copy Transcript)", "-", "(Summarize>)", "-",
                                        "(Show Note Folder)", "(Show Recording in Folder)", "-",
                                        "Delete Note…"}));
    EXPECT_EQ(row.actionsMenu()[3].children.size(), 6u);
    EXPECT_EQ(row.metadata(), "Jan 1, 2001, 12:01\u202FAM · 90:00");
    row.actionsMenu()[0].perform(); // no copyNotes: the notes as Markdown through copyText
    ASSERT_EQ(copied.size(), 1u);

    NoteRowActions withCopyNotes = all;
    withCopyNotes.copyNotes = [&] { ++copyNotes; };
    NoteRowPresentation custom({&note, std::nullopt, false, false, {}}, withCopyNotes,
                               {"en_US", "UTC"});
    custom.contextMenu()[1].perform();
    EXPECT_EQ(copyNotes, 1);
    EXPECT_EQ(copied.size(), 1u);
    EXPECT_EQ(custom.metadata(), "Jan 1, 2001, 12:01\u202FAM"); // the date alone, no separator

    NoteRowActions bare;
    bare.open = [] {};
    bare.remove = [] {};
    bare.copyNotes = [&] { ++copyNotes; }; // without copyText no copy items at all
    NoteRowPresentation plain({&note, {}, true, true, "failed"}, bare, {"en_US", "UTC"});
    EXPECT_EQ(menuOutline(plain.contextMenu()),
              (std::vector<std::string>{"Open", "(Show Note Folder)", "(Show Recording in Folder)",
                                        "-", "(Delete…)"}));
    EXPECT_EQ(plain.statusValue(), 1); // processing wins over the failure
    EXPECT_FALSE(plain.showsNeedsAttention());
}

TEST(TranscriptRow, MenusFollowExpansion) {
    DictationHistoryRow row{UUID(), Date(0), "text", 0, 12.34};
    int copies = 0, deletes = 0;
    TranscriptRowPresentation fixed(
        row, false, [&] { ++copies; }, [&] { ++deletes; });
    EXPECT_EQ(menuOutline(fixed.contextMenu()),
              (std::vector<std::string>{"Copy Transcript", "-", "Delete…"}));
    TranscriptRowPresentation expandable(
        row, true, [&] { ++copies; }, [&] { ++deletes; });
    EXPECT_EQ(menuOutline(expandable.actionsMenu()),
              (std::vector<std::string>{"Copy Transcript", "Show Full Transcript", "-",
                                        "Delete Dictation…"}));
    expandable.actionsMenu()[1].perform();
    EXPECT_TRUE(expandable.expanded());
    EXPECT_EQ(expandable.lineLimit(), 0);
    EXPECT_EQ(menuOutline(expandable.contextMenu())[0], "Show Less");
    expandable.deleteCommand();
    EXPECT_EQ(deletes, 1);
    EXPECT_EQ(expandable.accessibilityValue(), "0 words, 12.3 seconds");
}

TEST(SnippetRow, PreviewAndSpokenValue) {
    const std::pair<std::string, std::string> previews[] = {
        {"one\ntwo", "one two"}, {"a\r\nb", "a b"},          {"a\n\n\nb", "a b"},
        {"\n\r\n\u2028", ""},    {"tab\there", "tab\there"}, {"x\u2029y\u0085z", "x y z"},
    };
    for (const auto& [expansion, preview] : previews) {
        EXPECT_EQ(snippetPreview(expansion), preview);
    }
    const std::string exactly(120, 'a');
    EXPECT_EQ(snippetSpokenPreview(exactly), exactly);
    EXPECT_EQ(snippetSpokenPreview(exactly + "b"), exactly + "…");
    EXPECT_EQ(snippetQuotedTrigger("brb"), "“brb”");
}

TEST(CopyConfirmation, LastsAfterTheLastClick) {
    ManualScheduler clock;
    int copies = 0;
    CopyConfirmation button(clock, [&] { ++copies; });
    EXPECT_EQ(button.opacity(false), 0.001);
    for (int i = 0; i < 3; ++i) {
        button.click(false);
        clock.advance(0.5);
    }
    EXPECT_EQ(copies, 3);
    EXPECT_TRUE(button.confirmed());
    EXPECT_EQ(button.opacity(false), 1);
    EXPECT_EQ(button.accessibilityLabel(), "Copied");
    clock.advance(0.69);
    EXPECT_TRUE(button.confirmed());
    clock.advance(0.02);
    EXPECT_FALSE(button.confirmed());
    EXPECT_EQ(button.accessibilityLabel(), "Copy Transcript");
    EXPECT_EQ(CopyConfirmation::glyph(false, true).scale, 1);
    EXPECT_EQ(CopyConfirmation::glyph(false, false).blur, 4);
}

// ---- Cards and paging

TEST(GroupedCard, Positions) {
    using P = GroupedCardPosition;
    const std::tuple<long, long, P> cases[] = {{0, 1, P::only},   {0, 3, P::first},
                                               {1, 3, P::middle}, {2, 3, P::last},
                                               {0, 0, P::first},  {5, 3, P::middle}};
    for (const auto& [index, count, expected] : cases) {
        EXPECT_EQ(groupedCardPosition(index, count), expected);
    }
    EXPECT_EQ(groupedCardPosition(true, true), P::only);
    EXPECT_EQ(groupedCardPosition(false, false), P::middle);
    EXPECT_EQ(groupedCardCorners(P::middle), (CardCorners{0, 0, 0, 0}));
    EXPECT_EQ(groupedCardCorners(P::first), (CardCorners{10, 10, 0, 0}));
    EXPECT_FALSE(groupedCardShowsSeparator(P::last));
}

TEST(PaginatedCardSection, Rows) {
    using K = PaginatedRow::Kind;
    using P = GroupedCardPosition;
    struct Case {
        std::vector<std::string> ids;
        PaginationState state;
        std::vector<std::pair<K, P>> rows;
    };
    const Case cases[] = {
        {{}, {true, false, false, false}, {{K::placeholder, P::only}}},
        {{}, {true, false, false, true}, {{K::loading, P::only}}},
        {{}, {false, true, true, true}, {{K::empty, P::only}}},
        {{"a"}, {false, false, false, true}, {{K::item, P::only}}},
        {{"a"}, {false, true, false, true}, {{K::item, P::first}, {K::loadingMore, P::last}}},
        {{"a", "b", "c"},
         {false, false, true, true},
         {{K::item, P::first},
          {K::item, P::middle},
          {K::item, P::middle},
          {K::windowLimit, P::last}}},
        {{"a", "b"},
         {false, true, true, true},
         {{K::item, P::first}, {K::item, P::middle}, {K::loadingMore, P::last}}},
        {{"a", "b"},
         {true, false, false, true},
         {{K::item, P::first}, {K::item, P::middle}, {K::loadingMore, P::last}}},
    };
    for (const auto& c : cases) {
        const auto rows = paginatedRows(c.ids, c.state);
        ASSERT_EQ(rows.size(), c.rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].kind, c.rows[i].first);
            EXPECT_EQ(rows[i].position, c.rows[i].second);
        }
    }
}

TEST(PaginatedCardSection, AsksOncePerAppearanceOfTheFooter) {
    int requests = 0;
    FooterAppearance footer([&] { ++requests; });
    const bool visibility[] = {false, true, true, true, false, false, true};
    for (bool visible : visibility) {
        footer.update(visible);
    }
    EXPECT_EQ(requests, 2);
}

// ---- Readouts, insights, chooser, artwork, catalog

TEST(Readouts, RatingAndTones) {
    EXPECT_EQ(ratingAccessibilityLabel("Speed", 7, 5), "Speed, 5 out of 5");
    EXPECT_EQ(ratingAccessibilityLabel("Speed", -2, 5), "Speed, 0 out of 5");
    EXPECT_EQ(ratingAccessibilityLabel("Speed", 3, 0), "Speed, 0 out of 0");
    EXPECT_EQ(ratingFill(3, 0), 0);
    EXPECT_DOUBLE_EQ(ratingFill(3, 6), 0.5);
    for (auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        EXPECT_EQ(statusLineTextColor(BadgeTone::success, scheme),
                  systemColor(SystemColor::secondaryLabel, scheme));
        EXPECT_EQ(statusLineTextColor(BadgeTone::danger, scheme),
                  toneForeground(BadgeTone::danger, scheme));
    }
}

TEST(Insights, BarHeightsAndPaints) {
    EXPECT_EQ(insightsBarHeightValue(0, 1), 1);
    EXPECT_EQ(insightsBarHeightValue(0, 12), 1);
    EXPECT_EQ(insightsBarHeightValue(0, 100), 8);
    EXPECT_EQ(insightsBarHeightValue(40, 100), 40);
    const auto& palette = ProductPalette::of(VellProduct::dictation);
    DictationDayActivity todayEmpty{Date(0), 0, true};
    DictationDayActivity today{Date(0), 5, true};
    DictationDayActivity other{Date(0), 5, false};
    EXPECT_EQ(insightsBarPaint(todayEmpty, {}).color, palette.c.withAlpha(0.16));
    EXPECT_EQ(insightsBarPaint(today, {}).gradientBottom, palette.b);
    EXPECT_EQ(insightsBarPaint(other, {AppTheme::orb, ColorScheme::dark}).color,
              palette.b.withAlpha(0.45));
    EXPECT_EQ(
        insightsBarPaint(other, {AppTheme::orb, ColorScheme::light, Contrast::increased}).color,
        palette.c.withAlpha(0.7));
    EXPECT_EQ(insightsBarPaint(todayEmpty, {AppTheme::classic}).color.alpha, 0.08);
    EXPECT_EQ(insightsBarPaint(today, {AppTheme::classic}).color.alpha, 0.78);
}

TEST(Chooser, StateMachine) {
    using Option = ChooserOption<std::string>;
    std::string selection = "none";
    ChooserState<std::string> chooser(
        {Option{"a", "Alpha", {}, {}, {}, "Fast"},
         Option{"b", "Beta", {}, {}, "Needs a download", {}},
         Option{"c", "Gamma", {}, {}, {}, "Fast"}, Option{"a", "Alpha again", {}, {}, {}, {}}},
        "Choose…", [&] { return selection; }, [&](const std::string& id) { selection = id; });
    EXPECT_EQ(chooser.currentTitle(), "Choose…");
    EXPECT_EQ(chooser.groupTitles(), (std::vector<std::string>{"Fast", "Other"}));
    EXPECT_EQ(chooser.panelHeight(), 320);
    chooser.press();
    EXPECT_TRUE(chooser.isPresented());
    EXPECT_EQ(chooser.detailOption(), nullptr);
    EXPECT_TRUE(chooser.returnKey()); // nothing highlighted: handled, stays open
    EXPECT_TRUE(chooser.isPresented());
    chooser.highlight("b");
    chooser.returnKey(); // unavailable: stays open, selection unchanged
    EXPECT_EQ(selection, "none");
    EXPECT_EQ(chooser.detailOption()->title, "Beta");
    chooser.highlight("a");
    chooser.returnKey();
    EXPECT_EQ(selection, "a");
    EXPECT_FALSE(chooser.isPresented());
    EXPECT_EQ(chooser.currentTitle(), "Alpha"); // the first of two equal identifiers
    chooser.highlight("c");
    chooser.press(); // reopening highlights the selection, not the last hovered row
    EXPECT_EQ(chooser.highlighted(), "a");
    chooser.dismiss();
    EXPECT_FALSE(chooser.isPresented());
}

TEST(AgentArtwork, KeysAndMenuSizes) {
    EXPECT_EQ(connectionArtworkFiles().size(), 6u);
    EXPECT_EQ(artworkKey(AgentAccessClient::codex), "chatgpt");
    EXPECT_EQ(artworkKey(AgentAccessClient::other), std::nullopt);
    EXPECT_EQ(menuImageSize({1024, 1024}), (ArtworkSize{18, 18}));
    EXPECT_EQ(menuImageSize({300, 200}), (ArtworkSize{18, 12}));
    const auto tile = bareMarkTile(28);
    EXPECT_NEAR(tile.tile, 22.4, 1e-9);
    EXPECT_NEAR(tile.radius, 5.04, 1e-9);
    EXPECT_NEAR(tile.glyph, 13.888, 1e-9);
}

TEST(ApplicationCatalog, ListsEachApplicationOnceWithoutThisOne) {
    platform::testing::FakeApplicationDirectory directory;
    directory.applications = {
        {"org.example.Zed", "zed", "", "", true},
        {"ORG.EXAMPLE.TWO ", "Two", "first", "", true},
        {"org.example.two", "Two", "second", "", true},
        {"com.korvane.vell.mac.dev.x", "Vell", "", "", true},
        {"org.example.tray", "Tray", "", "", false},
        {"org.example.Alpha", "Zed", "", "", true},
        {"  ", "Blank", "", "", true},
    };
    ApplicationCatalog catalog(directory);
    std::vector<std::string> listed;
    for (const auto& app : catalog.applications()) {
        listed.push_back(app.displayName + "/" + app.bundleIdentifier + "/" + app.icon);
    }
    EXPECT_EQ(listed, (std::vector<std::string>{"Two/org.example.two/second",
                                                "Zed/org.example.alpha/", "zed/org.example.zed/"}));
    const auto stored = catalog.presentation(" Org.Gone ", "Gone App");
    EXPECT_EQ(stored.bundleIdentifier, " org.gone ");
    EXPECT_EQ(stored.displayName, "Gone App");
    EXPECT_EQ(catalog.presentation("ORG.EXAMPLE.ZED", "x").displayName, "zed");
    EXPECT_FALSE(catalog.chosen({"com.korvane.vell.mac", "Vell", "", "", true}));

    std::optional<std::string> front = "com.korvane.vell.mac";
    WorkspaceApplicationIdentifier identifier([&] { return front; });
    EXPECT_FALSE(identifier.frontmostExternalApplication());
    front = " Org.Example.Zed";
    EXPECT_EQ(identifier.frontmostExternalApplication(), ApplicationIdentity{"org.example.zed"});
}

} // namespace
} // namespace vell::design

namespace vell::design {
namespace {

TEST(CollapsibleSearch, OpensAndClosesOnlyOnceTheFieldHasShrunk) {
    std::vector<bool> reports;
    CollapsibleSearchState search([&](bool shown) { reports.push_back(shown); });
    using F = CollapsibleSearchState::Field;
    search.windowUpdated(F{});
    EXPECT_TRUE(reports.empty());

    search.open(F{false, false, 32, true}); // a click into the field
    EXPECT_TRUE(search.isShown());
    EXPECT_EQ(search.compactWidth(), 32);
    search.clickElsewhere(F{true, false, 200, true});
    EXPECT_TRUE(search.wantsTicks());
    search.tick(F{false, false, 120, false});  // still shrinking
    search.tick(F{false, false, 32.4, false}); // narrow, but a parent still moves
    EXPECT_TRUE(search.isShown());
    search.open(F{false, false, 60, false}); // clicking back in cancels the closing
    EXPECT_FALSE(search.wantsTicks());
    EXPECT_EQ(search.compactWidth(), 32); // measured only while closed
    search.editingEnded();
    search.tick(F{false, false, 32.4, true});
    EXPECT_FALSE(search.isShown());
    EXPECT_FALSE(search.wantsTicks());
    EXPECT_EQ(reports, (std::vector<bool>{true, false}));
}

TEST(CollapsibleSearch, TextKeepsItOpenUntilCleared) {
    CollapsibleSearchState search({});
    using F = CollapsibleSearchState::Field;
    search.open(F{});
    search.clickElsewhere(F{false, true, 200, true});
    search.tick(F{false, true, 200, true}); // it holds text: the watch stops, it stays open
    EXPECT_FALSE(search.wantsTicks());
    EXPECT_TRUE(search.isShown());
    search.windowUpdated(F{true, false, 200, true}); // cleared while still edited
    EXPECT_TRUE(search.isShown());
    search.windowUpdated(F{false, false, 30, true});
    EXPECT_FALSE(search.isShown());
    // A click elsewhere while closed and not edited changes nothing.
    search.clickElsewhere(F{});
    EXPECT_FALSE(search.wantsTicks());
}

} // namespace
} // namespace vell::design

#include "VellDesign/Theme/DesignEnvironmentSource.hpp"
#include "VellPlatform/testing/Appearance/FakeAppearance.hpp"

namespace vell::design {
namespace {

TEST(DesignEnvironmentSource, FollowsTheDesktopAndTheThemeSetting) {
    platform::testing::FakeAppearance desktop({true, false, false});
    DesignEnvironmentSource source(desktop, AppTheme::orb);
    EXPECT_EQ(source.current(), (DesignEnvironment{AppTheme::orb, ColorScheme::dark}));
    std::vector<DesignEnvironment> seen;
    source.observe([&](const DesignEnvironment& e) { seen.push_back(e); });
    desktop.set({true, true, true});
    source.setTheme(AppTheme::classic);
    source.setTheme(AppTheme::classic); // unchanged: nobody is told
    desktop.set({false, true, true});
    EXPECT_EQ(seen, (std::vector<DesignEnvironment>{
                        {AppTheme::orb, ColorScheme::dark, Contrast::increased, true},
                        {AppTheme::classic, ColorScheme::dark, Contrast::increased, true},
                        {AppTheme::classic, ColorScheme::light, Contrast::increased, true}}));
}

} // namespace
} // namespace vell::design
