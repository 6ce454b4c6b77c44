// SPDX-License-Identifier: MIT
// CFileDropListView: a list view that takes files and folders dropped from the desktop.
//
// It announces every dropped local item, files and folders alike, one by one in the order of
// the drop, and adds nothing itself: whoever listens decides what becomes a row. Drags without
// local files are refused. Otherwise it is the standard list (a tree widget without branches),
// except that an empty list with the focus shows a focus frame, as a row would show it.
// Lives in a dialog on the user-interface thread; the dialog template decides whether it
// accepts drops at all.
#pragma once

#include "controls/file_drop_target.h"

#include <QTreeWidget>

class CFileDropListView
    : public controls::FileDropTarget<QTreeWidget, controls::OtherDrags::Refused> {
    Q_OBJECT

  public:
    explicit CFileDropListView(QWidget* parent = nullptr);

  signals:
    // One dropped item, its path without a trailing "/".
    void fileDropped(const QString& path);

  protected:
    void filesDropped(const QStringList& paths) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};
