#include "controls/file_drop_list_view.h"

#include "controls/dropped_files.h"

#include <QDragEnterEvent>
#include <QDropEvent>

CFileDropListView::CFileDropListView(QWidget* parent) : QTreeWidget(parent) {}

void CFileDropListView::dragEnterEvent(QDragEnterEvent* event) {
    if (controls::droppedLocalPaths(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    controls::acceptAsCopy(event);
}

void CFileDropListView::dragMoveEvent(QDragMoveEvent* event) {
    if (controls::droppedLocalPaths(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    controls::acceptAsCopy(event);
}

void CFileDropListView::dropEvent(QDropEvent* event) {
    const QStringList paths = controls::droppedLocalPaths(event->mimeData());
    if (paths.isEmpty()) {
        event->ignore();
        return;
    }
    if (!controls::acceptAsCopy(event))
        return;
    for (const QString& path : paths)
        emit fileDropped(path);
}
