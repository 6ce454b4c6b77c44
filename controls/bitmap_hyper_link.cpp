// SPDX-License-Identifier: MIT
#include "controls/bitmap_hyper_link.h"

#include "controls/link_color.h"

#include <QDesktopServices>
#include <QFocusEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QToolTip>
#include <QUrl>

namespace {

// fromUserInput turns a bare path or host name into a URL before the desktop is asked to open it.
bool openWithDesktop(const QString& target) {
    return QDesktopServices::openUrl(QUrl::fromUserInput(target));
}

// One opener for all links, made on first use; setOpener changes it for every instance at once.
CBitmapHyperLink::Opener& currentOpener() {
    static CBitmapHyperLink::Opener opener = openWithDesktop;
    return opener;
}

}  // namespace

CBitmapHyperLink::CBitmapHyperLink(QWidget* parent) : QLabel(parent) {
    setMouseTracking(true);
    // A browser colour replaces the member's value only when the setting exists and parses;
    // otherwise the value already held stays.
    if (auto value = controls::browserLinkColorSetting("Anchor Color")) {
        if (auto color = controls::parseLinkColor(*value))
            linkColor_ = *color;
    }
    if (auto value = controls::browserLinkColorSetting("Anchor Color Visited")) {
        if (auto color = controls::parseLinkColor(*value))
            visitedColor_ = *color;
    }
}

void CBitmapHyperLink::setOpener(Opener opener) {
    // An empty opener brings back the desktop opener.
    currentOpener() = opener ? std::move(opener) : openWithDesktop;
}

void CBitmapHyperLink::setTarget(const QString& target) {
    target_ = target;
}

QString CBitmapHyperLink::target() const {
    // target falls back to label, and label falls back to the QLabel text.
    return target_.isEmpty() ? label() : target_;
}

void CBitmapHyperLink::setLabel(const QString& label) {
    label_ = label;
    // setText keeps QLabel's own text, and so its size hint, in step with the label.
    setText(label);
    update();
}

QString CBitmapHyperLink::label() const {
    return label_.isEmpty() ? text() : label_;
}

void CBitmapHyperLink::setLinkColor(const QColor& color) {
    linkColor_ = color;
    update();
}

void CBitmapHyperLink::setVisitedColor(const QColor& color) {
    visitedColor_ = color;
    update();
}

QString CBitmapHyperLink::shownText() const {
    QString shown = label();
    // Uses target_ and not target(), because target() would only lead back to the empty label.
    return shown.isEmpty() ? target_ : shown;
}

QFont CBitmapHyperLink::linkFont() const {
    QFont underlined = font();
    underlined.setUnderline(true);
    return underlined;
}

int CBitmapHyperLink::textFlags() const {
    // Any alignment other than centre or right, justify included, is drawn left-aligned.
    Qt::Alignment horizontal = alignment() & Qt::AlignHorizontal_Mask;
    if (horizontal != Qt::AlignHCenter && horizontal != Qt::AlignRight)
        horizontal = Qt::AlignLeft;
    return static_cast<int>(horizontal) | Qt::AlignTop | Qt::TextWordWrap;
}

// The mouse, tooltip and focus frame all test this rectangle, so a click on the blank part of the
// widget opens nothing.
QRect CBitmapHyperLink::labelRect() const {
    // The text's own bounds, placed as the control's alignment places its lines.
    return QFontMetrics(linkFont()).boundingRect(rect(), textFlags(), shownText());
}

// Fails when there is no target or the opener reports failure. Only a success marks the link
// visited, which changes its colour on the next paint.
bool CBitmapHyperLink::open() {
    const QString what = target();
    if (what.isEmpty() || !currentOpener()(what))
        return false;
    visited_ = true;
    update();
    return true;
}

bool CBitmapHyperLink::event(QEvent* event) {
    // The event is always taken here. Outside the text, or with no target, the tooltip is hidden
    // and the event is marked ignored instead of being passed to QLabel.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        QRect area = labelRect();
        if (area.contains(help->pos()) && !target().isEmpty()) {
            QToolTip::showText(help->globalPos(), target(), this, area);
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return QLabel::event(event);
}

void CBitmapHyperLink::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor color = visited_ ? visitedColor_ : linkColor_;
    // Disabled overrides both the link and the visited colour.
    if (!isEnabled())
        color = palette().color(QPalette::Disabled, QPalette::WindowText);
    painter.setPen(color);
    painter.setFont(linkFont());
    // QLabel's own painting is never called; only shownText is drawn, underlined.
    painter.drawText(rect(), textFlags(), shownText());
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        // The focus frame hugs the text rather than the whole widget.
        focus.rect = labelRect();
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

void CBitmapHyperLink::mousePressEvent(QMouseEvent* event) {
    // A press only arms the link and takes focus. Opening waits for a release inside the text, so
    // a press dragged off the text opens nothing.
    if (event->button() == Qt::LeftButton && labelRect().contains(event->position().toPoint())) {
        setFocus(Qt::MouseFocusReason);
        pressed_ = true;
        event->accept();
        return;
    }
    QLabel::mousePressEvent(event);
}

void CBitmapHyperLink::mouseMoveEvent(QMouseEvent* event) {
    // The hand cursor appears only over the text, and only when there is something to open.
    if (labelRect().contains(event->position().toPoint()) && !target().isEmpty()) {
        setCursor(Qt::PointingHandCursor);
    } else {
        unsetCursor();
    }
    QLabel::mouseMoveEvent(event);
}

void CBitmapHyperLink::mouseReleaseEvent(QMouseEvent* event) {
    // pressed_ is reset on any left release, even one outside the text.
    if (event->button() == Qt::LeftButton && pressed_) {
        pressed_ = false;
        if (labelRect().contains(event->position().toPoint()))
            open();
        event->accept();
        return;
    }
    QLabel::mouseReleaseEvent(event);
}

void CBitmapHyperLink::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        // These keys are accepted even when open fails, for example when there is no target.
        case Qt::Key_Space:
            open();
            event->accept();
            return;
        default:
            QLabel::keyPressEvent(event);
    }
}

void CBitmapHyperLink::focusInEvent(QFocusEvent* event) {
    QLabel::focusInEvent(event);
    // Repaints so the focus frame appears or disappears.
    update();
}

void CBitmapHyperLink::focusOutEvent(QFocusEvent* event) {
    QLabel::focusOutEvent(event);
    update();
}
