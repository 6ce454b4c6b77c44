// SPDX-License-Identifier: MIT
#include "controls/button_ex.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyleOption>

namespace {

// A one-pixel edge around `area`: `topLeft` on the top and left sides, `bottomRight` on the
// others.
void drawThinEdge(QPainter& painter, const QRect& area, const QColor& topLeft,
                  const QColor& bottomRight) {
    // The edge lies on the outermost pixels of `area`. The bottom and right lines are drawn last,
    // so the top-right and bottom-left corner pixels take the `bottomRight` color.
    painter.setPen(topLeft);
    painter.drawLine(area.topLeft(), area.topRight());
    painter.drawLine(area.topLeft(), area.bottomLeft());
    painter.setPen(bottomRight);
    painter.drawLine(area.bottomLeft(), area.bottomRight());
    painter.drawLine(area.topRight(), area.bottomRight());
}

}  // namespace

CButtonEx::CButtonEx(QWidget* parent) : QPushButton(parent) {
    // Flat: no bevel of the style, and Enter does not press it (see TemplateDialog).
    setFlat(true);
    setAutoDefault(false);
}

void CButtonEx::setImageList(const framework::ImageList* images) {
    // The list is only pointed to, not copied, so later changes to it show at the next repaint.
    images_ = images;
    update();
}

void CButtonEx::setImages(int normal, int pushed, int hot, int disabled) {
    normal_ = normal;
    pushed_ = pushed;
    hotImage_ = hot;
    disabled_ = disabled;
    update();
}

void CButtonEx::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const bool enabled = isEnabled();
    const bool pressed = isDown();
    const bool hot = hot_ && enabled;

    if (images_) {
        // Pressed wins over hot, and hot over normal. `hot` is false whenever the button is
        // disabled, so a disabled button gets `disabled_`. An index of -1 falls back to the normal
        // image; for example, pressed with `pushed_` at -1 shows the normal image.
        int index = pressed ? pushed_ : hot ? hotImage_ : enabled ? normal_ : disabled_;
        if (index < 0)
            index = normal_;
        QPixmap image = images_->image(index);
        if (!image.isNull()) {
            // Only without its own disabled image is the picture greyed by the style.
            if (!enabled && disabled_ < 0) {
                QStyleOption option;
                option.initFrom(this);
                image = style()->generatedIconPixmap(QIcon::Disabled, image, &option);
            }
            QSize size = images_->imageSize();
            // The image is centred by integer division: a 16×16 image in a 23×23 button lands at
            // (3,3).
            QPoint at((width() - size.width()) / 2, (height() - size.height()) / 2);
            // Without a pushed image, the one-pixel shift is all that shows the press.
            if (pressed && pushed_ < 0)
                at += QPoint(1, 1);
            painter.drawPixmap(at, image);
        }
    }
    const QColor light = palette().color(QPalette::Light);
    const QColor shadow = palette().color(QPalette::Dark);
    // Pressed is checked first: shadow on the top and left sinks the edge, and the reversed colors
    // raise it when hot.
    if (pressed) {
        drawThinEdge(painter, rect(), shadow, light);
    } else if (hot) {
        drawThinEdge(painter, rect(), light, shadow);
    }
    if (hasFocus()) {
        // A dotted frame inside the edge, clear of the image: the keyboard's place is visible
        // although Space and Enter do not press the button.
        painter.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DotLine));
        // Minus two on the right and bottom because a drawn rectangle's outline reaches one pixel
        // past its width. The frame sits one pixel inside the edge on every side.
        painter.drawRect(rect().adjusted(1, 1, -2, -2));
    }
}

void CButtonEx::enterEvent(QEnterEvent* event) {
    // Sets the hot state and repaints so the raised edge appears; the base handler still runs.
    hot_ = true;
    update();
    QPushButton::enterEvent(event);
}

void CButtonEx::leaveEvent(QEvent* event) {
    hot_ = false;
    update();
    QPushButton::leaveEvent(event);
}

void CButtonEx::keyPressEvent(QKeyEvent* event) {
    // Space and Select are swallowed on both press and release, so the keyboard never puts the
    // button down. Other keys, such as Tab, reach QPushButton.
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Select) {
        event->accept();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void CButtonEx::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Select) {
        event->accept();
        return;
    }
    QPushButton::keyReleaseEvent(event);
}
