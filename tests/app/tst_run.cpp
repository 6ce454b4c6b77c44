// SPDX-License-Identifier: MIT
// A job run from the main window: the progress dialog and its worker, the files written, the
// whole job's progress, the ending (done, done with errors, stopped) and what its buttons do,
// Break, and the failures the engine reports during the run.
#include "app/main_dlg.h"
#include "app/progress_dlg.h"
#include "app/run_outputs.h"
#include "platform/file.h"
#include "platform/message_box.h"
#include "resources/resource_ids.h"
#include "tests/app/app_test_support.h"

#include <sys/stat.h>
#include <unistd.h>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

namespace {

// What a progress dialog showed when it appeared, and every report it showed.
class ProgressWatcher : public QObject {
    Q_OBJECT

  public:
    // Snapshot taken once, when the progress dialog first receives its Show event. It holds the
    // title, the elapsed-time label text, the progress bar value, the parent and the modality. The
    // default of -1 for the bar only applies to a default-built value, because eventFilter fills
    // every field.
    struct Shown {
        QString title;
        QString elapsed;
        int bar = -1;
        QWidget* parent = nullptr;
        bool modal = false;
    };
    // One entry per progressShown signal. The title, text and percent come from the signal's
    // arguments. The detail is read from the kProgressText label when the slot runs, so it is
    // whatever that label holds at that moment.
    struct Report {
        QString title;
        QString text;
        int percent = 0;
        QString detail;  // what the detail line showed
        // True when the slot ran on the thread the watcher belongs to, which is the thread of the
        // test that created it.
        bool onUserInterfaceThread = false;
    };

    // The filter is installed on the application, so events for every object pass through
    // eventFilter. A watcher must therefore exist before startRun, or the dialog's Show event is
    // missed.
    ProgressWatcher() { QApplication::instance()->installEventFilter(this); }

    QList<Shown> shown;
    QList<Report> reports;
    // Set when a new CProgressDlg is shown. onMessage callbacks use it to tell whether the dialog
    // is still visible, and failure boxes are compared against it as their owner.
    CProgressDlg* dialog = nullptr;  // the dialog of the run under way
    // Runs on the user-interface thread for every report, while the worker waits.
    std::function<void(CProgressDlg*, const Report&)> onReport;

  protected:
    // Records only the first Show of each dialog. The check against dialog keeps a second Show of
    // the same dialog from adding another snapshot or connecting the slot twice, which would
    // double every report.
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* progress = qobject_cast<CProgressDlg*>(watched);
        if (progress && event->type() == QEvent::Show && progress != dialog) {
            dialog = progress;
            shown.push_back({progress->windowTitle(),
                             progress->control<QLabel>(ids::kElapsedTime)->text(),
                             progress->control<QProgressBar>(ids::kProgressBar)->value(),
                             progress->parentWidget(), progress->isModal()});
            // The watcher is passed as the context object, so Qt's automatic connection runs the
            // lambda in the watcher's thread. The connection is dropped when the watcher is
            // destroyed at the end of the test.
            connect(progress, &CProgressDlg::progressShown, this,
                    [this, progress](const QString& title, const QString& text, int percent) {
                        Report report{title, text, percent,
                                      progress->control<QLabel>(ids::kProgressText)->text(),
                                      QThread::currentThread() == thread()};
                        // The report is appended before onReport is called. Inside the callback,
                        // watcher.reports.size() - 1 is therefore the index of the report being
                        // handled, which is what the Break test stores in breakAt.
                        reports.push_back(report);
                        if (onReport)
                            onReport(progress, report);
                    });
        }
        // Always false, so each event still reaches its target; the filter only observes.
        return false;
    }
};

// A file that cannot be opened reads as an empty array, the same as an empty file. Counting '\n'
// in a missing output therefore gives 0 rather than an error.
QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// Checks both the open and that every byte was written, so a short write fails the test instead of
// leaving a truncated source behind.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

using FileMap = QMap<QString, QByteArray>;

}  // namespace

// The map is registered through the FileMap alias because a macro argument cannot contain the
// comma in QMap<QString, QByteArray>. Registration lets QtTest use it as a _data column type.
Q_DECLARE_METATYPE(FileMap)

class RunTest : public AppTest {
    Q_OBJECT

  private slots:
    // initTestCase runs once before all the tests; init runs before each test function, and once
    // per data row.
    void initTestCase();
    void init();

    // Each _data function adds rows for the test of the same name. QtTest runs that test once per
    // row, and QFETCH reads the row's values.
    void elapsedTimeTexts_data();
    void elapsedTimeTexts();
    void detailTexts_data();
    void detailTexts();

    void runWritesTheOutputsAndReportsCompletion_data();
    void runWritesTheOutputsAndReportsCompletion();
    void breakStopsTheRunAndTheEndingSaysWhatItLeft_data();
    void breakStopsTheRunAndTheEndingSaysWhatItLeft();
    void engineErrorsEndTheRunWithTheirFilesAndReasons_data();
    void engineErrorsEndTheRunWithTheirFilesAndReasons();
    void failureBoxShowsWhileTheRunGoesOn_data();
    void failureBoxShowsWhileTheRunGoesOn();
    void readOnlyFolderShowsOneBoxPerKind();
    void writtenFilesAreThoseOfTheJobSinceItStarted();
    void lineCounts_data();
    void lineCounts();
    void failureReasons_data();
    void failureReasons();
    void systemErrorIsTracedToTheOutput_data();
    void systemErrorIsTracedToTheOutput();
    void wholeJobShareNeverGoesBack();
    void reportsThatWouldShowNothingNewAreNotSent();

  private:
    // The file `name` in the test folder.
    QString testPath(const QString& name) const { return dir_->filePath(name); }
    // Every file under the test folder but the settings file, by relative name.
    FileMap filesInFolder() const;
    // A main window with `form` (paths written as "<dir>/name" are in the test folder).
    void startRun(CMainDlg& dialog, Form form);

