// SPDX-License-Identifier: MIT
// A job run from the main window: the progress dialog and its worker, the files written, the
// completion message, Break, and errors the engine reports during the run.
#include "app/main_dlg.h"
#include "app/progress_dlg.h"
#include "platform/message_box.h"
#include "resources/resource_ids.h"
#include "tests/app/app_test_support.h"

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
    struct Shown {
        QString title;
        QString elapsed;
        int bar = -1;
        QWidget* parent = nullptr;
        bool modal = false;
    };
    struct Report {
        QString title;
        QString text;
        int percent = 0;
        QString detail;  // what the detail line showed
        bool onUserInterfaceThread = false;
    };

    ProgressWatcher() { QApplication::instance()->installEventFilter(this); }

    QList<Shown> shown;
    QList<Report> reports;
    CProgressDlg* dialog = nullptr;  // the dialog of the run under way
    // Runs on the user-interface thread for every report, while the worker waits.
    std::function<void(CProgressDlg*, const Report&)> onReport;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* progress = qobject_cast<CProgressDlg*>(watched);
        if (progress && event->type() == QEvent::Show && progress != dialog) {
            dialog = progress;
            shown.push_back({progress->windowTitle(),
                             progress->control<QLabel>(ids::kElapsedTime)->text(),
                             progress->control<QProgressBar>(ids::kProgressBar)->value(),
                             progress->parentWidget(), progress->isModal()});
            connect(progress, &CProgressDlg::progressShown, this,
                    [this, progress](const QString& title, const QString& text, int percent) {
                        Report report{title, text, percent,
                                      progress->control<QLabel>(ids::kProgressText)->text(),
                                      QThread::currentThread() == thread()};
                        reports.push_back(report);
                        if (onReport)
                            onReport(progress, report);
                    });
        }
        return false;
    }
};

QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

using FileMap = QMap<QString, QByteArray>;

}  // namespace

Q_DECLARE_METATYPE(FileMap)

class RunTest : public AppTest {
    Q_OBJECT

  private slots:
    void initTestCase();
    void init();

    void elapsedTimeTexts_data();
    void elapsedTimeTexts();
    void detailTexts_data();
    void detailTexts();

    void runWritesTheOutputsAndReportsCompletion_data();
    void runWritesTheOutputsAndReportsCompletion();
    void breakStopsTheRunWithoutCompletion_data();
    void breakStopsTheRunWithoutCompletion();
    void engineErrorIsShownAndSuppressesCompletion_data();
    void engineErrorIsShownAndSuppressesCompletion();
    void errorBoxHoldsTheWorkerWhileTheTimeGoesOn();
    void reportsThatWouldShowNothingNewAreNotSent();

  private:
    // The file `name` in the test folder.
    QString testPath(const QString& name) const { return dir_->filePath(name); }
    // Every file under the test folder but the settings file, by relative name.
    FileMap filesInFolder() const;
    // A main window with `form` (paths written as "<dir>/name" are in the test folder).
    void startRun(CMainDlg& dialog, Form form);

    QTemporaryDir bigDir_;
    QString bigSource_;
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
        const int n = static_cast<int>(i * 7919LL % bigLines_);  // out of order: sorting has work
        text += "u" + QByteArray::number(n) + "@d" + QByteArray::number(n % 7) + ".example\r\n";
    }
    writeFile(bigSource_, text);
}

void RunTest::init() {
    AppTest::init();
    writeFile(testPath("a.txt"),
              "zed@alpha.example\r\nbob@beta.example,Bob\r\nann@alpha.example;Ann\r\n"
              "zed@alpha.example,again\r\n");
    writeFile(testPath("b.txt"), "eve@alpha.example\n");
    writeFile(testPath("c.txt"), "cy@alpha.example|Cy\ndee@gamma.example\n");
    QDir(dir_->path()).mkdir("out");
}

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

void RunTest::startRun(CMainDlg& dialog, Form form) {
    for (auto& row : form.rows)
        row.first.replace("<dir>", dir_->path());
    for (QString& field : form.fields)
        field.replace("<dir>", dir_->path());
    setForm(dialog, form);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    // Returns when the run has ended and any message has been shown.
    clickButton(dialog.control(ids::kStart));
}

