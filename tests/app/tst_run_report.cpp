// SPDX-License-Identifier: MIT
// What the window makes of a run, as pure functions: the engine's error reports read and
// gathered by kind into the boxes shown during the run, the whole job's share from the
// engine's steps, the output names a job can give, and the texts of the three endings.
#include "app/job_status.h"
#include "app/run_ending.h"
#include "app/run_failures.h"
#include "app/run_outputs.h"

#include <QtTest>
#include <map>

namespace {

// Caption of system errors. The readFailure rows show that such a report takes its file from the
// step text or from its last field, while other reports name their file in the message.
constexpr char kSystem[] = "System Error";
// Appended to every box shown during the run. Each expected box below is built as its text plus
// this tail, and the texts the ending lists never carry it.
constexpr char kRunGoesOn[] =
    "\n\nThe run goes on. Break stops it; every failure is listed when it ends.";

// One thing that happens during a run, as the dialog hands it to the gathering.
struct RunEvent {
    // Report feeds FailureGathering::add, Break calls stopShowing, and Look drains every box due
    // at that time.
    enum What { Report, Break, Look };
    What what = Look;
    // Seconds since the run began. The same clock goes to add and to takeDueBox, so a row's times
    // alone decide which looks find a box.
    double seconds = 0;
    ErrorReport report;
};

// Fills the ErrorReport fields in order: caption, message, step, step text, an empty fifth field
// and concerns. The readFailure rows use the fifth field for a reason such as "Is a directory",
// which these events never need.
RunEvent report(double seconds, const char* caption, const std::string& message,
                const char* step = "", const std::string& stepText = "",
                const std::string& concerns = "") {
    return {RunEvent::Report, seconds, {caption, message, step, stepText, "", concerns}};
}
RunEvent breakAt(double seconds) {
    return {RunEvent::Break, seconds, {}};
}
// The dialog looks for boxes that fell due.
RunEvent lookAt(double seconds) {
    return {RunEvent::Look, seconds, {}};
}

// Builds the step text of a merge: two runs joined by " +\n\r", then " ->\n\r" and the target run.
// For example, merging("/o/a.csv", 2) gives "/o/a.csv.2.$$$ +\n\r/o/a.csv.3.$$$
// ->\n\r/o/a.csv.11.$$$", from which readFailure takes "/o/a.csv".
std::string merging(const std::string& output, int first) {
    return output + "." + std::to_string(first) + ".$$$ +\n\r" + output + "." +
           std::to_string(first + 1) + ".$$$ ->\n\r" + output + "." + std::to_string(first + 9) +
           ".$$$";
}

// A job of `sources` into `output`, unsorted unless `sorted`.
JobFacts job(std::vector<std::string> sources, std::string output, bool sorted = false,
             std::string suffix = "") {
    JobFacts facts;
    facts.sources = std::move(sources);
    facts.output = std::move(output);
    facts.suffix = std::move(suffix);
    facts.sorted = sorted;
    // Set last because it depends on the output assigned above. An output of "/o/", as in the
    // folder rows, gives a file per source.
    facts.perSource = facts.outputIsFolder();
    return facts;
}

}  // namespace

// Each type used in a data column or a QFETCH needs a metatype, or addColumn cannot store it.
Q_DECLARE_METATYPE(std::vector<RunEvent>)
Q_DECLARE_METATYPE(ErrorReport)
Q_DECLARE_METATYPE(Failure)
Q_DECLARE_METATYPE(JobFacts)
Q_DECLARE_METATYPE(RunFacts)
Q_DECLARE_METATYPE(RunEnding)

namespace QTest {
// Lets a failed QTEST on Failure print every field instead of an opaque mismatch. The four strings
// go through one multi-argument arg call, and the int goes through its own call. qstrdup is used
// because QTest frees the returned buffer with delete[].
template <>
char* toString(const Failure& failure) {
    return qstrdup(
        QStringLiteral("{caption \"%1\", kind \"%2\", file \"%3\", during \"%4\", lines %5}")
            .arg(QString::fromStdString(failure.caption), QString::fromStdString(failure.kind),
                 QString::fromStdString(failure.file), QString::fromStdString(failure.during))
            .arg(failure.linesLost)
            .toUtf8()
            .constData());
}
}  // namespace QTest

