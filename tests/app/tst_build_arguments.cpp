// SPDX-License-Identifier: MIT
// The four argument strings the main window builds from its form for the engine, the forms it
// refuses, naming and focusing the control to mend, and what the output field's tooltip says.
#include "app/form_request.h"
#include "app/main_dlg.h"
#include "resources/resource_ids.h"
#include "tests/app/app_test_support.h"

#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>
#include <string>

// Each test function builds a CMainDlg with a RecordingDialogs installed, so no real box opens;
// AppTest gives it a fresh executable folder, so a settings file written by one test never reaches
// the next.
class BuildArgumentsTest : public AppTest {
    Q_OBJECT

  private slots:
    // QTest runs each test slot once per row of the `_data` slot of the same name, and the slot
    // reads the row's columns with QFETCH and QTEST.
    void arguments_data();
    void arguments();
    void refusedForms_data();
    void refusedForms();
    void startWithARefusedFormSavesItAndRunsNothing_data();
    void startWithARefusedFormSavesItAndRunsNothing();
    void outputTooltip_data();
    void outputTooltip();

  private:
    // `form` with "<dir>" in its rows and fields replaced by the test's folder.
    Form inFolder(Form form) const;
    // This overload substitutes the folder path's UTF-8 bytes, the form in which the built strings
    // are compared.
    QByteArray inFolder(QByteArray text) const;
};

namespace {

// A form with one checked source and an output, and `checked` boxes.
Form validForm(QList<int> checked = {}) {
    // Starting from firstRunForm() keeps all four field keys; replacing checked drops its Tab and
    // Comma, and emptying Delimiters drops ";|", so validForm() alone builds no /delim.
    Form form = firstRunForm();
    form.rows = {{"/lists/a.txt", true}};
    form.fields[ids::kOutput] = QStringLiteral("/out/all.txt");
    form.fields[ids::kDelimiters] = QString();
    // Sorted to keep Form's rule that checked is in id order, whatever order the caller lists the
    // ids in.
    std::sort(checked.begin(), checked.end());
    form.checked = checked;
    return form;
}

// `form` with `text` in the field `id`.
Form withField(Form form, int id, const QString& text) {
    form.fields[id] = text;
    return form;
}

// A row of arguments_data whose form has the source and the output of validForm().
void addOptionsRow(const char* name, const Form& form, const QByteArray& options) {
    // The domains column of these rows is always empty.
    QTest::newRow(name) << form << QByteArray("/lists/a.txt") << QByteArray()
                        << QByteArray("/out/all.txt") << options;
}

}  // namespace

Form BuildArgumentsTest::inFolder(Form form) const {
    // Replaces in every row path and, by reference, in every field's text; the boxes are left
    // alone.
    for (auto& row : form.rows)
        row.first.replace("<dir>", dir_->path());
    for (QString& text : form.fields)
        text.replace("<dir>", dir_->path());
    return form;
}

QByteArray BuildArgumentsTest::inFolder(QByteArray text) const {
    return text.replace("<dir>", dir_->path().toUtf8());
}

