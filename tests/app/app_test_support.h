// SPDX-License-Identifier: MIT
// What the application's tests share: the form of the main window as a value, a stand-in for
// the choosers and message boxes that records them and answers at once, and clicks on the
// form's controls.
#pragma once

#include "app/standard_dialogs.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <memory>
#include <optional>

class CMainDlg;
class QCheckBox;
class QWidget;

// What the form shows.
struct Form {
    QList<QPair<QString, bool>> rows;  // path, checked
    QList<int> checked;                // ids of the checked boxes, in id order
    QMap<int, QString> fields;         // id -> text
    bool deDupEnabled = false;

    bool operator==(const Form&) const = default;
};
Q_DECLARE_METATYPE(Form)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace QTest {
template <>
char* toString(const Form& form);
template <>
char* toString(const StandardDialogs::Icon& icon);
}  // namespace QTest

// A fresh folder that stands in for the executable's folder, where the settings file lies, for
// its lifetime.
class ProgramFolder {
  public:
    ProgramFolder();
    ~ProgramFolder();

    QString path() const { return dir_.path(); }
    QString filePath(const QString& name) const { return dir_.filePath(name); }

  private:
    QTemporaryDir dir_;
};

// The base of the application's test classes: each test function runs with a fresh folder,
// `dir_`, standing in for the executable's folder, where the settings file lies.
class AppTest : public QObject {
    Q_OBJECT

  protected slots:
    void init();
    void cleanup();

  protected:
    std::unique_ptr<ProgramFolder> dir_;
};

// Every check box and every edit field of the form, in id order.
extern const QList<int> kCheckBoxes;
extern const QList<int> kFields;

Form formOf(const CMainDlg& dialog);
// The ids of the list buttons (Check All, Uncheck All, Add File, Remove, Clear List, Move Up,
// Move Down) that are enabled, in id order.
QList<int> enabledListButtons(const CMainDlg& dialog);
// Puts `form`'s rows, boxes and fields into the dialog's controls (not the enabled state).
void setForm(CMainDlg& dialog, const Form& form);
// The form of a first run: Tab and Comma checked, ";|" as additional delimiters.
Form firstRunForm();

// Clicks `box` on its indicator, as a person does.
void clickCheckBox(QCheckBox* box);
// Clicks `button` in its middle.
void clickButton(QWidget* button);

// Installs itself as the program's choosers, message boxes and file manager for its lifetime.
// Choosers take their answers from `answers`, in order (nothing left: the person cancels);
// boxes of every sort are recorded in `messages` and handed to `onMessage`, which runs while
// the box would be open; a failure box shown during a run is answered from `breakAnswers`, in
// order (nothing left: OK); folders to open are recorded.
class RecordingDialogs : public StandardDialogs {
  public:
    struct Chooser {
        QString kind;  // "open", "open many", "save" or "folder"
        QString title;
        QString initial;
    };
    struct Message {
        QWidget* owner = nullptr;
        QString caption;
        QString text;
        Icon icon = Icon::Information;
        bool onUserInterfaceThread = false;
        QString kind;  // "message", "result" or "failure"
        QString details;
        QList<Action> actions;
        // The labels of the actions.
        QStringList actionLabels() const;
    };

    RecordingDialogs();
    ~RecordingDialogs() override;

    std::optional<QString> openFileName(QWidget* owner, const QString& initialName) override;
    // Answers the answer's lines, each a file ("" or nothing left: the person cancels).
    QStringList openFileNames(QWidget* owner) override;
    std::optional<QString> saveFileName(QWidget* owner, const QString& initialName) override;
    std::optional<QString> folderName(QWidget* owner, const QString& title,
                                      const QString& initialFolder) override;
    void showMessage(QWidget* owner, const QString& caption, const QString& text,
                     Icon icon) override;
    void showResult(QWidget* owner, const QString& caption, const QString& text,
                    const QString& details, Icon icon, const QList<Action>& actions) override;
    bool showRunFailure(QWidget* owner, const QString& caption, const QString& text) override;
    void closeRunFailure() override {}  // a failure box here is answered at once
    bool openFolder(const QString& folder) override;

    // The messages of one kind.
    QList<Message> messagesOf(const QString& kind) const;

    QList<std::optional<QString>> answers;
    QList<Chooser> choosers;
    QList<Message> messages;
    std::function<void(const Message&)> onMessage;
    QList<bool> breakAnswers;
    QStringList openedFolders;

  private:
    void record(Message message);
    std::optional<QString> answer(const QString& kind, const QString& title,
                                  const QString& initial);
};