// Each _data slot fills a table, and QtTest then runs the paired slot once per row.
class RunReportTest : public QObject {
    Q_OBJECT

  private slots:
    void readFailure_data();
    void readFailure();
    void gathering_data();
    void gathering();
    void wholeJobShare_data();
    void wholeJobShare();
    void outputNames_data();
    void outputNames();
    void endings_data();
    void endings();
};

// Pairs a raw engine report with the Failure expected from it. The Failure fields are caption,
// kind, file, reason, during and lines lost, where -1 marks a report that is not about lost lines.
void RunReportTest::readFailure_data() {
    QTest::addColumn<ErrorReport>("report");
    QTest::addColumn<Failure>("failure");

    // Here the file is the output that the first run belongs to: "/o/a.csv.2.$$$" gives
    // "/o/a.csv". The during text stays empty.
    QTest::newRow("a system error in a merge concerns the output the runs belong to")
        << ErrorReport{kSystem, "No space left on device", "Merging...", merging("/o/a.csv", 2), "",
                       ""}
        << Failure{kSystem, "No space left on device", "/o/a.csv", "", "", -1};
    // With no file known, the step text becomes the during part: "while extracting " followed by
    // the source.
    QTest::newRow("a system error while extracting tells the source being read")
        << ErrorReport{kSystem, "Input/output error", "Extracting...", "/l/big.csv", "", ""}
        << Failure{kSystem, "Input/output error", "", "", "while extracting /l/big.csv", -1};
    // The traced path "/ro/" wins over the source in the step text, and no during text is added.
    QTest::newRow("a system error the window traced to a file names it")
        << ErrorReport{kSystem, "Read-only file system", "Extracting...", "/l/big.csv", "", "/ro/"}
        << Failure{kSystem, "Read-only file system", "/ro/", "", "", -1};
    // The leading count becomes the lines lost (1204), and the kind is replaced by a fixed text.
    // Everything after " to " is the file, so a name containing ": " stays whole.
    QTest::newRow("a count of lost lines names its output")
        << ErrorReport{"MyOutFile::Close",
                       "1204 lines could not be written to /o/all: a.csv",
                       "",
                       "",
                       "",
                       ""}
        << Failure{"MyOutFile::Close", "Lines could not be written", "/o/all: a.csv", "", "", 1204};
    // The singular "line" must parse like "lines" and give 1.
    QTest::newRow("one lost line")
        << ErrorReport{"MyOutFile::Close",
                       "1 line could not be written to /o/a.csv",
                       "",
                       "",
                       "",
                       ""}
        << Failure{"MyOutFile::Close", "Lines could not be written", "/o/a.csv", "", "", 1};
    // Only the first colon splits kind from file, so "/l/a: b" survives. The reason comes from the
    // report's fifth field.
    QTest::newRow("an engine message names its file after the first colon, with its reason")
        << ErrorReport{"MyInFile::Init", "Could not open file: /l/a: b",
                       "Extracting...",  "/l/a: b",
                       "Is a directory", ""}
        << Failure{"MyInFile::Init", "Could not open file", "/l/a: b", "Is a directory", "", -1};
    // With no colon, the whole message is the kind and no file is named.
    QTest::newRow("a message without a name is a kind of its own")
        << ErrorReport{"ExtractHost::ExtractDomains",
                       "You must specify output file.",
                       "",
                       "",
                       "",
                       ""}
        << Failure{"ExtractHost::ExtractDomains", "You must specify output file.", "", "", "", -1};
}

// The :: prefix is needed because this slot's own name would hide the free readFailure.
void RunReportTest::readFailure() {
    QFETCH(ErrorReport, report);
    QTEST(::readFailure(report), "failure");
}

