// SPDX-License-Identifier: MIT
// The choosers and message boxes the application opens when no test stands in for them: which
// names the file chooser lists and returns, how wide it opens, how wide a message box is, what
// the buttons of a run's failure box answer, and how a result box's actions act.
#include "app/standard_dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>
#include <functional>

// Qt Test runs the private slots in order, calling initTestCase once and init before each slot and
// each data row.
class StandardDialogsTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void init();

    void fileChooserFilters_data();
    void fileChooserFilters();
    void openChooserRemembersItsFolderAndFilter();
    void openChooserTakesSeveralFiles();
    void fileChooserTakesTheNameAsItSays_data();
    void fileChooserTakesTheNameAsItSays();
    void fileChooserShowsItsColumnsInFull_data();
    void fileChooserShowsItsColumnsInFull();
    void messageBoxIsWideEnoughForItsCaption_data();
    void messageBoxIsWideEnoughForItsCaption();
    void failureBoxAnswers_data();
    void failureBoxAnswers();
    void failureBoxClosesWhenTheRunEnds();
    void resultBoxActionsActAndLeaveItOpen();

  private:
    // Names resolve inside the current test's temporary folder.
    QString path(const QString& name) const { return dir_->filePath(name); }
    void writeFile(const QString& name, qint64 size);

    // Replaced in init before each test and each data row, so every run starts in an empty folder;
    // the folder before it is removed when its QTemporaryDir is destroyed.
    std::unique_ptr<QTemporaryDir> dir_;
    // Where Qt's file dialog keeps what it remembers (the folder, its column widths), so that
    // no run depends on an earlier one and none writes into the user's own settings.
    QTemporaryDir settingsDir_;
};

namespace {

// QtTest's own handler, kept so that every other message still reaches it.
QtMessageHandler qtTestHandler = nullptr;

// The offscreen platform says of each window that it cannot do what only a real display does
// (raise it, grab the keyboard); those notes say nothing about the dialogs.
void withoutPlatformNotes(QtMsgType type, const QMessageLogContext& context,
                          const QString& message) {
    // Only the platform notes are dropped; all other messages, warnings included, go on to the
    // test's handler.
    if (!message.startsWith(QStringLiteral("This plugin does not support")))
        qtTestHandler(type, context, message);
}

// Runs `open`, which shows a modal dialog and returns once it has ended, and hands the dialog to
// `act` as soon as it is on the screen; `act` ends it. Whatever is still open ten seconds on is
// closed, so that a failing check never waits for a person.
template <class Dialog>
void whileOpen(const std::function<void()>& open, const std::function<void(Dialog*)>& act) {
    bool acted = false;
    // A zero-delay timer fires once an event loop runs, which here is the modal dialog's own loop
    // started by open().
    QTimer::singleShot(0, [&] {
        Dialog* dialog = nullptr;
        // Polls until the active modal widget is a Dialog; a failed check returns from this lambda
        // only, leaving acted false so that the check after open() fails as well.
        QTRY_VERIFY((dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget())));
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        acted = true;
        act(dialog);
    });
    QElapsedTimer openFor;
    openFor.start();
    QTimer guard;
    // Checked every 100 ms; after 10,000 ms it rejects whatever modal QDialog is active, which
    // ends open() so that the failures can be reported.
    QObject::connect(&guard, &QTimer::timeout, [&] {
        if (openFor.elapsed() < 10000)
            return;
        if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            modal->reject();
    });
    guard.start(100);
    open();
    // act must have run, and nothing modal may be left open for the next test.
    QVERIFY(acted);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

// The names the chooser lists in `folder`, in alphabetical order.
QStringList listedNames(QFileDialog* dialog, const QString& folder) {
    // The file chooser's own model, so the names are those it really lists.
    auto* model = dialog->findChild<QFileSystemModel*>();
    const QModelIndex root = model->index(folder);
    QStringList names;
    // The model fills its folder rows in the background, so a folder just shown may list too few
    // rows; callers poll with QTRY_COMPARE.
    for (int row = 0; row < model->rowCount(root); ++row)
        names << model->index(row, 0, root).data().toString();
    // Sorted so that the comparison does not depend on the model's own order.
    names.sort();
    return names;
}

}  // namespace

