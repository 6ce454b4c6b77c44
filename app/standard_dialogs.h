// SPDX-License-Identifier: MIT
// StandardDialogs: the file choosers, the folder browser and the message boxes the application
// opens.
//
// Every such dialog goes through the one installed instance, so that a test can put its own in
// place and no run of the tests waits for a person. Without an installed instance Qt's dialogs
// are used. The installed instance is not owned here and must outlive its installation. Use it
// on the user-interface thread only.
#pragma once

#include <QString>
#include <optional>

class QWidget;

class StandardDialogs {
  public:
    enum class Icon { Information, Error };

    virtual ~StandardDialogs() = default;

    // An existing file to read, chosen among text files first or among all files, and taken by
    // the name it has (no extension is added); `initialName` is preset in the chooser (empty:
    // none). Nothing when the person cancels.
    virtual std::optional<QString> openFileName(QWidget* owner, const QString& initialName) = 0;
    // A file to write, confirmed before an existing file is replaced; ".txt" is added to a name
    // typed without extension. Nothing when the person cancels.
    virtual std::optional<QString> saveFileName(QWidget* owner, const QString& initialName) = 0;
    // An existing folder, starting at `initialFolder` (empty: the chooser's own start).
    // Nothing when the person cancels.
    virtual std::optional<QString> folderName(QWidget* owner, const QString& title,
                                              const QString& initialFolder) = 0;
    // A modal message with a single OK button, wide enough for its whole caption; returns when
    // it has been dismissed.
    virtual void showMessage(QWidget* owner, const QString& caption, const QString& text,
                             Icon icon) = 0;

    // The dialogs in use.
    static StandardDialogs& current();
    // Makes `dialogs` the dialogs in use; nullptr restores Qt's.
    static void install(StandardDialogs* dialogs);
};
