// SPDX-License-Identifier: MIT
#include "framework/dialog_units.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <cmath>
#include <cstdint>

namespace framework {

// Widens to 64 bits so that a * b cannot overflow, adds half the divisor to the magnitude,
// divides, then restores the sign. mulDiv(5, 7, 4) is 37 / 4 = 9 (8.75 rounded), and mulDiv(-3, 1,
// 2) is -(4 / 2) = -2 (-1.5 rounded away from zero).
int mulDiv(int a, int b, int c) {
    std::int64_t product = static_cast<std::int64_t>(a) * b;
    std::int64_t half = (c < 0 ? -c : c) / 2;
    bool negative = (product < 0) != (c < 0);
    std::int64_t magnitude = (product < 0 ? -product : product) + half;
    std::int64_t quotient = magnitude / (c < 0 ? -static_cast<std::int64_t>(c) : c);
    return static_cast<int>(negative ? -quotient : quotient);
}

DialogUnits::DialogUnits(const QFont& font) {
    QFontMetrics metrics(font);
    int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The width of 52 letters divided by 26 is twice the average, and adding 1 before halving
    // rounds it. For example 338 pixels gives (13 + 1) / 2 = 7 for a true average of 6.5.
    baseX_ = (letters / 26 + 1) / 2;
    baseY_ = metrics.height();
}

QRect DialogUnits::toPixels(const Rect& rect) const {
    return QRect(toPixelsX(rect.x), toPixelsY(rect.y), toPixelsX(rect.width),
                 toPixelsY(rect.height));
}

QSize DialogUnits::toPixels(int width, int height) const {
    return QSize(toPixelsX(width), toPixelsY(height));
}

QFont DialogUnits::dialogFont(const DialogTemplate& dialogTemplate, QSize room, QMargins frame) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setStyleHint(QFont::SansSerif);
    // 96 dots per inch is used when there is no primary screen.
    qreal dotsPerInch = 96;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        dotsPerInch = screen->logicalDotsPerInch();
    }
    // Whole pixels, as the template's font was set: fractional sizes measure unevenly.
    int pixelSize =
        std::max(1, static_cast<int>(std::lround(dialogTemplate.pointSize * dotsPerInch / 72)));
    // For example 8 points at 96 dots per inch is 10.67, rounded to 11 pixels.
    font.setPixelSize(pixelSize);
    if (room.isEmpty())
        return font;
    // Smaller fonts make a smaller dialog: the first that fits the room.
    auto fits = [&](const QFont& candidate) {
        // Measures a fresh DialogUnits on each candidate font, because the dialog's size in pixels
        // depends on that font.
        const QSize size =
            DialogUnits(candidate).toPixels(dialogTemplate.width, dialogTemplate.height);
        return size.width() + frame.left() + frame.right() <= room.width() &&
               size.height() + frame.top() + frame.bottom() <= room.height();
    };
    // Shrinks one pixel at a time. At kLeastPixelSize the font is returned even if the dialog
    // still does not fit.
    while (pixelSize > kLeastPixelSize && !fits(font))
        font.setPixelSize(--pixelSize);
    return font;
}

}  // namespace framework
