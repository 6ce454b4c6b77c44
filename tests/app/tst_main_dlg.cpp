// SPDX-License-Identifier: MIT
// The main window: its form read from and written to the settings file, its custom controls
// in place, the Sort rule, the output choosers, the About box, and closing it.
#include "app/about_dlg.h"
#include "app/application_identity.h"
#include "app/main_dlg.h"
#include "controls/bitmap_hyper_link.h"
#include "controls/button_ex.h"
#include "controls/file_drop_edit.h"
#include "controls/file_drop_list_view.h"
#include "controls/trans_static.h"
#include "framework/image_list.h"
#include "platform/module.h"
#include "resources/pictures.h"
#include "resources/resource_ids.h"
#include "tests/app/app_test_support.h"
#include "tests/support/drag_and_drop.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

// Tests CMainDlg through the helpers of AppTest. A Form holds the dialog's source rows with their
// check state, the ids of its checked boxes, and the text of its fields. formOf reads a Form from
// a dialog, setForm writes one into it, and firstRunForm gives the form of a first start. dir_ is
// the folder the dialog treats as the executable's folder. varnok.ini is written there by
// writeSettingsFile and read back by settingsText, so load and save can be checked byte for byte.
// RecordingDialogs stands in for the file and folder choosers: it answers from its answers list in
// order and records each chooser it opens. Tests that need focus or painting first show the window
// and wait for it.
class MainDialogTest : public AppTest {
    Q_OBJECT

  private slots:
    void loadFillsTheForm_data();
    void loadFillsTheForm();
    void saveOfTheFirstRunFormWritesEveryKeyInOrder();
    void saveKeepsTheOtherKeysOfTheFile();
    void saveAndLoadGiveBackTheForm();
    void shrunkListLeavesOldRowKeysThatTheNextLoadIgnores();
    void failedWriteChangesNothing();
    void settingsFileLiesBesideTheExecutable();

    void closingSavesTheForm();
    void escapeNeitherClosesNorChangesTheWindow();
    void closingTheWindowEndsTheProgramWithZero();

    void customControlsAreInPlace();
    void pictureButtonsShowTheirImages_data();
    void pictureButtonsShowTheirImages();
    void pictureButtonKeysDoWhatTheirButtonsDo_data();
    void pictureButtonKeysDoWhatTheirButtonsDo();
    void listKeysActOnlyInTheList_data();
    void listKeysActOnlyInTheList();
    void applicationTakesItsNameAndVersionFromTheVersionRecord();
    void startHasTheFocusWhenTheWindowOpens();
    void siteLinkOpensTheSiteOnClickAndSpace();
    void droppedFilesBecomeCheckedRowsInDropOrder();
    void folderDroppedOnTheOutputFieldNamesAnOutputFolder();
    void settingsSurviveACloseAndANewStart();

    void sortRule_data();
    void sortRule();
    void otherCheckBoxesChangeOnlyThemselves_data();
    void otherCheckBoxesChangeOnlyThemselves();
    void outputChoosers_data();
    void outputChoosers();

    void aboutBoxShowsTheTitleThePictureAndTheLinks();
    void aboutBoxEnds_data();
    void aboutBoxEnds();

  private:
    void writeSettingsFile(const QByteArray& text);
    QByteArray settingsText() const;
};

namespace {

// Every picture button: the image it shows, its tooltip, and the key that gives its command,
// which works in the source list or anywhere in the window.
void addPictureButtonRows() {
    // These columns are shared by both picture-button tests. Each test fetches only the columns it
    // needs.
    QTest::addColumn<int>("button");
    // image is an index into the strip of 16-pixel images. Add File and the output file chooser
    // share index 7.
    QTest::addColumn<int>("image");  // in the button strip
    QTest::addColumn<QString>("tooltip");
    // keys uses QKeySequence's text form, such as "Ins" and "Del". The test turns it back into a
    // sequence with QKeySequence(keys).
    QTest::addColumn<QString>("keys");  // as QKeySequence writes them
    // If true, the key is sent to the source list; if false, to the Domains field, to show the
    // shortcut works outside the list.
    QTest::addColumn<bool>("inList");
    QTest::newRow("Check All: two ticked boxes, Ctrl+A in the list")
        << ids::kCheckAll << 3 << "Check All (Ctrl+A)"
        << "Ctrl+A" << true;
    QTest::newRow("Uncheck All: two empty boxes, Ctrl+Shift+A in the list")
        << ids::kUncheckAll << 4 << "Uncheck All (Ctrl+Shift+A)"
        << "Ctrl+Shift+A" << true;
    QTest::newRow("Move Up: an arrow up, Ctrl+Up in the list")
        << ids::kMoveUp << 5 << "Move Up (Ctrl+Up)"
        << "Ctrl+Up" << true;
    QTest::newRow("Move Down: an arrow down, Ctrl+Down in the list")
        << ids::kMoveDown << 6 << "Move Down (Ctrl+Down)"
        << "Ctrl+Down" << true;
    QTest::newRow("Add File: an opening folder, Insert in the list")
        << ids::kAddFile << 7 << "Add File (Insert)"
        << "Ins" << true;
    QTest::newRow("Remove: a cross, Delete in the list")
        << ids::kRemoveFile << 2 << "Remove (Delete)"
        << "Del" << true;
    QTest::newRow("Clear List: an eraser, Ctrl+Shift+Delete in the list")
        << ids::kClearList << 9 << "Clear List (Ctrl+Shift+Delete)"
        << "Ctrl+Shift+Del" << true;
    QTest::newRow("the output file chooser: an opening folder, Ctrl+O anywhere")
        << ids::kChooseOutputFile << 7 << "Choose Output File (Ctrl+O)"
        << "Ctrl+O" << false;
    QTest::newRow("the output folder chooser: a closed folder, Ctrl+Shift+O anywhere")
        << ids::kChooseOutputFolder << 8 << "Choose Output Folder (Ctrl+Shift+O)"
        << "Ctrl+Shift+O" << false;
}

}  // namespace

