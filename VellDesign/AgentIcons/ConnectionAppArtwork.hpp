#pragma once
// The artwork of the agent applications and the calendar, loaded once from the application's
// packaged resources, with menu-sized copies, and the three small decorative views that show
// it. Missing artwork never fails a view: it draws its fallback. Main thread (Qt GUI).

#include "VellDesign/AgentIcons/AgentArtwork.hpp"
#include "VellDesign/Theme/Theme.hpp"

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <map>
#include <optional>
#include <string>

class QPainter;

namespace vell::design {

struct ArtworkImage {
    QImage image;
    // The size it is drawn at, in points: the loaded size, or 18 on the longer side for menus.
    QSizeF size;
    // Takes the colour of its context (the Perplexity mark).
    bool isTemplate = false;
};

struct ConnectionAppArtwork {
    std::map<std::string, ArtworkImage> images;
    std::map<std::string, ArtworkImage> menuImages;

    // Reads the six files from `resources` (the packaged-resource folder); an absent folder, a
    // missing file or one that does not load is left out without a message.
    static ConnectionAppArtwork load(const std::optional<QString>& resources);
    // Built once, on first use, from the application's packaged resources.
    static const ConnectionAppArtwork& shared();
    const ArtworkImage* menuImage(AgentAccessClient client) const;
};

// The application's packaged-resource folder: "Vell_VellMac.bundle" beside the program or in
// its data folder; absent when there is none.
std::optional<QString> appResourcesFolder();

// An icon scaled to fit a square of `side`, or the fallback symbol inset by 3 and dimmed.
void paintConnectionAppIcon(QPainter& p, const QRectF& square, const ArtworkImage* image,
                            const char* fallbackSymbol, const DesignEnvironment& environment);
// A glyph on an icon-like tile so that it sits well among full application icons.
void paintBareMarkTile(QPainter& p, const QRectF& cell, const ArtworkImage* image,
                       const DesignEnvironment& environment);
// ChatGPT, Claude and Perplexity in a row: cells of `size` with 6 between them.
QSizeF aiAppIconGroupSize(double size);
void paintAIAppIconGroup(QPainter& p, QPointF topLeft, double size, bool tilesBareMarks,
                         const ConnectionAppArtwork& artwork, const DesignEnvironment& environment);

} // namespace vell::design