void BuildArgumentsTest::arguments_data() {
    QTest::addColumn<Form>("form");
    QTest::addColumn<QByteArray>("sources");
    QTest::addColumn<QByteArray>("domains");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QByteArray>("options");

    // Sort and Remove Duplicates together give /sd, and Tab and Comma come before the typed ";|",
    // giving 0x09,0x2C,0x3B,0x7C in that order.
    Form example1 = validForm({ids::kEmailsOnly, ids::kSort, ids::kDeDup, ids::kSingleFile,
                               ids::kDelimTab, ids::kDelimComma});
    example1.fields[ids::kSuffix] = QStringLiteral("_new");
    example1.fields[ids::kDelimiters] = QStringLiteral(";|");
    addOptionsRow("emails only, sorted without duplicates, single file, suffix, four delimiters",
                  example1, QByteArray("/eo /sd /sf /sfx=_new /delim=0x09,0x2C,0x3B,0x7C"));

    QTest::newRow("fields, exclude, one file per source into a folder, tab only")
        << withField(validForm({ids::kExtractFields, ids::kExclude, ids::kPerFile, ids::kDelimTab}),
                     ids::kOutput, "/out/")
        << QByteArray("/lists/a.txt") << QByteArray() << QByteArray("/out/")
        << QByteArray("/ef /excl /sfpf /delim=0x09");

    addOptionsRow("nothing checked and nothing typed gives no options", validForm(), QByteArray());

    // The expected order /ef /eo /s /excl /sf differs from the boxes' id order, where Exclude
    // (1011) precedes Emails Only (1022), so the order comes from BuildArguments itself.
    addOptionsRow("every option at once comes in its fixed order",
                  validForm({ids::kExtractFields, ids::kEmailsOnly, ids::kSort, ids::kExclude,
                             ids::kSingleFile, ids::kDelimComma}),
                  QByteArray("/ef /eo /s /excl /sf /delim=0x2C"));

    Form rows = validForm();
    rows.rows = {{"C:\\a.txt", true}, {"C:\\b.txt", false}, {"C:\\c.txt", true}};
    QTest::newRow("checked rows are joined by commas and unchecked rows left out")
        << rows << QByteArray("C:\\a.txt,C:\\c.txt") << QByteArray() << QByteArray("/out/all.txt")
        << QByteArray();

    // An empty checked row between other checked rows still takes its place between commas;
    // compare the refused form whose only checked row is empty.
    Form emptyRow = validForm();
    emptyRow.rows = {{"/lists/a.txt", true}, {"", true}, {"/lists/b.txt", true}};
    QTest::newRow("a checked row without text after another adds an empty item")
        << emptyRow << QByteArray("/lists/a.txt,,/lists/b.txt") << QByteArray()
        << QByteArray("/out/all.txt") << QByteArray();

    Form utf8 = validForm();
    utf8.rows = {{QStringLiteral("/listes/été hiver.txt"), true}};
    QTest::newRow("a path is passed as its UTF-8 bytes")
        << utf8 << QByteArray("/listes/\xC3\xA9t\xC3\xA9 hiver.txt") << QByteArray()
        << QByteArray("/out/all.txt") << QByteArray();

    Form uncheckedComma = validForm();
    uncheckedComma.rows = {{"/lists/a.txt", true}, {"/lists/clients, 2024.txt", false}};
    QTest::newRow("an unchecked row with a comma is not passed, so not refused")
        << uncheckedComma << QByteArray("/lists/a.txt") << QByteArray()
        << QByteArray("/out/all.txt") << QByteArray();

    QTest::newRow("an output with a comma is passed as typed: it is no list")
        << withField(validForm(), ids::kOutput, "/out, 2024/all.txt") << QByteArray("/lists/a.txt")
        << QByteArray() << QByteArray("/out, 2024/all.txt") << QByteArray();

    // "<dir>" becomes the test's folder, which exists, so the built output gains a trailing "/";
    // the backslash row below keeps its text as typed.
    QTest::newRow("an existing folder typed without \"/\" is passed as a folder")
        << withField(validForm({ids::kPerFile}), ids::kOutput, "<dir>")
        << QByteArray("/lists/a.txt") << QByteArray() << QByteArray("<dir>/")
        << QByteArray("/sfpf");
    QTest::newRow("an existing folder written with a backslash is one too")
        << withField(validForm(), ids::kOutput, "<dir>\\") << QByteArray("/lists/a.txt")
        << QByteArray() << QByteArray("<dir>\\") << QByteArray();
    // A name inside the existing folder that does not itself exist gets no slash added.
    QTest::newRow("a name that is no folder stays a file")
        << withField(validForm(), ids::kOutput, "<dir>/missing") << QByteArray("/lists/a.txt")
        << QByteArray() << QByteArray("<dir>/missing") << QByteArray();

    Form typed = validForm();
    typed.fields[ids::kDomainsFields] = QStringLiteral(" Alpha.example,,beta.EXAMPLE ");
    typed.fields[ids::kOutput] = QStringLiteral("/out folder/");
    QTest::newRow("domains and output are passed as typed, blanks and case included")
        << typed << QByteArray("/lists/a.txt") << QByteArray(" Alpha.example,,beta.EXAMPLE ")
        << QByteArray("/out folder/") << QByteArray();

    // With both boxes checked only /sf appears; refusedForms shows Single File also decides which
    // message is shown.
    addOptionsRow("Single File wins over one file per source",
                  validForm({ids::kSingleFile, ids::kPerFile}), QByteArray("/sf"));

    addOptionsRow("Sort without Remove Duplicates is /s", validForm({ids::kSort}),
                  QByteArray("/s"));

    // Together with the row above, this shows /sd needs both Sort and Remove Duplicates; Remove
    // Duplicates alone adds nothing.
    addOptionsRow("Remove Duplicates without Sort passes nothing", validForm({ids::kDeDup}),
                  QByteArray());

    // The 0x2C from the Comma box and the 0x2C of the typed comma are not merged.
    addOptionsRow("a comma typed while Comma is checked is passed twice",
                  withField(validForm({ids::kDelimComma}), ids::kDelimiters, ","),
                  QByteArray("/delim=0x2C,0x2C"));

    addOptionsRow("a blank and repeated additional delimiters are passed as they are",
                  withField(validForm(), ids::kDelimiters, " ;;"),
                  QByteArray("/delim=0x20,0x3B,0x3B"));

    addOptionsRow("hexadecimal digits are upper-case, high digit first",
                  withField(validForm(), ids::kDelimiters, "\x1f~"),
                  QByteArray("/delim=0x1F,0x7E"));

    addOptionsRow("control characters and DEL, the last ASCII character, are delimiters too",
                  withField(validForm(), ids::kDelimiters, "\x01\x7f"),
                  QByteArray("/delim=0x01,0x7F"));

    addOptionsRow("a suffix with other characters is passed as typed",
                  withField(validForm(), ids::kSuffix, "_a\tb,c;d"), QByteArray("/sfx=_a\tb,c;d"));

    // Far beyond the designed 16,384 and 1,024 bytes.
    Form large = validForm({ids::kDelimTab});
    // Each of the 300 rows is prefixed with a comma, and validForm's row is put in front last,
    // giving "/lists/a.txt,/lists/0/sss…,/lists/1/sss…" through row 299.
    QByteArray manySources;
    for (int i = 0; i < 300; ++i) {
        const QString path = QStringLiteral("/lists/%1/").arg(i) + QString(80, QLatin1Char('s'));
        large.rows.push_back({path, true});
        manySources += "," + path.toUtf8();
    }
    manySources.prepend("/lists/a.txt");
    large.fields[ids::kDomainsFields] = QString(2000, QLatin1Char('d'));
    large.fields[ids::kOutput] = QStringLiteral("/out/") + QString(1500, QLatin1Char('o'));
    large.fields[ids::kSuffix] = QString(1100, QLatin1Char('x'));
    large.fields[ids::kDelimiters] = QString(300, QLatin1Char('#'));
    // Tab's 0x09 comes first, then 0x23 once for each of the 300 typed characters.
    QByteArray manyDelimiters = "0x09";
    for (int i = 0; i < 300; ++i)
        manyDelimiters += ",0x23";
    // The suffix comes before the delimiters in the options, as in the first row.
    QTest::newRow("long lists and texts are passed whole")
        << large << manySources << QByteArray(2000, 'd')
        << QByteArray("/out/") + QByteArray(1500, 'o')
        << QByteArray("/sfx=") + QByteArray(1100, 'x') + " /delim=" + manyDelimiters;
}