void MainDialogTest::writeSettingsFile(const QByteArray& text) {
    // This is the same name the dialog uses. settingsFileLiesBesideTheExecutable ties dir_ to
    // settingsPath.
    QFile file(dir_->filePath("varnok.ini"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

QByteArray MainDialogTest::settingsText() const {
    QFile file(dir_->filePath("varnok.ini"));
    // A missing file gives a null array. escapeNeitherClosesNorChangesTheWindow relies on this to
    // show that nothing was written.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

void MainDialogTest::loadFillsTheForm_data() {
    // A null array means no file is written at all, while QByteArray("") writes an empty file.
    QTest::addColumn<QByteArray>("settings");  // null: no settings file
    QTest::addColumn<Form>("expected");

    QTest::newRow("no settings file gives the first-run form") << QByteArray() << firstRunForm();
    QTest::newRow("an empty settings file gives the first-run form")
        << QByteArray("") << firstRunForm();

    Form noDelimiters = firstRunForm();
    // fields is keyed by control id. An empty QString is an empty field.
    noDelimiters.fields[ids::kDelimiters] = QString();
    QTest::newRow("a Delimiters key present with an empty value empties the field")
        << QByteArray("[Options]\nDelimiters=\n") << noDelimiters;

    // DeDup=1 is not honoured while Sort is 0. The result equals the first-run form, with Remove
    // Duplicates unchecked and disabled.
    QTest::newRow("DeDup without Sort leaves Remove Duplicates unchecked and disabled")
        << QByteArray("[Options]\nSort=0\nDeDup=1\n") << firstRunForm();

    Form sorted = firstRunForm();
    // The written defaults DelimTab=1 and DelimComma=1 show that the first-run form checks both
    // delimiter boxes. Sort and DeDup are added to them here.
    sorted.checked = {ids::kDelimTab, ids::kDelimComma, ids::kSort, ids::kDeDup};
    sorted.deDupEnabled = true;
    QTest::newRow("DeDup with Sort checks Remove Duplicates and enables it")
        << QByteArray("[Options]\nSort=1\nDeDup=1\n") << sorted;

    Form gap = firstRunForm();
    // InFileN alone sets the row count. A missing InFileName gives an empty name and a missing
    // InFileChecked an unchecked box, so row 2 becomes {"", false}.
    gap.rows = {{"/lists/a.txt", true}, {"", false}, {"/lists/c.txt", false}};
    QTest::newRow("InFileN 3 without a name for row 2 gives an empty second row")
        << QByteArray(
               "[Options]\nInFileN=3\nInFileName1=/lists/a.txt\nInFileChecked1=1\n"
               "InFileName3=/lists/c.txt\nInFileChecked3=0\n")
        << gap;

    Form one = firstRunForm();
    one.rows = {{"/lists/a.txt", true}};
    // InFileChecked1=7 reads as checked. InFileName2 lies beyond InFileN=1 and must not become a
    // row.
    QTest::newRow("rows above InFileN are not read")
        << QByteArray(
               "[Options]\nInFileN=1\nInFileName1=/lists/a.txt\nInFileChecked1=7\n"
               "InFileName2=/lists/b.txt\nInFileChecked2=1\n")
        << one;

    // This starts from an empty Form instead of the first-run one, so everything shown is what the
    // file gives. DelimTab=0 and DelimComma=0 leave both delimiter boxes unchecked.
    Form full;
    full.rows = {{"/lists/b.txt", false}, {"/lists/a.txt", true}};
    // otherCheckBoxesChangeOnlyThemselves sorts its expected ids to match formOf. This list
    // therefore follows id order, not the order of the keys in the file.
    full.checked = {ids::kExtractFields, ids::kExclude, ids::kSingleFile, ids::kPerFile,
                    ids::kEmailsOnly,    ids::kSort,    ids::kDeDup};
    full.fields = {{ids::kDomainsFields, "a.example, b.example"},
                   {ids::kOutput, "/out/"},
                   {ids::kDelimiters, "#"},
                   {ids::kSuffix, "_new"}};
    full.deDupEnabled = true;
    QTest::newRow("every key is read into its control")
        << QByteArray(
               "[Options]\nInFileN=2\nInFileName1=/lists/b.txt\nInFileChecked1=0\n"
               "InFileName2=/lists/a.txt\nInFileChecked2=1\nExtractFields=1\n"
               "DomainsFields=a.example, b.example\nExclude=1\nOutput=/out/\nSingle=1\n"
               "PerFile=1\nSuffix=_new\nDelimTab=0\nDelimComma=0\nDelimiters=#\n"
               "EmailsOnly=1\nSort=1\nDeDup=1\n")
        << full;

    Form cased = firstRunForm();
    cased.checked = {ids::kDelimComma};
    cased.fields[ids::kOutput] = QStringLiteral("/out.txt");
    // The lines end in CRLF, which must be read the same as LF.
    QTest::newRow("keys and section match in any letter case")
        << QByteArray("[OPTIONS]\r\ndelimtab=0\r\nOUTPUT=/out.txt\r\n") << cased;

    Form quoted = firstRunForm();
    quoted.fields[ids::kOutput] = QStringLiteral("/my lists/out.txt");
    // The blanks around the quotes go first, then the quotes. The space inside the path stays.
    QTest::newRow("a quoted value loses its quotes and the blanks around it")
        << QByteArray("[Options]\nOutput=  \"/my lists/out.txt\"  \n") << quoted;

    Form utf8 = firstRunForm();
    utf8.rows = {{QStringLiteral("/listes/été.txt"), true}};
    // The escaped bytes are the UTF-8 form of the name in the expected row.
    QTest::newRow("paths are read as UTF-8")
        << QByteArray(
               "[Options]\nInFileN=1\nInFileName1=/listes/\xC3\xA9t\xC3\xA9.txt\n"
               "InFileChecked1=1\n")
        << utf8;
}

void MainDialogTest::loadFillsTheForm() {
    QFETCH(QByteArray, settings);
    QFETCH(Form, expected);
    // A null row writes no file, so the dialog starts without one.
    if (!settings.isNull())
        writeSettingsFile(settings);
    CMainDlg dialog;
    QCOMPARE(formOf(dialog), expected);
    // Loading must not write. For the null row, settingsText stays null because the file is still
    // missing.
    QCOMPARE(settingsText(), settings);  // reading writes nothing
}

void MainDialogTest::saveOfTheFirstRunFormWritesEveryKeyInOrder() {
    CMainDlg dialog;
    // With no file, the save writes a fresh [Options] section with every key in a fixed order.
    // InFileN=0 writes no row keys.
    dialog.SaveSettings();
    QCOMPARE(settingsText(), QByteArray("[Options]\n"
                                        "InFileN=0\n"
                                        "ExtractFields=0\n"
                                        "DomainsFields=\n"
                                        "Exclude=0\n"
                                        "Output=\n"
                                        "Single=0\n"
                                        "PerFile=0\n"
                                        "Suffix=\n"
                                        "DelimTab=1\n"
                                        "DelimComma=1\n"
                                        "Delimiters=;|\n"
                                        "EmailsOnly=0\n"
                                        "Sort=0\n"
                                        "DeDup=0\n"));
}

void MainDialogTest::saveKeepsTheOtherKeysOfTheFile() {
    // The other section, the blank line and the unknown key Mine must all survive the save in
    // place. Output must be replaced where it stood.
    writeSettingsFile("[Window]\nLeft=10\n\n[Options]\nMine=kept\nOutput=/old.txt\n");
    CMainDlg dialog;
    dialog.control<QLineEdit>(ids::kOutput)->setText("/new.txt");
    dialog.SaveSettings();
    const QByteArray text = settingsText();
    QVERIFY2(text.startsWith("[Window]\nLeft=10\n\n[Options]\nMine=kept\nOutput=/new.txt\n"),
             text.constData());
    // Exactly one Output line means the old value was overwritten, not duplicated.
    QCOMPARE(text.count("Output="), 1);
    // Keys absent from the old file, such as DeDup, are still written.
    QVERIFY(text.contains("\nDeDup=0\n"));
}

void MainDialogTest::saveAndLoadGiveBackTheForm() {
    Form form;
    // The second name contains a space, which must survive the round trip.
    form.rows = {{"/lists/c.txt", true}, {"/lists/a b.txt", false}, {"/lists/b.txt", true}};
    form.checked = {ids::kExclude, ids::kDelimComma, ids::kEmailsOnly, ids::kSort, ids::kDeDup};
    form.fields = {{ids::kDomainsFields, "a.example,b.example"},
                   {ids::kOutput, "/out/"},
                   {ids::kDelimiters, " ;| "},
                   {ids::kSuffix, "_x"}};
    {
        CMainDlg first;
        setForm(first, form);
        first.SaveSettings();
    }
    CMainDlg second;
    Form expected = form;
    // Blanks around a value are no part of it.
    expected.fields[ids::kDelimiters] = QStringLiteral(";|");
    // Remove Duplicates is enabled because Sort is checked.
    expected.deDupEnabled = true;
    QCOMPARE(formOf(second), expected);
}

void MainDialogTest::shrunkListLeavesOldRowKeysThatTheNextLoadIgnores() {
    Form three = firstRunForm();
    three.rows = {{"/a.txt", true}, {"/b.txt", false}, {"/c.txt", true}};
    {
        CMainDlg dialog;
        setForm(dialog, three);
        dialog.SaveSettings();
        // takeTopLevelItem hands the item to the caller, so it is deleted here. Row 2 goes first
        // so that index 1 still names /b.txt.
        delete dialog.control<QTreeWidget>(ids::kSourceList)->takeTopLevelItem(2);
        delete dialog.control<QTreeWidget>(ids::kSourceList)->takeTopLevelItem(1);
        dialog.SaveSettings();
    }
    const QByteArray text = settingsText();
    // Only InFileN shrinks. The row keys from the first save stay in the file, and the next load
    // must stop at InFileN.
    QVERIFY(text.contains("InFileN=1\n"));
    for (const char* key : {"InFileName2=/b.txt\n", "InFileChecked2=0\n", "InFileName3=/c.txt\n",
                            "InFileChecked3=1\n"}) {
        QVERIFY2(text.contains(key), key);
    }
    CMainDlg reopened;
    Form one = firstRunForm();
    one.rows = {{"/a.txt", true}};
    QCOMPARE(formOf(reopened), one);
}

void MainDialogTest::failedWriteChangesNothing() {
    // The executable folder is set to a path that does not exist, so the save cannot create
    // varnok.ini.
    const QString missing = dir_->filePath("no/such/folder");
    platform::SetExecutableFolderForTesting(missing.toStdString());
    CMainDlg dialog;
    dialog.control<QLineEdit>(ids::kOutput)->setText("/out.txt");
    dialog.SaveSettings();
    QVERIFY(!QFile::exists(missing + "/varnok.ini"));
    // The failed save leaves the typed text in the field.
    QCOMPARE(dialog.control<QLineEdit>(ids::kOutput)->text(), QStringLiteral("/out.txt"));
}

void MainDialogTest::settingsFileLiesBesideTheExecutable() {
    QCOMPARE(QString::fromStdString(CMainDlg().settingsPath()), dir_->filePath("varnok.ini"));
    // An empty folder makes settingsPath use the real executable folder again.
    platform::SetExecutableFolderForTesting("");
    QCOMPARE(QString::fromStdString(CMainDlg().settingsPath()),
             QCoreApplication::applicationDirPath() + "/varnok.ini");
}

void MainDialogTest::closingSavesTheForm() {
    CMainDlg dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.control<QLineEdit>(ids::kSuffix)->setText("_closed");
    // close() returns true once the window accepts closing. The save is checked on the next lines.
    QVERIFY(dialog.close());
    QVERIFY(!dialog.isVisible());
    QVERIFY(settingsText().contains("\nSuffix=_closed\n"));
}

void MainDialogTest::escapeNeitherClosesNorChangesTheWindow() {
    CMainDlg dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const Form before = formOf(dialog);
    QWidget* field = dialog.control(ids::kOutput);
    field->setFocus();
    // Escape is sent both to the focused field and to the dialog itself. Neither may close the
    // window, change the form or write the file.
    QTest::keyClick(field, Qt::Key_Escape);
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QVERIFY(dialog.isVisible());
    QCOMPARE(formOf(dialog), before);
    QVERIFY(settingsText().isNull());
}

void MainDialogTest::closingTheWindowEndsTheProgramWithZero() {
    CMainDlg dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // A zero-delay timer runs the close inside the event loop that exec starts below.
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.close(); });
    // A guard against a loop that never ends; a pass never waits for it.
    QTimer guard;
    guard.setSingleShot(true);
    // Exit code 99 tells a timeout apart from the 0 a normal close gives.
    connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(20000);
    // Closing the only window must end exec with 0. The close must also have saved the form.
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(settingsText().contains("[Options]\n"));
}

void MainDialogTest::customControlsAreInPlace() {
    CMainDlg dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Varnok v1.0b"));
    QVERIFY(!dialog.windowIcon().isNull());

    for (int id :
         {ids::kCheckAll, ids::kUncheckAll, ids::kMoveUp, ids::kMoveDown, ids::kAddFile,
          ids::kRemoveFile, ids::kClearList, ids::kChooseOutputFile, ids::kChooseOutputFolder}) {
        auto* button = dialog.control<CButtonEx>(id);
        QVERIFY2(button, qPrintable(QString::number(id)));
        // Picture buttons carry no text, only their image.
        QCOMPARE(button->text(), QString());
    }

    auto* list = dialog.control<CFileDropListView>(ids::kSourceList);
    QVERIFY(list);
    QCOMPARE(list->columnCount(), 1);
    QCOMPARE(list->headerItem()->text(0), QStringLiteral("File Name"));
    // The one column spans the list's inner width less 18 pixels.
    QCOMPARE(list->columnWidth(0), list->contentsRect().width() - 18);
    // Item views take their drops on the viewport, so that is where drops must be accepted.
    QVERIFY(list->viewport()->acceptDrops());
    QVERIFY(dialog.control<CFileDropEdit>(ids::kOutput));
    QVERIFY(dialog.control<CFileDropEdit>(ids::kOutput)->acceptDrops());

    auto* link = dialog.control<CBitmapHyperLink>(ids::kSiteLink);
    QVERIFY(link);
    QVERIFY(link->target().endsWith(QStringLiteral("?referer=Varnok.exe")));
    QVERIFY(link->target().contains(link->label()));
    // Both colours are the same blue, so the link does not change colour once visited.
    QCOMPARE(link->linkColor(), QColor(0, 0, 255));
    QCOMPARE(link->visitedColor(), QColor(0, 0, 255));

    // With an empty list only Add File of the list buttons is enabled.
    QCOMPARE(enabledListButtons(dialog), QList<int>{ids::kAddFile});
}

void MainDialogTest::pictureButtonsShowTheirImages_data() {
    addPictureButtonRows();
}

void MainDialogTest::pictureButtonsShowTheirImages() {
    QFETCH(int, button);
    QFETCH(int, image);
    CMainDlg dialog;
    // A selected middle row enables every list button.
    Form form = firstRunForm();
    form.rows = {{"/a.txt", true}, {"/b.txt", true}, {"/c.txt", true}};
    setForm(dialog, form);
    auto* list = dialog.control<QTreeWidget>(ids::kSourceList);
    // With the middle row selected there is a row above and a row below, so Move Up and Move Down
    // can both be enabled.
    list->setCurrentItem(list->topLevelItem(1));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    // What an idle button shows: the image, centred on the dialog's background.
    QWidget* shown = dialog.control(button);
    QVERIFY(shown->isEnabled());
    // The strip is cut into 16-pixel images, with magenta as the transparent colour.
    const framework::ImageList strip(resources::bitmapResource(ids::kButtonImages), 16,
                                     qRgb(255, 0, 255));
    // The expected picture is the window colour with the image centred on it. For example, a
    // 23-pixel-wide button puts the image at x = (23 − 16) / 2 = 3.
    QImage expected(shown->size(), QImage::Format_RGB32);
    expected.fill(dialog.palette().color(QPalette::Window));
    QPainter(&expected).drawPixmap((shown->width() - 16) / 2, (shown->height() - 16) / 2,
                                   strip.image(image));
    // Both images are compared in RGB32. Any frame or other drawing around the image would make
    // them differ.
    QCOMPARE(shown->grab().toImage().convertToFormat(QImage::Format_RGB32), expected);
}

void MainDialogTest::pictureButtonKeysDoWhatTheirButtonsDo_data() {
    addPictureButtonRows();
}

void MainDialogTest::pictureButtonKeysDoWhatTheirButtonsDo() {
    QFETCH(int, button);
    QFETCH(QString, tooltip);
    QFETCH(QString, keys);
    QFETCH(bool, inList);
    // The middle row is unchecked, both end rows are checked, and the output field is set, so each
    // command has something to change.
    Form before = firstRunForm();
    before.rows = {{"/a.txt", true}, {"/b.txt", false}, {"/c.txt", true}};
    before.fields[ids::kOutput] = QStringLiteral("/out/all.txt");

    // The same form, the middle row selected, and the command given by a click or by its key.
    struct Outcome {
        bool active = false;  // the window had the keyboard
        QString tooltip;
        Form form;
        // -1 means no row is selected.
        int selected = -1;
        QStringList choosers;
    };
    auto give = [&](bool byKey) {
        // Each run gets its own recorder and answer, so the click run and the key run start alike.
        RecordingDialogs dialogs;
        dialogs.answers = {QStringLiteral("/lists/new.txt")};
        CMainDlg dialog;
        setForm(dialog, before);
        dialog.show();
        auto* list = dialog.control<QTreeWidget>(ids::kSourceList);
        list->setCurrentItem(list->topLevelItem(1));
        Outcome outcome;
        // The result is recorded here instead of verified. That way both runs finish before the
        // checks at the end.
        outcome.active = QTest::qWaitForWindowActive(&dialog);
        outcome.tooltip = dialog.control(button)->toolTip();
        if (byKey) {
            // When inList is false, the Domains field holds the focus, which shows the key works
            // anywhere in the window.
            QWidget* focused = inList ? list : dialog.control(ids::kDomainsFields);
            focused->setFocus();
            QTest::keySequence(focused, QKeySequence(keys));
        } else {
            clickButton(dialog.control(button));
        }
        outcome.form = formOf(dialog);
        const QList<QTreeWidgetItem*> selected = list->selectedItems();
        // The first selected row's index is kept, or -1 if no row is selected.
        outcome.selected = selected.isEmpty() ? -1 : list->indexOfTopLevelItem(selected.front());
        for (const RecordingDialogs::Chooser& chooser : dialogs.choosers)
            outcome.choosers << chooser.kind;
        return outcome;
    };
    const Outcome clicked = give(false);
    const Outcome pressed = give(true);
    QVERIFY(clicked.active && pressed.active);
    QCOMPARE(clicked.tooltip, tooltip);
    // Each command must change the form. That proves the clicked command did something, so
    // matching the keyed run means something.
    QVERIFY2(clicked.form != before, "the command changed nothing");
    // The key and the click must agree on the form, on the selected row, and on which choosers
    // opened, in order.
    QCOMPARE(pressed.form, clicked.form);
    QCOMPARE(pressed.selected, clicked.selected);
    QCOMPARE(pressed.choosers, clicked.choosers);
}

void MainDialogTest::listKeysActOnlyInTheList_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("textAfter");
    // With the cursor at position 0, Delete removes the "a" of "abc".
    QTest::newRow("Delete in a text field deletes a character, not a row") << "Del"
                                                                           << "bc";
    // Ctrl+A selects the whole text, and X then replaces it with a lowercase "x".
    QTest::newRow("Ctrl+A in a text field selects its text; no row is checked") << "Ctrl+A, X"
                                                                                << "x";
    QTest::newRow("Insert in a text field opens no chooser") << "Ins"
                                                             << "abc";
}

void MainDialogTest::listKeysActOnlyInTheList() {
    QFETCH(QString, keys);
    RecordingDialogs dialogs;
    CMainDlg dialog;
    Form form = firstRunForm();
    form.rows = {{"/a.txt", true}, {"/b.txt", false}};
    form.fields[ids::kDomainsFields] = QStringLiteral("abc");
    setForm(dialog, form);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    auto* list = dialog.control<QTreeWidget>(ids::kSourceList);
    // A current row exists, so a list command that leaked out of the list would have something to
    // act on.
    list->setCurrentItem(list->topLevelItem(0));
    auto* domains = dialog.control<QLineEdit>(ids::kDomainsFields);
    domains->setFocus();
    domains->setCursorPosition(0);

    QTest::keySequence(domains, QKeySequence(keys));
    QTEST(domains->text(), "textAfter");
    form.fields[ids::kDomainsFields] = domains->text();
    // Only the typed field may differ from the form that was set. Rows and their check states must
    // stay as they were.
    QCOMPARE(formOf(dialog), form);
    QCOMPARE(dialogs.choosers.size(), 0);
}

void MainDialogTest::applicationTakesItsNameAndVersionFromTheVersionRecord() {
    const QString name = QCoreApplication::applicationName();
    const QString version = QCoreApplication::applicationVersion();
    // The guard restores the global name, version, desktop file name and icon. Later tests then
    // see them as they were before this one.
    auto restore = qScopeGuard([&] {
        QCoreApplication::setApplicationName(name);
        QCoreApplication::setApplicationVersion(version);
        QGuiApplication::setDesktopFileName(QString());
        QApplication::setWindowIcon(QIcon());
    });
    setApplicationIdentity();
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Varnok"));
    QCOMPARE(QCoreApplication::applicationVersion(), QStringLiteral("1.0.0.1"));
    QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("varnok"));
    QList<QSize> sizes;
    for (int size : resources::kIconSizes)
        sizes << QSize(size, size);
    // The icon must offer exactly one size for each entry of kIconSizes, in that order.
    QCOMPARE(QApplication::windowIcon().availableSizes(), sizes);
}