    // Holds the large source for the whole test case, so the roughly eight-megabyte file is
    // written once. The small sources are rewritten into dir_ by init before every test.
    QTemporaryDir bigDir_;
    QString bigSource_;
    // Line count of bigSource_. Tests compare output line counts against it to tell a finished run
    // from a stopped one.
    int bigLines_ = 0;
};

void RunTest::initTestCase() {
    // Eight megabytes of addresses at seven domains: many blocks to read, and more lines than
    // one sorted chunk holds, so that a sorted output is merged.
    QVERIFY(bigDir_.isValid());
    bigSource_ = bigDir_.filePath("big.txt");
    bigLines_ = 400000;
    QByteArray text;
    text.reserve(bigLines_ * 24);
    for (int i = 0; i < bigLines_; ++i) {
        // The product is computed in long long because 399999 * 7919 is about 3.17e9, beyond int.
        // 7919 shares no factor with 400000 (2^7 * 5^5), so i -> n is a permutation: every n from
        // 0 to 399999 appears exactly once. For example, i = 1 gives 7919 and i = 51 gives 3869.
        const int n = static_cast<int>(i * 7919LL % bigLines_);  // out of order: sorting has work
        // n % 7 spreads the addresses over the domains d0 to d6.
        text += "u" + QByteArray::number(n) + "@d" + QByteArray::number(n % 7) + ".example\r\n";
    }
    writeFile(bigSource_, text);
}

void RunTest::init() {
    AppTest::init();
    // No failure box during a run unless a test asks for one.
    CProgressDlg::setFailureGatherSeconds(3600);
    writeFile(testPath("a.txt"),
              "zed@alpha.example\r\nbob@beta.example,Bob\r\nann@alpha.example;Ann\r\n"
              "zed@alpha.example,again\r\n");
    writeFile(testPath("b.txt"), "eve@alpha.example\n");
    writeFile(testPath("c.txt"), "cy@alpha.example|Cy\ndee@gamma.example\n");
    // Outputs are written into this subfolder, so filesInFolder reports them as "out/name".
    QDir(dir_->path()).mkdir("out");
}

// Walks files only, so an empty "out" folder adds no key. The settings file is left out because
// the main window writes it; the form test reads it directly instead.
FileMap RunTest::filesInFolder() const {
    FileMap files;
    const QDir root(dir_->path());
    QDirIterator it(dir_->path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = root.relativeFilePath(path);
        if (name != "varnok.ini")
            files[name] = readFile(path);
    }
    return files;
}

// The form is taken by value, so the caller's copy keeps its "<dir>" placeholders. The completion
// test relies on this when it builds its own expected form.
void RunTest::startRun(CMainDlg& dialog, Form form) {
    for (auto& row : form.rows)
        row.first.replace("<dir>", dir_->path());
    for (QString& field : form.fields)
        field.replace("<dir>", dir_->path());
    // The placeholders are replaced before setForm, so the window only ever sees real paths.
    setForm(dialog, form);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    // Returns when the run has ended and any message has been shown.
    clickButton(dialog.control(ids::kStart));
}

void RunTest::elapsedTimeTexts_data() {
    QTest::addColumn<quint32>("elapsed");
    QTest::addColumn<QString>("text");
    // Worked example: 3661000 ms is 3661 s, which is 1 h, 1 min and 1 s, giving "1:01:01". For
    // 0xFFFFFFFE ms: 4294967 s is 1193 h (4294800 s) plus 167 s, which is 2 min 47 s.
    QTest::newRow("nothing yet") << 0u << "0:00:00";
    QTest::newRow("parts of a second are dropped") << 999u << "0:00:00";
    QTest::newRow("five seconds") << 5000u << "0:00:05";
    QTest::newRow("the last second of the first hour") << 3599999u << "0:59:59";
    QTest::newRow("an hour, a minute and a second") << 3661000u << "1:01:01";
    QTest::newRow("hours are not wrapped at a day") << 90000000u << "25:00:00";
    QTest::newRow("the longest time a tick count holds") << 0xFFFFFFFEu << "1193:02:47";
}

void RunTest::elapsedTimeTexts() {
    QFETCH(quint32, elapsed);
    QTEST(elapsedTimeText(elapsed), "text");
}

// The third row leaves "shown" empty because its elided result depends on the font. For that row
// the test checks the shape of the result instead of comparing exact text.
void RunTest::detailTexts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");  // "" when a line is cut: see the test
    QTest::newRow("a path is shown as it is") << "/lists/a.txt"
                                              << "/lists/a.txt";
    // The engine joins the three names with "\n\r"; the shown text keeps only "\n" between them.
    QTest::newRow("a merge description shows its three names on three lines")
        << "/o/a.txt.1.$$$ +\n\r/o/a.txt.2.$$$ ->\n\r/o/a.txt"
        << "/o/a.txt.1.$$$ +\n/o/a.txt.2.$$$ ->\n/o/a.txt";
    QTest::newRow("a line too wide for the dialog loses its middle")
        << "/lists/" + QString(200, QLatin1Char('x')) + "/end.txt"
        << "";
}

void RunTest::detailTexts() {
    QFETCH(QString, text);
    QFETCH(QString, shown);
    // The width of forty 'x' characters in the application font stands in for the dialog's detail
    // line, so the 200-character path must be shortened.
    const QFontMetrics metrics(QApplication::font());
    const int width = metrics.horizontalAdvance(QString(40, QLatin1Char('x')));
    const QString result = detailText(text, metrics, width);
    if (!shown.isEmpty()) {
        QCOMPARE(result, shown);
        return;
    }
    QVERIFY2(result.startsWith("/lists/") && result.endsWith("/end.txt"), qPrintable(result));
    // U+2026 is the horizontal ellipsis that replaces the removed middle.
    QVERIFY(result.contains(QChar(0x2026)));
    QCOMPARE_LE(metrics.horizontalAdvance(result), width);
}

