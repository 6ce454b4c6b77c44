// SPDX-License-Identifier: MIT
#include "framework/multiline_check_box.h"

#include <QFontMetrics>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace framework {

// heightForWidth measures the label with these flags and paintEvent draws it with them, so both
// wrap the text at the same places.
int MultilineCheckBox::textFlags() const {
    return Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap | Qt::TextShowMnemonic;
}

QRect MultilineCheckBox::labelArea(int width, int height) const {
    QStyleOptionButton option;
    initStyleOption(&option);
    option.rect = QRect(0, 0, width, height);
    // The style's contents rectangle of the check box at this size, which leaves room for the
    // indicator and the label spacing.
    return style()->subElementRect(QStyle::SE_CheckBoxContents, &option, this);
}

int MultilineCheckBox::heightForWidth(int width) const {
    QStyleOptionButton option;
    initStyleOption(&option);
    int box = style()->pixelMetric(QStyle::PM_IndicatorHeight, &option, this);
    // A very tall area keeps the measured text from being cut by the height, so only the width
    // bounds the wrapping.
    QRect area = labelArea(width, 1000000);
    QRect text =
        fontMetrics().boundingRect(QRect(0, 0, area.width(), 1000000), textFlags(), this->text());
    // As tall as the wrapped text, but never shorter than the indicator.
    return std::max(box, text.height());
}

QSize MultilineCheckBox::sizeHint() const {
    QSize oneLine = QCheckBox::sizeHint();
    // Keeps the width of Qt's one-line hint and takes the height that width needs.
    return QSize(oneLine.width(), heightForWidth(oneLine.width()));
}

QSize MultilineCheckBox::minimumSizeHint() const {
    QStyleOptionButton option;
    initStyleOption(&option);
    int box = style()->pixelMetric(QStyle::PM_IndicatorWidth, &option, this) +
              style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &option, this);
    int widestWord = 0;
    // Splits words at spaces only. The narrowest width is the indicator, the label spacing and the
    // widest word, so wrapping never has to break a word.
    for (const QString& word : text().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        widestWord = std::max(widestWord, fontMetrics().horizontalAdvance(word));
    }
    int width = box + widestWord;
    return QSize(width, heightForWidth(width));
}

void MultilineCheckBox::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);

    QStyleOptionButton box = option;
    box.rect = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this);
    painter.drawPrimitive(QStyle::PE_IndicatorCheckBox, box);

    // Text is drawn in the contents area, vertically centred by textFlags, and greyed when the
    // option lacks State_Enabled.
    QRect area = labelArea(width(), height());
    style()->drawItemText(&painter, area, textFlags(), option.palette,
                          option.state & QStyle::State_Enabled, text(), QPalette::WindowText);

    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        // The focus frame hugs the wrapped text, one pixel wider on each side, clipped to the
        // control.
        focus.rect = fontMetrics()
                         .boundingRect(area, textFlags(), text())
                         .adjusted(-1, -1, 1, 1)
                         .intersected(rect());
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

}  // namespace framework
