#include "controls/file_drop_edit.h"

#include "controls/dropped_files.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>

CFileDropEdit::CFileDropEdit(QWidget* parent) : QLineEdit(parent) {}

void CFileDropEdit::dragEnterEvent(QDragEnterEvent* event) {
    if (controls::droppedLocalPaths(event->mimeData()).isEmpty()) {
        QLineEdit::dragEnterEvent(event);
        return;
    }
    controls::acceptAsCopy(event);
}

void CFileDropEdit::dragMoveEvent(QDragMoveEvent* event) {
    if (controls::droppedLocalPaths(event->mimeData()).isEmpty()) {
        QLineEdit::dragMoveEvent(event);
        return;
    }
    controls::acceptAsCopy(event);
}

void CFileDropEdit::dropEvent(QDropEvent* event) {
    const QStringList paths = controls::droppedLocalPaths(event->mimeData());
    if (paths.isEmpty()) {
        QLineEdit::dropEvent(event);
        return;
    }
    QString path = paths.front();
    if (QFileInfo(path).isDir() && !path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    if (!controls::acceptAsCopy(event))
        return;
    setText(path);
    emit fileDropped(path);
}
