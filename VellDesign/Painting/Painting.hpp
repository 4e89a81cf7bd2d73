#pragma once
// The design components drawn with QPainter: each function draws one component at a place, from
// its values and the environment, and returns nothing else. A frame is a pure function of its
// arguments (time included), so tests render any instant offscreen. Main thread (Qt GUI).

#include "VellDesign/GroupedCard/GroupedCard.hpp"
#include "VellDesign/Keycaps/KeycapLegend.hpp"
#include "VellDesign/Orb/OrbMotion.hpp"
#include "VellDesign/Readouts/Readouts.hpp"
#include "VellDesign/RecordingAndHUD/HUDCapsulePresentation.hpp"
#include "VellDesign/RecordingAndHUD/MeterPresentation.hpp"
#include "VellDesign/Theme/Theme.hpp"

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QPainter;
class QImage;

namespace vell::design {

QColor toQColor(const Color& color);

// Keycaps
QSizeF keycapSize(const std::string& cap);
void paintKeycap(QPainter& p, QPointF topLeft, const std::string& cap, bool isPressed,
                 const DesignEnvironment& environment);
QSizeF shortcutKeycapsSize(const ShortcutKeycapsContent& content);
void paintShortcutKeycaps(QPainter& p, QPointF topLeft, const ShortcutKeycapsContent& content,
                          bool isPressed, const DesignEnvironment& environment);
// `pressDepth` 0 up, 1 down: the frame of a press animation.
void paintKeycap(QPainter& p, QPointF topLeft, const std::string& cap, double pressDepth,
                 const DesignEnvironment& environment);
void paintShortcutKeycaps(QPainter& p, QPointF topLeft, const ShortcutKeycapsContent& content,
                          double pressDepth, const DesignEnvironment& environment);

// Meter: the bars at the given heights, white, at `opacity`; 40.5 × 16.
void paintMeter(QPainter& p, QPointF topLeft, const std::vector<double>& heights, double opacity);
// Recording dot fitted into `rect`.
void paintRecordingDot(QPainter& p, const QRectF& rect, const RecordingDotLook& look,
                       PulseFrame pulse);

// The product orb at the centre of `rect` (diameter: the smaller side).
struct OrbFrame {
    VellProduct product = VellProduct::dictation;
    OrbMode mode = OrbMode::rest;
    double level = 0;
    // Clockwise degrees of the gradient disc (start angle included) and of the ring.
    double rotorAngle = 120;
    double ringAngle = 0;
    // 0...1 of the ring's fade; the still orb shows it fully in processing.
    double ringOpacity = 0;
    // Swelling and glow, eased by the caller; the still orb uses 1 and 0.
    double scale = 1;
    double glow = 0;
    double glyphOpacity = 1;
};
void paintOrb(QPainter& p, const QRectF& rect, const OrbFrame& frame,
              const DesignEnvironment& environment);
// The keys of the orb artwork rendered so far ("gradient-dictation-44.0-2.0"): each blurred disc
// is rendered once per product, diameter and pixel scale and shared by every orb.
std::vector<std::string> orbArtworkKeys();
// The still orb's frame: no rotation beyond the start angle, no level response.
OrbFrame stillOrbFrame(VellProduct product, OrbMode mode);
// The turning orb at `time` seconds with a rotor that has followed the speed changes.
OrbFrame turningOrbFrame(VellProduct product, OrbMode mode, double level, const OrbRotor& rotor,
                         double time);

// HUD capsule: its ideal size and its drawing (dark scheme inside, always).
struct HUDFrame {
    HUDCapsulePresentation presentation;
    HUDMode mode = HUDMode::dictation;
    AppTheme theme = AppTheme::orb;
    bool hovered = false;
    bool showsSurface = true;
    float level = 0;
    double time = 0;
    bool reduceMotion = false;
    // While the capsule reshapes: its width now (else its ideal width), and the orb's angle
    // (else the angle it has turned to at `time` from its start).
    std::optional<double> width = std::nullopt;
    std::optional<double> orbAngle = std::nullopt;
};
QSizeF hudCapsuleSize(const HUDFrame& frame);
void paintHUDCapsule(QPainter& p, QPointF topLeft, const HUDFrame& frame);

// Grouped card slice behind a row of `rect` (the card is inset 20 points on both sides).
void paintGroupedCardBackground(QPainter& p, const QRectF& rect, GroupedCardPosition position,
                                const DesignEnvironment& environment);

// Readouts
QSizeF badgeSize(const std::string& text);
void paintBadge(QPainter& p, QPointF topLeft, const std::string& text, BadgeTone tone,
                ColorScheme scheme);
void paintStatusLine(QPainter& p, QPointF topLeft, const std::string& text,
                     const std::string& symbol, BadgeTone tone, ColorScheme scheme);

// Empty placeholders: the whole-area state (large symbol, title, message, centred) and the
// compact row inside a card.
void paintEmptyState(QPainter& p, const QRectF& rect, const std::string& title,
                     const std::string& symbol, const std::string& message,
                     const DesignEnvironment& environment);
double emptyRowHeight(double width, const std::string& title, const std::string& message);
void paintEmptyRow(QPainter& p, const QRectF& rect, const std::string& title,
                   const std::string& message, const DesignEnvironment& environment);

// A labelled gauge ("Speed" and a bar 120 wide) and a progress line with message and detail.
void paintRatingBar(QPainter& p, const QRectF& rect, const std::string& label, long long value,
                    long long steps, const DesignEnvironment& environment);
// `fraction` absent: an indeterminate bar, drawn at `time`.
void paintProgressLine(QPainter& p, const QRectF& rect, std::optional<double> fraction,
                       const std::string& message, const std::optional<std::string>& detail,
                       const DesignEnvironment& environment, double time = 0);

// The insights row: today's three figures and the seven-day chart.
struct InsightsData {
    long long todayWords = 0, averageWPM = 0, minutesSpoken = 0, weekWords = 0;
    long long chartMaximum = 1;
    std::vector<std::pair<long long, bool>> days; // words, isToday; oldest first
    // Each day's full date as accessibility reads it ("Wednesday, December 17"); may be empty.
    std::vector<std::string> dayNames = {};
};
QSizeF insightsRowSize(double width, bool showsTodayHeading, AppTheme theme);
// Which number size fits `width` (0 regular, 1 smaller, 2 smallest).
int insightsNumberSize(double width, const InsightsData& data, AppTheme theme,
                       const std::string& locale);
void paintInsightsRow(QPainter& p, const QRectF& rect, const InsightsData& data,
                      bool showsTodayHeading, const DesignEnvironment& environment,
                      const std::string& locale);

// An image of `logicalSize` at `devicePixelRatio`, transparent, drawn by `draw`.
QImage renderImage(QSizeF logicalSize, double devicePixelRatio,
                   const std::function<void(QPainter&)>& draw);

} // namespace vell::design
