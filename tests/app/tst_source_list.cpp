// SPDX-License-Identifier: MIT
// The source list of the main window: adding, moving, removing, clearing, checking and editing
// rows, and which list buttons each state enables.
#include "app/main_dlg.h"
#include "resources/resource_ids.h"
#include "tests/app/app_test_support.h"

#include <QTemporaryDir>
#include <QToolTip>
#include <QTreeWidget>
#include <QtTest>

// Qt Test runs each private slot as a test; a slot whose name ends in _data fills a table that its
// namesake reads with QFETCH or QTEST, once per newRow.
class SourceListTest : public AppTest {
    Q_OBJECT

  private slots:
    // Each row gives the starting rows and selection, a list of steps, and the rows, selection and
    // enabled list buttons expected afterwards.
    void listButtonRules_data();
    void listButtonRules();
    // Uses no table: one long path is checked for how it is drawn and for its tooltip, before and
    // after an edit.
    void longPathIsCutInTheMiddleAndShownWholeInItsTooltip();
    // Each row gives the path of the middle row, the folder the chooser should open with, the
    // chooser's answer and the path expected afterwards.
    void doubleClickEditsTheRow_data();
    void doubleClickEditsTheRow();
};

namespace {

// Rows as "path" (checked) or "-path" (unchecked).
QList<QPair<QString, bool>> parseRows(const QStringList& rows) {
    QList<QPair<QString, bool>> result;
    for (const QString& row : rows) {
        // A leading '-' marks an unchecked row and is dropped from the path, so "-b" gives {"b",
        // false} and "b" gives {"b", true}.
        if (row.startsWith('-')) {
            result.push_back({row.mid(1), false});
        } else {
            result.push_back({row, true});
        }
    }
    return result;
}

int selectedRow(const CMainDlg& dialog) {
    auto* list = dialog.control<QTreeWidget>(ids::kSourceList);
    const QList<QTreeWidgetItem*> selected = list->selectedItems();
    // Returns the index of the first selected top-level item, or -1 when nothing is selected; the
    // tables use -1 the same way.
    return selected.isEmpty() ? -1 : list->indexOfTopLevelItem(selected.front());
}

// The list buttons, by the step that clicks them; "add-cancel" is Add File cancelled.
const QMap<QString, int> kButtonSteps = {
    {"add-cancel", ids::kAddFile},     {"up", ids::kMoveUp},       {"down", ids::kMoveDown},
    {"remove", ids::kRemoveFile},      {"clear", ids::kClearList}, {"check-all", ids::kCheckAll},
    {"uncheck-all", ids::kUncheckAll},
};

// 7 + 1100 + 4 = 1,111 characters, past the 1,021 that the row names mention; both data tables
// share it.
const QString kLongPath = QStringLiteral("/lists/") + QString(1100, QLatin1Char('x')) + ".txt";

}  // namespace

