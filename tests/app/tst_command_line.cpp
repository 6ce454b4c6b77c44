// SPDX-License-Identifier: MIT
// The windowed application's command line: what each argument list asks for, and the program
// itself run without a display, where --help and --version must still answer and Qt's
// -platform must still be heard.
#include "app/command_line.h"
#include "resources/version.h"

#include <QProcess>
#include <QtTest>

// Tests the windowed program's command line in two ways: directly, and by running the built
// program. argumentsAskFor passes each row's arguments to parseAppCommandLine and checks the
// action and message it returns. programWithoutADisplay and qtOptionsReachQt start the executable
// named by VARNOK_APPLICATION as a child process, with the display variables removed. They then
// judge it by its exit status and output. Declaring Action as a metatype lets it serve as a QTest
// data column. The test runs without a GUI application, so only the child process ever tries to
// reach a display.
Q_DECLARE_METATYPE(AppCommandLine::Action)

class CommandLineTest : public QObject {
    Q_OBJECT

  private slots:
    void argumentsAskFor_data();
    void argumentsAskFor();
    void programWithoutADisplay_data();
    void programWithoutADisplay();
    void qtOptionsReachQt();
};

namespace {

using Action = AppCommandLine::Action;

// The environment of a session without any display.
QProcessEnvironment withoutDisplay() {
    // The copy keeps the rest of the test's environment, such as PATH, for the child. Only the
    // three variables that could point Qt at a display or a platform are removed.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    return environment;
}

}  // namespace

void CommandLineTest::argumentsAskFor_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Action>("action");
    QTest::addColumn<QString>("message");

    // Each row that asks for Run, Help or Version expects an empty message. Only usage errors
    // carry text.
    QTest::newRow("no arguments open the window") << QStringList() << Action::Run << "";
    QTest::newRow("--help") << QStringList{"--help"} << Action::Help << "";
    QTest::newRow("-h") << QStringList{"-h"} << Action::Help << "";
    QTest::newRow("--version") << QStringList{"--version"} << Action::Version << "";
    QTest::newRow("-V") << QStringList{"-V"} << Action::Version << "";
    QTest::newRow("--help wins over --version")
        << QStringList{"--version", "--help"} << Action::Help << "";
    QTest::newRow("--help wins over an unknown option before it")
        << QStringList{"--bogus", "--help"} << Action::Help << "";
    // Qt's own options are passed over as Run, each with its value. A value is consumed even when
    // it looks like an option, as the "-V-lists" row shows.
    QTest::newRow("Qt's -style with its value")
        << QStringList{"-style", "Fusion"} << Action::Run << "";
    QTest::newRow("Qt's -style=VALUE") << QStringList{"-style=Fusion"} << Action::Run << "";
    QTest::newRow("Qt's options with two dashes")
        << QStringList{"--platform", "offscreen"} << Action::Run << "";
    QTest::newRow("several of Qt's options")
        << QStringList{"-platform", "xcb", "-display", ":1", "-reverse", "-qwindowtitle", "Lists"}
        << Action::Run << "";
    QTest::newRow("Qt's -qmljsdebugger=VALUE")
        << QStringList{"-qmljsdebugger=port:1234"} << Action::Run << "";
    QTest::newRow("a value that looks like an option is a value")
        << QStringList{"-qwindowtitle", "-V-lists"} << Action::Run << "";
    QTest::newRow("arguments that are no options change nothing")
        << QStringList{"lists.txt", "-"} << Action::Run << "";
    // After "--", even "--bogus" is not reported.
    QTest::newRow("after --, nothing is an option")
        << QStringList{"--", "--bogus"} << Action::Run << "";

    // The message quotes the whole offending argument, including any =VALUE part, as the later
    // rows show.
    QTest::newRow("an unknown option")
        << QStringList{"--bogus"} << Action::UsageError << "unknown option '--bogus'";
    QTest::newRow("-v is not -V") << QStringList{"-v"} << Action::UsageError
                                  << "unknown option '-v'";
    QTest::newRow("the first unknown option is told")
        << QStringList{"-x", "-y"} << Action::UsageError << "unknown option '-x'";
    QTest::newRow("an unknown option after Qt's")
        << QStringList{"-style", "Fusion", "--bogus"} << Action::UsageError
        << "unknown option '--bogus'";
    // "-platform" as the last argument has no value to consume. It gets a message of its own, not
    // "unknown option".
    QTest::newRow("a Qt option without its value")
        << QStringList{"-platform"} << Action::UsageError << "option '-platform' needs a value";
    // "-style=Fusion" and "-qmljsdebugger=VALUE" are accepted above, but "-platform=offscreen" is
    // not. The =VALUE form holds only for some of Qt's options.
    QTest::newRow("=VALUE where Qt reads none")
        << QStringList{"-platform=offscreen"} << Action::UsageError
        << "unknown option '-platform=offscreen'";
    QTest::newRow("a value for an option that takes none")
        << QStringList{"-reverse=yes"} << Action::UsageError << "unknown option '-reverse=yes'";
}