void BuildArgumentsTest::arguments() {
    QFETCH(Form, form);
    RecordingDialogs dialogs;
    CMainDlg dialog;
    setForm(dialog, inFolder(form));
    const Form before = formOf(dialog);

    // Each string starts non-empty, so the checks prove BuildArguments replaces the contents
    // rather than appending to them.
    std::string builtSources = "old", builtDomains = "old", builtOutput = "old",
                builtOptions = "old";
    QVERIFY(dialog.BuildArguments(&builtSources, &builtDomains, &builtOutput, &builtOptions));
    QFETCH(QByteArray, output);
    QTEST(QByteArray::fromStdString(builtSources), "sources");
    QTEST(QByteArray::fromStdString(builtDomains), "domains");
    // The output is compared after "<dir>" is substituted, because some expected outputs name the
    // test's folder.
    QCOMPARE(QByteArray::fromStdString(builtOutput), inFolder(output));
    QTEST(QByteArray::fromStdString(builtOptions), "options");
    // A valid form shows no box and leaves every control as it was.
    QVERIFY(dialogs.messages.isEmpty());
    QCOMPARE(formOf(dialog), before);
}

void BuildArgumentsTest::refusedForms_data() {
    QTest::addColumn<Form>("form");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("focus");  // the control to mend
    QTest::addColumn<int>("row");    // the source selected with it; -1: as it was

    const QString noSource = QStringLiteral("You must specify at least one source file.");
    // The hint is added only when rows exist but none is both checked and non-empty.
    const QString allUnchecked =
        noSource + "\n\nEvery file in Source Files is unchecked: check the files to read.";
    const QString noOutput = QStringLiteral("You must specify the output file or folder.");

    Form empty = validForm();
    empty.rows.clear();
    QTest::newRow("an empty list") << empty << noSource << ids::kSourceList << -1;

    Form unchecked = validForm();
    unchecked.rows = {{"/lists/a.txt", false}, {"/lists/b.txt", false}};
    QTest::newRow("every row unchecked, which the message says")
        << unchecked << allUnchecked << ids::kSourceList << -1;

    // A checked row without text counts as no source, so with the other row unchecked this form
    // gets the unchecked hint; in arguments_data an empty checked row passes because other checked
    // rows have text.
    Form blank = validForm();
    blank.rows = {{"", true}, {"/lists/b.txt", false}};
    QTest::newRow("the only checked row has no text")
        << blank << allUnchecked << ids::kSourceList << -1;

    Form noOut = validForm();
    noOut.fields[ids::kOutput] = QString();
    QTest::newRow("no output") << noOut << noOutput << ids::kOutput << -1;

    // Sources are checked before the output, so only one box is shown.
    Form neither = validForm();
    neither.rows.clear();
    neither.fields[ids::kOutput] = QString();
    QTest::newRow("neither source nor output: only the source message")
        << neither << noSource << ids::kSourceList << -1;

    // Focus goes to the Single File box, the setting that clashes with a folder output.
    QTest::newRow("Single File with an output folder names Single File")
        << withField(validForm({ids::kSingleFile}), ids::kOutput, "/out/")
        << "You must specify output file.\n\nSingle File writes every line to one file, and "
           "Output File/Folder names a folder: type a file name there, or uncheck Single File."
        << ids::kSingleFile << -1;
    QTest::newRow("Single File wins over one file per source, also when refused")
        << withField(validForm({ids::kSingleFile, ids::kPerFile}), ids::kOutput, "C:\\out\\")
        << "You must specify output file.\n\nSingle File writes every line to one file, and "
           "Output File/Folder names a folder: type a file name there, or uncheck Single File."
        << ids::kSingleFile << -1;
    QTest::newRow("one file per source with an output file names its check box")
        << validForm({ids::kPerFile})
        << "You must specify output folder.\n\nSingle Output File For Each Source File writes "
           "one file per source into a folder, and Output File/Folder names a file: end it with "
           "\"/\", or uncheck Single Output File For Each Source File."
        << ids::kPerFile << -1;

    // The engine splits lines at single bytes; a character outside ASCII is several bytes of
    // UTF-8, each shared with other characters.
    const auto notADelimiter = [](const QString& character, const char* codePoint) {
        // %1 is the character itself and %2 its code point as the caller writes it.
        return QStringLiteral(
                   "The character \"%1\" (%2) cannot be a delimiter: Additional "
                   "Delimiters accepts ASCII characters only.")
            .arg(character, QLatin1String(codePoint));
    };
    QTest::newRow("a non-ASCII additional delimiter is refused, and named")
        << withField(validForm(), ids::kDelimiters, ";é|") << notADelimiter("é", "U+00E9")
        << ids::kDelimiters << -1;
    QTest::newRow("of several characters outside ASCII the first is named")
        << withField(validForm(), ids::kDelimiters, "|ü€") << notADelimiter("ü", "U+00FC")
        << ids::kDelimiters << -1;
    // The emoji lies beyond the first 65,536 code points, so it is named by its full code point,
    // U+1F600, not by half of it.
    QTest::newRow("a character beyond the first 65,536 is named whole")
        << withField(validForm(), ids::kDelimiters, "😀") << notADelimiter("😀", "U+1F600")
        << ids::kDelimiters << -1;
    QTest::newRow("a no-break space, which looks like a blank, is refused")
        << withField(validForm(), ids::kDelimiters, "\u00A0") << notADelimiter("\u00A0", "U+00A0")
        << ids::kDelimiters << -1;
    // Reuses the empty list: the source check comes before the delimiter check.
    QTest::newRow("without a source the source message comes first")
        << withField(empty, ids::kDelimiters, "é") << noSource << ids::kSourceList << -1;

    // The engine splits the sources at commas and the options at blanks.
    Form comma = validForm();
    comma.rows = {{"/lists/a.txt", true}, {"/lists/clients, 2024.txt", true}};
    // The second row, index 1, holds the comma, so it is the one expected to be selected.
    QTest::newRow("a source with a comma in its name is refused, named and selected")
        << comma
        << "The source file \"/lists/clients, 2024.txt\" cannot be read: its name holds a comma "
           "(\",\"), and commas separate the source files.\n\nRename the file, or copy it under "
           "a name without a comma."
        << ids::kSourceList << 1;
    QTest::newRow("a suffix with a blank is refused, and named")
        << withField(validForm(), ids::kSuffix, "_new list")
        << "The suffix \"_new list\" cannot be used: it holds a blank (\" \"), and blanks "
           "separate the options.\n\nWrite \"_\" or \"-\" in place of the blank."
        << ids::kSuffix << -1;
    // An existing folder typed without its slash counts as a folder here too, as in
    // arguments_data, so Single File is refused.
    QTest::newRow("Single File with an existing folder typed without \"/\" names Single File")
        << withField(validForm({ids::kSingleFile}), ids::kOutput, "<dir>")
        << "You must specify output file.\n\nSingle File writes every line to one file, and "
           "Output File/Folder names a folder: type a file name there, or uncheck Single File."
        << ids::kSingleFile << -1;
}

