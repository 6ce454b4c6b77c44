// SPDX-License-Identifier: MIT
#include "controls/file_drop_list_view.h"

CFileDropListView::CFileDropListView(QWidget* parent) : FileDropTarget(parent) {}

void CFileDropListView::filesDropped(const QStringList& paths) {
    for (const QString& path : paths)
        emit fileDropped(path);
}