void RunTest::elapsedTimeTexts_data() {
    QTest::addColumn<quint32>("elapsed");
    QTest::addColumn<QString>("text");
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

void RunTest::detailTexts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");  // "" when a line is cut: see the test
    QTest::newRow("a path is shown as it is") << "/lists/a.txt"
                                              << "/lists/a.txt";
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
    const QFontMetrics metrics(QApplication::font());
    const int width = metrics.horizontalAdvance(QString(40, QLatin1Char('x')));
    const QString result = detailText(text, metrics, width);
    if (!shown.isEmpty()) {
        QCOMPARE(result, shown);
        return;
    }
    QVERIFY2(result.startsWith("/lists/") && result.endsWith("/end.txt"), qPrintable(result));
    QVERIFY(result.contains(QChar(0x2026)));
    QCOMPARE_LE(metrics.horizontalAdvance(result), width);
}

void RunTest::runWritesTheOutputsAndReportsCompletion_data() {
    QTest::addColumn<Form>("form");
    QTest::addColumn<QStringList>("read");  // the sources read, in order
    QTest::addColumn<FileMap>("outputs");

    Form single = firstRunForm();
    single.rows = {{"<dir>/a.txt", true}, {"<dir>/b.txt", false}, {"<dir>/c.txt", true}};
    single.fields[ids::kDomainsFields] = "alpha.example";
    single.fields[ids::kOutput] = "<dir>/out/all.txt";
    single.checked << ids::kSingleFile << ids::kSort << ids::kDeDup;
    QTest::newRow("the checked sources sorted without duplicates into one file")
        << single << QStringList{"a.txt", "c.txt"}
        << FileMap{{"out/all.txt",
                    "ann@alpha.example;Ann\r\ncy@alpha.example|Cy\r\nzed@alpha.example\r\n"}};

    Form split = firstRunForm();
    split.rows = {{"<dir>/c.txt", true}, {"<dir>/b.txt", true}};
    split.fields[ids::kOutput] = "<dir>/out/split.txt";
    QTest::newRow("every domain found gets a file of its own")
        << split << QStringList{"c.txt", "b.txt"}
        << FileMap{{"out/split_alpha_example.txt", "cy@alpha.example|Cy\r\neve@alpha.example\r\n"},
                   {"out/split_gamma_example.txt", "dee@gamma.example\r\n"}};

    Form perSource = firstRunForm();
    perSource.rows = {{"<dir>/a.txt", true}, {"<dir>/b.txt", true}};
    perSource.fields[ids::kOutput] = "<dir>/out/";
    perSource.fields[ids::kSuffix] = "_sel";
    perSource.checked << ids::kPerFile << ids::kEmailsOnly << ids::kExclude;
    perSource.fields[ids::kDomainsFields] = "beta.example";
    QTest::newRow("addresses but one domain's, a file per source in the output folder")
        << perSource << QStringList{"a.txt", "b.txt"}
        << FileMap{
               {"out/a_sel.txt", "zed@alpha.example\r\nann@alpha.example\r\nzed@alpha.example\r\n"},
               {"out/b_sel.txt", "eve@alpha.example\r\n"}};
}