void RunTest::runWritesTheOutputsAndReportsCompletion_data() {
    QTest::addColumn<Form>("form");
    QTest::addColumn<QStringList>("read");  // the sources read, in order
    QTest::addColumn<FileMap>("outputs");
    QTest::addColumn<QString>("written");  // what the ending says of them

    // Trace: only a.txt and c.txt are read. Keeping alpha.example drops bob (beta) and dee
    // (gamma). De-duplication drops the second zed. Sorting gives ann, cy, zed: 3 lines.
    Form single = firstRunForm();
    single.rows = {{"<dir>/a.txt", true}, {"<dir>/b.txt", false}, {"<dir>/c.txt", true}};
    single.fields[ids::kDomainsFields] = "alpha.example";
    single.fields[ids::kOutput] = "<dir>/out/all.txt";
    single.checked << ids::kSingleFile << ids::kSort << ids::kDeDup;
    QTest::newRow("the checked sources sorted without duplicates into one file")
        << single << QStringList{"a.txt", "c.txt"}
        << FileMap{{"out/all.txt",
                    "ann@alpha.example;Ann\r\ncy@alpha.example|Cy\r\nzed@alpha.example\r\n"}}
        << "1 output file, 3 lines: <dir>/out/all.txt";

    // Without a single-file option, each domain gets the output's base name plus the domain with
    // dots turned into underscores. Reading c then b puts cy before eve in the alpha file, for 2 +
    // 1 = 3 lines in total.
    Form split = firstRunForm();
    split.rows = {{"<dir>/c.txt", true}, {"<dir>/b.txt", true}};
    split.fields[ids::kOutput] = "<dir>/out/split.txt";
    QTest::newRow("every domain found gets a file of its own")
        << split << QStringList{"c.txt", "b.txt"}
        << FileMap{{"out/split_alpha_example.txt", "cy@alpha.example|Cy\r\neve@alpha.example\r\n"},
                   {"out/split_gamma_example.txt", "dee@gamma.example\r\n"}}
        << "2 output files, 3 lines, in <dir>/out/";

    // The output is a folder, so each source gets its own base name plus "_sel". Emails-only
    // strips ";Ann" from ann's line. Exclude drops bob, the one beta address. Both zed lines
    // remain because de-duplication is off: 3 + 1 = 4 lines.
    Form perSource = firstRunForm();
    perSource.rows = {{"<dir>/a.txt", true}, {"<dir>/b.txt", true}};
    perSource.fields[ids::kOutput] = "<dir>/out/";
    perSource.fields[ids::kSuffix] = "_sel";
    perSource.checked << ids::kPerFile << ids::kEmailsOnly << ids::kExclude;
    perSource.fields[ids::kDomainsFields] = "beta.example";
    QTest::newRow("addresses but one domain's, a file per source in the output folder")
        << perSource << QStringList{"a.txt", "b.txt"}
        << FileMap{{"out/a_sel.txt",
                    "zed@alpha.example\r\nann@alpha.example\r\nzed@alpha.example\r\n"},
                   {"out/b_sel.txt", "eve@alpha.example\r\n"}}
        << "2 output files, 4 lines, in <dir>/out/";
}

void RunTest::runWritesTheOutputsAndReportsCompletion() {
    QFETCH(Form, form);
    QFETCH(QStringList, read);
    QFETCH(FileMap, outputs);

    RecordingDialogs dialogs;
    ProgressWatcher watcher;
    CMainDlg dialog;
    // The folder is captured before the run, so the comparison also proves that no other files,
    // such as run files, were left behind.
    const FileMap sources = filesInFolder();
    startRun(dialog, form);

    // The files written.
    FileMap expected = sources;
    // QMap::insert with a map overwrites matching keys, so an output replacing an existing file is
    // also covered.
    expected.insert(outputs);
    QCOMPARE(filesInFolder(), expected);

    // The progress dialog: modal over the main window, starting from nothing.
    QCOMPARE(watcher.shown.size(), 1);
    QCOMPARE(watcher.shown[0].title, QStringLiteral("Progress..."));
    QCOMPARE(watcher.shown[0].elapsed, QStringLiteral("Elapsed Time: 0:00:00"));
    QCOMPARE(watcher.shown[0].bar, 0);
    QCOMPARE(watcher.shown[0].parent, &dialog);
    QVERIFY(watcher.shown[0].modal);
    // No modal widget remains after the run: the progress dialog has closed, and the ending was
    // recorded rather than shown.
    QVERIFY(!QApplication::activeModalWidget());

    // Each source announced before it is read, then read to the end, all shown on the
    // user-interface thread.
    QStringList announced;
    for (const auto& report : watcher.reports) {
        QVERIFY(report.onUserInterfaceThread);
        // A report at 0 percent under "Extracting..." marks the start of a source; its text is the
        // path, reduced here to the file name.
        if (report.title == "Extracting..." && report.percent == 0)
            announced << QFileInfo(report.text).fileName();
        // These short paths fit the detail line, so the detail shows the text unchanged.
        if (report.title == "Extracting...")
            QCOMPARE(report.detail, report.text);
    }
    QCOMPARE(announced, read);
    QVERIFY(std::any_of(watcher.reports.begin(), watcher.reports.end(),
                        [](const auto& report) { return report.percent == 100; }));

    // The ending: the designed completion text, then what was written and where, with a
    // button that opens the folder.
    QCOMPARE(dialogs.messages.size(), 1);
    const RecordingDialogs::Message& done = dialogs.messages.front();
    QCOMPARE(done.kind, QStringLiteral("result"));
    QCOMPARE(done.owner, &dialog);
    QCOMPARE(done.caption, QStringLiteral("Varnok v1.0b"));
    QCOMPARE(done.icon, StandardDialogs::Icon::Information);
    QFETCH(QString, written);
    written.replace("<dir>", dir_->path());
    // Only the seconds digits are free, so a run that takes a minute or more would fail this
    // pattern.
    QVERIFY2(QRegularExpression("^Completed!\n\nElapsed Time: 0:00:\\d\\d\n\n")
                 .match(done.text)
                 .hasMatch(),
             qPrintable(done.text));
    // section with start 2 takes everything from the third paragraph onward, which is the part
    // describing what was written.
    QCOMPARE(done.text.section("\n\n", 2), written);
    QCOMPARE(done.actionLabels(), QStringList{"Open Folder"});
    QVERIFY(done.actions[0].perform().isEmpty());
    // The folder is recorded with its trailing slash, as the ending's text gives it.
    QCOMPARE(dialogs.openedFolders, QStringList{testPath("out/")});

    // The form stays as it was, and was saved before the run.
    Form after = form;
    for (auto& row : after.rows)
        row.first.replace("<dir>", dir_->path());
    for (QString& field : after.fields)
        field.replace("<dir>", dir_->path());
    // deDupEnabled is copied from the window so it does not take part in the comparison. checked
    // is sorted so that the order in which boxes were listed in the form does not matter.
    after.deDupEnabled = formOf(dialog).deDupEnabled;
    std::sort(after.checked.begin(), after.checked.end());
    QCOMPARE(formOf(dialog), after);
    // The leading "\n" anchors the key at the start of a line, so another key ending in "Output"
    // cannot match.
    QVERIFY(readFile(testPath("varnok.ini"))
                .contains(("\nOutput=" + after.fields[ids::kOutput]).toUtf8()));
}

