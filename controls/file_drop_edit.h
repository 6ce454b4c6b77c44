// SPDX-License-Identifier: MIT
// CFileDropEdit: an edit field that takes a file or folder dropped from the desktop.
//
// A drop of local files replaces the whole text with the path of the first of them; a folder's
// path gets a trailing "/", which marks an output folder. Other drops (plain text) are handled
// as by any edit field. Lives in a dialog on the user-interface thread; the dialog template
// decides whether it accepts drops at all.
#pragma once

#include "controls/file_drop_target.h"

#include <QLineEdit>

class CFileDropEdit
    : public controls::FileDropTarget<QLineEdit, controls::OtherDrags::AsTheControlDoes> {
    Q_OBJECT

  public:
    explicit CFileDropEdit(QWidget* parent = nullptr);

  signals:
    // A drop has set the text to `path`.
    void fileDropped(const QString& path);

  protected:
    void filesDropped(const QStringList& paths) override;
};
