// SPDX-License-Identifier: MIT
// The main window as a desktop window: it grows with its list and fields, Enter starts the job,
// Tab and the mnemonics follow the form, the source list shows its focus and has a context
// menu, dropped and chosen folders add their files, and the window's place and size are kept
// and kept apart from the program's other windows.
#include "app/instance_slot.h"
#include "app/main_dlg.h"
#include "controls/bitmap_hyper_link.h"
#include "resources/resource_ids.h"
#include "tests/app/app_test_support.h"
#include "tests/support/drag_and_drop.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolTip>
#include <QTreeWidget>
#include <QtTest>

// Exercises CMainDlg through Qt Test as a real desktop window. Each slot builds its own dialog,
// often fills it through setForm from a firstRunForm, and shows it, waiting for exposure or
// activation before it sends keys, clicks or drops. It then reads back geometry, focus, the
// messages and chooser requests captured by RecordingDialogs, the files written in dir_, or the
// varnok.ini settings file kept there. The settings slots depend on order: a dialog must be closed
// before its keys are read, and a CMainDlg built afterwards picks up what the closed one left.
class MainWindowTest : public AppTest {
    Q_OBJECT

  private slots:
    void layoutFollowsTheWindowsSize_data();
    void layoutFollowsTheWindowsSize();

    void startIsTheDefaultButton();
    void enterFromTheForm_data();
    void enterFromTheForm();
    void enterInTheDomainsFieldRunsTheJob();
    void existingFolderTypedWithoutSlashReceivesTheOutputs();
    void outputFieldTooltipShowsTheWholePath();
    void tabVisitsTheFormInReadingOrder();
    void mnemonicsReachTheirControls_data();
    void mnemonicsReachTheirControls();
    void emptyListShowsThatItHasTheFocus();

    void sourceListMenuOffersTheListsCommands();
    void droppedFolderAddsTheFilesDirectlyInIt();
    void addFileTakesSeveralFilesAndFolders();

    void placeAndSizeAreKeptUnderTheirOwnKeys();
    void maximizedWindowKeepsItsNormalPlace();
    void placeOutsideTheScreenIsBroughtBack();
    void secondWindowOpensAStepAwayFromTheFirst();
    void windowClosedLastLeavesItsForm();

  private:
    // Creates or truncates a file in dir_ holding the given bytes; the default is one address
    // line, which is enough for a source file. A failed open records a test failure and returns
    // from this helper only, so the caller keeps running.
    void writeFile(const QString& name, const QByteArray& text = "a@alpha.example\n");
};

namespace {

// What a control shows: a label's text (its widget may be taller or wider than its text), any
// other control whole.
QRect shownRect(QWidget* widget) {
    // Measures the label's text with its own font inside its contents rect, using its alignment
    // plus word wrap, so the box covers only where the glyphs fall. It is then shifted by pos()
    // into the parent's coordinates and clipped to the label's geometry.
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        const QRect text = label->fontMetrics().boundingRect(
            label->contentsRect(), int(label->alignment()) | Qt::TextWordWrap, label->text());
        return text.translated(label->pos()).intersected(label->geometry());
    }
    return widget->geometry();
}

// Prefers the object name, which the tab-order and mnemonic tests compare against. It then falls
// back to a label's text, then to the class name, and a null widget gives "(none)" so a lost focus
// still shows in a list.
QString nameOf(QWidget* widget) {
    if (!widget)
        return QStringLiteral("(none)");
    if (!widget->objectName().isEmpty())
        return widget->objectName();
    if (auto* label = qobject_cast<QLabel*>(widget))
        return QStringLiteral("label \"%1\"").arg(label->text());
    return QString::fromLatin1(widget->metaObject()->className());
}

}  // namespace

