// The main window as this stage builds it: its form read from and written to the settings
// file, its custom controls in place, and closing it.
#include "app/main_dlg.h"
#include "controls/bitmap_hyper_link.h"
#include "controls/button_ex.h"
#include "controls/file_drop_edit.h"
#include "controls/file_drop_list_view.h"
#include "platform/module.h"
#include "resources/resource_ids.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

// What the form shows.
struct Form {
    QList<QPair<QString, bool>> rows;  // path, checked
    QList<int> checked;                // ids of the checked boxes, in id order
    QMap<int, QString> fields;         // id -> text
    bool deDupEnabled = false;

    bool operator==(const Form&) const = default;
};
Q_DECLARE_METATYPE(Form)

namespace QTest {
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
}  // namespace QTest

class MainDialogTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();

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
    void firstTabStopHasTheFocusWhenTheWindowOpens();
    void siteLinkOpensTheSiteOnClickAndSpace();
    void droppedFilesBecomeCheckedRowsInDropOrder();

  private:
    void WriteSettings(const QByteArray& text);
    QByteArray SettingsText() const;

    std::unique_ptr<QTemporaryDir> dir_;
};

namespace {

const QList<int> kCheckBoxes = {ids::kExtractFields, ids::kExclude,  ids::kSingleFile,
                                ids::kPerFile,       ids::kDelimTab, ids::kDelimComma,
                                ids::kEmailsOnly,    ids::kSort,     ids::kDeDup};
const QList<int> kFields = {ids::kDomainsFields, ids::kOutput, ids::kDelimiters, ids::kSuffix};

Form FormOf(const CMainDlg& dialog) {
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
    for (int id : kFields)
        form.fields[id] = dialog.control<QLineEdit>(id)->text();
    form.deDupEnabled = dialog.control(ids::kDeDup)->isEnabled();
    return form;
}

// The form of a first run: Tab and Comma checked, ";|" as additional delimiters.
Form FirstRunForm() {
    Form form;
    form.checked = {ids::kDelimTab, ids::kDelimComma};
    for (int id : kFields)
        form.fields[id] = QString();
    form.fields[ids::kDelimiters] = QStringLiteral(";|");
    return form;
}

void SetForm(CMainDlg& dialog, const Form& form) {
    auto* list = dialog.control<QTreeWidget>(ids::kSourceList);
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

}  // namespace

void MainDialogTest::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    platform::SetExecutableFolderForTesting(dir_->path().toStdString());
}

void MainDialogTest::cleanup() {
    platform::SetExecutableFolderForTesting("");
}

