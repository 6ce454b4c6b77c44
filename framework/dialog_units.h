// Dialog units: the measure dialog templates are laid out in, tied to the dialog's font.
//
// One horizontal unit is a quarter of the font's average character width and one vertical unit
// an eighth of its character height, so a template keeps its proportions with any font. A
// `DialogUnits` is a small value, measured once per dialog on the user-interface thread.
#pragma once

#include "framework/dialog_template.h"

#include <QFont>
#include <QRect>
#include <QSize>

namespace framework {

// a × b ÷ c rounded to the nearest integer, halves away from zero, without overflow in between.
int MulDiv(int a, int b, int c);

class DialogUnits {
  public:
    // `baseX` is the average character width and `baseY` the character height, in pixels.
    DialogUnits(int baseX, int baseY) : baseX_(baseX), baseY_(baseY) {}
    // Measured on `font`: the average width of the 52 letters A to Z and a to z, rounded, and
    // the font's height.
    explicit DialogUnits(const QFont& font);

    int baseX() const { return baseX_; }
    int baseY() const { return baseY_; }

    int ToPixelsX(int units) const { return MulDiv(units, baseX_, 4); }
    int ToPixelsY(int units) const { return MulDiv(units, baseY_, 8); }
    QRect ToPixels(const Rect& rect) const;
    QSize ToPixels(int width, int height) const;

    // The font dialogs built from `dialogTemplate` use: the system's sans font, at the pixel
    // size of the template's point size on this screen.
    static QFont DialogFont(const DialogTemplate& dialogTemplate);

  private:
    int baseX_;
    int baseY_;
};

}  // namespace framework