void SourceListTest::listButtonRules_data() {
    // Uses the parseRows notation, with "-" for an unchecked row.
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("selected");  // -1: none
    // A click on a list button (see kButtonSteps), "add:PATH" (Add File, the chooser answers
    // PATH), "key:KEYS" (KEYS pressed in the list, as QKeySequence writes them), "click:ROW", or
    // "call:SLOT" (the command without its button, which may be disabled).
    QTest::addColumn<QStringList>("steps");
    // Compared together with the rest of the form, so any change to a field other than the rows
    // fails the row.
    QTest::addColumn<QStringList>("rowsAfter");
    QTest::addColumn<int>("selectedAfter");
    // Compared element by element, so every row lists the buttons in one order: Check All, Uncheck
    // All, Add File, Remove, Clear List, Move Up, Move Down.
    QTest::addColumn<QList<int>>("enabledAfter");

    using L = QList<int>;
    // Short names so that each expected button list fits on its table row.
    const int add = ids::kAddFile, remove = ids::kRemoveFile, clear = ids::kClearList;
    const int all = ids::kCheckAll, none = ids::kUncheckAll;
    const int up = ids::kMoveUp, down = ids::kMoveDown;

    QTest::newRow("an empty list enables Add File only")
        << QStringList() << -1 << QStringList() << QStringList() << -1 << L{add};
    QTest::newRow("rows without a selection enable Check All, Uncheck All and Clear List")
        << QStringList{"a", "b"} << -1 << QStringList() << QStringList{"a", "b"} << -1
        << L{all, none, add, clear};
    QTest::newRow("the first file added is checked and selected; Remove and Clear List enable")
        << QStringList() << -1 << QStringList{"add:/l/a.txt"} << QStringList{"/l/a.txt"} << 0
        << L{all, none, add, remove, clear};
    // Adding a path already in the list makes a second row rather than merging: the new row is
    // index 1, selected, and as the last row it can move up but not down.
    QTest::newRow("a file added twice gives two rows; the new last row can move up")
        << QStringList{"/l/a.txt"} << 0 << QStringList{"add:/l/a.txt"}
        << QStringList{"/l/a.txt", "/l/a.txt"} << 1 << L{all, none, add, remove, clear, up};
    // New rows go to the end, not below the selection: with "a" selected, adding "c" puts it at
    // index 2 and selects it there.
    QTest::newRow("a file added below a selected row takes the selection")
        << QStringList{"a", "b"} << 0 << QStringList{"add:c"} << QStringList{"a", "b", "c"} << 2
        << L{all, none, add, remove, clear, up};
    // The step clicks Add File without queueing any chooser answer first.
    QTest::newRow("cancelling Add File changes nothing")
        << QStringList{"a"} << 0 << QStringList{"add-cancel"} << QStringList{"a"} << 0
        << L{all, none, add, remove, clear};
    QTest::newRow("clicking a row selects it and enables both moves")
        << QStringList{"a", "b", "c"} << -1 << QStringList{"click:1"} << QStringList{"a", "b", "c"}
        << 1 << L{all, none, add, remove, clear, up, down};

    // The check state travels with the row: unchecked "-b" at index 1 moves to index 0 still
    // unchecked, and at index 0 only Move Down stays enabled.
    QTest::newRow("Move Up takes the row's check mark along and keeps it selected")
        << QStringList{"a", "-b", "c"} << 1 << QStringList{"up"} << QStringList{"-b", "a", "c"} << 0
        << L{all, none, add, remove, clear, down};
    QTest::newRow("Move Down from the first row enables both moves")
        << QStringList{"a", "b", "c"} << 0 << QStringList{"down"} << QStringList{"b", "a", "c"} << 1
        << L{all, none, add, remove, clear, up, down};
    QTest::newRow("Move Down onto the last row disables Move Down")
        << QStringList{"a", "b", "-c"} << 1 << QStringList{"down"} << QStringList{"a", "-c", "b"}
        << 2 << L{all, none, add, remove, clear, up};
    // "call:" invokes the slot directly because its button is disabled here, so the slot itself
    // must leave the rows and the selection alone.
    QTest::newRow("Move Down on the last row changes nothing")
        << QStringList{"a", "b"} << 1 << QStringList{"call:moveDown"} << QStringList{"a", "b"} << 1
        << L{all, none, add, remove, clear, up};
    QTest::newRow("Move Up on the first row changes nothing")
        << QStringList{"a", "b"} << 0 << QStringList{"call:moveUp"} << QStringList{"a", "b"} << 0
        << L{all, none, add, remove, clear, down};
    // rowsAfter holds the full kLongPath, so any shortening of the stored path fails the form
    // comparison.
    QTest::newRow("a path longer than 1,021 characters moves whole")
        << QStringList{"a", kLongPath} << 1 << QStringList{"up"} << QStringList{kLongPath, "a"} << 0
        << L{all, none, add, remove, clear, down};

    // After Remove the selection keeps its index, clamped to the new last row: 2 of 3 gives 1, 1
    // of 3 gives 1, 0 gives 0, and the only row gives -1.
    QTest::newRow("removing the last of several rows selects the new last row")
        << QStringList{"a", "b", "c"} << 2 << QStringList{"remove"} << QStringList{"a", "b"} << 1
        << L{all, none, add, remove, clear, up};
    QTest::newRow("removing a middle row selects the row that took its place")
        << QStringList{"a", "b", "c"} << 1 << QStringList{"remove"} << QStringList{"a", "c"} << 1
        << L{all, none, add, remove, clear, up};
    QTest::newRow("removing the first row selects the new first row")
        << QStringList{"a", "b", "c"} << 0 << QStringList{"remove"} << QStringList{"b", "c"} << 0
        << L{all, none, add, remove, clear, down};
    QTest::newRow("removing the only row disables every list button but Add File")
        << QStringList{"a"} << 0 << QStringList{"remove"} << QStringList() << -1 << L{add};
    QTest::newRow("Remove without a selected row changes nothing")
        << QStringList{"a", "b"} << -1 << QStringList{"call:removeSelectedFile"}
        << QStringList{"a", "b"} << -1 << L{all, none, add, clear};
    QTest::newRow("the Delete key removes the selected row")
        << QStringList{"a", "b"} << 0 << QStringList{"key:Del"} << QStringList{"b"} << 0
        << L{all, none, add, remove, clear};
    QTest::newRow("the Delete key without a selected row changes nothing")
        << QStringList{"a", "b"} << -1 << QStringList{"key:Del"} << QStringList{"a", "b"} << -1
        << L{all, none, add, clear};

    // With no row selected, the first arrow key selects the row that has the focus mark instead of
    // moving away from it.
    QTest::newRow("the first Down selects the row with the focus mark, also in a list of one row")
        << QStringList{"a"} << -1 << QStringList{"key:Down"} << QStringList{"a"} << 0
        << L{all, none, add, remove, clear};
    QTest::newRow("the first Down in a list of several rows selects the first, not the second")
        << QStringList{"a", "b", "c"} << -1 << QStringList{"key:Down"} << QStringList{"a", "b", "c"}
        << 0 << L{all, none, add, remove, clear, down};
    QTest::newRow("the first Up in a list of several rows selects the first row")
        << QStringList{"a", "b", "c"} << -1 << QStringList{"key:Up"} << QStringList{"a", "b", "c"}
        << 0 << L{all, none, add, remove, clear, down};
    QTest::newRow("End with no row selected selects the last row")
        << QStringList{"a", "b", "c"} << -1 << QStringList{"key:End"} << QStringList{"a", "b", "c"}
        << 2 << L{all, none, add, remove, clear, up};
    QTest::newRow("Home with no row selected selects the first row")
        << QStringList{"a", "b", "c"} << -1 << QStringList{"key:Home"} << QStringList{"a", "b", "c"}
        << 0 << L{all, none, add, remove, clear, down};
    QTest::newRow("after the first key the arrow keys move the selection")
        << QStringList{"a", "b", "c"} << -1 << QStringList{"key:Down", "key:Down"}
        << QStringList{"a", "b", "c"} << 1 << L{all, none, add, remove, clear, up, down};
    QTest::newRow("an arrow key in an empty list selects nothing")
        << QStringList() << -1 << QStringList{"key:Down"} << QStringList() << -1 << L{add};
    // QKeySequence reads "Ctrl+Up" as the modifier plus the key; with nothing selected, no row
    // moves.
    QTest::newRow("Ctrl+Up without a selected row changes nothing")
        << QStringList{"a", "b"} << -1 << QStringList{"key:Ctrl+Up"} << QStringList{"a", "b"} << -1
        << L{all, none, add, clear};

    QTest::newRow("Clear List empties the list and disables every list button but Add File")
        << QStringList{"a", "-b", "c"} << 1 << QStringList{"clear"} << QStringList() << -1
        << L{add};
    // Clear List leaves no rows behind, so the next add lands at index 0.
    QTest::newRow("a file added after Clear List is the only row")
        << QStringList{"a", "b"} << 1 << QStringList{"clear", "add:c"} << QStringList{"c"} << 0
        << L{all, none, add, remove, clear};
    QTest::newRow("Check All checks every row and keeps the selection")
        << QStringList{"-a", "b", "-c"} << 1 << QStringList{"check-all"}
        << QStringList{"a", "b", "c"} << 1 << L{all, none, add, remove, clear, up, down};
    // Uncheck All does not change the selection: none before, none after.
    QTest::newRow("Uncheck All clears every row")
        << QStringList{"-a", "b", "c"} << -1 << QStringList{"uncheck-all"}
        << QStringList{"-a", "-b", "-c"} << -1 << L{all, none, add, clear};
}

