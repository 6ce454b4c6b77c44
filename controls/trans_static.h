// SPDX-License-Identifier: MIT
// CTransStatic: a picture drawn with one color left out, so that what lies beneath shows
// through.
//
// The left-out color is the color of the picture's top-left pixel; every pixel of exactly that
// color, wherever it lies, stays unpainted. The picture sits at the control's top-left corner
// in its own size. User-interface thread only.
#pragma once

#include <QBitmap>
#include <QImage>
#include <QLabel>

class CTransStatic : public QLabel {
    Q_OBJECT

  public:
    explicit CTransStatic(QWidget* parent = nullptr);

    void setBitmap(const QImage& bitmap);
    // The picture as drawn: the left-out pixels fully transparent.
    QImage picture() const { return picture_; }
    // The left-out pixels: Qt::color1 where the picture is not drawn, Qt::color0 elsewhere.
    QBitmap mask() const { return mask_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QImage picture_;
    QBitmap mask_;
};