void RunTest::breakStopsTheRunAndTheEndingSaysWhatItLeft_data() {
    QTest::addColumn<QString>("step");  // "Extracting..." or "Merging..."
    QTest::addColumn<QString>("how");   // "button", "button twice", "Escape" or "Enter"

    QTest::newRow("the Break button while extracting") << "Extracting..."
                                                       << "button";
    QTest::newRow("the Break button pressed twice") << "Extracting..."
                                                    << "button twice";
    QTest::newRow("Escape acts as Break") << "Extracting..."
                                          << "Escape";
    QTest::newRow("Enter acts as Break") << "Extracting..."
                                         << "Enter";
    QTest::newRow("the Break button while merging") << "Merging..."
                                                    << "button";
}

// Break is given from inside onReport, on the user-interface thread, while the run is still under
// way.
void RunTest::breakStopsTheRunAndTheEndingSaysWhatItLeft() {
    QFETCH(QString, step);
    QFETCH(QString, how);
    RecordingDialogs dialogs;
    ProgressWatcher watcher;
    int breakAt = -1;         // the report at which Break was given
    bool stayedOpen = false;  // the dialog was still there right after
    watcher.onReport = [&](CProgressDlg* progress, const ProgressWatcher::Report& report) {
        // Well into the file when extracting; at the first merge when merging.
        const bool now = step == "Extracting..." ? report.title == step && report.percent >= 5
                                                 : report.title == step;
        // Only the first matching report triggers Break; breakAt stays fixed after that.
        if (breakAt >= 0 || !now)
            return;
        breakAt = watcher.reports.size() - 1;
        auto* button = progress->control<QPushButton>(ids::kBreak);
        if (how.startsWith("button")) {
            clickButton(button);
            if (how == "button twice")
                clickButton(button);
        } else {
            // The key goes to the focused child if there is one, because that is where a real key
            // press arrives. It then has to reach the dialog's handling from there.
            QWidget* focused = progress->focusWidget() ? progress->focusWidget() : progress;
            QTest::keyClick(focused, how == "Escape" ? Qt::Key_Escape : Qt::Key_Return);
        }
        // Read straight after Break to show that Break does not close the dialog at once; the run
        // ends it later.
        stayedOpen = progress->isVisible();
    };

    // Run files that are not this run's: one of another output, one left by an earlier run.
    writeFile(testPath("out/other.txt.1.$$$"), "o@x.example\r\n");
    writeFile(testPath("out/all.txt.900.$$$"), "old@x.example\r\n");
    QFile old(testPath("out/all.txt.900.$$$"));
    QVERIFY(old.open(QIODevice::ReadWrite));
    QVERIFY(old.setFileTime(QDateTime::currentDateTime().addDays(-1),
                            QFileDevice::FileModificationTime));
    old.close();

    CMainDlg dialog;
    Form form = firstRunForm();
    form.rows = {{bigSource_, true}};
    form.fields[ids::kOutput] = "<dir>/out/all.txt";
    form.checked << ids::kSingleFile;
    if (step == "Merging...")
        form.checked << ids::kSort;
    startRun(dialog, form);

    QVERIFY2(breakAt >= 0, "no report to break at");
    QVERIFY(stayedOpen);
    // The engine stopped at the report that answered Break: nothing followed it.
    QCOMPARE(watcher.reports.size(), breakAt + 1);
    QVERIFY(!QApplication::activeModalWidget());

    // Counts the lines that reached the final output before the stop; the ending's "so far" figure
    // must match it.
    const int written = readFile(testPath("out/all.txt")).count('\n');
    QCOMPARE_LT(written, bigLines_);
    QStringList runs = QDir(testPath("out")).entryList({"all.txt.*.$$$"}, QDir::Files);
    // Removes the backdated file from the list, so that runs holds only the run files of this run.
    runs.removeOne("all.txt.900.$$$");

    // The ending says that the run stopped, that the output is incomplete and how far it got.
    QCOMPARE(dialogs.messages.size(), 1);
    const RecordingDialogs::Message& ending = dialogs.messages.front();
    QCOMPARE(ending.kind, QStringLiteral("result"));
    QCOMPARE(ending.icon, StandardDialogs::Icon::Warning);
    QVERIFY2(ending.text.startsWith("Stopped by Break.\n\nElapsed Time: "),
             qPrintable(ending.text));
    // %L1 formats the count with the locale's grouping. The unit is singular only for exactly one
    // line.
    QVERIFY2(ending.text.contains(
                 QStringLiteral("\n\nIncomplete: 1 output file:\nall.txt (%L1 %2 so far)")
                     .arg(written)
                     .arg(written == 1 ? "line" : "lines")),
             qPrintable(ending.text));
    if (step == "Extracting...") {
        // A stop during extraction leaves no sorted runs, so the only action offered is opening
        // the folder.
        QVERIFY2(ending.text.contains("\n\nNot read to the end:\n" + bigSource_),
                 qPrintable(ending.text));
        QVERIFY(runs.isEmpty());
        QCOMPARE(ending.actionLabels(), QStringList{"Open Folder"});
        return;
    }

    // Stopped in the merges: the sorted runs waiting stay on disk, the detail line showed what
    // was to be merged, one name a line, and the ending names the runs; its button removes
    // them, and only them.
    QVERIFY2(!runs.isEmpty(), "no sorted run left");
    // The detail line was captured during the report that answered Break, so it shows the merge
    // under way: two run files joined with " +" and " ->", then the output.
    const QStringList detail = watcher.reports[breakAt].detail.split('\n');
    QCOMPARE(detail.size(), 3);
    QVERIFY2(
        detail[0].endsWith(".$$$ +") && detail[1].endsWith(" ->") && detail[2].endsWith(".$$$"),
        qPrintable(detail.join('|')));
    // The prefix ends at "file", so it matches both "file" and "files".
    QVERIFY2(ending.text.contains(QStringLiteral("\n\nRun files left: %1 file").arg(runs.size())),
             qPrintable(ending.text));
    for (const QString& run : runs) {
        // Each run may appear in the text or in the details, but always at the start of a line and
        // followed by its size in parentheses.
        QVERIFY2((ending.text + ending.details).contains("\n" + run + " ("),
                 qPrintable(ending.text + ending.details));
    }
    // The backdated file's number must not appear anywhere in the ending.
    QVERIFY(!ending.text.contains("900"));
    QCOMPARE(ending.actionLabels(), (QStringList{"Remove Run Files", "Open Folder"}));
    QVERIFY(ending.actions[0].once);
    const QString removed = ending.actions[0].perform();
    QVERIFY2(removed.startsWith(QStringLiteral("Removed %1 run file").arg(runs.size())),
             qPrintable(removed));
    // After removal, only the two foreign run files are left, and the output keeps every line it
    // had.
    QCOMPARE(QDir(testPath("out")).entryList({"*.$$$"}, QDir::Files),
             (QStringList{"all.txt.900.$$$", "other.txt.1.$$$"}));
    QCOMPARE(readFile(testPath("out/all.txt")).count('\n'), written);
}