void MainWindowTest::writeFile(const QString& name, const QByteArray& text) {
    // The name may contain subfolders, but QFile does not create them, so callers make those
    // folders first.
    QFile file(dir_->filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

void MainWindowTest::layoutFollowsTheWindowsSize_data() {
    // Zero growth checks the layout at the designed size itself; the other rows enlarge the window
    // by that many pixels.
    QTest::addColumn<QSize>("growth");
    QTest::newRow("the designed size") << QSize(0, 0);
    QTest::newRow("wider and higher") << QSize(200, 150);
    QTest::newRow("much larger") << QSize(700, 450);
}

void MainWindowTest::layoutFollowsTheWindowsSize() {
    QFETCH(QSize, growth);
    CMainDlg dialog;
    dialog.show();
    // Waiting for exposure makes the size read next the one the window system actually gave.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The designed size is both the opening size and the minimum, so the window cannot shrink
    // below it.
    QCOMPARE(dialog.size(), dialog.designedSize());
    QCOMPARE(dialog.minimumSize(), dialog.designedSize());
    // The lambda reads geometry when it is called, so the rects taken before the resize serve as
    // the baseline.
    auto geometryOf = [&](int id) { return dialog.control(id)->geometry(); };
    const QRect list = geometryOf(ids::kSourceList);
    const QRect domains = geometryOf(ids::kDomainsFields);
    const QRect start = geometryOf(ids::kStart);
    const QRect about = geometryOf(ids::kAbout);
    const QRect addFile = geometryOf(ids::kAddFile);
    const QRect chooseFile = geometryOf(ids::kChooseOutputFile);
    const QRect output = geometryOf(ids::kOutput);

    dialog.resize(dialog.designedSize() + growth);
    // A resize may be applied asynchronously by the window system, hence the retrying compare.
    QTRY_COMPARE(dialog.size(), dialog.designedSize() + growth);
    const int dx = growth.width(), dy = growth.height();

    // The list takes the growth; the fields widen; the buttons keep their places.
    QCOMPARE(geometryOf(ids::kSourceList), list.adjusted(0, 0, dx, dy));
    // adjusted(0, dy, dx, dy) moves the top and bottom edges down by dy and the right edge by dx.
    // For growth 200x150 the field moves 150 down, gets 200 wider and keeps its height.
    QCOMPARE(geometryOf(ids::kDomainsFields), domains.adjusted(0, dy, dx, dy));
    QCOMPARE(geometryOf(ids::kOutput), output.adjusted(0, dy, dx, dy));
    // Add File is anchored to the top left, so it does not move at all.
    QCOMPARE(geometryOf(ids::kAddFile), addFile);
    // The output chooser follows the bottom-right corner, Start only moves down, and About follows
    // the corner too.
    QCOMPARE(geometryOf(ids::kChooseOutputFile), chooseFile.translated(dx, dy));
    QCOMPARE(geometryOf(ids::kStart), start.translated(0, dy));
    QCOMPARE(geometryOf(ids::kAbout), about.translated(dx, dy));
    auto* sourceList = dialog.control<QTreeWidget>(ids::kSourceList);
    // The first column fills the list's contents width less 18 pixels; a contents width of 400
    // gives a column of 382.
    QCOMPARE(sourceList->columnWidth(0), sourceList->contentsRect().width() - 18);

    // Every control inside the window; the group around the list and its buttons, and no two
    // other controls on each other.
    QList<QWidget*> shown;
    QGroupBox* group = nullptr;
    // Group boxes are set aside because they enclose other controls, and controls whose shown rect
    // is empty, such as a blank label, are skipped. If there are several group boxes, the last one
    // is the one kept.
    for (QWidget* widget : dialog.controls()) {
        QVERIFY2(dialog.rect().contains(widget->geometry()), qPrintable(nameOf(widget)));
        if (auto* box = qobject_cast<QGroupBox*>(widget)) {
            group = box;
        } else if (!shownRect(widget).isEmpty()) {
            shown << widget;
        }
    }
    QVERIFY(group);
    for (int id : {ids::kSourceList, ids::kCheckAll, ids::kAddFile, ids::kClearList})
        QVERIFY(group->geometry().contains(geometryOf(id)));
    for (qsizetype i = 0; i < shown.size(); ++i) {
        // Every shown control must lie either wholly inside the group or wholly clear of it, never
        // across its edge.
        const bool inGroup = group->geometry().contains(shown[i]->geometry());
        QVERIFY2(inGroup || !group->geometry().intersects(shown[i]->geometry()),
                 qPrintable(nameOf(shown[i])));
        // Each pair is checked once, using shownRect, so a label's unused area may touch a
        // neighbour.
        for (qsizetype j = i + 1; j < shown.size(); ++j) {
            QVERIFY2(!shownRect(shown[i]).intersects(shownRect(shown[j])),
                     qPrintable(nameOf(shown[i]) + " and " + nameOf(shown[j])));
        }
    }
}

void MainWindowTest::startIsTheDefaultButton() {
    CMainDlg dialog;
    // Checked without showing the window: the default flag is set at construction.
    QVERIFY(dialog.control<QPushButton>(ids::kStart)->isDefault());
    QVERIFY(!dialog.control<QPushButton>(ids::kAbout)->isDefault());
}

void MainWindowTest::enterFromTheForm_data() {
    QTest::addColumn<int>("focused");
    // Each row names the control that holds the focus when Return is pressed.
    QTest::addColumn<bool>("starts");  // else the site link opens
    QTest::newRow("from the Domains/Fields field") << ids::kDomainsFields << true;
    QTest::newRow("from the output field") << ids::kOutput << true;
    QTest::newRow("from the suffix field") << ids::kSuffix << true;
    QTest::newRow("from a check box") << ids::kExclude << true;
    QTest::newRow("from the multi-line check box") << ids::kPerFile << true;
    QTest::newRow("from the source list") << ids::kSourceList << true;
    // Enter does not click Add File; the default button Start runs instead, which the empty
    // chooser list confirms.
    QTest::newRow("from a picture button, which Enter does not press") << ids::kAddFile << true;
    QTest::newRow("from Start") << ids::kStart << true;
    QTest::newRow("the site link opens instead") << ids::kSiteLink << false;
}

// The form is empty, so a start shows why it cannot run, and nothing more.
void MainWindowTest::enterFromTheForm() {
    QFETCH(int, focused);
    QFETCH(bool, starts);
    QStringList opened;
    // The link's opener is replaced by a recorder that reports success, so no real target opens.
    CBitmapHyperLink::setOpener([&opened](const QString& target) {
        opened << target;
        return true;
    });
    // The scope guard resets the opener even when a failed check returns early from the slot.
    auto restore = qScopeGuard([] { CBitmapHyperLink::setOpener({}); });
    RecordingDialogs dialogs;
    CMainDlg dialog;
    dialog.show();
    // Focus and key events only reach an active window.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QWidget* widget = dialog.control(focused);
    // TabFocusReason gives the focus as a keyboard user would; the next line confirms that it
    // took.
    widget->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), widget);

    QTest::keyClick(widget, Qt::Key_Return);
    // No chooser opens in any row, so Return never pressed Add File or another picture button.
    QCOMPARE(dialogs.choosers.size(), 0);
    if (starts) {
        QCOMPARE(dialogs.messages.size(), 1);
        QCOMPARE(dialogs.messages.front().text,
                 QStringLiteral("You must specify at least one source file."));
        QCOMPARE(opened.size(), 0);
    } else {
        QCOMPARE(dialogs.messages.size(), 0);
        QCOMPARE(opened.size(), 1);
    }
}

