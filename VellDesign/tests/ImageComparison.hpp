#pragma once
// Comparing a rendered picture with its golden: channels may differ by a little (font
// rasterisation, blending), and only on a few pixels.

#include <QImage>
#include <QString>

#include <algorithm>
#include <cstdlib>

namespace vell::design::testing {

inline bool closeEnough(const QImage& actual, const QImage& expected, QString* why) {
    if (actual.size() != expected.size()) {
        *why = QString("size %1x%2, expected %3x%4")
                   .arg(actual.width())
                   .arg(actual.height())
                   .arg(expected.width())
                   .arg(expected.height());
        return false;
    }
    const QImage a = actual.convertToFormat(QImage::Format_ARGB32);
    const QImage e = expected.convertToFormat(QImage::Format_ARGB32);
    long off = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = e.pixel(x, y);
            const int d =
                std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                          std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
            if (d > 24) {
                ++off;
            }
        }
    }
    const long allowed = std::max(2L, long(a.width()) * a.height() / 200);
    if (off > allowed) {
        *why = QString("%1 pixels differ (allowed %2)").arg(off).arg(allowed);
        return false;
    }
    return true;
}

} // namespace vell::design::testing
