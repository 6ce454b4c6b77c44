// SPDX-License-Identifier: MIT
#include "framework/image_list.h"

namespace framework {

QImage withTransparentColor(const QImage& image, QRgb color) {
    QImage result = image.convertToFormat(QImage::Format_ARGB32);
    // Alpha is masked out of both sides, so a pixel matches by its red, green and blue alone.
    const QRgb key = color & RGB_MASK;
    for (int y = 0; y < result.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x) {
            // A matching pixel becomes 0, which is transparent black in ARGB32.
            if ((line[x] & RGB_MASK) == key)
                line[x] = 0;
        }
    }
    return result;
}

ImageList::ImageList(const QImage& strip, int imageWidth, QRgb maskColor) {
    // A null strip, or a width of 0 or less, leaves an empty list with an invalid imageSize.
    if (imageWidth <= 0 || strip.isNull())
        return;
    QImage transparent = withTransparentColor(strip, maskColor);
    imageSize_ = QSize(imageWidth, strip.height());
    // Only whole images are cut: a strip 50 pixels wide cut at 16 gives images at 0, 16 and 32,
    // and its last 2 columns are dropped.
    for (int x = 0; x + imageWidth <= strip.width(); x += imageWidth) {
        images_.push_back(QPixmap::fromImage(transparent.copy(x, 0, imageWidth, strip.height())));
    }
}

QPixmap ImageList::image(int index) const {
    if (index < 0 || index >= count())
        return QPixmap();
    return images_[static_cast<std::size_t>(index)];
}

}  // namespace framework