void RunTest::runWritesTheOutputsAndReportsCompletion() {
    QFETCH(Form, form);
    QFETCH(QStringList, read);
    QFETCH(FileMap, outputs);

    RecordingDialogs dialogs;
    ProgressWatcher watcher;
    CMainDlg dialog;
    const FileMap sources = filesInFolder();
    startRun(dialog, form);

    // The files written.
    FileMap expected = sources;
    expected.insert(outputs);
    QCOMPARE(filesInFolder(), expected);

    // The progress dialog: modal over the main window, starting from nothing.
    QCOMPARE(watcher.shown.size(), 1);
    QCOMPARE(watcher.shown[0].title, QStringLiteral("Progress..."));
    QCOMPARE(watcher.shown[0].elapsed, QStringLiteral("Elapsed Time: 0:00:00"));
    QCOMPARE(watcher.shown[0].bar, 0);
    QCOMPARE(watcher.shown[0].parent, &dialog);
    QVERIFY(watcher.shown[0].modal);
    QVERIFY(!QApplication::activeModalWidget());

    // Each source announced before it is read, then read to the end, all shown on the
    // user-interface thread.
    QStringList announced;
    for (const auto& report : watcher.reports) {
        QVERIFY(report.onUserInterfaceThread);
        if (report.title == "Extracting..." && report.percent == 0)
            announced << QFileInfo(report.text).fileName();
        if (report.title == "Extracting...")
            QCOMPARE(report.detail, report.text);
    }
    QCOMPARE(announced, read);
    QVERIFY(std::any_of(watcher.reports.begin(), watcher.reports.end(),
                        [](const auto& report) { return report.percent == 100; }));

    // The completion message.
    QCOMPARE(dialogs.messages.size(), 1);
    const RecordingDialogs::Message& done = dialogs.messages.front();
    QCOMPARE(done.owner, &dialog);
    QCOMPARE(done.caption, QStringLiteral("Varnok v1.0b"));
    QCOMPARE(done.icon, StandardDialogs::Icon::Information);
    QVERIFY2(
        QRegularExpression("^Completed!\n\nElapsed Time: 0:00:\\d\\d$").match(done.text).hasMatch(),
        qPrintable(done.text));

    // The form stays as it was, and was saved before the run.
    Form after = form;
    for (auto& row : after.rows)
        row.first.replace("<dir>", dir_->path());
    for (QString& field : after.fields)
        field.replace("<dir>", dir_->path());
    after.deDupEnabled = formOf(dialog).deDupEnabled;
    std::sort(after.checked.begin(), after.checked.end());
    QCOMPARE(formOf(dialog), after);
    QVERIFY(readFile(testPath("varnok.ini"))
                .contains(("\nOutput=" + after.fields[ids::kOutput]).toUtf8()));
}

void RunTest::breakStopsTheRunWithoutCompletion_data() {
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

void RunTest::breakStopsTheRunWithoutCompletion() {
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
        if (breakAt >= 0 || !now)
            return;
        breakAt = watcher.reports.size() - 1;
        auto* button = progress->control<QPushButton>(ids::kBreak);
        if (how.startsWith("button")) {
            clickButton(button);
            if (how == "button twice")
                clickButton(button);
        } else {
            QWidget* focused = progress->focusWidget() ? progress->focusWidget() : progress;
            QTest::keyClick(focused, how == "Escape" ? Qt::Key_Escape : Qt::Key_Return);
        }
        stayedOpen = progress->isVisible();
    };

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
    QVERIFY(dialogs.messages.isEmpty());
    QVERIFY(!QApplication::activeModalWidget());

    const int written = readFile(testPath("out/all.txt")).count('\n');
    QCOMPARE_LT(written, bigLines_);
    if (step == "Merging...") {
        // The merge was not done: the sorted run waiting for it stays on disk, and the detail
        // line showed what was to be merged, one name a line.
        const QStringList runs =
            QDir(testPath("out")).entryList({QStringLiteral("all.txt.*.$$$")}, QDir::Files);
        QVERIFY2(!runs.isEmpty(), "no sorted run left");
        const QStringList detail = watcher.reports[breakAt].detail.split('\n');
        QCOMPARE(detail.size(), 3);
        QVERIFY2(
            detail[0].endsWith(".$$$ +") && detail[1].endsWith(" ->") && detail[2].endsWith(".$$$"),
            qPrintable(detail.join('|')));
    }
}

void RunTest::engineErrorIsShownAndSuppressesCompletion_data() {
    QTest::addColumn<QStringList>("sources");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("message");
    QTest::addColumn<FileMap>("outputs");

    QTest::newRow("a source that cannot be opened; the other sources are still read")
        << QStringList{"<dir>/out", "<dir>/b.txt"} << ""
        << "MyInFile::Init"
        << "Could not open file: <dir>/out" << FileMap{{"out/all.txt", "eve@alpha.example\r\n"}};
    QTest::newRow("a missing source ends the run before anything is written")
        << QStringList{"<dir>/b.txt", "<dir>/missing.txt"} << ""
        << "ExtractHost::ExtractDomains"
        << "File not found: <dir>/missing.txt" << FileMap();
    QTest::newRow("a suffix with a blank gives the engine an unknown option")
        << QStringList{"<dir>/b.txt"} << "_a b"
        << "ExtractHost::ExtractDomains"
        << "Unknown option: b" << FileMap();
}