void SourceListTest::listButtonRules() {
    // selectedAfter and enabledAfter are not fetched here; QTEST reads them by column name at the
    // end.
    QFETCH(QStringList, rows);
    QFETCH(int, selected);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, rowsAfter);

    // Declared before the dialog, so it is destroyed after it; the add: steps queue the chooser's
    // answer in it.
    RecordingDialogs dialogs;
    CMainDlg dialog;
    // Only the rows are replaced in the first-run form, and the final check builds its expectation
    // the same way, so any other field the steps touch fails the comparison.
    Form form = firstRunForm();
    form.rows = parseRows(rows);
    setForm(dialog, form);
    dialog.show();
    // Key presses and clicks reach the list only once the window is active.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    auto* list = dialog.control<QTreeWidget>(ids::kSourceList);
    // Clearing first makes the starting selection depend on the table's selected column alone;
    // setCurrentItem then selects the row and makes it current.
    list->clearSelection();
    if (selected >= 0)
        list->setCurrentItem(list->topLevelItem(selected));

    for (const QString& step : steps) {
        // Everything after the first colon, later colons included: "key:Ctrl+Up" gives "Ctrl+Up";
        // a plain button step gives an empty string.
        const QString argument = step.section(':', 1);
        // Button steps are looked up by the whole step text before any prefix is tried.
        if (kButtonSteps.contains(step)) {
            clickButton(dialog.control(kButtonSteps.value(step)));
        } else if (step.startsWith("add:")) {
            // Replaces the queued answers rather than appending to them, so each add: step answers
            // only its own chooser.
            dialogs.answers = {argument};
            clickButton(dialog.control(ids::kAddFile));
        } else if (step.startsWith("key:")) {
            // Key events go to the focus widget, so the list must hold the focus for the keys to
            // reach it.
            list->setFocus();
            QTest::keySequence(list, QKeySequence(argument));
        } else if (step.startsWith("click:")) {
            QTreeWidgetItem* item = list->topLevelItem(argument.toInt());
            // visualItemRect is in viewport coordinates, so the click goes to the viewport at the
            // row's centre.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              list->visualItemRect(item).center());
        } else if (step.startsWith("call:")) {
            // Calls the slot by name; invokeMethod returns false when no such slot exists, which
            // fails the row.
            QVERIFY(QMetaObject::invokeMethod(&dialog, argument.toLatin1().constData()));
        } else {
            // An unknown step fails the row instead of being skipped.
            QFAIL(qPrintable("unknown step " + step));
        }
    }

    Form expected = firstRunForm();
    expected.rows = parseRows(rowsAfter);
    QCOMPARE(formOf(dialog), expected);
    QTEST(selectedRow(dialog), "selectedAfter");
    QTEST(enabledListButtons(dialog), "enabledAfter");
    // The current item must be the selected one, because item views start the next key move from
    // the current item.
    if (selectedRow(dialog) >= 0)
        QCOMPARE(list->currentItem(), list->selectedItems().front());
    // No step sequence may leave the list disabled.
    QVERIFY(list->isEnabled());
}