void RunTest::engineErrorsEndTheRunWithTheirFilesAndReasons_data() {
    QTest::addColumn<QStringList>("sources");
    QTest::addColumn<QString>("failure");  // the ending's last paragraph
    QTest::addColumn<FileMap>("outputs");

    // The folder fails to open, but b.txt is still read, so the output holds eve's line.
    QTest::newRow("a folder as a source names the folder and why; the other sources are read")
        << QStringList{"<dir>/out", "<dir>/b.txt"}
        << "Could not open file:\n<dir>/out: Is a directory"
        << FileMap{{"out/all.txt", "eve@alpha.example\r\n"}};
    // The missing file is found before any writing, so no output exists and the folder is
    // unchanged.
    QTest::newRow("a missing source ends the run before anything is written")
        << QStringList{"<dir>/b.txt", "<dir>/missing.txt"} << "File not found:\n<dir>/missing.txt"
        << FileMap();
}

void RunTest::engineErrorsEndTheRunWithTheirFilesAndReasons() {
    QFETCH(QStringList, sources);
    QFETCH(QString, failure);
    QFETCH(FileMap, outputs);
    // Placeholders are replaced here because the ending holds real paths. The sources themselves
    // are replaced later by startRun.
    failure.replace("<dir>", dir_->path());

    RecordingDialogs dialogs;
    ProgressWatcher watcher;
    CMainDlg dialog;
    Form form = firstRunForm();
    for (const QString& source : sources)
        form.rows.push_back({source, true});
    form.fields[ids::kOutput] = "<dir>/out/all.txt";
    form.checked << ids::kSingleFile;
    const FileMap before = filesInFolder();
    startRun(dialog, form);

    // One box: the ending, which lists the failure.
    QCOMPARE(dialogs.messages.size(), 1);
    const RecordingDialogs::Message& ending = dialogs.messages.front();
    QCOMPARE(ending.kind, QStringLiteral("result"));
    QCOMPARE(ending.owner, &dialog);
    QCOMPARE(ending.icon, StandardDialogs::Icon::Error);
    QVERIFY2(ending.text.startsWith("Done with errors.\n\nElapsed Time: "),
             qPrintable(ending.text));
    // With the gather time of an hour set by init, no box appears during the run; the failure is
    // listed only in the ending's last paragraph.
    QCOMPARE(ending.text.section("\n\n", -1), failure);
    FileMap expected = before;
    expected.insert(outputs);
    QCOMPARE(filesInFolder(), expected);

    // Once the run is over, errors no longer go to the dialog.
    platform::ShowErrorBox("Test", "after the run");
    QCOMPARE(dialogs.messages.size(), 1);
}

void RunTest::failureBoxShowsWhileTheRunGoesOn_data() {
    QTest::addColumn<bool>("answerBreak");
    QTest::newRow("OK: the run goes on and ends with its errors") << false;
    QTest::newRow("Break: the run stops at once") << true;
}