void MainWindowTest::enterInTheDomainsFieldRunsTheJob() {
    writeFile("list.txt", "ann@alpha.example\nbob@beta.example\n");
    QVERIFY(QDir(dir_->path()).mkdir("out"));
    RecordingDialogs dialogs;
    CMainDlg dialog;
    Form form = firstRunForm();
    form.rows = {{dir_->filePath("list.txt"), true}};
    // The output is a file name in an existing folder. Each output is named from it plus the
    // domain with its dots turned into underscores: "out/picked.txt" with "beta.example" gives
    // picked_beta_example.txt.
    form.fields[ids::kOutput] = dir_->filePath("out/picked.txt");
    setForm(dialog, form);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    auto* domains = dialog.control<QLineEdit>(ids::kDomainsFields);
    domains->setFocus();
    QTest::keyClicks(domains, "beta.example");
    QTest::keyClick(domains, Qt::Key_Return);  // returns when the run has ended

    QCOMPARE(dialogs.messagesOf("result").size(), 1);
    QVERIFY(dialogs.messagesOf("result").front().text.startsWith("Completed!"));
    QFile written(dir_->filePath("out/picked_beta_example.txt"));
    QVERIFY(written.open(QIODevice::ReadOnly));
    // Only the matching address is written, and it ends in CRLF although the source used LF.
    QCOMPARE(written.readAll(), QByteArray("bob@beta.example\r\n"));
}