// The first tab stop is a picture button, so the default button takes the focus, as in every
// dialog with one.
void MainDialogTest::startHasTheFocusWhenTheWindowOpens() {
    CMainDlg dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    // Start is the control expected to hold the focus.
    QCOMPARE(QApplication::focusWidget(), dialog.control(ids::kStart));
}

void MainDialogTest::siteLinkOpensTheSiteOnClickAndSpace() {
    QStringList opened;
    // The opener is replaced, so nothing is really opened. It records each target and reports
    // success.
    CBitmapHyperLink::setOpener([&opened](const QString& target) {
        opened.push_back(target);
        return true;
    });
    CMainDlg dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    auto* link = dialog.control<CBitmapHyperLink>(ids::kSiteLink);
    // The click lands on the centre of the label. It must also give the link focus so that the
    // Space key reaches it.
    QTest::mouseClick(link, Qt::LeftButton, {}, link->labelRect().center());
    QVERIFY(link->hasFocus());
    QTest::keyClick(link, Qt::Key_Space);
    // The opener is cleared before the checks, so a failure cannot leave it capturing the local
    // list.
    CBitmapHyperLink::setOpener({});
    // Two openings of the same target are expected: one for the click, one for Space.
    QCOMPARE(opened, QStringList(2, link->target()));
    QVERIFY(link->isVisited());
}

