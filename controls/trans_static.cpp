// SPDX-License-Identifier: MIT
#include "controls/trans_static.h"

#include "framework/image_list.h"

#include <QPainter>

CTransStatic::CTransStatic(QWidget* parent) : QLabel(parent) {}

void CTransStatic::setBitmap(const QImage& bitmap) {
    if (bitmap.isNull()) {
        picture_ = QImage();
        mask_ = QBitmap();
    } else {
        // Converting to RGB32 makes every pixel fully opaque, so equal colors compare equal
        // whatever the source format was.
        const QImage opaque = bitmap.convertToFormat(QImage::Format_RGB32);
        // A non-null image has at least one pixel, so (0,0) exists.
        const QRgb leftOut = opaque.pixel(0, 0);
        picture_ = framework::withTransparentColor(opaque, leftOut);
        QImage mask(opaque.size(), QImage::Format_MonoLSB);
        mask.setColorTable({QColor(Qt::color0).rgb(), QColor(Qt::color1).rgb()});
        // All pixels start as color0 (drawn); only exact matches of the top-left color become
        // color1.
        mask.fill(0);
        for (int y = 0; y < opaque.height(); ++y) {
            for (int x = 0; x < opaque.width(); ++x) {
                if (opaque.pixel(x, y) == leftOut)
                    mask.setPixel(x, y, 1);
            }
        }
        mask_ = QBitmap::fromImage(mask);
    }
    update();
}

void CTransStatic::paintEvent(QPaintEvent*) {
    // With no picture nothing is painted, not even the label's text.
    if (picture_.isNull())
        return;
    QPainter painter(this);
    // The picture is drawn at its own size; its transparent pixels leave the background showing.
    painter.drawImage(QPoint(0, 0), picture_);
}
