// SPDX-License-Identifier: MIT
// dragAndDrop: a drag from the desktop over a Qt widget, ended by a drop, as synthetic events.
//
// It sends what the window system sends: the drag entering, moving once, and the drop, all at
// one point near the widget's top-left corner. For the test's own (user-interface) thread.
#pragma once

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QList>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

// Drags `data` over `target` and drops it, the source offering `offered`. Answers whether the
// drop was taken; `action`, when given, receives the action it was taken with. A drag that
// `target` does not take on entering is not dropped.
inline bool dragAndDrop(QWidget* target, const QMimeData& data,
                        Qt::DropActions offered = Qt::CopyAction,
                        Qt::DropAction* action = nullptr) {
    const QPoint at(5, 5);
    QDragEnterEvent enter(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return false;
    QDragMoveEvent move(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &move);
    QDropEvent drop(QPointF(at), offered, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    if (action)
        *action = drop.dropAction();
    return drop.isAccepted();
}

// The same for a drag that carries `urls` (files from a file manager, links from a browser).
inline bool dragAndDrop(QWidget* target, const QList<QUrl>& urls,
                        Qt::DropActions offered = Qt::CopyAction,
                        Qt::DropAction* action = nullptr) {
    QMimeData data;
    data.setUrls(urls);
    return dragAndDrop(target, data, offered, action);
}
