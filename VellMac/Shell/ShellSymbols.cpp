#include "VellMac/Shell/ShellSymbols.hpp"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QStandardPaths>

#include <array>
#include <cmath>
#include <utility>

namespace vell {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 17> symbolNames{{
    {"mic", "audio-input-microphone-symbolic"},
    {"smallcircle.fill.circle", "media-record-symbolic"},
    {"arrow.up.forward.app", "go-jump-symbolic"},
    {"textformat", "font-x-generic-symbolic"},
    {"character.book.closed", "accessories-dictionary-symbolic"},
    {"scissors", "edit-cut-symbolic"},
    {"gearshape", "emblem-system-symbolic"},
    {"ladybug", "applications-engineering-symbolic"},
    {"command", "preferences-desktop-keyboard-shortcuts-symbolic"},
    {"cpu", "computer-symbolic"},
    {"internaldrive", "drive-harddisk-symbolic"},
    {"link", "insert-link-symbolic"},
    {"hand.raised", "security-high-symbolic"},
    {"exclamationmark.triangle", "dialog-warning-symbolic"},
    {"arrow.down.circle", "folder-download-symbolic"},
    {"checkmark.shield", "security-high-symbolic"},
    {"bolt.circle", "system-run-symbolic"},
}};

QImage tinted(std::string_view symbol, const QColor& color, int pixels) {
    const QIcon icon = QIcon::fromTheme(QString::fromUtf8(
        themeIconName(symbol).data(), static_cast<int>(themeIconName(symbol).size())));
    QImage image =
        icon.pixmap(pixels, pixels).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        return image;
    }
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    return image;
}

} // namespace

std::string_view themeIconName(std::string_view symbol) {
    for (const auto& [name, icon] : symbolNames) {
        if (name == symbol) {
            return icon;
        }
    }
    return {};
}

void ensureIconTheme() {
    // Without a desktop's platform theme Qt looks for icon themes nowhere but in its resources.
    QStringList paths = QIcon::themeSearchPaths();
    bool added = false;
    for (const QString& data :
         QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        const QString icons = data + QStringLiteral("/icons");
        if (!paths.contains(icons)) {
            paths.append(icons);
            added = true;
        }
    }
    if (added) {
        QIcon::setThemeSearchPaths(paths);
    }
    const QString current = QIcon::themeName();
    if (current.isEmpty() || current == QStringLiteral("hicolor")) {
        QIcon::setThemeName(QStringLiteral("Adwaita"));
    }
}

QIcon symbolIcon(std::string_view symbol, const QColor& color, int size) {
    ensureIconTheme();
    QIcon icon;
    for (const int scale : {1, 2}) {
        QImage image = tinted(symbol, color, size * scale);
        image.setDevicePixelRatio(scale);
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

void paintShellSymbol(QPainter& painter, std::string_view symbol, const QRectF& rect,
                      const QColor& color) {
    ensureIconTheme();
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const int pixels = static_cast<int>(std::ceil(std::min(rect.width(), rect.height()) * ratio));
    const QImage image = tinted(symbol, color, pixels);
    if (image.isNull()) {
        return;
    }
    const qreal side = std::min(rect.width(), rect.height());
    const QRectF target(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    painter.drawImage(target, image);
}

} // namespace vell