void SourceListTest::longPathIsCutInTheMiddleAndShownWholeInItsTooltip() {
    // 12 + 150 + 19 = 181 characters, too wide for the row, so the row must show it shortened.
    const QString path = QStringLiteral("/home/lists/") + QString(150, QLatin1Char('x')) +
                         QStringLiteral("/customers_2024.txt");
    RecordingDialogs dialogs;
    CMainDlg dialog;
    // Added straight through the dialog rather than through a form, so the row is built the way
    // Add File builds it.
    dialog.AddSourceFile(path);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    auto* list = dialog.control<QTreeWidget>(ids::kSourceList);
    QTreeWidgetItem* row = list->topLevelItem(0);
    const QRect area = list->visualItemRect(row);

    // What the row shows is found by showing, in its place, the path cut in the middle at each
    // width until the row looks the same.
    auto look = [&] { return list->viewport()->grab(area).toImage(); };
    // The reference picture of the row as the dialog drew it.
    const QImage shown = look();
    const QFontMetrics metrics(list->font());
    QString drawn, tried;
    // Tries widths from the row's full width downwards, one pixel at a time, and stops at the
    // first cut whose pixels match the reference; neighbouring widths often give the same cut, so
    // a repeat is skipped without drawing it again.
    for (int width = area.width(); width > 0 && drawn.isEmpty(); --width) {
        const QString cut = metrics.elidedText(path, Qt::ElideMiddle, width);
        if (cut == tried)
            continue;
        tried = cut;
        // Draws the candidate in the row's own place, font and style, so equal images mean equal
        // text.
        row->setText(0, cut);
        if (look() == shown)
            drawn = cut;
    }
    // Puts the full path back before the tooltip checks.
    row->setText(0, path);
    QVERIFY2(!drawn.isEmpty(), "the row shows no middle cut of the path");
    // U+2026 is the ellipsis that elidedText inserts; keeping both the start and the end of the
    // path shows that the cut is in the middle.
    QVERIFY2(drawn.startsWith("/home/") && drawn.contains(QChar(0x2026)) &&
                 drawn.endsWith("/customers_2024.txt"),
             qPrintable(drawn));

    // With the pointer resting on the row, the tooltip shows the whole path, also once the row
    // has been edited.
    auto tooltipAt = [&](QPoint at) {
        // Hides any earlier tooltip so that the text read is the one this event produces.
        QToolTip::hideText();
        // A ToolTip help event sent directly stands for a resting pointer, without waiting for the
        // hover delay.
        QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(list->viewport(), &help);
        const QString text = QToolTip::text();
        QToolTip::hideText();
        return text;
    };
    QCOMPARE(tooltipAt(area.center()), path);
    // EditSourceFile receives the queued answer, so the row's path becomes the old path plus
    // ".old".
    const QString edited = path + QStringLiteral(".old");
    dialogs.answers = {edited};
    dialog.EditSourceFile(0);
    QCOMPARE(tooltipAt(area.center()), edited);
}