void MainDialogTest::droppedFilesBecomeCheckedRowsInDropOrder() {
    CMainDlg dialog;
    auto* list = dialog.control<CFileDropListView>(ids::kSourceList);
    QDir(dir_->path()).mkdir("folder");
    // The order is b.txt, the folder, a.txt. Rows must keep the drop order, not be sorted.
    QVERIFY(dragAndDrop(list->viewport(), {QUrl::fromLocalFile(dir_->filePath("b.txt")),
                                           QUrl::fromLocalFile(dir_->filePath("folder")),
                                           QUrl::fromLocalFile(dir_->filePath("a.txt"))}));

    // The folder, empty, adds nothing (see the main window's tests for one with files).
    Form expected = firstRunForm();
    expected.rows = {{dir_->filePath("b.txt"), true}, {dir_->filePath("a.txt"), true}};
    QCOMPARE(formOf(dialog), expected);
    // The last dropped row becomes current and selected.
    QCOMPARE(list->currentItem(), list->topLevelItem(1));
    QVERIFY(list->topLevelItem(1)->isSelected());
    // The last row is selected, so Move Up is enabled and Move Down is not. The list is in the
    // order enabledListButtons gives.
    QCOMPARE(enabledListButtons(dialog),
             (QList<int>{ids::kCheckAll, ids::kUncheckAll, ids::kAddFile, ids::kRemoveFile,
                         ids::kClearList, ids::kMoveUp}));
}

