// The design gallery: every component in every state, written as PNGs (device pixel ratios 1 and
// 2) into the folder given on the command line, for review.

#include "GallerySheets.hpp"

#include <QApplication>
#include <QDir>
#include <QPainter>

#include <map>
#include <vector>

#include <cstdio>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("gallery");
    QDir().mkpath(folder);
    int written = 0;
    // One contact sheet per family (the name up to its first dash), pictures at 2x with names.
    std::map<QString, std::vector<std::pair<QString, QImage>>> families;
    for (const auto& picture : vell::design::galleryPictures()) {
        families[picture.name.section('-', 0, 0)].emplace_back(picture.name, picture.render(2));
        for (double ratio : {1.0, 2.0}) {
            const QString path =
                QStringLiteral("%1/%2@%3x.png").arg(folder, picture.name).arg(int(ratio));
            if (!picture.render(ratio).save(path)) {
                std::fprintf(stderr, "gallery: could not write %s\n", qPrintable(path));
                return 1;
            }
            ++written;
        }
    }
    for (const auto& [family, pictures] : families) {
        const int columns = 4, label = 22;
        int rowHeight = 0, cellWidth = 300;
        for (const auto& [name, image] : pictures) {
            rowHeight = std::max(rowHeight, int(image.height()) + label + 8);
            cellWidth = std::max(cellWidth, int(image.width()) + 12);
        }
        const int rows = (int(pictures.size()) + columns - 1) / columns;
        QImage sheet(columns * cellWidth, rows * rowHeight, QImage::Format_ARGB32);
        sheet.fill(QColor(128, 128, 128));
        QPainter p(&sheet);
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            const int x = int(i % columns) * cellWidth, y = int(i / columns) * rowHeight;
            p.setPen(Qt::black);
            p.drawText(QRect(x + 4, y, cellWidth - 8, label), Qt::AlignVCenter, pictures[i].first);
            p.drawImage(QPoint(x + 4, y + label), pictures[i].second);
        }
        p.end();
        sheet.save(QStringLiteral("%1/sheet-%2.png").arg(folder, family));
    }
    std::printf("gallery: %d pictures and %zu contact sheets in %s\n", written, families.size(),
                qPrintable(folder));
    return 0;
}