void RunTest::engineErrorIsShownAndSuppressesCompletion() {
    QFETCH(QStringList, sources);
    QFETCH(QString, suffix);
    QFETCH(QString, message);
    QFETCH(FileMap, outputs);
    message.replace("<dir>", dir_->path());

    RecordingDialogs dialogs;
    ProgressWatcher watcher;
    bool progressOpen = false;
    dialogs.onMessage = [&](const RecordingDialogs::Message& shown) {
        progressOpen = watcher.dialog && watcher.dialog->isVisible();
    };
    CMainDlg dialog;
    Form form = firstRunForm();
    for (const QString& source : sources)
        form.rows.push_back({source, true});
    form.fields[ids::kOutput] = "<dir>/out/all.txt";
    form.fields[ids::kSuffix] = suffix;
    form.checked << ids::kSingleFile;
    const FileMap before = filesInFolder();
    startRun(dialog, form);

    QCOMPARE(dialogs.messages.size(), 1);  // the error, and no completion message
    const RecordingDialogs::Message& shown = dialogs.messages.front();
    QTEST(shown.caption, "caption");
    QCOMPARE(shown.text, message);
    QCOMPARE(shown.icon, StandardDialogs::Icon::Error);
    QVERIFY(shown.onUserInterfaceThread);
    QVERIFY(progressOpen);
    QCOMPARE(shown.owner, watcher.dialog);
    FileMap expected = before;
    expected.insert(outputs);
    QCOMPARE(filesInFolder(), expected);

    // Once the run is over, errors no longer go to the dialog's box.
    platform::ShowErrorBox("Test", "after the run");
    QCOMPARE(dialogs.messages.size(), 1);
}

void RunTest::errorBoxHoldsTheWorkerWhileTheTimeGoesOn() {
    RecordingDialogs dialogs;
    ProgressWatcher watcher;
    QString elapsedWhileOpen;
    qsizetype reportsAtOpen = -1, reportsAtClose = -1;
    dialogs.onMessage = [&](const RecordingDialogs::Message&) {
        reportsAtOpen = watcher.reports.size();
        auto* elapsed = watcher.dialog->control<QLabel>(ids::kElapsedTime);
        QTRY_VERIFY_WITH_TIMEOUT(elapsed->text() != "Elapsed Time: 0:00:00", 10000);
        elapsedWhileOpen = elapsed->text();
        reportsAtClose = watcher.reports.size();
    };
    CMainDlg dialog;
    Form form = firstRunForm();
    form.rows = {{"<dir>/out", true}, {"<dir>/b.txt", true}};
    form.fields[ids::kOutput] = "<dir>/out/all.txt";
    startRun(dialog, form);

    QVERIFY2(QRegularExpression("^Elapsed Time: 0:00:0[1-9]$").match(elapsedWhileOpen).hasMatch(),
             qPrintable(elapsedWhileOpen));
    QCOMPARE(reportsAtClose, reportsAtOpen);
    // The run went on after the box was closed: the second source was read.
    QCOMPARE_GT(watcher.reports.size(), reportsAtClose);
    QCOMPARE(watcher.reports.back().text, testPath("b.txt"));
    QCOMPARE(dialogs.messages.size(), 1);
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
        QVERIFY2(
            before.title != now.title || before.text != now.text || before.percent != now.percent,
            qPrintable(QString("report %1 repeats the one before").arg(i)));
    }
    QCOMPARE(watcher.reports.back().percent, 100);
    QCOMPARE(dialogs.messages.size(), 1);  // the completion message
}

QTEST_MAIN(RunTest)
#include "tst_run.moc"
