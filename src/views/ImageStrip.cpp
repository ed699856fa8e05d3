/*
 * Loads a strip, makes its mask colour transparent and cuts it from left to right into pixmaps of
 * the strip's full height.
 */
#include "views/ImageStrip.h"

#include <QBitmap>
#include <QImage>

std::vector<QPixmap> LoadImageStrip(const QString& resource, int imageWidth,
                                    const QColor& maskColour) {
    QImage image(resource);
    std::vector<QPixmap> images;
    if (image.isNull() || imageWidth <= 0)
        return images;
    QPixmap strip = QPixmap::fromImage(image);
    strip.setMask(strip.createMaskFromColor(maskColour, Qt::MaskInColor));
    // A remainder narrower than one image is dropped: 40 pixels at width 16 give two.
    for (int x = 0; x + imageWidth <= strip.width(); x += imageWidth)
        images.push_back(strip.copy(x, 0, imageWidth, strip.height()));
    return images;
}