void RunTest::failureBoxShowsWhileTheRunGoesOn() {
    QFETCH(bool, answerBreak);
    // A gather time of 0 shows a failure box as soon as the engine reports one.
    CProgressDlg::setFailureGatherSeconds(0);
    RecordingDialogs dialogs;
    // The single recorded answer decides whether the failure box is answered with Break or with
    // OK.
    dialogs.breakAnswers = {answerBreak};
    ProgressWatcher watcher;
    bool progressOpen = false;
    qsizetype reportsAtBox = -1;
    // Records the state at the moment the failure box appears: whether the progress dialog is
    // still open, and how many reports it has shown.
    dialogs.onMessage = [&](const RecordingDialogs::Message& shown) {
        if (shown.kind != "failure")
            return;
        progressOpen = watcher.dialog && watcher.dialog->isVisible();
        reportsAtBox = watcher.reports.size();
    };
    CMainDlg dialog;
    Form form = firstRunForm();
    // The folder comes first, so it fails at once, and the big source then takes long enough for
    // the box to appear mid-run.
    form.rows = {{"<dir>/out", true}, {bigSource_, true}};
    form.fields[ids::kOutput] = "<dir>/out/all.txt";
    form.checked << ids::kSingleFile;
    startRun(dialog, form);

    const QList<RecordingDialogs::Message> failures = dialogs.messagesOf("failure");
    QCOMPARE(failures.size(), 1);
    // The caption is the engine's own name for where the failure arose.
    QCOMPARE(failures[0].caption, QStringLiteral("MyInFile::Init"));
    QCOMPARE(failures[0].text,
             "Could not open file:\n" + testPath("out") +
                 ": Is a directory\n\nThe run goes on. Break stops it; every failure is listed "
                 "when it ends.");
    QCOMPARE(failures[0].owner, watcher.dialog);
    QVERIFY(failures[0].onUserInterfaceThread);
    QVERIFY(progressOpen);

    const QList<RecordingDialogs::Message> endings = dialogs.messagesOf("result");
    QCOMPARE(endings.size(), 1);
    QCOMPARE(dialogs.messages.size(), 2);
    const int lines = readFile(testPath("out/all.txt")).count('\n');
    if (answerBreak) {
        // Break on the box stops the run at the engine's next report (which is not shown
        // when it would show nothing new).
        QVERIFY2(endings[0].text.startsWith("Stopped by Break."), qPrintable(endings[0].text));
        // Allows at most one report after the box: Break stops the run at the engine's next
        // report, and that report may not be shown at all.
        QCOMPARE_LE(watcher.reports.size(), reportsAtBox + 1);
        QCOMPARE_LT(lines, bigLines_);
    } else {
        // The run went on while the box was open, and read the second source to its end.
        QVERIFY2(endings[0].text.startsWith("Done with errors."), qPrintable(endings[0].text));
        // With OK, the second source was read to the end, and all of its lines reached the output.
        QCOMPARE(watcher.reports.back().text, bigSource_);
        QCOMPARE(watcher.reports.back().percent, 100);
        QCOMPARE(lines, bigLines_);
    }
    QVERIFY(
        endings[0].text.contains("Could not open file:\n" + testPath("out") + ": Is a directory"));
}

namespace {

// A file system on which nothing can be created in one folder, as on a read-only mount; it
// fails the same way for root, whom a folder's permissions do not stop.
class ReadOnlyFolder : public platform::PosixFileSystem {
  public:
    // The "/" appended to the folder means that a sibling such as "ro2" is not matched as if it
    // were inside "ro". The object registers itself as the platform's file system for its lifetime
    // and unregisters on destruction. It must therefore be destroyed after the window that runs
    // the job.
    explicit ReadOnlyFolder(const QString& folder) : folder_(folder.toStdString() + "/") {
        platform::SetFilesForTesting(this);
    }
    ~ReadOnlyFolder() override { platform::SetFilesForTesting(nullptr); }

    // The three operations that can create a file are refused inside the folder; every other call
    // goes to PosixFileSystem unchanged.
    platform::FileHandle CreateAlways(const std::string& path) override {
        return refused(path) ? platform::kNoFile : PosixFileSystem::CreateAlways(path);
    }
    platform::FileHandle OpenAlways(const std::string& path) override {
        return refused(path) ? platform::kNoFile : PosixFileSystem::OpenAlways(path);
    }
    platform::FileHandle CreateNew(const std::string& path) override {
        return refused(path) ? platform::kNoFile : PosixFileSystem::CreateNew(path);
    }

  private:
    // The path is compared in NativePath form. EROFS is set so the engine's reason reads as a
    // read-only file system, whatever the user's rights are.
    bool refused(const std::string& path) {
        if (!platform::NativePath(path).starts_with(folder_))
            return false;
        errno = EROFS;
        return true;
    }
    std::string folder_;
};

}  // namespace

// Each address has its own domain, so the split run tries to create 3000 outputs and every attempt
// fails. Only one failure box appears for that single kind of failure, and the ending gives the
// count.
void RunTest::readOnlyFolderShowsOneBoxPerKind() {
    // Three thousand domains: as many outputs, none of which can be created.
    const int domains = 3000;
    QByteArray list;
    for (int i = 0; i < domains; ++i)
        list += "u" + QByteArray::number(i) + "@d" + QByteArray::number(i) + ".example\r\n";
    writeFile(testPath("many.txt"), list);
    QVERIFY(QDir(dir_->path()).mkdir("ro"));
    CProgressDlg::setFailureGatherSeconds(0);
    RecordingDialogs dialogs;
    // Declared before the window, so it is destroyed after it and stays registered for the whole
    // run.
    ReadOnlyFolder readOnly(testPath("ro"));
    CMainDlg dialog;
    Form form = firstRunForm();
    form.rows = {{"<dir>/many.txt", true}};
    form.fields[ids::kOutput] = "<dir>/ro/split.txt";
    startRun(dialog, form);

    // The run ended by itself, with one box for its one kind of failure and the ending.
    QCOMPARE(dialogs.messagesOf("failure").size(), 1);
    QCOMPARE(dialogs.messagesOf("result").size(), 1);
    QCOMPARE(dialogs.messages.size(), 2);
    QVERIFY(!QApplication::activeModalWidget());
    const QString ending = dialogs.messagesOf("result")[0].text;
    QVERIFY2(ending.startsWith("Done with errors."), qPrintable(ending));
    QVERIFY2(ending.contains(QStringLiteral("Read-only file system (%L1 failures)").arg(domains)),
             qPrintable(ending));
    // Confirms that no output was created in the refused folder.
    QVERIFY(QDir(testPath("ro")).isEmpty());
}