void MainWindowTest::existingFolderTypedWithoutSlashReceivesTheOutputs() {
    writeFile("list.txt", "ann@alpha.example\nbob@beta.example\n");
    QVERIFY(QDir(dir_->path()).mkdir("out"));
    RecordingDialogs dialogs;
    CMainDlg dialog;
    Form form = firstRunForm();
    form.rows = {{dir_->filePath("list.txt"), true}};
    // An existing folder given without a trailing slash must be taken as a folder, not as a file
    // name.
    form.fields[ids::kOutput] = dir_->filePath("out");
    setForm(dialog, form);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    clickButton(dialog.control(ids::kStart));

    QCOMPARE(dialogs.messagesOf("result").size(), 1);
    QVERIFY(dialogs.messagesOf("result").front().text.startsWith("Completed!"));
    // With a folder as the output, each domain gets a file named after the source: list.txt gives
    // list_alpha_example.txt and list_beta_example.txt.
    QCOMPARE(QDir(dir_->filePath("out")).entryList(QDir::Files),
             (QStringList{"list_alpha_example.txt", "list_beta_example.txt"}));
    // Nothing beside the folder, and the field as it was typed.
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files), (QStringList{"list.txt", "varnok.ini"}));
    QCOMPARE(dialog.control<QLineEdit>(ids::kOutput)->text(), dir_->filePath("out"));
}

void MainWindowTest::outputFieldTooltipShowsTheWholePath() {
    QVERIFY(QDir(dir_->path()).mkdir("out"));
    const QString before = QDir::currentPath();
    // Moving the current directory into dir_ makes the relative text resolve there; the guard
    // restores the old directory.
    QVERIFY(QDir::setCurrent(dir_->path()));
    auto restore = qScopeGuard([&before] { QDir::setCurrent(before); });
    CMainDlg dialog;
    auto* output = dialog.control<QLineEdit>(ids::kOutput);
    output->setText("out");
    // An existing folder is shown as "Output folder:" with its absolute path and a trailing slash;
    // any other text is shown as a file path.
    QCOMPARE(output->toolTip(), "Output folder: " + dir_->filePath("out") + "/");
    output->setText("out/all.txt");
    QCOMPARE(output->toolTip(), "Output file: " + dir_->filePath("out/all.txt"));
    // A folder made after the text was typed counts once the tooltip is shown.
    output->setText("later");
    QVERIFY(QDir(dir_->path()).mkdir("later"));
    // A tooltip help event makes the field check the path again, so the folder made after typing
    // is seen.
    QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), output->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(output, &help);
    QCOMPARE(output->toolTip(), "Output folder: " + dir_->filePath("later") + "/");
    // Hiding the tooltip keeps it from staying open into later slots.
    QToolTip::hideText();
}

