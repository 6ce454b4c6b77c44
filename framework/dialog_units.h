// SPDX-License-Identifier: MIT
// Dialog units: the measure dialog templates are laid out in, tied to the dialog's font.
//
// One horizontal unit is a quarter of the font's average character width and one vertical unit
// an eighth of its character height, so a template keeps its proportions with any font. A
// `DialogUnits` is a small value, measured once per dialog on the user-interface thread.
#pragma once

#include "framework/dialog_template.h"

#include <QFont>
#include <QMargins>
#include <QRect>
#include <QSize>

namespace framework {

// a × b ÷ c rounded to the nearest integer, halves away from zero, without overflow in between.
int mulDiv(int a, int b, int c);

class DialogUnits {
  public:
    // `baseX` is the average character width and `baseY` the character height, in pixels.
    DialogUnits(int baseX, int baseY) : baseX_(baseX), baseY_(baseY) {}
    // Measured on `font`: the average width of the 52 letters A to Z and a to z, rounded, and
    // the font's height.
    explicit DialogUnits(const QFont& font);

    int baseX() const { return baseX_; }
    int baseY() const { return baseY_; }

    int toPixelsX(int units) const { return mulDiv(units, baseX_, 4); }
    int toPixelsY(int units) const { return mulDiv(units, baseY_, 8); }
    QRect toPixels(const Rect& rect) const;
    QSize toPixels(int width, int height) const;

    // The font dialogs built from `dialogTemplate` use: the system's sans font, at the pixel
    // size of the template's point size on this screen. With a `room` that is not empty, the
    // largest size, down to a legible least, at which the dialog's designed size and `frame`
    // fit in `room`.
    static QFont dialogFont(const DialogTemplate& dialogTemplate, QSize room = QSize(),
                            QMargins frame = QMargins());
    // The least pixel size dialogFont goes down to.
    static constexpr int kLeastPixelSize = 6;

  private:
    int baseX_;
    int baseY_;
};

}  // namespace framework
