// SPDX-License-Identifier: MIT
#include "controls/file_drop_edit.h"

#include <QFileInfo>

CFileDropEdit::CFileDropEdit(QWidget* parent) : FileDropTarget(parent) {}

void CFileDropEdit::filesDropped(const QStringList& paths) {
    // Only the first path is kept. The endsWith check stops the root "/" from becoming "//".
    QString path = paths.front();
    if (QFileInfo(path).isDir() && !path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    setText(path);
    emit fileDropped(path);
}
