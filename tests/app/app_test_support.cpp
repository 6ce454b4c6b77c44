// SPDX-License-Identifier: MIT
#include "tests/app/app_test_support.h"

#include "app/main_dlg.h"
#include "platform/module.h"
#include "resources/resource_ids.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QStyleOptionButton>
#include <QThread>
#include <QTreeWidget>
#include <QtTest>

// Both lists are in ascending id order, and formOf walks them, so Form::checked comes out sorted;
// Form's defaulted == compares lists element by element, order included.
const QList<int> kCheckBoxes = {ids::kExtractFields, ids::kExclude,  ids::kSingleFile,
                                ids::kPerFile,       ids::kDelimTab, ids::kDelimComma,
                                ids::kEmailsOnly,    ids::kSort,     ids::kDeDup};
const QList<int> kFields = {ids::kDomainsFields, ids::kOutput, ids::kDelimiters, ids::kSuffix};

namespace QTest {
// QTest calls this to print both sides when a QCOMPARE of two Forms fails; the text is copied with
// qstrdup because QTest frees it itself.
template <>
char* toString(const Form& form) {
    QStringList parts;
    for (const auto& row : form.rows) {
        parts << QStringLiteral("row \"%1\" %2").arg(row.first, row.second ? "[x]" : "[ ]");
    }
    QStringList checked;
    for (int id : form.checked)
        checked << QString::number(id);
    parts << QStringLiteral("checked {%1}").arg(checked.join(','));
    for (auto field = form.fields.begin(); field != form.fields.end(); ++field) {
        parts << QStringLiteral("%1=\"%2\"").arg(field.key()).arg(field.value());
    }
    parts << (form.deDupEnabled ? "Remove Duplicates enabled" : "Remove Duplicates disabled");
    return qstrdup(parts.join("; ").toUtf8().constData());
}
template <>
char* toString(const StandardDialogs::Icon& icon) {
    // Information breaks out of the switch to the final return, so every enumerator gets a name.
    switch (icon) {
        case StandardDialogs::Icon::Error:
            return qstrdup("Error");
        case StandardDialogs::Icon::Warning:
            return qstrdup("Warning");
        case StandardDialogs::Icon::Information:
            break;
    }
    return qstrdup("Information");
}
}  // namespace QTest

// Reads only column 0 of each top-level row, and takes deDupEnabled from whether the Remove
// Duplicates control is enabled, which setForm never sets.
Form formOf(const CMainDlg& dialog) {
    Form form;
    auto* list = dialog.control<QTreeWidget>(ids::kSourceList);
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list->topLevelItem(i);
        form.rows.push_back({item->text(0), item->checkState(0) == Qt::Checked});
    }
    for (int id : kCheckBoxes) {
        if (dialog.control<QCheckBox>(id)->isChecked())
            form.checked.push_back(id);
    }
    // Every field id gets a key even when its text is empty, so a read form and firstRunForm()
    // have the same keys and can compare equal.
    for (int id : kFields)
        form.fields[id] = dialog.control<QLineEdit>(id)->text();
    form.deDupEnabled = dialog.control(ids::kDeDup)->isEnabled();
    return form;
}

QList<int> enabledListButtons(const CMainDlg& dialog) {
    QList<int> enabled;
    // Tries the seven buttons in ascending id order, 1002 to 1008, so the result is sorted too.
    for (int id : {ids::kCheckAll, ids::kUncheckAll, ids::kAddFile, ids::kRemoveFile,
                   ids::kClearList, ids::kMoveUp, ids::kMoveDown}) {
        if (dialog.control(id)->isEnabled())
            enabled.push_back(id);
    }
    return enabled;
}

Form firstRunForm() {
    Form form;
    form.checked = {ids::kDelimTab, ids::kDelimComma};
    // All four fields are inserted empty first, giving the same keys formOf produces; rows stay
    // empty and deDupEnabled stays false.
    for (int id : kFields)
        form.fields[id] = QString();
    form.fields[ids::kDelimiters] = QStringLiteral(";|");
    return form;
}

void setForm(CMainDlg& dialog, const Form& form) {
    auto* list = dialog.control<QTreeWidget>(ids::kSourceList);
    // Clearing first makes the list hold exactly form.rows; ItemIsUserCheckable is added so the
    // check state is shown and can be toggled.
    list->clear();
    for (const auto& row : form.rows) {
        auto* item = new QTreeWidgetItem(list, {row.first});
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, row.second ? Qt::Checked : Qt::Unchecked);
    }
    for (int id : kCheckBoxes)
        dialog.control<QCheckBox>(id)->setChecked(form.checked.contains(id));
    for (int id : kFields)
        dialog.control<QLineEdit>(id)->setText(form.fields.value(id));
}