void MainDialogTest::WriteSettings(const QByteArray& text) {
    QFile file(dir_->filePath("varnok.ini"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

QByteArray MainDialogTest::SettingsText() const {
    QFile file(dir_->filePath("varnok.ini"));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

void MainDialogTest::loadFillsTheForm_data() {
    QTest::addColumn<QByteArray>("settings");  // null: no settings file
    QTest::addColumn<Form>("expected");

    QTest::newRow("no settings file gives the first-run form") << QByteArray() << FirstRunForm();
    QTest::newRow("an empty settings file gives the first-run form")
        << QByteArray("") << FirstRunForm();

    Form noDelimiters = FirstRunForm();
    noDelimiters.fields[ids::kDelimiters] = QString();
    QTest::newRow("a Delimiters key present with an empty value empties the field")
        << QByteArray("[Options]\nDelimiters=\n") << noDelimiters;

    QTest::newRow("DeDup without Sort leaves Remove Duplicates unchecked and disabled")
        << QByteArray("[Options]\nSort=0\nDeDup=1\n") << FirstRunForm();

    Form sorted = FirstRunForm();
    sorted.checked = {ids::kDelimTab, ids::kDelimComma, ids::kSort, ids::kDeDup};
    sorted.deDupEnabled = true;
    QTest::newRow("DeDup with Sort checks Remove Duplicates and enables it")
        << QByteArray("[Options]\nSort=1\nDeDup=1\n") << sorted;

    Form gap = FirstRunForm();
    gap.rows = {{"/lists/a.txt", true}, {"", false}, {"/lists/c.txt", false}};
    QTest::newRow("InFileN 3 without a name for row 2 gives an empty second row")
        << QByteArray(
               "[Options]\nInFileN=3\nInFileName1=/lists/a.txt\nInFileChecked1=1\n"
               "InFileName3=/lists/c.txt\nInFileChecked3=0\n")
        << gap;

    Form one = FirstRunForm();
    one.rows = {{"/lists/a.txt", true}};
    QTest::newRow("rows above InFileN are not read")
        << QByteArray(
               "[Options]\nInFileN=1\nInFileName1=/lists/a.txt\nInFileChecked1=7\n"
               "InFileName2=/lists/b.txt\nInFileChecked2=1\n")
        << one;

    Form full;
    full.rows = {{"/lists/b.txt", false}, {"/lists/a.txt", true}};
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

    Form cased = FirstRunForm();
    cased.checked = {ids::kDelimComma};
    cased.fields[ids::kOutput] = QStringLiteral("/out.txt");
    QTest::newRow("keys and section match in any letter case")
        << QByteArray("[OPTIONS]\r\ndelimtab=0\r\nOUTPUT=/out.txt\r\n") << cased;

    Form quoted = FirstRunForm();
    quoted.fields[ids::kOutput] = QStringLiteral("/my lists/out.txt");
    QTest::newRow("a quoted value loses its quotes and the blanks around it")
        << QByteArray("[Options]\nOutput=  \"/my lists/out.txt\"  \n") << quoted;

    Form utf8 = FirstRunForm();
    utf8.rows = {{QStringLiteral("/listes/été.txt"), true}};
    QTest::newRow("paths are read as UTF-8")
        << QByteArray(
               "[Options]\nInFileN=1\nInFileName1=/listes/\xC3\xA9t\xC3\xA9.txt\n"
               "InFileChecked1=1\n")
        << utf8;
}

void MainDialogTest::loadFillsTheForm() {
    QFETCH(QByteArray, settings);
    QFETCH(Form, expected);
    if (!settings.isNull())
        WriteSettings(settings);
    CMainDlg dialog;
    QCOMPARE(FormOf(dialog), expected);
    QCOMPARE(SettingsText(), settings);  // reading writes nothing
}

void MainDialogTest::saveOfTheFirstRunFormWritesEveryKeyInOrder() {
    CMainDlg dialog;
    dialog.SaveSettings();
    QCOMPARE(SettingsText(), QByteArray("[Options]\n"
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
    WriteSettings("[Window]\nLeft=10\n\n[Options]\nMine=kept\nOutput=/old.txt\n");
    CMainDlg dialog;
    dialog.control<QLineEdit>(ids::kOutput)->setText("/new.txt");
    dialog.SaveSettings();
    const QByteArray text = SettingsText();
    QVERIFY2(text.startsWith("[Window]\nLeft=10\n\n[Options]\nMine=kept\nOutput=/new.txt\n"),
             text.constData());
    QCOMPARE(text.count("Output="), 1);
    QVERIFY(text.contains("\nDeDup=0\n"));
}

void MainDialogTest::saveAndLoadGiveBackTheForm() {
    Form form;
    form.rows = {{"/lists/c.txt", true}, {"/lists/a b.txt", false}, {"/lists/b.txt", true}};
    form.checked = {ids::kExclude, ids::kDelimComma, ids::kEmailsOnly, ids::kSort, ids::kDeDup};
    form.fields = {{ids::kDomainsFields, "a.example,b.example"},
                   {ids::kOutput, "/out/"},
                   {ids::kDelimiters, " ;| "},
                   {ids::kSuffix, "_x"}};
    {
        CMainDlg first;
        SetForm(first, form);
        first.SaveSettings();
    }
    CMainDlg second;
    Form expected = form;
    // Blanks around a value are no part of it.
    expected.fields[ids::kDelimiters] = QStringLiteral(";|");
    expected.deDupEnabled = true;
    QCOMPARE(FormOf(second), expected);
}

void MainDialogTest::shrunkListLeavesOldRowKeysThatTheNextLoadIgnores() {
    Form three = FirstRunForm();
    three.rows = {{"/a.txt", true}, {"/b.txt", false}, {"/c.txt", true}};
    {
        CMainDlg dialog;
        SetForm(dialog, three);
        dialog.SaveSettings();
        delete dialog.control<QTreeWidget>(ids::kSourceList)->takeTopLevelItem(2);
        delete dialog.control<QTreeWidget>(ids::kSourceList)->takeTopLevelItem(1);
        dialog.SaveSettings();
    }
    const QByteArray text = SettingsText();
    QVERIFY(text.contains("InFileN=1\n"));
    for (const char* key : {"InFileName2=/b.txt\n", "InFileChecked2=0\n", "InFileName3=/c.txt\n",
                            "InFileChecked3=1\n"}) {
        QVERIFY2(text.contains(key), key);
    }
    CMainDlg reopened;
    Form one = FirstRunForm();
    one.rows = {{"/a.txt", true}};
    QCOMPARE(FormOf(reopened), one);
}

void MainDialogTest::failedWriteChangesNothing() {
    const QString missing = dir_->filePath("no/such/folder");
    platform::SetExecutableFolderForTesting(missing.toStdString());
    CMainDlg dialog;
    dialog.control<QLineEdit>(ids::kOutput)->setText("/out.txt");
    dialog.SaveSettings();
    QVERIFY(!QFile::exists(missing + "/varnok.ini"));
    QCOMPARE(dialog.control<QLineEdit>(ids::kOutput)->text(), QStringLiteral("/out.txt"));
}

void MainDialogTest::settingsFileLiesBesideTheExecutable() {
    QCOMPARE(QString::fromStdString(CMainDlg().settingsPath()), dir_->filePath("varnok.ini"));
    platform::SetExecutableFolderForTesting("");
    QCOMPARE(QString::fromStdString(CMainDlg().settingsPath()),
             QCoreApplication::applicationDirPath() + "/varnok.ini");
}

void MainDialogTest::closingSavesTheForm() {
    CMainDlg dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.control<QLineEdit>(ids::kSuffix)->setText("_closed");
    QVERIFY(dialog.close());
    QVERIFY(!dialog.isVisible());
    QVERIFY(SettingsText().contains("\nSuffix=_closed\n"));
}

void MainDialogTest::escapeNeitherClosesNorChangesTheWindow() {
    CMainDlg dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const Form before = FormOf(dialog);
    QWidget* field = dialog.control(ids::kOutput);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Escape);
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QVERIFY(dialog.isVisible());
    QCOMPARE(FormOf(dialog), before);
    QVERIFY(SettingsText().isNull());
}

void MainDialogTest::closingTheWindowEndsTheProgramWithZero() {
    CMainDlg dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.close(); });
    // A guard against a loop that never ends; a pass never waits for it.
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(20000);
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(SettingsText().contains("[Options]\n"));
}

void MainDialogTest::customControlsAreInPlace() {
    CMainDlg dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Varnok v1.0b"));
    QVERIFY(!dialog.windowIcon().isNull());

    const QMap<int, int> images = {
        {ids::kCheckAll, 3},  {ids::kUncheckAll, 4},       {ids::kMoveUp, 5},
        {ids::kMoveDown, 6},  {ids::kAddFile, 7},          {ids::kRemoveFile, 2},
        {ids::kClearList, 9}, {ids::kChooseOutputFile, 7}, {ids::kChooseOutputFolder, 8}};
    for (auto image = images.begin(); image != images.end(); ++image) {
        auto* button = dialog.control<CButtonEx>(image.key());
        QVERIFY2(button, qPrintable(QString::number(image.key())));
        QCOMPARE(button->normalImage(), image.value());
        QVERIFY(button->text().isEmpty());
    }

    auto* list = dialog.control<CFileDropListView>(ids::kSourceList);
    QVERIFY(list);
    QCOMPARE(list->columnCount(), 1);
    QCOMPARE(list->headerItem()->text(0), QStringLiteral("File Name"));
    QCOMPARE(list->columnWidth(0), list->contentsRect().width() - 18);
    QVERIFY(list->viewport()->acceptDrops());
    QVERIFY(dialog.control<CFileDropEdit>(ids::kOutput));
    QVERIFY(dialog.control<CFileDropEdit>(ids::kOutput)->acceptDrops());

    auto* link = dialog.control<CBitmapHyperLink>(ids::kSiteLink);
    QVERIFY(link);
    QVERIFY(link->target().endsWith(QStringLiteral("?referer=Varnok.exe")));
    QVERIFY(link->target().contains(link->label()));
    QCOMPARE(link->linkColor(), QColor(0, 0, 255));
    QCOMPARE(link->visitedColor(), QColor(0, 0, 255));

    // With an empty list only Add File of the list buttons is enabled.
    for (int id : {ids::kCheckAll, ids::kUncheckAll, ids::kMoveUp, ids::kMoveDown, ids::kRemoveFile,
                   ids::kClearList}) {
        QVERIFY(!dialog.control(id)->isEnabled());
    }
    QVERIFY(dialog.control(ids::kAddFile)->isEnabled());
}

void MainDialogTest::firstTabStopHasTheFocusWhenTheWindowOpens() {
    CMainDlg dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QCOMPARE(QApplication::focusWidget(), dialog.control(ids::kAbout));
}

void MainDialogTest::siteLinkOpensTheSiteOnClickAndSpace() {
    QStringList opened;
    CBitmapHyperLink::setOpener([&opened](const QString& target) {
        opened.push_back(target);
        return true;
    });
    CMainDlg dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    auto* link = dialog.control<CBitmapHyperLink>(ids::kSiteLink);
    QTest::mouseClick(link, Qt::LeftButton, {}, link->labelRect().center());
    QVERIFY(link->hasFocus());
    QTest::keyClick(link, Qt::Key_Space);
    CBitmapHyperLink::setOpener({});
    QCOMPARE(opened, QStringList(2, link->target()));
    QVERIFY(link->isVisited());
}

void MainDialogTest::droppedFilesBecomeCheckedRowsInDropOrder() {
    CMainDlg dialog;
    auto* list = dialog.control<CFileDropListView>(ids::kSourceList);
    QDir(dir_->path()).mkdir("folder");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(dir_->filePath("b.txt")),
                  QUrl::fromLocalFile(dir_->filePath("folder")),
                  QUrl::fromLocalFile(dir_->filePath("a.txt"))});
    const QPoint at(5, 5);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &drop);

    Form expected = FirstRunForm();
    expected.rows = {{dir_->filePath("b.txt"), true},
                     {dir_->filePath("folder"), true},
                     {dir_->filePath("a.txt"), true}};
    QCOMPARE(FormOf(dialog), expected);
    QCOMPARE(list->currentItem(), list->topLevelItem(2));
    QVERIFY(list->topLevelItem(2)->isSelected());
    QVERIFY(dialog.control(ids::kRemoveFile)->isEnabled());
    QVERIFY(dialog.control(ids::kMoveUp)->isEnabled());
    QVERIFY(!dialog.control(ids::kMoveDown)->isEnabled());
}

QTEST_MAIN(MainDialogTest)
#include "tst_main_dlg.moc"
