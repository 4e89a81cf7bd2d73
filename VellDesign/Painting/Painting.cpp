#include "VellDesign/Painting/Painting.hpp"

#include "VellDesign/Assets/Symbols.hpp"
#include "VellDesign/Tokens/BrandTokens.hpp"

#include <QConicalGradient>
#include <QFontMetricsF>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

namespace vell::design {

QColor toQColor(const Color& color) {
    // Display P3 colours are drawn as their sRGB neighbours: the offscreen surfaces are sRGB.
    return QColor::fromRgbF(
        float(std::clamp(color.red, 0.0, 1.0)), float(std::clamp(color.green, 0.0, 1.0)),
        float(std::clamp(color.blue, 0.0, 1.0)), float(std::clamp(color.alpha, 0.0, 1.0)));
}

namespace {
QColor white(double alpha) {
    return QColor::fromRgbF(1, 1, 1, float(alpha));
}
QColor black(double alpha) {
    return QColor::fromRgbF(0, 0, 0, float(alpha));
}

QPainterPath roundedRect(const QRectF& rect, double radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

QPainterPath capsulePath(const QRectF& rect) {
    return roundedRect(rect, std::min(rect.width(), rect.height()) / 2);
}

double textWidth(const QFont& font, const std::string& text) {
    return QFontMetricsF(font).horizontalAdvance(QString::fromStdString(text));
}

QFont keycapFont() {
    return designFont(BrandTokens::keycap().fontSize, QFont::Medium);
}
QFont hudFont() {
    return designFont(13, QFont::Medium);
}
} // namespace

QImage renderImage(QSizeF logicalSize, double devicePixelRatio,
                   const std::function<void(QPainter&)>& draw) {
    QImage image((logicalSize * devicePixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    draw(painter);
    return image;
}

// ---- Keycaps

QSizeF keycapSize(const std::string& cap) {
    const auto& k = BrandTokens::keycap();
    const double width =
        std::max(k.minWidth, textWidth(keycapFont(), cap) + 2 * k.paddingHorizontal);
    // Whole points keep the outline crisp.
    return {std::round(width), k.minHeight + k.shadowY};
}

void paintKeycap(QPainter& p, QPointF topLeft, const std::string& cap, bool isPressed,
                 const DesignEnvironment& environment) {
    paintKeycap(p, topLeft, cap, isPressed ? 1.0 : 0.0, environment);
}

void paintKeycap(QPainter& p, QPointF topLeft, const std::string& cap, double pressDepth,
                 const DesignEnvironment& environment) {
    const auto& k = BrandTokens::keycap();
    const bool dark = environment.scheme == ColorScheme::dark;
    const QSizeF size = keycapSize(cap);
    // The key sinks by up to 1 point (a spring may overshoot a little); the sheen flattens.
    const double t = std::clamp(pressDepth, 0.0, 1.0);
    const QRectF key(topLeft + QPointF(0, pressDepth), QSizeF(size.width(), k.minHeight));
    p.save();
    p.setPen(Qt::NoPen);
    // The shadow's lower edge stays where it was: the pressed key sits on it.
    const QRectF shadow = QRectF(topLeft, key.size()).translated(0, k.shadowY);
    p.fillPath(roundedRect(shadow, k.radius), black(dark ? 0.45 : 0.08));
    p.fillPath(roundedRect(key, k.radius),
               toQColor(systemColor(SystemColor::controlBackground, environment.scheme)));
    QLinearGradient sheen(key.topLeft(), key.bottomLeft());
    if (dark) {
        sheen.setColorAt(0, white(0.16 + (0.06 - 0.16) * t));
        sheen.setColorAt(1, white(0.06));
    } else {
        sheen.setColorAt(0, black(0.05 * t));
        sheen.setColorAt(1, black(0.03 + 0.02 * t));
    }
    p.fillPath(roundedRect(key, k.radius), sheen);
    const double strokeAlpha =
        environment.contrast == Contrast::increased ? k.strokeAlphaIncreased : k.strokeAlpha;
    const double inset = k.strokeWidth / 2;
    p.setPen(QPen(dark ? white(strokeAlpha) : black(strokeAlpha), k.strokeWidth));
    p.setBrush(Qt::NoBrush);
    p.drawPath(roundedRect(key.adjusted(inset, inset, -inset, -inset), k.radius - inset));
    p.setFont(keycapFont());
    p.setPen(toQColor(systemColor(SystemColor::label, environment.scheme)).rgb());
    p.drawText(key, Qt::AlignCenter, QString::fromStdString(cap));
    p.restore();
}

namespace {
constexpr double keycapSpacing = 8;
QFont verbFont() {
    return designFont(13);
}
} // namespace

QSizeF shortcutKeycapsSize(const ShortcutKeycapsContent& content) {
    double width = 0;
    double height = BrandTokens::keycap().minHeight + BrandTokens::keycap().shadowY;
    auto add = [&](double w) { width += (width > 0 ? keycapSpacing : 0) + w; };
    if (content.verbText) {
        add(std::ceil(textWidth(verbFont(), *content.verbText)));
    }
    for (const auto& key : content.keys) {
        add(keycapSize(key).width());
    }
    return {width, height};
}

void paintShortcutKeycaps(QPainter& p, QPointF topLeft, const ShortcutKeycapsContent& content,
                          bool isPressed, const DesignEnvironment& environment) {
    paintShortcutKeycaps(p, topLeft, content, isPressed ? 1.0 : 0.0, environment);
}

void paintShortcutKeycaps(QPainter& p, QPointF topLeft, const ShortcutKeycapsContent& content,
                          double pressDepth, const DesignEnvironment& environment) {
    double x = topLeft.x();
    const double height = shortcutKeycapsSize(content).height();
    if (content.verbText) {
        const double w = std::ceil(textWidth(verbFont(), *content.verbText));
        p.save();
        p.setFont(verbFont());
        p.setPen(toQColor(systemColor(SystemColor::secondaryLabel, environment.scheme)));
        p.drawText(QRectF(x, topLeft.y(), w, height - BrandTokens::keycap().shadowY),
                   Qt::AlignVCenter | Qt::AlignLeft, QString::fromStdString(*content.verbText));
        p.restore();
        x += w + keycapSpacing;
    }
    for (const auto& key : content.keys) {
        paintKeycap(p, QPointF(x, topLeft.y()), key, pressDepth, environment);
        x += keycapSize(key).width() + keycapSpacing;
    }
}

// ---- Meter and dot

void paintMeter(QPainter& p, QPointF topLeft, const std::vector<double>& heights, double opacity) {
    const auto& m = BrandTokens::capsule().meter;
    const double rowWidth = m.barCount * m.barWidth + (m.barCount - 1) * m.barGap;
    double x = topLeft.x() + (m.width - rowWidth) / 2;
    p.save();
    p.setOpacity(p.opacity() * opacity);
    for (double h : heights) {
        const QRectF bar(x, topLeft.y() + (m.height - h) / 2, m.barWidth, h);
        p.fillPath(capsulePath(bar), Qt::white);
        x += m.barWidth + m.barGap;
    }
    p.restore();
}

void paintRecordingDot(QPainter& p, const QRectF& rect, const RecordingDotLook& look,
                       PulseFrame pulse) {
    const double side = std::min(rect.width(), rect.height());
    QRectF circle(0, 0, side, side);
    circle.moveCenter(rect.center());
    const QColor red = toQColor(BrandTokens::recording());
    p.save();
    p.translate(circle.center());
    p.scale(pulse.scale, pulse.scale);
    p.translate(-circle.center());
    p.setOpacity(p.opacity() * pulse.opacity);
    p.setPen(Qt::NoPen);
    if (look.isFilled) {
        p.setBrush(red);
        p.drawEllipse(circle);
    } else {
        QPen pen(red, 1.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(circle.adjusted(0.75, 0.75, -0.75, -0.75));
    }
    p.restore();
}

// ---- Orb

OrbFrame stillOrbFrame(VellProduct product, OrbMode mode) {
    OrbFrame frame;
    frame.product = product;
    frame.mode = mode;
    frame.rotorAngle = orbStartAngle(product);
    frame.ringOpacity = mode == OrbMode::processing ? 1 : 0;
    return frame;
}

OrbFrame turningOrbFrame(VellProduct product, OrbMode mode, double level, const OrbRotor& rotor,
                         double time) {
    const OrbMotionValues values = orbMotionValues(mode, level);
    OrbFrame frame;
    frame.product = product;
    frame.mode = mode;
    frame.level = level;
    frame.rotorAngle = rotor.angleAt(time);
    frame.ringAngle = orbRingAngleAt(time);
    frame.ringOpacity = values.showsRing ? 1 : 0;
    frame.scale = values.scale;
    frame.glow = values.glow;
    return frame;
}

namespace {
// Three passes of a box blur approach a Gaussian; premultiplied pixels blur without dark fringes.
void boxBlur(QImage& image, int radius) {
    if (radius < 1) {
        return;
    }
    const int w = image.width(), h = image.height();
    std::vector<int> line(std::max(w, h) * 4);
    auto pass = [&](bool horizontal) {
        const int length = horizontal ? w : h, count = horizontal ? h : w;
        for (int k = 0; k < count; ++k) {
            auto pixel = [&](int i) -> QRgb& {
                return reinterpret_cast<QRgb*>(
                    image.scanLine(horizontal ? k : i))[horizontal ? i : k];
            };
            for (int i = 0; i < length; ++i) {
                const QRgb p = pixel(i);
                line[4 * i] = qRed(p);
                line[4 * i + 1] = qGreen(p);
                line[4 * i + 2] = qBlue(p);
                line[4 * i + 3] = qAlpha(p);
            }
            for (int i = 0; i < length; ++i) {
                int sum[4] = {0, 0, 0, 0};
                int n = 0;
                for (int j = std::max(0, i - radius); j <= std::min(length - 1, i + radius);
                     ++j, ++n) {
                    for (int c = 0; c < 4; ++c) {
                        sum[c] += line[4 * j + c];
                    }
                }
                pixel(i) = qRgba(sum[0] / n, sum[1] / n, sum[2] / n, sum[3] / n);
            }
        }
    };
    for (int i = 0; i < 3; ++i) {
        pass(true);
        pass(false);
    }
}

// The conic disc of 1.5 d, blurred with a radius of 0.12 d, drawn at half resolution (the blur
// hides it) so that it costs little.
QImage renderOrbGradient(const ProductPalette& palette, double diameter, double ratio) {
    const double scale = ratio / 2;
    const int side = std::max(4, int(std::ceil(1.5 * diameter * scale)));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(side / 2.0, side / 2.0);
        QConicalGradient conic(QPointF(0, 0), 0);
        for (const auto& stop : palette.orbStops()) {
            // Qt's conic runs counter-clockwise; the orb's runs clockwise from angle 0.
            conic.setColorAt(1 - stop.location, toQColor(stop.color));
        }
        p.fillRect(QRectF(-side, -side, 2 * side, 2 * side), conic);
    }
    // Three box passes of radius r blur like a Gaussian of about r.
    boxBlur(image, int(std::lround(0.12 * diameter * scale / 1.7)));
    return image;
}

// Shared by every orb for the life of the process: one blurred disc per product, diameter and
// pixel scale, turned when it is drawn. Main thread only, so it is not locked.
std::map<std::string, QImage>& orbArtworkCache() {
    static std::map<std::string, QImage> cache;
    return cache;
}

const QImage& orbGradient(VellProduct product, double diameter, double ratio) {
    auto& cache = orbArtworkCache();
    const std::string key =
        fmt::format("gradient-{}-{:.1f}-{:.1f}", rawValue(product), diameter, ratio);
    auto it = cache.find(key);
    if (it == cache.end()) {
        it = cache.emplace(key, renderOrbGradient(ProductPalette::of(product), diameter, ratio))
                 .first;
    }
    return it->second;
}
} // namespace

std::vector<std::string> orbArtworkKeys() {
    std::vector<std::string> keys;
    for (const auto& [key, image] : orbArtworkCache()) {
        keys.push_back(key);
    }
    return keys;
}

void paintOrb(QPainter& p, const QRectF& rect, const OrbFrame& frame,
              const DesignEnvironment& environment) {
    const double d = std::min(rect.width(), rect.height());
    if (d <= 0) {
        return;
    }
    const auto& palette = ProductPalette::of(frame.product);
    const QPointF centre = rect.center();
    const double ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The glow: a soft halo in the palette's glow colour behind the scaled disc.
    {
        const double radius = d / 2 * frame.scale + d * (0.08 + 0.4 * frame.glow);
        QColor glow = toQColor(palette.glow);
        glow.setAlphaF(float(palette.glow.alpha * (0.35 + 0.65 * frame.glow)));
        QRadialGradient halo(centre, radius);
        const double inner = d / 2 * frame.scale / radius;
        halo.setColorAt(std::max(0.0, inner - 0.15), glow);
        QColor clear = glow;
        clear.setAlpha(0);
        halo.setColorAt(1, clear);
        p.setPen(Qt::NoPen);
        p.setBrush(halo);
        p.drawEllipse(centre, radius, radius);
    }
    p.translate(centre);
    p.scale(frame.scale, frame.scale);
    const QRectF disc(-d / 2, -d / 2, d, d);
    QPainterPath circle;
    circle.addEllipse(disc);
    p.save();
    p.setClipPath(circle);
    p.fillRect(disc, toQColor(palette.b));
    p.save();
    p.rotate(frame.rotorAngle);
    p.drawImage(QRectF(-0.75 * d, -0.75 * d, 1.5 * d, 1.5 * d),
                orbGradient(frame.product, d, ratio));
    p.restore();
    QRadialGradient highlight(QPointF(-d / 2 + 0.32 * d, -d / 2 + 0.28 * d), 0.42 * d);
    highlight.setColorAt(0, white(0.45));
    highlight.setColorAt(1, white(0));
    p.fillRect(disc, highlight);
    p.restore();
    p.restore();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(centre);
    if (frame.ringOpacity > 0) {
        const double ringSide = 1.25 * d;
        const double width = std::max(1.0, 0.075 * d);
        QConicalGradient ring(QPointF(0, 0), 0);
        ring.setColorAt(1.0, white(0.16));
        ring.setColorAt(0.65, white(0.16));
        ring.setColorAt(0.0, white(0.95));
        p.save();
        p.rotate(frame.ringAngle);
        p.setOpacity(p.opacity() * frame.ringOpacity);
        p.setPen(QPen(QBrush(ring), width));
        p.setBrush(Qt::NoBrush);
        const double r = (ringSide - width) / 2;
        p.drawEllipse(QPointF(0, 0), r, r);
        p.restore();
    }
    if (environment.contrast == Contrast::increased) {
        QColor outline = toQColor(systemColor(SystemColor::label, environment.scheme));
        outline.setAlphaF(0.4f);
        p.setPen(QPen(outline, 0.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(0, 0), d / 2 - 0.25, d / 2 - 0.25);
    }
    if (auto glyph = orbGlyph(frame.mode); glyph && frame.glyphOpacity > 0) {
        const double side = glyph->sizeFraction * d;
        const QRectF box(-side / 2, -side / 2, side, side);
        p.setOpacity(p.opacity() * frame.glyphOpacity);
        paintSymbol(p, glyph->symbol, box.translated(0, 0.5), black(0.4));
        paintSymbol(p, glyph->symbol, box, Qt::white);
    }
    p.restore();
}

// ---- HUD capsule

namespace {
constexpr double hudContentHeight = 20;

double hudLevelWidth(const HUDFrame& frame) {
    if (frame.presentation.phase.phaseCase == HUDPhase::Case::confirmation) {
        return std::ceil(textWidth(hudFont(), frame.presentation.phase.text));
    }
    return BrandTokens::capsule().meter.width;
}

void paintHUDAction(QPainter& p, const QRectF& box, const char* symbol, bool primary,
                    double opacity) {
    if (opacity <= 0) {
        return;
    }
    p.save();
    p.setOpacity(p.opacity() * opacity);
    p.setPen(Qt::NoPen);
    p.setBrush(primary ? QColor(Qt::white) : white(0.16));
    p.drawEllipse(box);
    const QRectF glyph(box.center() - QPointF(5, 5), QSizeF(10, 10));
    paintSymbol(p, symbol, glyph, primary ? QColor(Qt::black) : QColor(Qt::white));
    p.restore();
}

void paintLoadingRing(QPainter& p, const QRectF& box, double time, bool reduceMotion) {
    p.save();
    p.translate(box.center());
    if (!reduceMotion) {
        p.rotate(std::fmod(time * 360.0, 360.0));
    }
    QPen pen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    p.setPen(pen);
    // Trimmed to 0.08...0.78 of the outline.
    p.drawArc(QRectF(-5, -5, 10, 10), int(-0.08 * 360 * 16), int(-0.70 * 360 * 16));
    p.restore();
}
} // namespace

QSizeF hudCapsuleSize(const HUDFrame& frame) {
    const auto& tokens = BrandTokens::capsule();
    const HUDLayout layout = hudLayout(frame.presentation, frame.mode, frame.theme, frame.hovered);
    const double height = hudContentHeight + 2 * tokens.paddingVertical;
    if (frame.theme == AppTheme::orb) {
        return {layout.leadingPadding + layout.cancelSlotWidth + 20 + tokens.gap +
                    hudLevelWidth(frame) + layout.finishSlotWidth + layout.trailingPadding,
                height};
    }
    if (frame.presentation.phase.phaseCase == HUDPhase::Case::confirmation) {
        return {layout.leadingPadding + 20 + tokens.gap + hudLevelWidth(frame) +
                    layout.trailingPadding,
                height};
    }
    const double first = layout.showsLauncherSymbol ? 20 + tokens.gap : layout.cancelSlotWidth;
    return {layout.leadingPadding + first + tokens.meter.width + layout.finishSlotWidth +
                layout.trailingPadding,
            height};
}

void paintHUDCapsule(QPainter& p, QPointF topLeft, const HUDFrame& frame) {
    const auto& tokens = BrandTokens::capsule();
    QSizeF size = hudCapsuleSize(frame);
    if (frame.width) {
        size.setWidth(*frame.width);
    }
    const QRectF body(topLeft, size);
    const HUDLayout layout = hudLayout(frame.presentation, frame.mode, frame.theme, frame.hovered);
    const DesignEnvironment dark{frame.theme, ColorScheme::dark, Contrast::standard,
                                 frame.reduceMotion};
    const auto& phase = frame.presentation.phase;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (frame.showsSurface) {
        p.fillPath(capsulePath(body), Qt::black);
    }
    p.setClipPath(frame.theme == AppTheme::orb ? capsulePath(body) : [&] {
        QPainterPath r;
        r.addRect(body);
        return r;
    }());
    const double y = topLeft.y() + tokens.paddingVertical;
    double x = topLeft.x() + layout.leadingPadding;
    p.setFont(hudFont());
    if (frame.theme == AppTheme::orb) {
        if (layout.cancelSlotWidth > 0) {
            paintHUDAction(p, QRectF(x, y, 20, 20), "xmark", false, 1);
        }
        x += layout.cancelSlotWidth;
        const QRectF orbBox(x, y, 20, 20);
        OrbRotor rotor(layout.orbProduct, 0,
                       orbMotionValues(layout.orbMode, frame.level).degreesPerSecond);
        const OrbFrame orb = frame.reduceMotion ? stillOrbFrame(layout.orbProduct, layout.orbMode)
                                                : turningOrbFrame(layout.orbProduct, layout.orbMode,
                                                                  frame.level, rotor, frame.time);
        paintOrb(p, orbBox, orb, dark);
        if (layout.orbRingOpacity > 0) {
            p.setPen(QPen(white(0.7), 0.85));
            p.setBrush(Qt::NoBrush);
            const double r = 10 + 2.5 - 0.425;
            p.drawEllipse(orbBox.center(), r, r);
        }
        x += 20 + tokens.gap;
        const double levelWidth = hudLevelWidth(frame);
        if (layout.showsMeter) {
            paintMeter(p, QPointF(x, y + 2),
                       MeterPresentation::barHeights(frame.level, layout.meterActive),
                       MeterPresentation::opacity(layout.meterActive));
        } else if (layout.textOpacity > 0) {
            p.setPen(Qt::white);
            p.drawText(QRectF(x, y, levelWidth, 20), Qt::AlignVCenter | Qt::AlignLeft,
                       QString::fromStdString(phase.text));
        }
        x += levelWidth;
        if (layout.finishSlotWidth > 0) {
            paintHUDAction(p, QRectF(x + layout.finishSlotWidth - 20, y, 20, 20), "arrow.up", true,
                           1);
        }
    } else if (phase.phaseCase == HUDPhase::Case::confirmation) {
        if (layout.textOpacity > 0) {
            paintSymbol(p, "checkmark.circle.fill", QRectF(x + 2, y + 2, 16, 16),
                        toQColor(systemColor(SystemColor::green, ColorScheme::dark)));
            p.setPen(Qt::white);
            p.drawText(QRectF(x + 20 + tokens.gap, y, hudLevelWidth(frame), 20),
                       Qt::AlignVCenter | Qt::AlignLeft, QString::fromStdString(phase.text));
        }
    } else {
        if (layout.showsLauncherSymbol) {
            paintSymbol(p, "arrow.up.forward.app.fill", QRectF(x + 2, y + 2, 16, 16), Qt::white);
            x += 20 + tokens.gap;
        } else {
            if (layout.cancelSlotWidth > 0) {
                paintHUDAction(p, QRectF(x, y, 20, 20), "xmark", false, 1);
            }
            x += layout.cancelSlotWidth;
        }
        paintMeter(p, QPointF(x, y + 2),
                   MeterPresentation::barHeights(frame.level, layout.meterActive),
                   MeterPresentation::opacity(layout.meterActive));
        x += tokens.meter.width;
        if (layout.finishSlotWidth > 0) {
            const QRectF slot(x + layout.finishSlotWidth - 20, y, 20, 20);
            paintHUDAction(p, slot, "arrow.up", true, layout.finishEnabled ? 1 : 0);
            if (layout.showsLoadingIndicator) {
                paintLoadingRing(p, slot, frame.time, frame.reduceMotion);
            }
        }
    }
    p.setClipping(false);
    if (frame.showsSurface) {
        p.setPen(QPen(white(tokens.strokeAlpha), 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(capsulePath(body.adjusted(0.5, 0.5, -0.5, -0.5)));
    }
    p.restore();
}

// ---- Grouped card

void paintGroupedCardBackground(QPainter& p, const QRectF& rect, GroupedCardPosition position,
                                const DesignEnvironment& environment) {
    const CardCorners c = groupedCardCorners(position);
    const QRectF card = rect.adjusted(GroupedCardMetrics::horizontalInset, 0,
                                      -GroupedCardMetrics::horizontalInset, 0);
    QPainterPath path;
    path.moveTo(card.left() + c.topLeading, card.top());
    path.lineTo(card.right() - c.topTrailing, card.top());
    path.quadTo(card.topRight(), QPointF(card.right(), card.top() + c.topTrailing));
    path.lineTo(card.right(), card.bottom() - c.bottomTrailing);
    path.quadTo(card.bottomRight(), QPointF(card.right() - c.bottomTrailing, card.bottom()));
    path.lineTo(card.left() + c.bottomLeading, card.bottom());
    path.quadTo(card.bottomLeft(), QPointF(card.left(), card.bottom() - c.bottomLeading));
    path.lineTo(card.left(), card.top() + c.topLeading);
    path.quadTo(card.topLeft(), QPointF(card.left() + c.topLeading, card.top()));
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(path, toQColor(VellSurface::color(VellSurfaceRole::card, environment)));
    if (groupedCardShowsSeparator(position)) {
        const double inset = GroupedCardMetrics::horizontalInset + GroupedCardMetrics::contentInset;
        p.setPen(QPen(toQColor(VellSurface::color(VellSurfaceRole::line, environment)), 1));
        p.drawLine(QPointF(rect.left() + inset, rect.bottom() - 0.5),
                   QPointF(rect.right() - inset, rect.bottom() - 0.5));
    }
    p.restore();
}

// ---- Readouts

namespace {
QFont captionSemibold() {
    return designFont(11, QFont::DemiBold);
}
QFont bodyFont() {
    return designFont(13);
}
} // namespace

QSizeF badgeSize(const std::string& text) {
    const QFontMetricsF metrics(captionSemibold());
    return {std::ceil(metrics.horizontalAdvance(QString::fromStdString(text))) + 16,
            std::ceil(metrics.height()) + 4};
}

void paintBadge(QPainter& p, QPointF topLeft, const std::string& text, BadgeTone tone,
                ColorScheme scheme) {
    const QRectF box(topLeft, badgeSize(text));
    const QColor ink = toQColor(toneForeground(tone, scheme));
    QColor fill = ink;
    fill.setAlphaF(float(ink.alphaF() * badgeFillOpacity));
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(capsulePath(box), fill);
    p.setFont(captionSemibold());
    p.setPen(ink);
    p.drawText(box, Qt::AlignCenter, QString::fromStdString(text));
    p.restore();
}

void paintStatusLine(QPainter& p, QPointF topLeft, const std::string& text,
                     const std::string& symbol, BadgeTone tone, ColorScheme scheme) {
    const QFontMetricsF metrics(bodyFont());
    const double h = std::ceil(metrics.height());
    p.save();
    paintSymbol(p, symbol, QRectF(topLeft, QSizeF(h, h)).adjusted(1, 1, -1, -1),
                toQColor(toneForeground(tone, scheme)));
    p.setFont(bodyFont());
    p.setPen(toQColor(statusLineTextColor(tone, scheme)));
    p.drawText(QPointF(topLeft.x() + h + 5, topLeft.y() + metrics.ascent()),
               QString::fromStdString(text));
    p.restore();
}

} // namespace vell::design