void CommandLineTest::argumentsAskFor() {
    QFETCH(QStringList, arguments);
    // The rows hold no program name, so only the arguments after it reach parseAppCommandLine.
    // Each one is converted to std::string.
    std::vector<std::string> texts;
    for (const QString& argument : arguments)
        texts.push_back(argument.toStdString());
    const AppCommandLine line = parseAppCommandLine(texts);
    // QTEST compares the value with the named column of the current row.
    QTEST(line.action, "action");
    QTEST(QString::fromStdString(line.message), "message");
}

void CommandLineTest::programWithoutADisplay_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    // The expected output is whatever helpText() returns. This row checks that the program prints
    // it unchanged to standard output and exits with 0, not what it says.
    QTest::newRow("--help prints the usage on standard output")
        << QStringList{"--help"} << 0 << QString::fromStdString(helpText()) << "";
    // The expected version line is built from version::kVersion and ends in a newline.
    const QString version = QStringLiteral("varnok (Varnok) %1\n").arg(version::kVersion);
    QTest::newRow("--version prints the version on standard output")
        << QStringList{"--version"} << 0 << version << "";
    // "-V" still answers after Qt options, without a display, so the command line must be handled
    // before Qt needs one.
    QTest::newRow("--version after Qt's options")
        << QStringList{"-style", "Fusion", "-V"} << 0 << version << "";
    // A usage error exits with 2 and writes only to standard error. It prints the parser's message
    // prefixed with the program name, then a hint line.
    QTest::newRow("an unknown option gives a hint and 2")
        << QStringList{"--bogus"} << 2 << ""
        << "varnok: unknown option '--bogus'\nTry 'varnok --help' for more information.\n";
}

void CommandLineTest::programWithoutADisplay() {
    QFETCH(QStringList, arguments);
    QProcess program;
    program.setProcessEnvironment(withoutDisplay());
    program.start(QStringLiteral(VARNOK_APPLICATION), arguments);
    // waitForFinished returns false once the 20-second limit passes. The row then fails instead of
    // hanging.
    QVERIFY(program.waitForFinished(20000));
    // A crash would make the exit code meaningless, so a normal exit is checked first.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QTEST(program.exitCode(), "status");
    QTEST(QString::fromUtf8(program.readAllStandardOutput()), "out");
    QTEST(QString::fromUtf8(program.readAllStandardError()), "err");
}

// Without a display Qt cannot start, unless -platform names one it can use: the window then
// opens there and the program runs until it is ended.
void CommandLineTest::qtOptionsReachQt() {
    // Without -platform and without a display, the program must fail, either by crashing or with a
    // nonzero exit code.
    QProcess withoutPlatform;
    withoutPlatform.setProcessEnvironment(withoutDisplay());
    withoutPlatform.start(QStringLiteral(VARNOK_APPLICATION), QStringList());
    QVERIFY(withoutPlatform.waitForFinished(20000));
    QVERIFY(withoutPlatform.exitStatus() == QProcess::CrashExit || withoutPlatform.exitCode() != 0);

    QProcess offscreen;
    offscreen.setProcessEnvironment(withoutDisplay());
    offscreen.start(QStringLiteral(VARNOK_APPLICATION),
                    {"-platform", "offscreen", "-style", "Fusion"});
    // Success here means the program is still running after two seconds. If it exits, its standard
    // error becomes the failure message.
    QVERIFY(offscreen.waitForStarted(20000));
    QVERIFY2(!offscreen.waitForFinished(2000), offscreen.readAllStandardError().constData());
    // Killing and then waiting reaps the child before the QProcess is destroyed.
    offscreen.kill();
    QVERIFY(offscreen.waitForFinished(20000));
}

QTEST_GUILESS_MAIN(CommandLineTest)
#include "tst_command_line.moc"
