#pragma once
// Every component in every state, as named pictures: shared by the gallery program and the
// golden-image tests (which check a small subset).

#include <QImage>
#include <QString>

#include <functional>
#include <vector>

namespace vell::design {

struct GalleryPicture {
    QString name;
    std::function<QImage(double devicePixelRatio)> render;
};
// Pictures for both schemes (the name says which) at any pixel ratio.
std::vector<GalleryPicture> galleryPictures();

} // namespace vell::design