void MainDialogTest::folderDroppedOnTheOutputFieldNamesAnOutputFolder() {
    CMainDlg dialog;
    auto* output = dialog.control<CFileDropEdit>(ids::kOutput);
    QDir(dir_->path()).mkdir("out");
    QVERIFY(dragAndDrop(output, {QUrl::fromLocalFile(dir_->filePath("out"))}));
    // A dropped folder gets a trailing slash in the output field.
    QCOMPARE(output->text(), dir_->filePath("out") + "/");
}

void MainDialogTest::settingsSurviveACloseAndANewStart() {
    RecordingDialogs dialogs;
    // Answers are used in order: two Add File choices, then the folder chooser.
    dialogs.answers = {QStringLiteral("/lists/a.txt"), QStringLiteral("/lists/b.txt"),
                       QStringLiteral("/out/")};
    Form expected;
    {
        CMainDlg dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        clickButton(dialog.control(ids::kAddFile));
        clickButton(dialog.control(ids::kAddFile));
        auto* list = dialog.control<QTreeWidget>(ids::kSourceList);
        // Added rows start checked, so only the first row is unchecked here.
        list->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
        clickButton(dialog.control(ids::kChooseOutputFolder));
        for (int id : {ids::kExtractFields, ids::kExclude, ids::kPerFile, ids::kDelimTab,
                       ids::kEmailsOnly, ids::kSort, ids::kDeDup}) {
            clickCheckBox(dialog.control<QCheckBox>(id));
        }
        auto type = [&](int id, const QString& text) {
            auto* field = dialog.control<QLineEdit>(id);
            field->setFocus();
            // Selecting all first lets the typed text replace the field's old text.
            field->selectAll();
            QTest::keyClicks(field, text);
        };
        type(ids::kDomainsFields, QStringLiteral("pro,SE"));
        type(ids::kSuffix, QStringLiteral("_picked"));
        type(ids::kDelimiters, QStringLiteral("#"));
        // The form is taken before the close saves it, and then compared with the reopened dialog.
        expected = formOf(dialog);
        QVERIFY(dialog.close());
    }
    // These checks prove the actions took effect. Otherwise the final comparison could pass
    // between two first-run forms.
    QCOMPARE(expected.rows,
             (QList<QPair<QString, bool>>{{"/lists/a.txt", false}, {"/lists/b.txt", true}}));
    QCOMPARE(expected.checked,
             (QList<int>{ids::kExtractFields, ids::kExclude, ids::kPerFile, ids::kDelimComma,
                         ids::kEmailsOnly, ids::kSort, ids::kDeDup}));
    // The folder answer "/out/" already ends in a slash and is kept as given.
    QCOMPARE(expected.fields[ids::kOutput], QStringLiteral("/out/"));
    QCOMPARE(expected.fields[ids::kDelimiters], QStringLiteral("#"));

    CMainDlg reopened;
    QCOMPARE(formOf(reopened), expected);
}