// Each row replays timed events and checks both the boxes shown while running and what the ending
// lists per kind.
void RunReportTest::gathering_data() {
    QTest::addColumn<std::vector<RunEvent>>("events");
    QTest::addColumn<QStringList>("boxes");   // "caption|text" of each box shown, in order
    QTest::addColumn<QStringList>("ending");  // each kind as the ending lists it

    // One failure shows no count in its box. The later lost-lines report names the same file,
    // /ro/all.csv, so the ending folds it into the system error as "(1,204 lines not written)"
    // with thousands separators instead of making a kind of its own.
    QTest::newRow("a single failed output is one box that names its file")
        << std::vector<RunEvent>{report(0, kSystem, "Read-only file system", "Extracting...",
                                        "/l/a.csv", "/ro/all.csv"),
                                 lookAt(0.5), lookAt(1),
                                 report(3, "MyOutFile::Close",
                                        "1204 lines could not be written to /ro/all.csv"),
                                 lookAt(5)}
        << QStringList{QStringLiteral("System Error|Read-only file system:\n/ro/all.csv") +
                       kRunGoesOn}
        << QStringList{
               "Read-only file system (1,204 lines not written):\n/ro/all.csv: 1,204 "
               "lines not written"};

    // The 5,000 reports are 0.0001 s apart, so all of them come before the look at 1.2, which
    // shows one box for them. The report at 1.3 brings no second box at 5, yet the ending counts
    // 5,001 failures and "and 4,998 more."
    std::vector<RunEvent> manyOutputs;
    for (int i = 0; i < 5000; ++i) {
        manyOutputs.push_back(report(i * 0.0001, kSystem, "Read-only file system", "Merging...",
                                     merging("/ro/l_" + std::to_string(i) + ".csv", 2)));
    }
    manyOutputs.push_back(lookAt(1.2));
    manyOutputs.push_back(
        report(1.3, kSystem, "Read-only file system", "Merging...", merging("/ro/late.csv", 2)));
    manyOutputs.push_back(lookAt(5));
    QTest::newRow("many outputs of one kind are one box naming the first three and the rest")
        << manyOutputs
        << QStringList{QStringLiteral("System Error|Read-only file system (5,000 failures):\n"
                                      "/ro/l_0.csv\n/ro/l_1.csv\n/ro/l_2.csv\nand 4,997 more.") +
                       kRunGoesOn}
        << QStringList{
               "Read-only file system (5,001 failures):\n/ro/l_0.csv\n/ro/l_1.csv\n"
               "/ro/l_2.csv\nand 4,998 more."};

    // The boxes follow the order in which each kind was first reported. By the look at 1.1, the
    // report at 0.6 has joined the first kind, so its box already says "2 failures".
    QTest::newRow("several kinds are a box each, in the order they were first reported")
        << std::vector<RunEvent>{report(0, "MyInFile::Init", "Could not open file: /l/dir"),
                                 report(0.4, kSystem, "No space left on device", "Merging...",
                                        merging("/o/a.csv", 2)),
                                 report(0.6, "MyInFile::Init", "Could not open file: /l/gone"),
                                 lookAt(1.1), lookAt(1.5)}
        << QStringList{QStringLiteral("MyInFile::Init|Could not open file (2 failures):\n/l/dir\n"
                                      "/l/gone") +
                           kRunGoesOn,
                       QStringLiteral("System Error|No space left on device:\n/o/a.csv") +
                           kRunGoesOn}
        << QStringList{"Could not open file (2 failures):\n/l/dir\n/l/gone",
                       "No space left on device:\n/o/a.csv"};

    // The look at 0.5 finds nothing. After the Break at 0.7, the looks at 1 and 9 find nothing
    // either, but the failure still reaches the ending with its during text.
    QTest::newRow("a Break while a report is pending shows no box; the report goes to the ending")
        << std::vector<RunEvent>{report(0, kSystem, "Read-only file system", "Extracting...",
                                        "/l/a.csv"),
                                 lookAt(0.5), breakAt(0.7), lookAt(1), lookAt(9)}
        << QStringList{} << QStringList{"Read-only file system:\nwhile extracting /l/a.csv"};

    // The lost lines concern /o/c.csv, which matches neither system error's output, so they form a
    // third kind in the ending. They never produce a box.
    QTest::newRow("lost lines have no box; with two system errors they are a kind of their own")
        << std::vector<RunEvent>{report(0, kSystem, "Read-only file system", "Merging...",
                                        merging("/o/a.csv", 2)),
                                 report(0, kSystem, "Input/output error", "Merging...",
                                        merging("/o/b.csv", 4)),
                                 report(2, "MyOutFile::Close",
                                        "3 lines could not be written to /o/c.csv"),
                                 lookAt(9)}
        << QStringList{QStringLiteral("System Error|Read-only file system:\n/o/a.csv") + kRunGoesOn,
                       QStringLiteral("System Error|Input/output error:\n/o/b.csv") + kRunGoesOn}
        << QStringList{"Read-only file system:\n/o/a.csv", "Input/output error:\n/o/b.csv",
                       "Lines could not be written (3 lines not written):\n/o/c.csv: 3 lines not "
                       "written"};
}

