// SPDX-License-Identifier: MIT
// The file chooser: Qt's own file dialog, set up as the form's file commands want it.
//
// It offers "Text files (*.txt)" first and "All files (*.*)", which here matches every file,
// with or without a dot in its name. The open chooser takes a name exactly as chosen or typed;
// the save chooser adds ".txt" to a name typed without extension and asks before replacing an
// existing file. It opens wide enough for its detail view to show the names of the folder it
// starts in, their sizes, their dates and the kind of a text file in full. Modal;
// user-interface thread only.
#pragma once

#include <QString>
#include <optional>

class QWidget;

enum class FileChooserMode { Open, Save };

// Runs the chooser over `owner`, starting at `initialName` (a path, or a folder with a name
// pattern such as "*.txt"; empty: the chooser's own start). Nothing when the person cancels.
std::optional<QString> chooseFile(QWidget* owner, FileChooserMode mode, const QString& initialName);