void MainDialogTest::sortRule_data() {
    QTest::addColumn<bool>("sort");
    QTest::addColumn<bool>("deDup");
    QTest::addColumn<int>("clicked");
    QTest::addColumn<bool>("sortAfter");
    QTest::addColumn<bool>("deDupAfter");
    QTest::addColumn<bool>("deDupEnabledAfter");

    QTest::newRow("unchecking Sort clears and disables Remove Duplicates")
        << true << true << ids::kSort << false << false << false;
    QTest::newRow("checking Sort enables Remove Duplicates, unchecked")
        << false << false << ids::kSort << true << false << true;
    QTest::newRow("Remove Duplicates can be checked while Sort is")
        << true << false << ids::kDeDup << true << true << true;
    QTest::newRow("Remove Duplicates can be cleared while Sort stays")
        << true << true << ids::kDeDup << true << false << true;
}

void MainDialogTest::sortRule() {
    QFETCH(bool, sort);
    QFETCH(bool, deDup);
    QFETCH(int, clicked);
    // With Sort off no file is written, and the dialog starts from the first-run form, which has
    // Remove Duplicates unchecked.
    if (sort)
        writeSettingsFile(QStringLiteral("[Options]\nSort=1\nDeDup=%1\n").arg(deDup).toUtf8());
    CMainDlg dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // These two checks confirm the starting state matches the row before any click.
    QCOMPARE(dialog.control<QCheckBox>(ids::kDeDup)->isChecked(), deDup);
    QCOMPARE(dialog.control(ids::kDeDup)->isEnabled(), sort);

    clickCheckBox(dialog.control<QCheckBox>(clicked));
    QTEST(dialog.control<QCheckBox>(ids::kSort)->isChecked(), "sortAfter");
    QTEST(dialog.control<QCheckBox>(ids::kDeDup)->isChecked(), "deDupAfter");
    QTEST(dialog.control(ids::kDeDup)->isEnabled(), "deDupEnabledAfter");
}