void BuildArgumentsTest::refusedForms() {
    QFETCH(Form, form);
    QFETCH(QString, message);
    QFETCH(int, focus);
    QFETCH(int, row);
    RecordingDialogs dialogs;
    CMainDlg dialog;
    setForm(dialog, inFolder(form));
    // The window is shown and made active so focus can move; Start takes focus first, so the focus
    // check below proves BuildArguments moved it.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    dialog.control(ids::kStart)->setFocus();
    const Form before = formOf(dialog);

    std::string sources, domains, output, options;
    QVERIFY(!dialog.BuildArguments(&sources, &domains, &output, &options));
    // Exactly one box, owned by the dialog, even when several things are wrong.
    QCOMPARE(dialogs.messages.size(), 1);
    const RecordingDialogs::Message& shown = dialogs.messages.front();
    QCOMPARE(shown.owner, &dialog);
    QCOMPARE(shown.caption, QStringLiteral("Error"));
    QCOMPARE(shown.text, message);
    QCOMPARE(shown.icon, StandardDialogs::Icon::Error);
    QCOMPARE(formOf(dialog), before);
    QCOMPARE(QApplication::focusWidget(), dialog.control(focus));
    // A row of -1 means the selection is not checked.
    if (row >= 0) {
        auto* list = dialog.control<QTreeWidget>(ids::kSourceList);
        QCOMPARE(list->selectedItems(), QList<QTreeWidgetItem*>{list->topLevelItem(row)});
    }
}

