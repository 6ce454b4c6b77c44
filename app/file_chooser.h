// SPDX-License-Identifier: MIT
// The file chooser: Qt's own file dialog, set up as the form's file commands want it.
//
// The open chooser offers "List files (*.txt *.csv *.tsv)" first, then "Text files (*.txt)"
// and "All files (*.*)", which here matches every file, with or without a dot in its name; it
// takes a name exactly as chosen or typed, and opens where it was last left, with the filter
// last chosen, for as long as the program runs. The save chooser offers the text files and all
// files, adds ".txt" to a name typed without extension and asks before replacing an existing
// file. Each opens wide enough for its detail view to show the names of the folder it starts
// in, their sizes, their dates and the kind of a text file in full. Modal; user-interface
// thread only.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

enum class FileChooserMode {
    Open,      // one existing file
    OpenMany,  // one or more existing files
    Save,      // a file to write
};

// Runs the chooser over `owner`, starting at `initialName` (a file, or a folder ending with
// "/"; empty: where the open chooser was left, else the chooser's own start), and answers the
// chosen files. Empty when the person cancels.
QStringList chooseFiles(QWidget* owner, FileChooserMode mode, const QString& initialName);