void MainWindowTest::tabVisitsTheFormInReadingOrder() {
    CMainDlg dialog;
    // Every control enabled: rows, a middle one selected, and Sort checked.
    Form form = firstRunForm();
    form.rows = {{"/a.txt", true}, {"/b.txt", true}, {"/c.txt", true}};
    form.checked << ids::kSort;
    setForm(dialog, form);
    dialog.applySortRule();
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    auto* list = dialog.control<QTreeWidget>(ids::kSourceList);
    // With the middle row current, both Move Up and Move Down have a row to move and are enabled.
    list->setCurrentItem(list->topLevelItem(1));

    // The walk starts at Check All, the first stop in the expected order.
    dialog.control(ids::kCheckAll)->setFocus(Qt::TabFocusReason);
    QStringList visited;
    // The focus is recorded before each press. The expected list has 26 controls and then Check
    // All again, which proves that Tab wraps around to the start.
    for (int i = 0; i < 27; ++i) {
        visited << nameOf(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    const QStringList expected = {"checkAll",
                                  "uncheckAll",
                                  "moveUp",
                                  "moveDown",
                                  "addFile",
                                  "removeFile",
                                  "clearList",
                                  "sourceList",
                                  "extractFields",
                                  "domainsFields",
                                  "exclude",
                                  "output",
                                  "chooseOutputFile",
                                  "chooseOutputFolder",
                                  "singleFile",
                                  "perFile",
                                  "suffix",
                                  "delimTab",
                                  "delimComma",
                                  "delimiters",
                                  "emailsOnly",
                                  "sort",
                                  "deDup",
                                  "start",
                                  "siteLink",
                                  "about",
                                  "checkAll"};
    QCOMPARE(visited, expected);
}

void MainWindowTest::mnemonicsReachTheirControls_data() {
    // The key is pressed with Alt, the focused column is the object name expected to take the
    // focus, and toggles marks rows whose control also changes state.
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("focused");
    QTest::addColumn<bool>("toggles");  // a check box is ticked as well
    QTest::newRow("Alt+F: the fields check box") << int(Qt::Key_F) << "extractFields" << true;
    QTest::newRow("Alt+D: the Domains/Fields field") << int(Qt::Key_D) << "domainsFields" << false;
    QTest::newRow("Alt+X: Exclude") << int(Qt::Key_X) << "exclude" << true;
    QTest::newRow("Alt+O: the output field") << int(Qt::Key_O) << "output" << false;
    QTest::newRow("Alt+I: Single File") << int(Qt::Key_I) << "singleFile" << true;
    QTest::newRow("Alt+E: one file per source") << int(Qt::Key_E) << "perFile" << true;
    QTest::newRow("Alt+U: the suffix field") << int(Qt::Key_U) << "suffix" << false;
    QTest::newRow("Alt+T: Tab") << int(Qt::Key_T) << "delimTab" << true;
    QTest::newRow("Alt+M: Comma") << int(Qt::Key_M) << "delimComma" << true;
    QTest::newRow("Alt+L: Additional Delimiters") << int(Qt::Key_L) << "delimiters" << false;
    QTest::newRow("Alt+N: Extract Emails Only") << int(Qt::Key_N) << "emailsOnly" << true;
    QTest::newRow("Alt+R: Sort") << int(Qt::Key_R) << "sort" << true;
}

void MainWindowTest::mnemonicsReachTheirControls() {
    QFETCH(int, key);
    QFETCH(QString, focused);
    QFETCH(bool, toggles);
    CMainDlg dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    auto* target = dialog.findChild<QWidget*>(focused);
    QVERIFY(target);
    auto* box = qobject_cast<QCheckBox*>(target);
    // For a line edit the cast gives null, so checkedBefore is false.
    const bool checkedBefore = box && box->isChecked();

    // The key goes to the dialog rather than to a control, as a mnemonic is pressed from anywhere
    // in the window.
    QTest::keyClick(&dialog, Qt::Key(key), Qt::AltModifier);
    // The retrying compare allows the mnemonic to be handled after the key event returns.
    QTRY_COMPARE(nameOf(QApplication::focusWidget()), focused);
    if (toggles)
        QTRY_COMPARE(box->isChecked(), !checkedBefore);
}

void MainWindowTest::emptyListShowsThatItHasTheFocus() {
    CMainDlg dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    auto* list = dialog.control<QTreeWidget>(ids::kSourceList);
    QCOMPARE(list->topLevelItemCount(), 0);
    // The focus is put elsewhere first, so this snapshot shows the empty list unfocused.
    dialog.control(ids::kStart)->setFocus();
    const QImage without = list->viewport()->grab().toImage();
    // Tab from the button before it, as a person moves the focus.
    dialog.control(ids::kAddFile)->setFocus();
    QTest::keyClick(dialog.control(ids::kAddFile), Qt::Key_Tab);
    QVERIFY(list->hasFocus());
    const QImage with = list->viewport()->grab().toImage();
    // The two snapshots must differ, so an empty list still draws some sign of focus on its
    // viewport.
    QVERIFY(with != without);
}

void MainWindowTest::sourceListMenuOffersTheListsCommands() {
    CMainDlg dialog;
    Form form = firstRunForm();
    form.rows = {{"/a.txt", true}, {"/b.txt", true}};
    setForm(dialog, form);
    auto* list = dialog.control<QTreeWidget>(ids::kSourceList);
    // With the second and last row current, Move Down is the only disabled command.
    list->setCurrentItem(list->topLevelItem(1));

    QStringList shown;
    for (const QAction* action : dialog.sourceListActions()) {
        // Each entry shows the text, the shortcut as text and a " disabled" marker when the action
        // is off.
        shown << QStringLiteral("%1 (%2)%3")
                     .arg(action->text(), action->shortcut().toString(),
                          action->isEnabled() ? "" : " disabled");
        // Every shortcut must appear in the context menu as well.
        QVERIFY(action->isShortcutVisibleInContextMenu());
    }
    QCOMPARE(shown, (QStringList{"Check All (Ctrl+A)", "Uncheck All (Ctrl+Shift+A)",
                                 "Move Up (Ctrl+Up)", "Move Down (Ctrl+Down) disabled",
                                 "Add File (Ins)", "Remove (Del)", "Clear List (Ctrl+Shift+Del)"}));
    // A custom policy means the list only asks for its menu and the dialog builds it.
    QCOMPARE(list->contextMenuPolicy(), Qt::CustomContextMenu);

    // Each gives its command.
    dialog.sourceListActions()[2]->trigger();  // Move Up
    QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("/b.txt"));
    // Index 5 is Remove, which takes away the current row and leaves only /a.txt.
    dialog.sourceListActions()[5]->trigger();  // Remove
    QCOMPARE(list->topLevelItemCount(), 1);
    QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("/a.txt"));
}