void BuildArgumentsTest::startWithARefusedFormSavesItAndRunsNothing_data() {
    QTest::addColumn<Form>("form");
    QTest::addColumn<QString>("message");
    QTest::newRow("no output") << withField(validForm(), ids::kOutput, "")
                               << "You must specify the output file or folder.";
    QTest::newRow("a delimiter outside ASCII")
        << withField(validForm(), ids::kDelimiters, "é")
        << "The character \"é\" (U+00E9) cannot be a delimiter: Additional Delimiters accepts "
           "ASCII characters only.";
}

void BuildArgumentsTest::startWithARefusedFormSavesItAndRunsNothing() {
    QFETCH(Form, form);
    RecordingDialogs dialogs;
    CMainDlg dialog;
    // A suffix used nowhere else lets the settings file prove this form was saved even though the
    // run was refused.
    form.fields[ids::kSuffix] = QStringLiteral("_unsaved");
    // These rows hold no "<dir>", so the form is set as it is.
    setForm(dialog, form);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));

    clickButton(dialog.control(ids::kStart));
    QCOMPARE(dialogs.messages.size(), 1);
    QTEST(dialogs.messages.front().text, "message");
    QVERIFY(!QApplication::activeModalWidget());
    QFile settings(dir_->filePath("varnok.ini"));
    QVERIFY(settings.open(QIODevice::ReadOnly));
    // The file lies in dir_, the executable folder AppTest set; the key is matched with its
    // surrounding line breaks so that a longer suffix cannot match.
    QVERIFY(settings.readAll().contains("\nSuffix=_unsaved\n"));
}

