// SPDX-License-Identifier: MIT
#include "controls/file_drop_list_view.h"

#include <QPainter>
#include <QStyleOptionFocusRect>

CFileDropListView::CFileDropListView(QWidget* parent) : FileDropTarget(parent) {}

void CFileDropListView::filesDropped(const QStringList& paths) {
    // One signal per path, in drop order; the listener decides what becomes a row.
    for (const QString& path : paths)
        emit fileDropped(path);
}

void CFileDropListView::paintEvent(QPaintEvent* event) {
    // Rows are painted first, so the focus frame goes on top.
    FileDropTarget::paintEvent(event);
    // With rows, the row with the focus mark shows the focus; without, the list's inside does.
    if (!hasFocus() || topLevelItemCount() > 0)
        return;
    // A view's paint event is its viewport's, so the painter targets the viewport. The frame is
    // inset one pixel.
    QPainter painter(viewport());
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.rect = viewport()->rect().adjusted(1, 1, -1, -1);
    focus.backgroundColor = palette().color(QPalette::Base);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
}

void CFileDropListView::focusInEvent(QFocusEvent* event) {
    FileDropTarget::focusInEvent(event);
    // Repaints so the empty-list frame appears or vanishes with the focus.
    viewport()->update();
}

void CFileDropListView::focusOutEvent(QFocusEvent* event) {
    FileDropTarget::focusOutEvent(event);
    viewport()->update();
}