void MainWindowTest::droppedFolderAddsTheFilesDirectlyInIt() {
    QDir folder(dir_->path());
    QVERIFY(folder.mkpath("lists/sub"));
    // The names test case and number ordering ("List 2" and "list 10"), a dot-prefixed lock name,
    // and a file one folder deeper.
    for (const char* name : {"lists/list 10.txt", "lists/b.csv", "lists/List 2.txt",
                             "lists/.~lock.b.csv#", "lists/sub/deeper.txt", "single.txt"}) {
        writeFile(name);
    }
    // A link to a real file counts as a file; the next link points to a path that does not exist.
    QVERIFY(QFile::link(dir_->filePath("single.txt"), dir_->filePath("lists/a link.txt")));
    QVERIFY(QFile::link(dir_->filePath("nowhere.txt"), dir_->filePath("lists/broken.txt")));

    CMainDlg dialog;
    auto* list = dialog.control<QTreeWidget>(ids::kSourceList);
    // A file and a folder are dropped together, and they are added in the order dropped.
    QVERIFY(dragAndDrop(list->viewport(), {QUrl::fromLocalFile(dir_->filePath("single.txt")),
                                           QUrl::fromLocalFile(dir_->filePath("lists"))}));

    // Regular files (and links to them) directly in the folder, in name order, letter case
    // aside and numbers by value; hidden files, folders and broken links left out.
    QStringList rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        // Every added row starts checked.
        QCOMPARE(list->topLevelItem(i)->checkState(0), Qt::Checked);
        rows << QDir(dir_->path()).relativeFilePath(list->topLevelItem(i)->text(0));
    }
    // "List 2" comes before "list 10" because case is ignored and numbers compare by value.
    QCOMPARE(rows, (QStringList{"single.txt", "lists/a link.txt", "lists/b.csv", "lists/List 2.txt",
                                "lists/list 10.txt"}));
    // The last row added becomes the current item.
    QCOMPARE(list->currentItem(), list->topLevelItem(4));
}

