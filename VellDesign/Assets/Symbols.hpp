#pragma once
// The symbol images the components name, each mapped to a bundled SVG of Bootstrap Icons (MIT,
// licence beside the files), and the bundled Inter font (OFL). Nothing is read from the system,
// so pictures are the same on every machine. Main thread (Qt GUI).

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>

#include <string_view>
#include <vector>

class QPainter;
class QRectF;

namespace vell::design {

// Every symbol name the components use, with the resource it resolves to.
struct SymbolEntry {
    std::string_view name;
    std::string_view resource;
};
const std::vector<SymbolEntry>& symbolTable();
// The resource path of a symbol; empty when the name is not in the table.
QString symbolResource(std::string_view name);
// Draws the symbol fitted into `rect`, tinted `color`. Unknown names draw nothing.
void paintSymbol(QPainter& painter, std::string_view name, const QRectF& rect, const QColor& color);

// Loads the bundled fonts once; safe to call again.
void loadDesignFonts();
// The bundled family at a point size and weight.
QFont designFont(double pointSize, QFont::Weight weight = QFont::Normal);

} // namespace vell::design