// Replays the events in order against one gathering, then checks the shown boxes and the ending
// texts.
void RunReportTest::gathering() {
    QFETCH(std::vector<RunEvent>, events);
    FailureGathering gathering(1.0);
    QStringList shown;
    for (const RunEvent& event : events) {
        switch (event.what) {
            case RunEvent::Report:
                gathering.add(event.report, event.seconds);
                break;
            case RunEvent::Break:
                gathering.stopShowing();
                break;
            case RunEvent::Look:
                // Loops until takeDueBox returns nothing, so every box due at this time is taken,
                // not just the first.
                while (std::optional<FailureBox> box = gathering.takeDueBox(event.seconds)) {
                    shown << QString::fromStdString(box->caption + "|" + box->text);
                }
                break;
        }
    }
    QTEST(shown, "boxes");
    QStringList ending;
    // With 3 as the limit, a kind names at most three files and then "and N more.", as the
    // many-outputs row expects.
    for (const FailureGroup& group : gathering.groups())
        ending << QString::fromStdString(describeFailures(group, 3));
    QTEST(ending, "ending");
}

namespace {

// A status call of the engine, and what the dialog shows after it.
struct Step {
    // Title of the engine's status call, such as "Extracting..." or "Merging...".
    const char* title;
    // The step text: a source path, or a merge description like those from merging.
    std::string text;
    // The engine's percent for the current step only, not for the whole job.
    int percent;
    double seconds;
    // The whole-job percent expected after this call. It is also checked inside the caption.
    int shownPercent;
    const char* line;  // the whole job's line; nullptr: not checked
};

}  // namespace

// Sizes needs its own alias because a comma inside the macro's argument would split it into two
// arguments.
Q_DECLARE_METATYPE(std::vector<Step>)
using Sizes = std::map<std::string, std::int64_t>;
Q_DECLARE_METATYPE(Sizes)