void RunTest::writtenFilesAreThoseOfTheJobSinceItStarted() {
    // Backdated by a minute, before runStartTime is taken, so it counts as older than the job.
    writeFile(testPath("out/list_old.txt"), "before the run\r\n");
    QFile old(testPath("out/list_old.txt"));
    QVERIFY(old.open(QIODevice::ReadWrite));
    QVERIFY(old.setFileTime(QDateTime::currentDateTime().addSecs(-60),
                            QFileDevice::FileModificationTime));
    old.close();
    JobFacts job;
    job.sources = {testPath("a.txt").toStdString()};
    job.output = testPath("out/list.txt").toStdString();
    // The start is taken before the files below are written, so all of them are newer than it.
    const std::timespec start = runStartTime();
    for (const char* name : {"list_b.txt", "list_a.txt", "list.txt.10.$$$", "list_a.txt.2.$$$",
                             "list.txt.2.$$$", "other.txt", "other.txt.1.$$$", "list_a.csv"}) {
        writeFile(testPath("out/") + name, "x@y.example\r\n");
    }
    // A folder named like an output, to show that folders are not taken as written files.
    QVERIFY(QDir(testPath("out")).mkdir("list_folder.txt"));

    const WrittenFiles written = findWrittenFiles(job, start);
    QCOMPARE(QString::fromStdString(written.folder), testPath("out/"));
    QStringList outputs, runs;
    for (const WrittenFile& file : written.outputs)
        outputs << QFileInfo(QString::fromStdString(file.path)).fileName();
    for (const WrittenFile& file : written.runFiles)
        runs << QFileInfo(QString::fromStdString(file.path)).fileName();
    // The results left out are: list.txt itself, which was never written; list_old.txt, which is
    // older than the start; list_a.csv, whose extension differs; other.txt; and the folder.
    // Outputs come in name order.
    QCOMPARE(outputs, (QStringList{"list_a.txt", "list_b.txt"}));
    // list.txt.2.$$$ comes before list.txt.10.$$$, so run numbers are ordered as numbers.
    // other.txt.1.$$$ is left out because it belongs to another output name.
    QCOMPARE(runs, (QStringList{"list.txt.2.$$$", "list.txt.10.$$$", "list_a.txt.2.$$$"}));
    QCOMPARE(written.runFiles.front().bytes, qint64(13));
}

void RunTest::lineCounts_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("lines");
    QTest::newRow("an empty file") << QByteArray() << qint64(0);
    QTest::newRow("a last line without its end is not counted")
        << QByteArray("a\r\nb") << qint64(1);
    // The counter sums 32 lanes of 8 bits over pieces of 8,160 bytes.
    QTest::newRow("a line feed in every byte of a piece") << QByteArray(8160, '\n') << qint64(8160);
    QTest::newRow("and one more") << QByteArray(8161, '\n') << qint64(8161);
    // A line feed at every seventh byte from index 6 onward; for 3 MiB + 5 bytes that is size / 7,
    // rounded down, which is 449390.
    QByteArray sparse(3 * 1048576 + 5, 'x');
    for (qsizetype i = 6; i < sparse.size(); i += 7)
        sparse[i] = '\n';
    QTest::newRow("lines across reads of a mebibyte") << sparse << qint64(sparse.size() / 7);
}

void RunTest::lineCounts() {
    QFETCH(QByteArray, bytes);
    writeFile(testPath("lines.txt"), bytes);
    // A null callback counts the whole file.
    QTEST(qint64(countLines(testPath("lines.txt").toStdString(), nullptr)), "lines");
    // Stopped after the first mebibyte, or sooner: not counted.
    const qint64 stopped =
        countLines(testPath("lines.txt").toStdString(), [](std::int64_t) { return false; });
    QCOMPARE(stopped, bytes.isEmpty() ? qint64(0) : qint64(-1));
}

void RunTest::failureReasons_data() {
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a folder as a source") << "MyInFile::Init"
                                          << "Could not open file: <dir>/out"
                                          << "Is a directory";
    QTest::newRow("a source that went away") << "MyInFile::Init"
                                             << "Could not open file: <dir>/gone.txt"
                                             << "No such file or directory";
    QTest::newRow("a name written with backslashes") << "MyInFile::Init"
                                                     << "Could not open file: <dir>\\out"
                                                     << "Is a directory";
    QTest::newRow("a pipe without a writer is not waited for") << "MyInFile::Init"
                                                               << "Could not open file: <dir>/pipe"
                                                               << "";
    QTest::newRow("a read error of a file that opens has no reason to tell")
        << "MyInFile::ReadNextFileBlock"
        << "Error while reading file: <dir>/a.txt"
        << "";
    QTest::newRow("a folder in the way of an output") << "ExtractHost::ProcessFile"
                                                      << "Can't remove file: <dir>/out"
                                                      << "Is a directory";
    QTest::newRow("a message that gives its reason itself") << "ExtractHost::ExtractDomains"
                                                            << "File not found: <dir>/gone.txt"
                                                            << "";
}

void RunTest::failureReasons() {
    QFETCH(QString, caption);
    QFETCH(QString, message);
    // A named pipe with no writer. Its row expects no reason and that finding none does not block.
    QVERIFY(::mkfifo(testPath("pipe").toUtf8().constData(), 0600) == 0);
    message.replace("<dir>", dir_->path());
    // errno is set beforehand and checked after the call, to prove the lookup leaves errno as the
    // engine had it.
    errno = EINTR;
    const QString reason =
        QString::fromStdString(findFailureReason(caption.toStdString(), message.toStdString()));
    QCOMPARE(errno, EINTR);  // left as it was, for the engine
    QTEST(reason, "reason");
}

