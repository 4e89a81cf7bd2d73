#include "GallerySheets.hpp"

#include "VellCore/Dictation/DictationShortcutBinding.hpp"
#include "VellDesign/Painting/Painting.hpp"
#include "VellDesign/Tokens/BrandTokens.hpp"

#include <QPainter>

namespace vell::design {

namespace {
const DesignEnvironment light{};
const DesignEnvironment dark{AppTheme::orb, ColorScheme::dark};

QString schemeName(const DesignEnvironment& e) {
    return QString(e.theme == AppTheme::orb ? "orb" : "classic") + "-" +
           (e.scheme == ColorScheme::dark ? "dark" : "light") +
           (e.contrast == Contrast::increased ? "-contrast" : "");
}

// A picture on the environment's page colour, with a margin.
GalleryPicture onPage(QString name, QSizeF size, DesignEnvironment env,
                      std::function<void(QPainter&)> draw) {
    return {name + "-" + schemeName(env), [=](double ratio) {
                return renderImage(size + QSizeF(16, 16), ratio, [&](QPainter& p) {
                    p.fillRect(QRectF(QPointF(0, 0), size + QSizeF(16, 16)),
                               toQColor(VellSurface::color(VellSurfaceRole::page, env)));
                    p.translate(8, 8);
                    draw(p);
                });
            }};
}

std::vector<DesignEnvironment> environments() {
    return {light,
            dark,
            {AppTheme::orb, ColorScheme::light, Contrast::increased},
            {AppTheme::classic, ColorScheme::light},
            {AppTheme::classic, ColorScheme::dark}};
}
} // namespace

std::vector<GalleryPicture> galleryPictures() {
    std::vector<GalleryPicture> pictures;
    // Keycaps
    const auto commandShift = DictationShortcutBinding::keyboard(
        {49, {ActivationModifiers::command, ActivationModifiers::shift}, "Space"});
    struct KeycapCase {
        const char* name;
        DictationShortcutBinding binding;
        KeycapGesture gesture;
        bool verb, capitalize, repeat, pressed;
    };
    const KeycapCase keycaps[] = {
        {"keycaps-hold-fn", DictationShortcutBinding::function(), KeycapGesture::hold, true, true,
         false, false},
        {"keycaps-doubletap-fn", DictationShortcutBinding::function(), KeycapGesture::doubleTap,
         true, true, true, false},
        {"keycaps-press-combo", commandShift, KeycapGesture::press, false, false, false, false},
        {"keycaps-press-combo-pressed", commandShift, KeycapGesture::press, false, false, false,
         true},
    };
    for (const auto& env : environments()) {
        for (const auto& k : keycaps) {
            const auto content = shortcutKeycapsContent(
                *KeycapLegend::resolve(k.binding, k.gesture), k.verb, k.capitalize, k.repeat);
            pictures.push_back(onPage(k.name, shortcutKeycapsSize(content), env, [=](QPainter& p) {
                paintShortcutKeycaps(p, QPointF(0, 0), content, k.pressed, env);
            }));
        }
    }
    // Orbs: every product and mode, still and turning at one instant.
    for (const auto& env :
         {light, dark, DesignEnvironment{AppTheme::orb, ColorScheme::dark, Contrast::increased}}) {
        for (VellProduct product : allProducts) {
            for (auto [mode, modeName] : {std::pair{OrbMode::rest, "rest"},
                                          {OrbMode::listening, "listening"},
                                          {OrbMode::processing, "processing"},
                                          {OrbMode::done, "done"},
                                          {OrbMode::recordingSlow, "recordingSlow"},
                                          {OrbMode::paused, "paused"}}) {
                const QString name =
                    QString("orb-%1-%2").arg(QString::fromUtf8(rawValue(product).data()), modeName);
                pictures.push_back(onPage(name + "-still", {44, 44}, env, [=](QPainter& p) {
                    paintOrb(p, QRectF(0, 0, 44, 44), stillOrbFrame(product, mode), env);
                }));
                pictures.push_back(onPage(name + "-turning-t1.3", {44, 44}, env, [=](QPainter& p) {
                    OrbRotor rotor(product, 0, orbMotionValues(mode, 0.8).degreesPerSecond);
                    paintOrb(p, QRectF(0, 0, 44, 44),
                             turningOrbFrame(product, mode, 0.8, rotor, 1.3), env);
                }));
            }
        }
    }
    // Meter and recording dot
    for (auto [level, active, name] : {std::tuple{0.0f, true, "meter-silent"},
                                       {0.5f, true, "meter-half"},
                                       {1.0f, true, "meter-full"},
                                       {1.0f, false, "meter-processing"}}) {
        pictures.push_back(onPage(name, {40.5, 16}, dark, [=](QPainter& p) {
            p.fillRect(QRectF(-8, -8, 60, 40), Qt::black);
            paintMeter(p, QPointF(0, 0), MeterPresentation::barHeights(level, active),
                       MeterPresentation::opacity(active));
        }));
    }
    for (auto [capturing, paused, t, name] : {std::tuple{true, false, 0.0, "dot-recording"},
                                              {true, false, 0.8, "dot-recording-pulsed"},
                                              {true, true, 0.0, "dot-paused"},
                                              {false, false, 0.0, "dot-idle"}}) {
        pictures.push_back(onPage(name, {12, 12}, light, [=](QPainter& p) {
            const auto look = recordingDotLook(capturing, paused);
            paintRecordingDot(p, QRectF(0, 0, 12, 12), look,
                              recordingDotPulse(look.isActive, false, t));
        }));
    }
    // HUD capsule: both looks, both modes, every phase, hovered and not
    for (AppTheme theme : allAppThemes) {
        for (HUDMode mode : {HUDMode::dictation, HUDMode::command}) {
            for (auto [phase, phaseName] :
                 {std::pair{HUDPhase::recording(false), "recording"},
                  {HUDPhase::recording(true), "locked"},
                  {HUDPhase::processing(), "processing"},
                  {HUDPhase::confirmation("Pasted into Notes"), "confirmation"}}) {
                for (bool hovered : {false, true}) {
                    HUDFrame frame{{phase, 1, true}, mode, theme, hovered, true, 0.6f, 0.4, false};
                    const QString name =
                        QString("hud-%1-%2-%3%4")
                            .arg(theme == AppTheme::orb ? "orb" : "classic",
                                 mode == HUDMode::dictation ? "dictation" : "command", phaseName,
                                 hovered ? "-hovered" : "");
                    pictures.push_back(onPage(name, hudCapsuleSize(frame), light, [=](QPainter& p) {
                        paintHUDCapsule(p, QPointF(0, 0), frame);
                    }));
                }
            }
        }
    }
    // Grouped card of three rows, badges and status lines
    for (const auto& env : environments()) {
        pictures.push_back(onPage("grouped-card-three-rows", {240, 108}, env, [=](QPainter& p) {
            for (int i = 0; i < 3; ++i) {
                paintGroupedCardBackground(p, QRectF(0, 36.0 * i, 240, 36),
                                           groupedCardPosition(long(i), 3L), env);
            }
        }));
        pictures.push_back(onPage("readouts", {220, 70}, env, [=](QPainter& p) {
            double x = 0;
            for (auto [tone, text] : {std::pair{BadgeTone::neutral, "Idle"},
                                      {BadgeTone::success, "Ready"},
                                      {BadgeTone::warning, "Slow"},
                                      {BadgeTone::danger, "Failed"}}) {
                paintBadge(p, QPointF(x, 0), text, tone, env.scheme);
                x += badgeSize(text).width() + 6;
            }
            paintStatusLine(p, QPointF(0, 26), "Needs attention", "exclamationmark.triangle",
                            BadgeTone::warning, env.scheme);
            paintStatusLine(p, QPointF(0, 48), "Installed", "checkmark.circle.fill",
                            BadgeTone::success, env.scheme);
        }));
    }
    return pictures;
}

} // namespace vell::design
