#include "VellDesign/Assets/Symbols.hpp"

#include <QFontDatabase>
#include <QPainter>
#include <QSvgRenderer>

#include <mutex>

namespace vell::design {

const std::vector<SymbolEntry>& symbolTable() {
    static const std::vector<SymbolEntry> table{
        {"pause.fill", "pause-fill"},
        {"checkmark", "check-lg"},
        {"exclamationmark.triangle", "exclamation-triangle"},
        {"exclamationmark.triangle.fill", "exclamation-triangle-fill"},
        {"chevron.right", "chevron-right"},
        {"arrow.right", "arrow-right"},
        {"ellipsis.circle", "three-dots"},
        {"doc.on.doc", "files"},
        {"minus.circle", "dash-circle"},
        {"xmark", "x-lg"},
        {"arrow.up", "arrow-up"},
        {"arrow.up.forward.app.fill", "box-arrow-up-right"},
        {"checkmark.circle.fill", "check-circle-fill"},
        {"link", "link-45deg"},
        {"waveform", "soundwave"},
        {"chevron.up.chevron.down", "chevron-expand"},
        {"magnifyingglass", "search"},
        {"exclamationmark.circle", "exclamation-circle"},
        {"plus", "plus-lg"},
        {"mic", "mic"},
        {"globe", "globe"},
        {"arrow.down.circle", "arrow-down-circle"},
        {"app.dashed", "app"},
        {"clock", "clock"},
        // Drawn for this project on the same 16-point grid.
        {"info.circle.fill", "info-circle-fill"},
        {"doc.on.clipboard", "clipboard-doc"},
        {"phone.down", "telephone-down"},
    };
    return table;
}

QString symbolResource(std::string_view name) {
    for (const auto& entry : symbolTable()) {
        if (entry.name == name) {
            return QStringLiteral(":/vell/design/Symbols/%1.svg")
                .arg(QString::fromUtf8(entry.resource.data(), qsizetype(entry.resource.size())));
        }
    }
    return {};
}

void paintSymbol(QPainter& painter, std::string_view name, const QRectF& rect,
                 const QColor& color) {
    const QString resource = symbolResource(name);
    if (resource.isEmpty() || rect.isEmpty()) {
        return;
    }
    QSvgRenderer renderer(resource);
    if (!renderer.isValid()) {
        return;
    }
    // Render at device pixels into a mask, then tint: the SVGs paint in currentColor.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    QImage mask((rect.size() * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    mask.setDevicePixelRatio(ratio);
    mask.fill(Qt::transparent);
    {
        QPainter maskPainter(&mask);
        maskPainter.setRenderHint(QPainter::Antialiasing);
        QSizeF box = renderer.defaultSize();
        const qreal scale = std::min(rect.width() / box.width(), rect.height() / box.height());
        box *= scale;
        renderer.render(&maskPainter, QRectF(QPointF((rect.width() - box.width()) / 2,
                                                     (rect.height() - box.height()) / 2),
                                             box));
        maskPainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        maskPainter.fillRect(QRectF(QPointF(0, 0), rect.size()), color);
    }
    painter.drawImage(rect.topLeft(), mask);
}

void loadDesignFonts() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (const char* file :
             {"Inter-Light.otf", "Inter-Regular.otf", "Inter-Medium.otf", "Inter-SemiBold.otf"}) {
            QFontDatabase::addApplicationFont(QStringLiteral(":/vell/design/Fonts/") +
                                              QString::fromLatin1(file));
        }
    });
}

QFont designFont(double pointSize, QFont::Weight weight) {
    loadDesignFonts();
    QFont font(QStringLiteral("Inter"));
    // A point of the design is one logical pixel here, whatever the screen's dots per inch.
    font.setPixelSize(std::max(1, int(pointSize + 0.5)));
    font.setWeight(weight);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

} // namespace vell::design