void MainDialogTest::otherCheckBoxesChangeOnlyThemselves_data() {
    QTest::addColumn<int>("clicked");
    QTest::newRow("the fields box") << ids::kExtractFields;
    QTest::newRow("Exclude") << ids::kExclude;
    QTest::newRow("Single File") << ids::kSingleFile;
    QTest::newRow("Single Output File For Each Source File") << ids::kPerFile;
    QTest::newRow("Tab") << ids::kDelimTab;
    QTest::newRow("Comma") << ids::kDelimComma;
    QTest::newRow("Extract Emails Only") << ids::kEmailsOnly;
}

void MainDialogTest::otherCheckBoxesChangeOnlyThemselves() {
    QFETCH(int, clicked);
    CMainDlg dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    Form expected = formOf(dialog);
    // The expected form is the current one with the clicked id toggled. It is sorted to match the
    // order formOf gives.
    if (expected.checked.contains(clicked)) {
        expected.checked.removeAll(clicked);
    } else {
        expected.checked.push_back(clicked);
        std::sort(expected.checked.begin(), expected.checked.end());
    }
    clickCheckBox(dialog.control<QCheckBox>(clicked));
    QCOMPARE(formOf(dialog), expected);
}

void MainDialogTest::outputChoosers_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("initial");  // what the chooser opens with
    // An empty answer means the chooser is cancelled.
    QTest::addColumn<std::optional<QString>>("answer");
    QTest::addColumn<QString>("fieldAfter");

    const int file = ids::kChooseOutputFile;
    const int folder = ids::kChooseOutputFolder;
    const std::optional<QString> cancel;
    QTest::newRow("the file chooser opens at the output file and puts the choice in the field")
        << file << "/out/all.txt"
        << "/out/all.txt" << std::optional<QString>("/out/new.txt") << "/out/new.txt";
    QTest::newRow("an output folder opens the file chooser in it, with no name typed")
        << file << "/out/"
        << "/out/" << std::optional<QString>("/out/a.txt") << "/out/a.txt";
    // A field ending in a backslash is also given to the chooser unchanged.
    QTest::newRow("a folder written with a backslash gets no pattern either")
        << file << "C:\\out\\"
        << "C:\\out\\" << cancel << "C:\\out\\";
    // "." is given to the chooser as "./", yet the field keeps "." after a cancel.
    QTest::newRow("an existing folder without its slash (\".\") opens the file chooser in it")
        << file << "."
        << "./" << cancel << ".";
    // A web address gives the chooser an empty initial path. The field still keeps the address
    // after a cancel.
    QTest::newRow("a web address opens the file chooser without a preset")
        << file << "http://lists.example/out.txt"
        << "" << cancel << "http://lists.example/out.txt";
    // A colon in the middle of a path does not count as an address scheme, so the path is still
    // given as the initial one.
    QTest::newRow("a colon inside a folder name keeps the preset")
        << file << "/my:lists/out.txt"
        << "/my:lists/out.txt" << cancel << "/my:lists/out.txt";
    QTest::newRow("an empty field opens the file chooser without a preset")
        << file << ""
        << "" << std::optional<QString>("/out/b.txt") << "/out/b.txt";
    QTest::newRow("cancelling the file chooser keeps the field")
        << file << "/out/all.txt"
        << "/out/all.txt" << cancel << "/out/all.txt";

    QTest::newRow("the chosen folder gets a trailing slash")
        << folder << ""
        << "" << std::optional<QString>("/data/out") << "/data/out/";
    // The whole field is given as the initial path, even though it names a file.
    QTest::newRow("the folder browser starts at the field's path")
        << folder << "/out/all.txt"
        << "/out/all.txt" << std::optional<QString>("/out") << "/out/";
    QTest::newRow("a web address opens the folder browser without a preset")
        << folder << "ftp://lists.example/"
        << "" << cancel << "ftp://lists.example/";
    // The root folder is not given a second slash.
    QTest::newRow("the root folder keeps its one slash")
        << folder << ""
        << "" << std::optional<QString>("/") << "/";
    QTest::newRow("cancelling the folder browser keeps the field")
        << folder << "/out/all.txt"
        << "/out/all.txt" << cancel << "/out/all.txt";
}