void MainWindowTest::addFileTakesSeveralFilesAndFolders() {
    QVERIFY(QDir(dir_->path()).mkpath("more"));
    for (const char* name : {"a.txt", "b.txt", "more/c.txt"})
        writeFile(name);
    RecordingDialogs dialogs;
    // One answer holds three newline-separated paths: two files given out of name order, then a
    // folder.
    dialogs.answers = {dir_->filePath("b.txt") + "\n" + dir_->filePath("a.txt") + "\n" +
                       dir_->filePath("more")};
    CMainDlg dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    clickButton(dialog.control(ids::kAddFile));
    QCOMPARE(dialogs.choosers.size(), 1);
    QCOMPARE(dialogs.choosers.front().kind, QStringLiteral("open many"));
    Form expected = firstRunForm();
    // The files keep the order in which they were chosen, and the folder is replaced by the file
    // in it.
    expected.rows = {{dir_->filePath("b.txt"), true},
                     {dir_->filePath("a.txt"), true},
                     {dir_->filePath("more/c.txt"), true}};
    QCOMPARE(formOf(dialog), expected);

    // Cancelling adds nothing.
    clickButton(dialog.control(ids::kAddFile));
    QCOMPARE(formOf(dialog), expected);
}

void MainWindowTest::placeAndSizeAreKeptUnderTheirOwnKeys() {
    QRect closedAt;
    {
        CMainDlg dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.resize(dialog.designedSize() + QSize(40, 10));
        dialog.move(30, 20);
        QTRY_COMPARE(dialog.geometry().size(), dialog.designedSize() + QSize(40, 10));
        QTRY_COMPARE(dialog.pos(), QPoint(30, 20));
        // The outer position and the client size form the same pair that the reopened window is
        // compared against.
        closedAt = QRect(dialog.pos(), dialog.size());
        // Closing writes the settings, so the file is read only after this point.
        QVERIFY(dialog.close());
    }
    QFile file(dir_->filePath("varnok.ini"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray settings = file.readAll();
    // The form's keys as designed, then the window's.
    const QByteArray place = QStringLiteral(
                                 "\nDeDup=0\nWindowLeft=%1\nWindowTop=%2\nWindowWidth=%3\n"
                                 "WindowHeight=%4\nWindowMaximized=0\n")
                                 .arg(closedAt.x())
                                 .arg(closedAt.y())
                                 .arg(closedAt.width())
                                 .arg(closedAt.height())
                                 .toUtf8();
    QVERIFY2(settings.endsWith(place), settings.constData());

    // Not shown: the place and size are already restored at construction.
    CMainDlg reopened;
    QCOMPARE(QRect(reopened.pos(), reopened.size()), closedAt);
}

void MainWindowTest::maximizedWindowKeepsItsNormalPlace() {
    QRect normal;
    // The first pass moves the window and then maximises it; the second opens maximised from the
    // saved state and closes unchanged.
    for (int start = 0; start < 2; ++start) {
        CMainDlg dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        if (start == 0) {
            dialog.move(40, 30);
            QTRY_COMPARE(dialog.pos(), QPoint(40, 30));
            normal = QRect(dialog.pos(), dialog.size());
            dialog.showMaximized();
        }
        QTRY_VERIFY(dialog.isMaximized());
        QVERIFY(dialog.close());
        QFile file(dir_->filePath("varnok.ini"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray settings = file.readAll();
        // Opened maximised again, and closed so, it keeps the place it had before.
        QVERIFY2(settings.endsWith(QStringLiteral("WindowLeft=%1\nWindowTop=%2\nWindowWidth=%3\n"
                                                  "WindowHeight=%4\nWindowMaximized=1\n")
                                       .arg(normal.x())
                                       .arg(normal.y())
                                       .arg(normal.width())
                                       .arg(normal.height())
                                       .toUtf8()),
                 settings.constData());
    }
}

void MainWindowTest::placeOutsideTheScreenIsBroughtBack() {
    QFile file(dir_->filePath("varnok.ini"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The values put the window far off the left and bottom edges, make it much wider than any
    // screen, and make it lower than designed.
    file.write(
        "[Options]\nWindowLeft=-3000\nWindowTop=5000\nWindowWidth=100000\n"
        "WindowHeight=20\n");
    file.close();
    CMainDlg dialog;
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // Whole on the screen with a frame around it (placed by its corner), as wide as the screen
    // lets it be, and no lower than designed.
    const QMargins frame = CMainDlg::likelyFrame();
    // The outer box is the frame position with the client size grown by the likely frame margins.
    const QRect outer(dialog.pos(), dialog.size().grownBy(frame));
    QVERIFY2(available.contains(outer), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                       .arg(outer.x())
                                                       .arg(outer.y())
                                                       .arg(outer.width())
                                                       .arg(outer.height())));
    // The width is clamped so that the framed window is exactly as wide as the available area.
    QCOMPARE(outer.width(), available.width());
    // The height is raised back to the designed height.
    QCOMPARE(dialog.height(), dialog.designedSize().height());
}

void MainWindowTest::secondWindowOpensAStepAwayFromTheFirst() {
    CMainDlg first;
    CMainDlg second;
    // Instance numbers count from 0 in the order the windows are built.
    QCOMPARE(first.instanceNumber(), 0);
    QCOMPARE(second.instanceNumber(), 1);
    // The second window is offset diagonally, by the same positive amount in x and y.
    const QPoint step = second.pos() - first.pos();
    QCOMPARE_GT(step.x(), 0);
    QCOMPARE(step.y(), step.x());
    QCOMPARE(second.size(), first.size());
    // A number is free again once its window has gone.
    std::unique_ptr<CMainDlg> third = std::make_unique<CMainDlg>();
    QCOMPARE(third->instanceNumber(), 2);
    // Destroying the third frees number 2, which the fourth takes instead of 3.
    third.reset();
    CMainDlg fourth;
    QCOMPARE(fourth.instanceNumber(), 2);
}

// Two windows on one settings file: each writes its whole form, so the file holds the form of
// the window closed last, whole, and the next start shows it.
void MainWindowTest::windowClosedLastLeavesItsForm() {
    Form first = firstRunForm();
    // The first form mixes checked and unchecked rows and sets a suffix.
    first.rows = {{"/lists/a.txt", true}, {"/lists/b.txt", false}, {"/lists/c.txt", true}};
    first.fields[ids::kSuffix] = QStringLiteral("_first");
    Form second = firstRunForm();
    second.rows = {{"/lists/z.txt", true}};
    second.fields[ids::kOutput] = QStringLiteral("/out/");
    {
        CMainDlg one;
        CMainDlg two;
        // Both forms are set before the windows are shown.
        setForm(one, first);
        setForm(two, second);
        for (CMainDlg* dialog : {&one, &two}) {
            dialog->show();
            QVERIFY(QTest::qWaitForWindowExposed(dialog));
        }
        // Two closes first and one last, so the file must end up holding the first form whole.
        QVERIFY(two.close());
        QVERIFY(one.close());
        CMainDlg afterFirst;
        QCOMPARE(formOf(afterFirst), first);
    }
    {
        // This time one keeps the form it opened with and closes first, so two's form must be the
        // one left.
        CMainDlg one;
        CMainDlg two;
        setForm(two, second);
        for (CMainDlg* dialog : {&one, &two}) {
            dialog->show();
            QVERIFY(QTest::qWaitForWindowExposed(dialog));
        }
        QVERIFY(one.close());
        QVERIFY(two.close());
    }
    CMainDlg afterSecond;
    QCOMPARE(formOf(afterSecond), second);
}

// Creates the application object and runs every private slot in the order declared.
QTEST_MAIN(MainWindowTest)
#include "tst_main_window.moc"
