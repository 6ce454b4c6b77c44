#include "controls/trans_static.h"

#include "framework/image_list.h"

#include <QPainter>

CTransStatic::CTransStatic(QWidget* parent) : QLabel(parent) {}

void CTransStatic::setBitmap(const QImage& bitmap) {
    if (bitmap.isNull()) {
        picture_ = QImage();
        mask_ = QBitmap();
    } else {
        const QImage opaque = bitmap.convertToFormat(QImage::Format_RGB32);
        const QRgb leftOut = opaque.pixel(0, 0);
        picture_ = framework::WithTransparentColour(opaque, leftOut);
        mask_ = QBitmap::fromImage(opaque.createMaskFromColor(leftOut, Qt::MaskInColor));
    }
    update();
}

void CTransStatic::paintEvent(QPaintEvent*) {
    if (picture_.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), picture_);
}