void MainDialogTest::outputChoosers() {
    QFETCH(int, button);
    QFETCH(QString, field);
    QFETCH(std::optional<QString>, answer);
    RecordingDialogs dialogs;
    dialogs.answers = {answer};
    CMainDlg dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.control<QLineEdit>(ids::kOutput)->setText(field);

    clickButton(dialog.control(button));
    // One click must open exactly one chooser.
    QCOMPARE(dialogs.choosers.size(), 1);
    const RecordingDialogs::Chooser& chooser = dialogs.choosers.front();
    if (button == ids::kChooseOutputFile) {
        QCOMPARE(chooser.kind, QStringLiteral("save"));
    } else {
        QCOMPARE(chooser.kind, QStringLiteral("folder"));
        QCOMPARE(chooser.title, QStringLiteral("Select output directory"));
    }
    // initial is the path the chooser received when it opened.
    QTEST(chooser.initial, "initial");
    QTEST(dialog.control<QLineEdit>(ids::kOutput)->text(), "fieldAfter");
}

void MainDialogTest::aboutBoxShowsTheTitleThePictureAndTheLinks() {
    QStringList opened;
    CBitmapHyperLink::setOpener([&opened](const QString& target) {
        opened.push_back(target);
        return true;
    });
    CMainDlg dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));

    bool seen = false;
    // The About box runs modally inside the click below. These checks therefore run from a timer
    // once the box's event loop is running.
    QTimer::singleShot(0, [&] {
        auto* about = qobject_cast<CAboutDlg*>(QApplication::activeModalWidget());
        QVERIFY(about);
        seen = true;
        // The box closes whatever the checks find.
        auto close = qScopeGuard([about] {
            if (about->isVisible())
                about->reject();
        });
        QVERIFY(QTest::qWaitForWindowExposed(about));
        QCOMPARE(about->parentWidget(), &dialog);
        QCOMPARE(about->windowTitle(), QStringLiteral("About"));

        auto* title = about->control<QLabel>(ids::kTitleLine);
        QCOMPARE(title->text(), QStringLiteral("Varnok v1.0b"));
        QVERIFY(title->font().bold());
        // The title must use a larger font than the rest of the box.
        QCOMPARE_GT(title->font().pixelSize(), about->font().pixelSize());
        // The title's text must fit within the label's width.
        QCOMPARE_LE(title->fontMetrics().horizontalAdvance(title->text()), title->width());

        auto* picture = about->control<CTransStatic>(ids::kAppPicture);
        QVERIFY(picture);
        QCOMPARE(picture->text(), QString());
        QCOMPARE(picture->picture().size(), QSize(32, 32));

        CBitmapHyperLink* site = about->siteLink();
        CBitmapHyperLink* email = about->emailLink();
        QVERIFY(site->target().endsWith(QStringLiteral("?referer=Varnok.exe")));
        QVERIFY(site->target().contains(site->label()));
        // The email target is "mailto:" followed by the shown address.
        QCOMPARE(email->target(), QStringLiteral("mailto:") + email->label());
        QVERIFY(email->label().contains(QLatin1Char('@')));
        for (CBitmapHyperLink* link : {site, email}) {
            QTest::mouseClick(link, Qt::LeftButton, {}, link->labelRect().center());
            QVERIFY(link->isVisited());
            QCOMPARE(link->linkColor(), QColor(0, 0, 255));
            QCOMPARE(link->visitedColor(), QColor(0, 0, 255));
        }
    });
    // This call returns only after the About box is gone.
    clickButton(dialog.control(ids::kAbout));
    CBitmapHyperLink::setOpener({});
    QVERIFY(seen);
    // One opening per link: the site first, then the email address.
    QCOMPARE(opened.size(), 2);
    QVERIFY(opened[0].endsWith(QStringLiteral("?referer=Varnok.exe")));
    QVERIFY(opened[1].startsWith(QStringLiteral("mailto:")));
    QVERIFY(!QApplication::activeModalWidget());
}

void MainDialogTest::aboutBoxEnds_data() {
    QTest::addColumn<int>("key");  // 0: the OK button is clicked
    QTest::addColumn<int>("result");
    QTest::newRow("OK ends it") << 0 << int(QDialog::Accepted);
    // Enter accepts the box, just as clicking OK does.
    QTest::newRow("Enter ends it") << int(Qt::Key_Return) << int(QDialog::Accepted);
    QTest::newRow("Escape ends it") << int(Qt::Key_Escape) << int(QDialog::Rejected);
}

void MainDialogTest::aboutBoxEnds() {
    QFETCH(int, key);
    CMainDlg dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    CAboutDlg about(&dialog);
    QTimer::singleShot(0, [&] {
        QVERIFY(QTest::qWaitForWindowActive(&about));
        if (key == 0) {
            clickButton(about.control(ids::kOk));
        } else {
            QWidget* focused = about.focusWidget();
            // The key goes to the focused widget, or to the box itself if none has focus.
            QTest::keyClick(focused ? focused : &about, Qt::Key(key));
        }
    });
    // A guard against a box that stays open; a pass never waits for it.
    QTimer::singleShot(20000, &about, [&about] { about.done(99); });
    // exec returns the box's result, which is compared with the row.
    QTEST(about.exec(), "result");
}

QTEST_MAIN(MainDialogTest)
#include "tst_main_dlg.moc"