void RunReportTest::wholeJobShare_data() {
    // Each row gives a job, the sizes its paths report and a sequence of status calls with the
    // percent shown after each.
    QTest::addColumn<JobFacts>("job");
    QTest::addColumn<Sizes>("sizes");
    QTest::addColumn<std::vector<Step>>("steps");
    QTest::addColumn<QList<int>>("notRead");  // the sources not read to the end, at the last step

    // Source a is about a quarter of the 398 bytes, so reading it fully gives 25%. Halfway through
    // b gives 62%. Only the call at 4 s, after three seconds, adds a time left. At the end, b
    // (index 1) has not been read to the end.
    QTest::newRow("sources weigh their sizes; the time left comes after three seconds")
        << job({"/l/a", "/l/b"}, "/o/all.csv") << Sizes{{"/l/a", 99}, {"/l/b", 299}}
        << std::vector<Step>{
               {"Extracting...", "/l/a", 0, 0, 0, "Whole job: 0% done"},
               {"Extracting...", "/l/a", 100, 1, 25, "Whole job: 25% done"},
               {"Extracting...", "/l/b", 50, 4, 62, "Whole job: 62% done, about 0:00:02 left"},
           }
        << QList<int>{1};

    // Four chunks of the sorted output's size: run 1 became the output, runs 2 to 4 are
    // merged into it, and they turn out twice as large as expected.
    const std::int64_t chunk = 6553600;
    // Each run file, and the output itself, is as large as half the source. Together they outweigh
    // what the extraction implied.
    const Sizes sorted{{"/l/big", 4 * chunk},
                       {"/o/out.csv", 2 * chunk},
                       {"/o/out.csv.2.$$$", 2 * chunk},
                       {"/o/out.csv.3.$$$", 2 * chunk},
                       {"/o/out.csv.4.$$$", 2 * chunk}};
    // With second set to 0, the output file itself is the second input. For example, merge(6, 0,
    // 7) gives "/o/out.csv.6.$$$ +\n\r/o/out.csv ->\n\r/o/out.csv.7.$$$".
    const auto merge = [](int first, int second, int target) {
        const std::string run = "/o/out.csv.";
        return run + std::to_string(first) + ".$$$ +\n\r" +
               (second ? run + std::to_string(second) + ".$$$" : std::string("/o/out.csv")) +
               " ->\n\r" + run + std::to_string(target) + ".$$$";
    };
    // The share stays at 57 through the whole first merge, then rises through 63 and 73 to 100. It
    // never drops, even though the merged files outgrow the estimate.
    QTest::newRow("a sorted job's share never goes back when the merges outgrow the estimate")
        << job({"/l/big"}, "/o/out.csv", true) << sorted
        << std::vector<Step>{
               {"Extracting...", "/l/big", 100, 1, 57, nullptr},
               {"Merging...", merge(2, 3, 5), 0, 1, 57, nullptr},
               {"Merging...", merge(2, 3, 5), 100, 2, 57, nullptr},
               {"Merging...", merge(4, 5, 6), 50, 3, 63, nullptr},
               {"Merging...", merge(6, 0, 7), 0, 4, 73, nullptr},
               {"Merging...", merge(6, 0, 7), 100, 5, 100, "Whole job: 100% done"},
           }
        << QList<int>{};
}

// Feeds each step to a JobStatus, checking that the percent never falls, that it matches exactly,
// and the caption and line texts. It ends by checking which sources are unread.
void RunReportTest::wholeJobShare() {
    QFETCH(JobFacts, job);
    QFETCH(Sizes, sizes);
    QFETCH(std::vector<Step>, steps);
    // The size callback answers -1 for any path the row does not list.
    JobStatus status(job, [&](const std::string& path) -> std::int64_t {
        auto found = sizes.find(path);
        return found == sizes.end() ? -1 : found->second;
    });
    int shown = 0;
    for (const Step& step : steps) {
        status.onStatus(step.title, step.text, step.percent, step.seconds);
        const QString at =
            QStringLiteral("%1 %2 %3").arg(step.title).arg(step.percent).arg(step.seconds);
        // Checked apart from the exact value, so a failure tells whether the share went back or
        // was merely off.
        QVERIFY2(status.percent() >= shown, qPrintable(at));
        shown = status.percent();
        QVERIFY2(status.percent() == step.shownPercent,
                 qPrintable(at + QStringLiteral(": %1%").arg(status.percent())));
        // The caption is the shown percent, a middle dot (U+00B7) and the step title.
        QCOMPARE(status.caption(step.title),
                 std::to_string(step.shownPercent) + "% \u00B7 " + step.title);
        if (step.line)
            QCOMPARE(status.line(step.seconds), std::string(step.line));
    }
    QList<int> notRead;
    // The indexes into the job's sources are turned into ints so they compare with the row's
    // QList<int>.
    for (std::size_t source : status.sourcesNotRead())
        notRead << static_cast<int>(source);
    QTEST(notRead, "notRead");
}