void StandardDialogsTest::initTestCase() {
    qtTestHandler = qInstallMessageHandler(withoutPlatformNotes);
    QVERIFY(settingsDir_.isValid());
    // Both settings formats are pointed into the temporary folder, so the dialogs' remembered
    // settings never reach the user's own settings.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir_.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir_.path());
}

void StandardDialogsTest::init() {
    // Clears what Qt's file dialog remembered in earlier tests; within one test it may still
    // remember, which openChooserRemembersItsFolderAndFilter relies on.
    QSettings(QSettings::UserScope, QStringLiteral("QtProject")).clear();
    dir_ = std::make_unique<QTemporaryDir>();
    StandardDialogs::install(nullptr);
}

void StandardDialogsTest::writeFile(const QString& name, qint64 size) {
    QFile file(path(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // resize gives the file its size without writing content; a failed check returns from this
    // helper only.
    QVERIFY(file.resize(size));
}

void StandardDialogsTest::fileChooserFilters_data() {
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("listed");
    // nodot_list has no dot, so it shows whether "*.*" also lists names without one.
    const QStringList all = {"a.txt", "b.csv", "c.tsv", "nodot_list"};
    QTest::newRow("open: List files (*.txt *.csv *.tsv) lists the lists, and comes first")
        << false << "List files (*.txt *.csv *.tsv)" << QStringList{"a.txt", "b.csv", "c.tsv"};
    QTest::newRow("open: Text files (*.txt) lists the .txt names only")
        << false << "Text files (*.txt)" << QStringList{"a.txt"};
    QTest::newRow("open: All files (*.*) lists every file, with or without a dot in its name")
        << false << "All files (*.*)" << all;
    QTest::newRow("save: Text files (*.txt) comes first")
        << true << "Text files (*.txt)" << QStringList{"a.txt"};
    QTest::newRow("save: All files (*.*) lists every file") << true << "All files (*.*)" << all;
}

void StandardDialogsTest::fileChooserFilters() {
    QFETCH(bool, save);
    QFETCH(QString, filter);
    QFETCH(QStringList, listed);
    for (const char* name : {"a.txt", "b.csv", "c.tsv", "nodot_list"})
        writeFile(name, 10);
    whileOpen<QFileDialog>(
        [&] {
            StandardDialogs& dialogs = StandardDialogs::current();
            // The trailing slash names a folder with no file, which is why no name is expected in
            // the name field.
            const QString folder = dir_->path() + "/";
            if (save) {
                dialogs.saveFileName(nullptr, folder);
            } else {
                dialogs.openFileName(nullptr, folder);
            }
        },
        [&](QFileDialog* dialog) {
            // Rejects the chooser on every way out of this lambda, failed checks included, so that
            // whileOpen need not wait for its ten-second guard.
            auto close = qScopeGuard([dialog] { dialog->reject(); });
            // fileTypeCombo and fileNameEdit are the object names of the parts of Qt's widget file
            // dialog.
            auto* filters = dialog->findChild<QComboBox*>("fileTypeCombo");
            QVERIFY(filters);
            QStringList labels;
            for (int i = 0; i < filters->count(); ++i)
                labels << filters->itemText(i);
            // The save chooser has no List files filter; both start with their first filter
            // selected.
            const QStringList expected = save
                                             ? QStringList{"Text files (*.txt)", "All files (*.*)"}
                                             : QStringList{"List files (*.txt *.csv *.tsv)",
                                                           "Text files (*.txt)", "All files (*.*)"};
            QCOMPARE(labels, expected);
            QCOMPARE(filters->currentText(), labels.front());
            // No name is typed for the person.
            QCOMPARE(dialog->findChild<QLineEdit*>("fileNameEdit")->text(), QString());
            // Chosen as a person does: the list of filters, then the arrow key.
            filters->setFocus();
            // Steps down until the label matches or the last filter is reached; an unknown filter
            // stays on the last, and the listing check then fails.
            while (filters->currentText() != filter && filters->currentIndex() + 1 < labels.size())
                QTest::keyClick(filters, Qt::Key_Down);
            // Polled because the model loads the folder in the background.
            QTRY_COMPARE(listedNames(dialog, dir_->path()), listed);
        });
}

// While the program runs, the open chooser opens where it was left, with the filter it was left
// with; a chooser for a given file opens at that file with a filter that lists it.
void StandardDialogsTest::openChooserRemembersItsFolderAndFilter() {
    // A subfolder, so that a remembered folder can be told apart from the one a file path names.
    QVERIFY(QDir(dir_->path()).mkdir("csv"));
    for (const char* name : {"csv/b.csv", "a.txt", "nodot_list"})
        writeFile(name, 10);
    auto chooseFilter = [](QFileDialog* dialog, const QString& label) {
        auto* filters = dialog->findChild<QComboBox*>("fileTypeCombo");
        filters->setFocus();
        while (filters->currentText() != label && filters->currentIndex() + 1 < filters->count())
            QTest::keyClick(filters, Qt::Key_Down);
        QCOMPARE(filters->currentText(), label);
    };
    QStringList chosen;
    whileOpen<QFileDialog>([&] { chosen = StandardDialogs::current().openFileNames(nullptr); },
                           [&](QFileDialog* dialog) {
                               dialog->setDirectory(path("csv"));
                               // Going through Text files first makes All files a change of
                               // filter, as a person would pick it.
                               chooseFilter(dialog, "Text files (*.txt)");
                               chooseFilter(dialog, "All files (*.*)");
                               auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
                               name->setFocus();
                               QTest::keyClicks(name, "b.csv");
                               // Return accepts the typed name, which ends the chooser and returns
                               // the path.
                               QTest::keyClick(name, Qt::Key_Return);
                           });
    QCOMPARE(chosen, QStringList{path("csv/b.csv")});

    // Opened again with no file, the chooser should start in csv with All files selected.
    whileOpen<QFileDialog>([&] { StandardDialogs::current().openFileNames(nullptr); },
                           [&](QFileDialog* dialog) {
                               auto close = qScopeGuard([dialog] { dialog->reject(); });
                               QCOMPARE(dialog->directory().absolutePath(), path("csv"));
                               QCOMPARE(
                                   dialog->findChild<QComboBox*>("fileTypeCombo")->currentText(),
                                   QStringLiteral("All files (*.*)"));
                           });
    // A row's file that the remembered filter hides: the first filter that lists it.
    whileOpen<QFileDialog>(
        [&] { StandardDialogs::current().openFileName(nullptr, path("nodot_list")); },
        [&](QFileDialog* dialog) {
            auto close = qScopeGuard([dialog] { dialog->reject(); });
            // A chooser given a file opens in that file's folder rather than in the remembered csv
            // folder.
            QCOMPARE(dialog->directory().absolutePath(), dir_->path());
            QCOMPARE(dialog->findChild<QComboBox*>("fileTypeCombo")->currentText(),
                     QStringLiteral("All files (*.*)"));
        });
    whileOpen<QFileDialog>(
        [&] { StandardDialogs::current().openFileName(nullptr, path("csv/b.csv")); },
        [&](QFileDialog* dialog) {
            auto close = qScopeGuard([dialog] { dialog->reject(); });
            // List files comes first and would also list b.csv, so keeping All files shows that
            // the remembered filter stays whenever it lists the file.
            QCOMPARE(dialog->findChild<QComboBox*>("fileTypeCombo")->currentText(),
                     QStringLiteral("All files (*.*)"));
        });
}

void StandardDialogsTest::openChooserTakesSeveralFiles() {
    for (const char* name : {"a.txt", "b.csv", "c.tsv"})
        writeFile(name, 10);
    QStringList chosen;
    whileOpen<QFileDialog>([&] { chosen = StandardDialogs::current().openFileNames(nullptr); },
                           [&](QFileDialog* dialog) {
                               dialog->setDirectory(dir_->path());
                               auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
                               name->setFocus();
                               // Names in double quotes separated by a space select several files
                               // in the name field of Qt's file dialog.
                               QTest::keyClicks(name, "\"c.tsv\" \"a.txt\"");
                               QTest::keyClick(name, Qt::Key_Return);
                           });
    // Sorted because the order of the returned names is not compared.
    chosen.sort();
    QCOMPARE(chosen, (QStringList{path("a.txt"), path("c.tsv")}));
}

void StandardDialogsTest::fileChooserTakesTheNameAsItSays_data() {
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("chosen");
    QTest::newRow("the open chooser takes a name without a dot as typed, adding no suffix")
        << false << "nodot_list"
        << "nodot_list";
    QTest::newRow("the open chooser takes a name with another extension as typed")
        << false << "b.csv"
        << "b.csv";
    // A save chooser adds .txt only when the typed name has no extension of its own; the open
    // chooser adds nothing.
    QTest::newRow("the save chooser adds .txt to a new name typed without extension")
        << true << "new_list"
        << "new_list.txt";
    QTest::newRow("the save chooser keeps an extension typed") << true << "new.csv"
                                                               << "new.csv";
}

void StandardDialogsTest::fileChooserTakesTheNameAsItSays() {
    QFETCH(bool, save);
    QFETCH(QString, typed);
    QFETCH(QString, chosen);
    for (const char* name : {"a.txt", "b.csv", "nodot_list"})
        writeFile(name, 10);
    std::optional<QString> result;
    whileOpen<QFileDialog>(
        [&] {
            StandardDialogs& dialogs = StandardDialogs::current();
            // Both choosers open at a.txt, so the name field starts filled.
            result = save ? dialogs.saveFileName(nullptr, path("a.txt"))
                          : dialogs.openFileName(nullptr, path("a.txt"));
        },
        [&](QFileDialog* dialog) {
            auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
            QVERIFY(name);
            name->setFocus();
            // Selecting the preset name first makes the typed text replace it instead of joining
            // it.
            name->selectAll();
            QTest::keyClicks(name, typed);
            QTest::keyClick(name, Qt::Key_Return);
        });
    // The result is the whole path in the test folder, including the new names that do not exist
    // yet.
    QCOMPARE(result, std::optional<QString>(path(chosen)));
}

void StandardDialogsTest::fileChooserShowsItsColumnsInFull_data() {
    QTest::addColumn<QString>("longName");
    QTest::addColumn<QList<int>>("columns");  // 0 name, 1 size, 2 kind, 3 date
    // The test's screen is 800 pixels wide: a long name leaves no room for the kind.
    QTest::newRow("a long name, the sizes and the dates are shown in full")
        << "customers_and_subscribers_2024_export.txt" << QList<int>{0, 1, 3};
    QTest::newRow("beside shorter names the kind of a text file is shown in full too")
        << "customers.txt" << QList<int>{0, 1, 2, 3};
}

void StandardDialogsTest::fileChooserShowsItsColumnsInFull() {
    QFETCH(QString, longName);
    QFETCH(QList<int>, columns);
    // The sizes are chosen so that the size column shows bytes, kilobytes and megabytes: 105,
    // 1,536 and 3 × 1,048,576 + 12,345 = 3,158,073.
    writeFile(longName, 105);
    writeFile("a.txt", 1536);
    writeFile("orders.txt", 3 * 1024 * 1024 + 12345);
    QStringList cut;  // cells whose text the chooser does not show in full
    int columnsEnd = -1, viewWidth = 0;
    whileOpen<QFileDialog>(
        [&] { StandardDialogs::current().openFileName(nullptr, path("a.txt")); },
        [&](QFileDialog* dialog) {
            auto close = qScopeGuard([dialog] { dialog->reject(); });
            auto* view = dialog->findChild<QTreeView*>();
            QVERIFY(view);
            QVERIFY(view->isVisible());
            // Waits until all three files are listed before measuring.
            QTRY_COMPARE(listedNames(dialog, dir_->path()).size(), 3);
            QHeaderView* header = view->header();
            const QModelIndex root = view->rootIndex();
            for (int row = 0; row < view->model()->rowCount(root); ++row) {
                for (int column : columns) {
                    const QModelIndex cell = view->model()->index(row, column, root);
                    // A cell whose text needs more width than its column has is drawn cut, and is
                    // recorded with both widths.
                    if (view->sizeHintForIndex(cell).width() > header->sectionSize(column))
                        cut << QStringLiteral("%1 (%2 > %3)")
                                   .arg(cell.data().toString())
                                   .arg(view->sizeHintForIndex(cell).width())
                                   .arg(header->sectionSize(column));
                }
            }
            // The right edge of the date column, which must fit inside the viewport so that no
            // column runs out of sight.
            columnsEnd = header->sectionPosition(3) + header->sectionSize(3);
            viewWidth = view->viewport()->width();
        });
    QCOMPARE(cut.join(QStringLiteral("; ")), QString());
    QCOMPARE_LE(columnsEnd, viewWidth);
}

void StandardDialogsTest::messageBoxIsWideEnoughForItsCaption_data() {
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("text");
    QTest::newRow("an engine error about the request") << "ExtractHost::ExtractDomains"
                                                       << "Unknown option: b";
    QTest::newRow("an engine error about one source") << "ExtractHost::ProcessFile"
                                                      << "Bad address";
    QTest::newRow("a system error") << "System Error"
                                    << "No space left on device";
    QTest::newRow("the completion message") << "Varnok v1.0b"
                                            << "Completed!\n\nElapsed Time: 0:00:05";
}

void StandardDialogsTest::messageBoxIsWideEnoughForItsCaption() {
    QFETCH(QString, caption);
    QFETCH(QString, text);
    int boxWidth = 0;
    QFont titleFont;
    whileOpen<QMessageBox>(
        [&] {
            StandardDialogs::current().showMessage(nullptr, caption, text,
                                                   StandardDialogs::Icon::Error);
        },
        [&](QMessageBox* box) {
            QCOMPARE(box->windowTitle(), caption);
            boxWidth = box->width();
            titleFont = box->font();
            // Accepted only after the width and the font have been read, since both are read while
            // the box is still shown.
            box->accept();
        });
    // A title bar writes its caption bold, beside an icon and at least a close button, each
    // about as wide as a line is high.
    titleFont.setBold(true);
    const QFontMetrics metrics(titleFont);
    // For a caption 100 pixels wide in a font whose lines are 15 pixels high, the box must be at
    // least 100 + 45 = 145 pixels wide.
    QCOMPARE_GE(boxWidth, metrics.horizontalAdvance(caption) + 3 * metrics.height());
}

void StandardDialogsTest::failureBoxAnswers_data() {
    QTest::addColumn<QString>("how");  // a button's text, or a key
    QTest::addColumn<bool>("breakAsked");
    QTest::newRow("OK lets the run go on") << "OK" << false;
    QTest::newRow("Enter presses OK") << "Enter" << false;
    QTest::newRow("Break asks to break the run") << "Break" << true;
    QTest::newRow("Escape acts as Break") << "Escape" << true;
}

void StandardDialogsTest::failureBoxAnswers() {
    QFETCH(QString, how);
    bool breakAsked = false;
    QStringList buttons;
    whileOpen<QMessageBox>(
        [&] {
            breakAsked = StandardDialogs::current().showRunFailure(nullptr, "System Error",
                                                                   "Read-only file system:\n/ro/");
        },
        [&](QMessageBox* box) {
            // The '&' of a keyboard mnemonic is removed so that button texts compare as they read.
            for (QAbstractButton* button : box->buttons())
                buttons << button->text().remove('&');
            if (how == "Enter" || how == "Escape") {
                // Keys go to the box itself, where Return presses the default button and Escape
                // presses the escape button.
                QTest::keyClick(box, how == "Enter" ? Qt::Key_Return : Qt::Key_Escape);
                return;
            }
            for (QAbstractButton* button : box->buttons()) {
                if (button->text().remove('&') == how)
                    QTest::mouseClick(button, Qt::LeftButton);
            }
        });
    // Sorted so that the order of the buttons on screen does not matter.
    buttons.sort();
    QCOMPARE(buttons, (QStringList{"Break", "OK"}));
    QTEST(breakAsked, "breakAsked");
}

void StandardDialogsTest::failureBoxClosesWhenTheRunEnds() {
    // Starting from true makes the check below prove that showRunFailure returned false.
    bool breakAsked = true;
    whileOpen<QMessageBox>(
        [&] {
            breakAsked = StandardDialogs::current().showRunFailure(nullptr, "System Error",
                                                                   "Input/output error");
        },
        [&](QMessageBox*) { StandardDialogs::current().closeRunFailure(); });
    QVERIFY(!breakAsked);
    // A second call with no box open must neither fail nor open anything.
    StandardDialogs::current().closeRunFailure();  // with none open: nothing
}

void StandardDialogsTest::resultBoxActionsActAndLeaveItOpen() {
    int removals = 0, opens = 0;
    // The third field is true for Remove Run Files, the button that ends disabled after one click,
    // and false for Open Folder, which is clicked twice.
    const QList<StandardDialogs::Action> actions = {
        {"Remove Run Files",
         [&] {
             ++removals;
             return QStringLiteral("Removed 3 run files (9 MB).");
         },
         true},
        {"Open Folder",
         [&] {
             ++opens;
             // An empty return leaves the box's informative text as it was: after the removal and
             // two Open Folder clicks, the text still holds the removal message.
             return QString();
         },
         false},
    };
    QStringList said;
    bool removeEnabled = true;
    whileOpen<QMessageBox>(
        [&] {
            StandardDialogs::current().showResult(nullptr, "Varnok v1.0b", "Stopped by Break.",
                                                  "every run file", StandardDialogs::Icon::Warning,
                                                  actions);
        },
        [&](QMessageBox* box) {
            QCOMPARE(box->detailedText(), QStringLiteral("every run file"));
            QCOMPARE(box->icon(), QMessageBox::Warning);
            auto button = [&](const QString& text) -> QAbstractButton* {
                for (QAbstractButton* candidate : box->buttons()) {
                    if (candidate->text().remove('&') == text)
                        return candidate;
                }
                return nullptr;
            };
            QVERIFY(button("Remove Run Files") && button("Open Folder") && button("OK"));
            QTest::mouseClick(button("Remove Run Files"), Qt::LeftButton);
            QTest::mouseClick(button("Open Folder"), Qt::LeftButton);
            QTest::mouseClick(button("Open Folder"), Qt::LeftButton);
            // Read once, after all three clicks, so it shows what the last non-empty action said.
            said << box->informativeText();
            removeEnabled = button("Remove Run Files")->isEnabled();
            // The action buttons must leave the box open; only Escape closes it here.
            QVERIFY(box->isVisible());
            QTest::keyClick(box, Qt::Key_Escape);
        });
    // Each click ran its action exactly once, and Remove Run Files could not be pressed again.
    QCOMPARE(removals, 1);
    QCOMPARE(opens, 2);
    QVERIFY(!removeEnabled);
    QCOMPARE(said, QStringList{"Removed 3 run files (9 MB)."});
}

QTEST_MAIN(StandardDialogsTest)
#include "tst_standard_dialogs.moc"