void BuildArgumentsTest::outputTooltip_data() {
    QTest::addColumn<QString>("output");
    QTest::addColumn<bool>("existingFolder");
    QTest::addColumn<QString>("tooltip");  // the working folder is /home/ann
    QTest::newRow("no output, no tooltip") << "" << false << "";
    QTest::newRow("a whole path is shown as it is")
        << "/out/all.txt" << false << "Output file: /out/all.txt";
    QTest::newRow("a relative path is taken from the working folder")
        << "out/all.txt" << false << "Output file: /home/ann/out/all.txt";
    QTest::newRow("a trailing slash names a folder")
        << "out/" << false << "Output folder: /home/ann/out/";
    QTest::newRow("an existing folder without its slash is a folder")
        << "lists" << true << "Output folder: /home/ann/lists/";
    QTest::newRow("backslashes are separators")
        << "out\\sub\\" << false << "Output folder: /home/ann/out/sub/";
    // From the working folder, ".." goes up one level, "." is dropped and the doubled slash
    // collapses, so the path ends in a sibling of the working folder.
    QTest::newRow("\".\" and \"..\" are resolved")
        << "../bob/./lists//a.txt" << false << "Output file: /home/bob/lists/a.txt";
    QTest::newRow("the working folder itself") << "." << true << "Output folder: /home/ann/";
    // The root has no parent, so each ".." there leaves the path at "/".
    QTest::newRow("\"..\" above the root stays at the root")
        << "/../../x.txt" << false << "Output file: /x.txt";
    QTest::newRow("the root folder") << "/" << true << "Output folder: /";
    // "~" gets no home-folder expansion: it is joined to the working folder like any other name.
    QTest::newRow("a tilde is a name like any other, as the engine takes it")
        << "~/x.txt" << false << "Output file: /home/ann/~/x.txt";
}

void BuildArgumentsTest::outputTooltip() {
    QFETCH(QString, output);
    QFETCH(bool, existingFolder);
    // Calls the free function directly with a fixed working folder and the row's existingFolder
    // flag, so the rows need no real files or folders.
    QTEST(
        QString::fromStdString(::outputTooltip(output.toStdString(), "/home/ann", existingFolder)),
        "tooltip");
}

// QTEST_MAIN creates the application object and runs every private slot of the test class.
QTEST_MAIN(BuildArgumentsTest)
#include "tst_build_arguments.moc"