// Each row asks whether a bare file name is one of the job's outputs, and which output a run file
// belongs to, if any.
void RunReportTest::outputNames_data() {
    QTest::addColumn<JobFacts>("job");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("output");
    QTest::addColumn<QString>("runOf");  // the output a run file belongs to; "" for none

    // A sorted job into /o/list.csv with suffix "_new". Its outputs are "list", an optional "_"
    // plus a split part, then "_new.csv".
    const JobFacts list = job({"/l/a.txt"}, "/o/list.csv", true, "_new");
    QTest::newRow("the output file with its suffix") << list << "list_new.csv" << true << "";
    // "a_com" is the split part between the stem and the suffix.
    QTest::newRow("a split output") << list << "list_a_com_new.csv" << true << "";
    QTest::newRow("without the suffix it is another file") << list << "list.csv" << false << "";
    QTest::newRow("a name that only starts like the output")
        << list << "lists_new.csv" << false << "";
    // "list__new.csv" has an empty split part and is rejected.
    QTest::newRow("a split output's domain has a character at least")
        << list << "list__new.csv" << false << "";
    // "<output>.<number>.$$$" is a run file, not an output. runFileOutput strips the number and
    // the ending to name its output.
    QTest::newRow("a run of a split output")
        << list << "list_a_com_new.csv.12.$$$" << false << "list_a_com_new.csv";
    QTest::newRow("a run whose number is no number") << list << "list_new.csv.x.$$$" << false << "";
    // A name shortened with "~" is still taken as a run of that name, although it no longer ends
    // with the suffix.
    QTest::newRow("a run of a name too long for its suffix")
        << list << "list_a_very_long_dom~0123456789abcdef.3.$$$" << false
        << "list_a_very_long_dom~0123456789abcdef";
    QTest::newRow("a run of another output") << list << "other.csv.2.$$$" << false << "";

    // The backslash separates folders, so the name is "picked". Lacking an extension, it is given
    // ".txt".
    const JobFacts noExtension = job({"/l/a.txt"}, "out\\picked");
    QTest::newRow("an output without extension gets .txt")
        << noExtension << "picked.txt" << true << "";
    // An output folder gives each source its own output: "customers.csv" keeps its name, and
    // "orders" gets ".txt" when split.
    const JobFacts folder = job({"/l/customers.csv", "/l/orders"}, "/o/");
    QTest::newRow("in an output folder, a source's name")
        << folder << "customers.csv" << true << "";
    QTest::newRow("and its split outputs") << folder << "orders_b_org.txt" << true << "";
    QTest::newRow("but no other name") << folder << "customers.txt" << false << "";
}

// Checks both answers for one name. value_or("") turns "no output" into the row's empty string.
void RunReportTest::outputNames() {
    QFETCH(JobFacts, job);
    QFETCH(QString, name);
    QFETCH(QString, runOf);
    const OutputNames names(job);
    QTEST(names.isOutput(name.toStdString()), "output");
    QCOMPARE(QString::fromStdString(names.runFileOutput(name.toStdString()).value_or("")), runOf);
}