void RunTest::systemErrorIsTracedToTheOutput_data() {
    QTest::addColumn<QString>("output");
    QTest::addColumn<bool>("singleFile");
    QTest::addColumn<QString>("systemText");
    QTest::addColumn<QString>("concerns");
    QTest::newRow("one output file is named")
        << "<dir>/locked/all.txt" << true << "Permission denied"
        << "<dir>/locked/all.txt";
    QTest::newRow("of many outputs, their folder")
        << "<dir>/locked/all.txt" << false << "Permission denied"
        << "<dir>/locked/";
    QTest::newRow("an output folder") << "<dir>/locked/" << false << "Permission denied"
                                      << "<dir>/locked/";
    // Only a permission failure is traced to the output; any other system text yields an empty
    // result.
    QTest::newRow("another reason is not the folder's")
        << "<dir>/locked/all.txt" << true << "Input/output error"
        << "";
}

void RunTest::systemErrorIsTracedToTheOutput() {
    // Skipped for root, because the folder's missing write permission would not stop root.
    if (::geteuid() == 0)
        QSKIP("root may write into a folder whose permissions forbid it");
    QFETCH(QString, output);
    QFETCH(bool, singleFile);
    QFETCH(QString, systemText);
    QFETCH(QString, concerns);
    QVERIFY(QDir(dir_->path()).mkdir("locked"));
    // Read and execute only: files inside can be listed but not created.
    QVERIFY(
        QFile::setPermissions(testPath("locked"), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    JobFacts job;
    job.sources = {testPath("a.txt").toStdString()};
    job.output = output.replace("<dir>", dir_->path()).toStdString();
    job.singleFile = singleFile;
    const QString found = QString::fromStdString(findConcernedFile(systemText.toStdString(), job));
    // Write permission is restored before the comparison, because a failing QCOMPARE returns at
    // once and would otherwise leave the folder unremovable.
    QFile::setPermissions(testPath("locked"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QCOMPARE(found, concerns.replace("<dir>", dir_->path()));
}

void RunTest::wholeJobShareNeverGoesBack() {
    RecordingDialogs dialogs;
    ProgressWatcher watcher;
    QList<int> shares;
    QStringList captions, lines;
    watcher.onReport = [&](CProgressDlg* progress, const ProgressWatcher::Report&) {
        // The whole-job bar, the window title and the job line are all read on every report, so
        // each shown state can be checked against the others.
        shares << progress->control<QProgressBar>(ids::kJobBar)->value();
        captions << progress->windowTitle();
        lines << progress->control<QLabel>(ids::kJobText)->text();
    };
    CMainDlg dialog;
    Form form = firstRunForm();
    // The big source comes first and sorting is on, so the job covers a long extraction, a second
    // source and merges. The share must keep rising across all of them.
    form.rows = {{bigSource_, true}, {"<dir>/a.txt", true}};
    form.fields[ids::kOutput] = "<dir>/out/all.txt";
    form.checked << ids::kSingleFile << ids::kSort;
    startRun(dialog, form);

    QVERIFY(std::any_of(watcher.reports.begin(), watcher.reports.end(),
                        [](const auto& report) { return report.title == "Merging..."; }));
    QCOMPARE(shares.size(), watcher.reports.size());
    for (int i = 0; i < shares.size(); ++i) {
        const ProgressWatcher::Report& report = watcher.reports[i];
        QVERIFY2(i == 0 || shares[i] >= shares[i - 1],
                 qPrintable(QStringLiteral("%1% after %2%").arg(shares[i]).arg(shares[i - 1])));
        // The title puts the share first, then U+00B7, a middle dot, then the step's title.
        QCOMPARE(captions[i], QStringLiteral("%1% \u00B7 %2").arg(shares[i]).arg(report.title));
        QVERIFY2(lines[i].startsWith(QStringLiteral("Whole job: %1% done").arg(shares[i])),
                 qPrintable(lines[i]));
    }
    QCOMPARE(shares.back(), 100);
    // The first report comes at the very start of the job, so its share is small; the last report
    // shows the finished job at 100.
    QCOMPARE_LT(shares.front(), 10);
}

void RunTest::reportsThatWouldShowNothingNewAreNotSent() {
    RecordingDialogs dialogs;
    ProgressWatcher watcher;
    CMainDlg dialog;
    Form form = firstRunForm();
    form.rows = {{bigSource_, true}};
    form.fields[ids::kOutput] = "<dir>/out/all.txt";
    form.checked << ids::kSingleFile;
    startRun(dialog, form);

    // The engine reports each of the source's 64 KiB blocks; the dialog is sent only what
    // changes what it shows, and still shows the end.
    const qint64 blocks = (QFileInfo(bigSource_).size() + 65535) / 65536;
    QVERIFY(!watcher.reports.isEmpty());
    QCOMPARE_LT(watcher.reports.size(), blocks);
    for (int i = 1; i < watcher.reports.size(); ++i) {
        const ProgressWatcher::Report& before = watcher.reports[i - 1];
        const ProgressWatcher::Report& now = watcher.reports[i];
        // No two consecutive reports share the same title, text and percent, because a report that
        // would change nothing on screen is not sent.
        QVERIFY2(
            before.title != now.title || before.text != now.text || before.percent != now.percent,
            qPrintable(QString("report %1 repeats the one before").arg(i)));
    }
    QCOMPARE(watcher.reports.back().percent, 100);
    QCOMPARE(dialogs.messages.size(), 1);  // the ending
}

// Builds the application object and runs every private slot of RunTest.
QTEST_MAIN(RunTest)
#include "tst_run.moc"
