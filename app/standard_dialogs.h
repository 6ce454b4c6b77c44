// SPDX-License-Identifier: MIT
// StandardDialogs: the file choosers, the folder browser, the message boxes the application
// opens, and the desktop's file manager.
//
// Every such dialog goes through the one installed instance, so that a test can put its own in
// place and no run of the tests waits for a person. Without an installed instance Qt's dialogs
// are used. The installed instance is not owned here and must outlive its installation. Use it
// on the user-interface thread only.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

class StandardDialogs {
  public:
    enum class Icon { Information, Warning, Error };

    // A button of a result box that acts without closing the box.
    struct Action {
        QString label;
        // Runs when the button is pressed; answers what the box then says of it (empty:
        // nothing).
        std::function<QString()> perform;
        bool once = false;  // disabled once it has been pressed
    };

    virtual ~StandardDialogs() = default;

    // An existing file to read, chosen among list files first, or among text files or all
    // files, and taken by the name it has (no extension is added); `initialName` is preset in
    // the chooser (empty: none). Nothing when the person cancels.
    virtual std::optional<QString> openFileName(QWidget* owner, const QString& initialName) = 0;
    // One or more existing files to read, chosen as openFileName chooses one, in the folder
    // and with the filter the open chooser was last left with. Empty when the person cancels.
    virtual QStringList openFileNames(QWidget* owner) = 0;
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
    // A modal message with the `actions` buttons and OK, and `details` (when not empty) in an
    // area the person may open; returns when it has been dismissed.
    virtual void showResult(QWidget* owner, const QString& caption, const QString& text,
                            const QString& details, Icon icon, const QList<Action>& actions) = 0;
    // A failure reported while a run goes on, with OK and Break. Answers true when the person
    // asks to break the run (Break, or Escape).
    virtual bool showRunFailure(QWidget* owner, const QString& caption, const QString& text) = 0;
    // Closes the failure box that is open, if any, as OK: the run it concerns has ended, and
    // its ending tells the failure.
    virtual void closeRunFailure() = 0;
    // Opens `folder` in the desktop's file manager; answers whether the desktop took it.
    virtual bool openFolder(const QString& folder) = 0;

    // The dialogs in use.
    static StandardDialogs& current();
    // Makes `dialogs` the dialogs in use; nullptr restores Qt's.
    static void install(StandardDialogs* dialogs);
};