// Each row describes a finished, failed or stopped run and the exact ending expected: texts, kind
// and the two offers.
void RunReportTest::endings_data() {
    QTest::addColumn<RunFacts>("facts");
    QTest::addColumn<RunEnding>("ending");

    RunFacts done;
    done.job = job({"/l/a.csv"}, "/o/all.csv");
    // Elapsed time is in milliseconds: 5000 is shown as 0:00:05.
    done.elapsed = 5000;
    // The folder, the outputs as path, bytes and lines, and the run files left, which are none
    // here.
    done.written = {"/o/", {{"/o/all.csv", 400, 12}}, {}};
    // A single output is named in the text with its lines, the details stay empty and the folder
    // is offered.
    QTest::newRow("done: the designed text, then the output and its lines")
        << done
        << RunEnding{Ending::Done,
                     "Completed!\n\nElapsed Time: 0:00:05\n\n1 output file, 12 lines: /o/all.csv",
                     "", true, false};

    RunFacts split = done;
    // 90061000 ms is 90,061 s, which is 25 h 1 min 1 s. Hours are not wrapped at 24, so it shows
    // as "25:01:01".
    split.elapsed = 90061000;
    // The lines sum to 1,200,000 + 34,567 + 0 = 1,234,567. With several outputs, the text names
    // the folder and the details list each file.
    split.written.outputs = {
        {"/o/all_a.csv", 9, 1200000}, {"/o/all_b.csv", 9, 34567}, {"/o/all_c.csv", 9, 0}};
    QTest::newRow("done with many outputs: their count and lines, each in the details")
        << split
        << RunEnding{Ending::Done,
                     "Completed!\n\nElapsed Time: 25:01:01\n\n3 output files, 1,234,567 lines, "
                     "in /o/",
                     "Output files in /o/:\nall_a.csv (1,200,000 lines)\nall_b.csv (34,567 "
                     "lines)\nall_c.csv (0 lines)",
                     true, false};

    // resize(2) keeps a and b. The -1 on b removes the line total from the text and b's count from
    // the details.
    RunFacts uncounted = split;
    uncounted.elapsed = 0;
    uncounted.written.outputs.resize(2);
    uncounted.written.outputs[1].lines = -1;
    QTest::newRow("lines not counted are not claimed")
        << uncounted
        << RunEnding{Ending::Done, "Completed!\n\nElapsed Time: 0:00:00\n\n2 output files in /o/",
                     "Output files in /o/:\nall_a.csv (1,200,000 lines)\nall_b.csv", true, false};

    // With no output left, the folder is not offered.
    RunFacts nothing = done;
    nothing.written.outputs.clear();
    QTest::newRow("done without an output")
        << nothing
        << RunEnding{Ending::Done,
                     "Completed!\n\nElapsed Time: 0:00:05\n\nNo output file was written in /o/.",
                     "", false, false};

    RunFacts readOnly = nothing;
    // The group says 5,000 failures but holds one entry. The shown count comes from the group's
    // number, not from how many entries it lists.
    readOnly.failures = {{kSystem, "Read-only file system", 5000, {{"/ro/", "", "", -1}}}};
    QTest::newRow("done with errors: the failures by kind")
        << readOnly
        << RunEnding{Ending::DoneWithErrors,
                     "Done with errors.\n\nElapsed Time: 0:00:05\n\nNo output file was written "
                     "in /o/.\n\nRead-only file system (5,000 failures):\n/ro/",
                     "", false, false};

    // Source 0 failed to open and is listed among the failures, so no "Not read to the end"
    // section repeats it.
    RunFacts sources = done;
    sources.sourcesNotRead = {0};  // said as a failure, not as a source not read to the end
    FailureGroup unopened{"MyInFile::Init", "Could not open file", 5, {}};
    for (const char* name : {"/l/1", "/l/2", "/l/3", "/l/4", "/l/5"})
        unopened.entries.push_back({name, "Permission denied", "", -1});
    sources.failures = {unopened};
    QTest::newRow("done with errors: the box names three files of a kind, the details all")
        << sources
        << RunEnding{Ending::DoneWithErrors,
                     "Done with errors.\n\nElapsed Time: 0:00:05\n\n1 output file, 12 lines: "
                     "/o/all.csv\n\nCould not open file (5 failures):\n/l/1: Permission denied\n"
                     "/l/2: Permission denied\n/l/3: Permission denied\nand 2 more.",
                     "Could not open file (5 failures):\n/l/1: Permission denied\n/l/2: "
                     "Permission denied\n/l/3: Permission denied\n/l/4: Permission denied\n/l/5: "
                     "Permission denied",
                     true, false};

    // Stopped in a sorted job: the output is shown as incomplete with its lines so far, and
    // removing the three run files is offered. Their sizes, 300 + 300 + 286, total 886 MB.
    RunFacts merging = done;
    merging.job.sorted = true;
    merging.stopped = true;
    merging.elapsed = 65000;
    merging.written = {"/o/",
                       {{"/o/all.csv", 9000000, 179362}},
                       {{"/o/all.csv.5.$$$", 300 << 20, -1},
                        {"/o/all.csv.6.$$$", 300 << 20, -1},
                        {"/o/all.csv.7.$$$", 286 << 20, -1}}};
    QTest::newRow("stopped in the merges: the incomplete output and the run files left")
        << merging
        << RunEnding{
               Ending::Stopped,
               "Stopped by Break.\n\nElapsed Time: 0:01:05\n\n1 output file, 179,362 lines: "
               "/o/all.csv\n\nIncomplete: 1 output file:\nall.csv (179,362 lines so far)\n\n"
               "Run files left: 3 files, 886 MB, holding the lines sorted so far:\nall.csv.5.$$$ "
               "(300 MB)\nall.csv.6.$$$ (300 MB)\nall.csv.7.$$$ (286 MB)",
               "", true, true};

    // A file per source: a.csv is complete, b.csv stopped midway and c.csv never got an output.
    // The elapsed time defaults to 0.
    RunFacts perSource;
    perSource.job = job({"/l/a.csv", "/l/b.csv", "/l/c.csv"}, "/o/");
    perSource.stopped = true;
    perSource.sourcesNotRead = {1, 2};
    perSource.written = {"/o/", {{"/o/a.csv", 9, 3}, {"/o/b.csv", 9, 1}}, {}};
    QTest::newRow(
        "stopped while extracting into a file per source: only the unread sources' outputs are "
        "incomplete")
        << perSource
        << RunEnding{Ending::Stopped,
                     "Stopped by Break.\n\nElapsed Time: 0:00:00\n\n2 output files, 4 lines, in "
                     "/o/\n\nIncomplete: 1 output file:\nb.csv (1 line so far)\n\nNot read to "
                     "the end:\n/l/b.csv\n/l/c.csv",
                     "Output files in /o/:\na.csv (3 lines)\nb.csv (1 line)", true, false};

    // b's lines exist only in a run file, so b.csv counts as incomplete and "not written yet". 5
    // << 20 bytes is shown with two decimals, as "5.00 MB".
    RunFacts unmerged = perSource;
    unmerged.job.sorted = true;
    unmerged.sourcesNotRead = {2};
    unmerged.written = {"/o/", {{"/o/a.csv", 9, 3}}, {{"/o/b.csv.1.$$$", 5 << 20, -1}}};
    QTest::newRow("stopped before a sorted output was written: its runs make it incomplete")
        << unmerged
        << RunEnding{Ending::Stopped,
                     "Stopped by Break.\n\nElapsed Time: 0:00:00\n\n1 output file, 3 lines: "
                     "/o/a.csv\n\nIncomplete: 1 output file:\nb.csv (not written yet)\n\nNot read "
                     "to the end:\n/l/c.csv\n\nRun files left: 1 file, 5.00 MB, holding the lines "
                     "sorted so far:\nb.csv.1.$$$ (5.00 MB)",
                     "", true, true};

    // Two sources feed the same split outputs, so one unread source makes every output incomplete.
    RunFacts shared = perSource;
    shared.job = job({"/l/a.csv", "/l/b.csv"}, "/o/all.csv");
    shared.sourcesNotRead = {1};
    shared.written.outputs = {{"/o/all_a.csv", 9, 3}, {"/o/all_b.csv", 9, 1}};
    QTest::newRow("stopped while extracting into shared outputs: every output is incomplete")
        << shared
        << RunEnding{Ending::Stopped,
                     "Stopped by Break.\n\nElapsed Time: 0:00:00\n\n2 output files, 4 lines, in "
                     "/o/\n\nIncomplete: 2 output files:\nall_a.csv (3 lines so far)\nall_b.csv "
                     "(1 line so far)\n\nNot read to the end:\n/l/b.csv",
                     "Output files in /o/:\nall_a.csv (3 lines)\nall_b.csv (1 line)", true, false};
}

// Compares each field separately. The strings are turned into QString so a mismatch prints both
// texts.
void RunReportTest::endings() {
    QFETCH(RunFacts, facts);
    QFETCH(RunEnding, ending);
    const RunEnding described = describeRun(facts);
    QCOMPARE(QString::fromStdString(described.text), QString::fromStdString(ending.text));
    QCOMPARE(QString::fromStdString(described.details), QString::fromStdString(ending.details));
    QCOMPARE(described.ending, ending.ending);
    QCOMPARE(described.offerOpenFolder, ending.offerOpenFolder);
    QCOMPARE(described.offerRemoveRunFiles, ending.offerRemoveRunFiles);
}

// Runs without a QApplication. The moc file is included because the Q_OBJECT class lives in this
// .cpp.
QTEST_APPLESS_MAIN(RunReportTest)
#include "tst_run_report.moc"
