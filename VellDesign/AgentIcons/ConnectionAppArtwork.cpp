#include "VellDesign/AgentIcons/ConnectionAppArtwork.hpp"

#include "VellDesign/Assets/Symbols.hpp"
#include "VellDesign/Painting/Painting.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QStandardPaths>

namespace vell::design {

namespace {
QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}
} // namespace

ConnectionAppArtwork ConnectionAppArtwork::load(const std::optional<QString>& resources) {
    ConnectionAppArtwork artwork;
    if (!resources) {
        return artwork;
    }
    for (const auto& file : connectionArtworkFiles()) {
        const QString path =
            QDir(*resources)
                .filePath(qs(file.subfolder) + "/" + qs(file.name) + "." + qs(file.extension));
        QImage image(path);
        if (image.isNull()) {
            continue;
        }
        ArtworkImage loaded{image, QSizeF(image.size()) / image.devicePixelRatio(),
                            file.isTemplate};
        const ArtworkSize menu = menuImageSize({loaded.size.width(), loaded.size.height()});
        artwork.menuImages.emplace(
            std::string(file.key),
            ArtworkImage{image, QSizeF(menu.width, menu.height), file.isTemplate});
        artwork.images.emplace(std::string(file.key), std::move(loaded));
    }
    return artwork;
}

std::optional<QString> appResourcesFolder() {
    QStringList candidates;
    if (QCoreApplication::instance()) {
        candidates << QCoreApplication::applicationDirPath() + "/Vell_VellMac.bundle";
    }
    for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::AppDataLocation)) {
        candidates << data + "/Vell_VellMac.bundle";
    }
    for (const QString& candidate : candidates) {
        if (QFileInfo(candidate).isDir()) {
            return candidate;
        }
    }
    return std::nullopt;
}

const ConnectionAppArtwork& ConnectionAppArtwork::shared() {
    static const ConnectionAppArtwork artwork = load(appResourcesFolder());
    return artwork;
}

const ArtworkImage* ConnectionAppArtwork::menuImage(AgentAccessClient client) const {
    const auto key = artworkKey(client);
    if (!key) {
        return nullptr;
    }
    auto it = menuImages.find(std::string(*key));
    return it == menuImages.end() ? nullptr : &it->second;
}

namespace {
QRectF fitted(const QRectF& square, QSizeF size) {
    size.scale(square.size(), Qt::KeepAspectRatio);
    QRectF rect(QPointF(0, 0), size);
    rect.moveCenter(square.center());
    return rect;
}

void drawArtwork(QPainter& p, const QRectF& rect, const ArtworkImage& art, const QColor& tint) {
    if (!art.isTemplate) {
        p.drawImage(rect, art.image);
        return;
    }
    // A template image keeps only its shape and takes the colour of its context.
    QImage tinted = art.image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
        QPainter t(&tinted);
        t.setCompositionMode(QPainter::CompositionMode_SourceIn);
        t.fillRect(tinted.rect(), tint);
    }
    p.drawImage(rect, tinted);
}
} // namespace

void paintConnectionAppIcon(QPainter& p, const QRectF& square, const ArtworkImage* image,
                            const char* fallbackSymbol, const DesignEnvironment& environment) {
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (image) {
        drawArtwork(p, fitted(square, image->size), *image,
                    toQColor(systemColor(SystemColor::label, environment.scheme)));
    } else {
        paintSymbol(p, fallbackSymbol, square.adjusted(3, 3, -3, -3),
                    toQColor(systemColor(SystemColor::secondaryLabel, environment.scheme)));
    }
    p.restore();
}

void paintBareMarkTile(QPainter& p, const QRectF& cell, const ArtworkImage* image,
                       const DesignEnvironment& environment) {
    const auto geometry = bareMarkTile(cell.width());
    QRectF tile(0, 0, geometry.tile, geometry.tile);
    tile.moveCenter(cell.center());
    QPainterPath shape;
    shape.addRoundedRect(tile, geometry.radius, geometry.radius);
    p.save();
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    p.fillPath(shape, toQColor(systemColor(SystemColor::controlBackground, environment.scheme)));
    p.setPen(QPen(toQColor(systemColor(SystemColor::separator, environment.scheme)), 0.5));
    p.drawPath(shape);
    if (image) {
        QRectF glyph(0, 0, geometry.glyph, geometry.glyph);
        glyph.moveCenter(cell.center());
        drawArtwork(p, fitted(glyph, image->size), *image,
                    toQColor(systemColor(SystemColor::label, environment.scheme)));
    }
    p.restore();
}

QSizeF aiAppIconGroupSize(double size) {
    return {3 * size + 2 * 6, size};
}

void paintAIAppIconGroup(QPainter& p, QPointF topLeft, double size, bool tilesBareMarks,
                         const ConnectionAppArtwork& artwork,
                         const DesignEnvironment& environment) {
    double x = topLeft.x();
    for (AgentAccessClient client :
         {AgentAccessClient::openAI, AgentAccessClient::claude, AgentAccessClient::perplexity}) {
        const QRectF cell(x, topLeft.y(), size, size);
        const ArtworkImage* image = artwork.menuImage(client);
        if (client == AgentAccessClient::perplexity && tilesBareMarks) {
            paintBareMarkTile(p, cell, image, environment);
        } else {
            const double side = client == AgentAccessClient::perplexity ? size * 22 / 28 : size;
            QRectF icon(0, 0, side, side);
            icon.moveCenter(cell.center());
            paintConnectionAppIcon(p, icon, image, "link", environment);
        }
        x += size + 6;
    }
}

} // namespace vell::design
