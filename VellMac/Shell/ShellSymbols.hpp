#pragma once

// The shell's symbol images (sidebar sections, settings tabs, the footer's buttons) drawn from
// the desktop's icon theme, tinted to the colour of the text around them. Main thread.

#include <QColor>
#include <QIcon>

#include <string_view>

class QPainter;
class QRectF;

namespace vell {

// The icon-theme name standing for a symbol; empty for a symbol the shell does not use.
std::string_view themeIconName(std::string_view symbol);
// Falls back on Adwaita where the desktop names no icon theme (an offscreen or bare session).
void ensureIconTheme();
// The symbol tinted `color`, for buttons and tabs.
QIcon symbolIcon(std::string_view symbol, const QColor& color, int size = 16);
void paintShellSymbol(QPainter& painter, std::string_view symbol, const QRectF& rect,
                      const QColor& color);

} // namespace vell