void clickCheckBox(QCheckBox* box) {
    // The option is initialised from the box, so the style gives the indicator rectangle for this
    // box's current size and state; the click lands on its centre.
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect indicator =
        box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, indicator.center());
}

void clickButton(QWidget* button) {
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
}

// dir_ is constructed before this body runs, so its path exists when it becomes the executable
// folder.
ProgramFolder::ProgramFolder() {
    platform::SetExecutableFolderForTesting(dir_.path().toStdString());
}

// Members are destroyed after this body, so the executable folder is changed before the temporary
// folder is deleted.
ProgramFolder::~ProgramFolder() {
    platform::SetExecutableFolderForTesting("");
}

// QTest runs init before and cleanup after each test function, so each one sees a new, empty
// folder, and the reset deletes it.
void AppTest::init() {
    dir_ = std::make_unique<ProgramFolder>();
}

void AppTest::cleanup() {
    dir_.reset();
}

// An instance must outlive every call the code under test makes to the dialogs, since the
// destructor installs nullptr.
RecordingDialogs::RecordingDialogs() {
    install(this);
}

RecordingDialogs::~RecordingDialogs() {
    install(nullptr);
}

std::optional<QString> RecordingDialogs::answer(const QString& kind, const QString& title,
                                                const QString& initial) {
    // Every request is recorded, cancelled ones included; an answer that is itself nullopt also
    // cancels, so a test can cancel one chooser and answer the next.
    choosers.push_back({kind, title, initial});
    if (answers.isEmpty())
        return std::nullopt;
    return answers.takeFirst();
}

std::optional<QString> RecordingDialogs::openFileName(QWidget*, const QString& initialName) {
    return answer(QStringLiteral("open"), QString(), initialName);
}

QStringList RecordingDialogs::openFileNames(QWidget*) {
    const std::optional<QString> chosen = answer(QStringLiteral("open many"), QString(), QString());
    // For example the answer "a\nb" gives {"a", "b"}; an empty answer gives an empty list, as a
    // cancel does.
    if (!chosen || chosen->isEmpty())
        return QStringList();
    return chosen->split(QLatin1Char('\n'));
}

std::optional<QString> RecordingDialogs::saveFileName(QWidget*, const QString& initialName) {
    return answer(QStringLiteral("save"), QString(), initialName);
}

std::optional<QString> RecordingDialogs::folderName(QWidget*, const QString& title,
                                                    const QString& initialFolder) {
    return answer(QStringLiteral("folder"), title, initialFolder);
}

QStringList RecordingDialogs::Message::actionLabels() const {
    QStringList labels;
    for (const Action& action : actions)
        labels << action.label;
    return labels;
}

void RecordingDialogs::record(Message message) {
    // Stamps whether the box was asked for on the application's own thread; onMessage runs after
    // the push, so it already finds this message in messages.
    message.onUserInterfaceThread =
        QThread::currentThread() == QCoreApplication::instance()->thread();
    messages.push_back(message);
    if (onMessage)
        onMessage(message);
}

void RecordingDialogs::showMessage(QWidget* owner, const QString& caption, const QString& text,
                                   Icon icon) {
    // record sets onUserInterfaceThread itself, whatever is passed here.
    record({owner, caption, text, icon, false, QStringLiteral("message"), {}, {}});
}

void RecordingDialogs::showResult(QWidget* owner, const QString& caption, const QString& text,
                                  const QString& details, Icon icon, const QList<Action>& actions) {
    record({owner, caption, text, icon, false, QStringLiteral("result"), details, actions});
}

bool RecordingDialogs::showRunFailure(QWidget* owner, const QString& caption, const QString& text) {
    record({owner, caption, text, Icon::Error, false, QStringLiteral("failure"), {}, {}});
    // Once breakAnswers is used up, the failure box is answered false.
    return breakAnswers.isEmpty() ? false : breakAnswers.takeFirst();
}

bool RecordingDialogs::openFolder(const QString& folder) {
    openedFolders << folder;
    // Only records the folder, and always reports success.
    return true;
}

QList<RecordingDialogs::Message> RecordingDialogs::messagesOf(const QString& kind) const {
    QList<Message> found;
    for (const Message& message : messages) {
        if (message.kind == kind)
            found << message;
    }
    return found;
}