void SourceListTest::doubleClickEditsTheRow_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("initial");  // what the chooser opens with
    // An empty optional stands for a cancelled chooser.
    QTest::addColumn<std::optional<QString>>("answer");
    QTest::addColumn<QString>("pathAfter");

    const std::optional<QString> cancel;
    QTest::newRow("the chooser opens at the row's path and the choice replaces it")
        << "/lists/a.txt"
        << "/lists/a.txt" << std::optional<QString>("/lists/b.txt") << "/lists/b.txt";
    QTest::newRow("cancelling keeps the row") << "/lists/a.txt"
                                              << "/lists/a.txt" << cancel << "/lists/a.txt";
    // The upper-case "HTTP" shows that the scheme is matched without regard to case.
    QTest::newRow("an http address opens the chooser without a preset")
        << "HTTP://lists.example/a.txt"
        << "" << std::optional<QString>("/lists/c.txt") << "/lists/c.txt";
    QTest::newRow("an ftp address opens the chooser without a preset")
        << "ftp://lists.example/a.txt"
        << "" << cancel << "ftp://lists.example/a.txt";
    QTest::newRow("a file address opens the chooser at its path")
        << "File:///lists/a.txt"
        << "/lists/a.txt" << cancel << "File:///lists/a.txt";
    QTest::newRow("a path longer than 1,021 characters is offered whole")
        << kLongPath << kLongPath << cancel << kLongPath;
}

void SourceListTest::doubleClickEditsTheRow() {
    QFETCH(QString, path);
    // initial is not fetched; QTEST reads it by name once the chooser has been recorded.
    QFETCH(std::optional<QString>, answer);
    QFETCH(QString, pathAfter);
    RecordingDialogs dialogs;
    // One answer for the single chooser the double click opens.
    dialogs.answers = {answer};
    CMainDlg dialog;
    Form form = firstRunForm();
    // The edited row sits between two others and is unchecked, so the form comparison also shows
    // that the double click changed neither its check box nor its neighbours.
    form.rows = {{"/lists/first.txt", true}, {path, false}, {"/lists/last.txt", true}};
    setForm(dialog, form);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));

    auto* list = dialog.control<QTreeWidget>(ids::kSourceList);
    const QRect row = list->visualItemRect(list->topLevelItem(1));
    // On the text, away from the check box.
    const QPoint at(row.right() - 20, row.center().y());
    // The single click selects the row before the double click edits it.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);

    // Exactly one chooser opened, and it was an open chooser.
    QCOMPARE(dialogs.choosers.size(), 1);
    QCOMPARE(dialogs.choosers.front().kind, QStringLiteral("open"));
    QTEST(dialogs.choosers.front().initial, "initial");
    // Only the path of row 1 may change; its check state and the other rows must stay as they were
    // set.
    form.rows[1].first = pathAfter;
    QCOMPARE(formOf(dialog), form);
}

QTEST_MAIN(SourceListTest)
#include "tst_source_list.moc"
