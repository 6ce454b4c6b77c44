// SPDX-License-Identifier: MIT
// Where the main window opens: the placement rules over rectangles, and the program's windows
// opened on screens of several sizes and scale factors (the offscreen platform, in a process of
// their own), which must lie whole on the screen.
#include "app/window_placement.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <optional>

// Registers std::optional<QRect> with the meta-type system so that QTest::addColumn and QFETCH can
// hold it in the data table. Without it, the saved column does not compile.
Q_DECLARE_METATYPE(std::optional<QRect>)

class WindowPlacementTest : public QObject {
    Q_OBJECT

  private slots:
    void openingGeometry_data();
    void openingGeometry();
    void windowsOpenWholeOnTheScreen_data();
    void windowsOpenWholeOnTheScreen();
};

namespace {

// kMinimum is the designed size passed to openingGeometry, so no result is smaller than 600x500
// unless the screen cannot hold it.
const QSize kMinimum(600, 500);
// Left, top, right and bottom frame widths. The 30 on top is the title bar, which is why a
// result's top is never above available.top() + 30.
const QMargins kFrame(2, 30, 2, 2);
// Offset per extra instance. Instance n is moved n * kStep down and right, wrapping inside the
// room the frame leaves.
const int kStep = 30;

}  // namespace

void WindowPlacementTest::openingGeometry_data() {
    QTest::addColumn<std::optional<QRect>>("saved");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<int>("instance");
    QTest::addColumn<QRect>("expected");

    const QRect screen(0, 0, 1600, 1000);
    const std::optional<QRect> none;
    // Centred in the room the frame leaves: (2 + 1598 - 600) / 2 ... as QRect::moveCenter does.
    const QRect centred(500, 264, 600, 500);
    QTest::newRow("never closed: centred at the designed size") << none << screen << 0 << centred;
    QTest::newRow("where it was closed") << std::optional<QRect>(QRect(100, 80, 700, 600)) << screen
                                         << 0 << QRect(100, 80, 700, 600);
    QTest::newRow("never smaller than designed") << std::optional<QRect>(QRect(100, 80, 300, 200))
                                                 << screen << 0 << QRect(100, 80, 600, 500);
    QTest::newRow("closed partly beyond the right and bottom edges: moved in whole")
        << std::optional<QRect>(QRect(1400, 900, 700, 600)) << screen << 0
        << QRect(898, 398, 700, 600);
    QTest::newRow("closed above and left of the screen: the title bar comes back")
        << std::optional<QRect>(QRect(-300, -50, 700, 600)) << screen << 0
        << QRect(2, 30, 700, 600);
    QTest::newRow("larger than the screen: as large as it holds")
        << std::optional<QRect>(QRect(0, 0, 3000, 2000)) << screen << 0 << QRect(2, 30, 1596, 968);
    QTest::newRow("a screen smaller than designed: as large as it holds")
        << none << QRect(0, 0, 500, 400) << 0 << QRect(2, 30, 496, 368);
    QTest::newRow("the second window a step down and right")
        << none << screen << 1 << centred.translated(kStep, kStep);
    QTest::newRow("the third window two steps") << std::optional<QRect>(QRect(100, 80, 700, 600))
                                                << screen << 2 << QRect(160, 140, 700, 600);
    // The room left of x runs from 2 to 1598 - 700, so there are 897 positions, and 880 is offset
    // 878 into it. Adding one step gives (878 + 30) % 897 = 11, so x = 13. Likewise y = 30 + 360 %
    // 369 = 390.
    QTest::newRow("a step beyond the right edge starts again from the left")
        << std::optional<QRect>(QRect(880, 360, 700, 600)) << screen << 1
        << QRect(2 + (878 + 30) % 897, 30 + (330 + 30) % 369, 700, 600);
    // 604x532 less the frame leaves exactly 600x500. Each axis then has one position, and any step
    // modulo 1 is 0, so instance 3 stays at (2, 30).
    QTest::newRow("no room for a step: the same place")
        << none << QRect(0, 0, 604, 532) << 3 << QRect(2, 30, 600, 500);
    QTest::newRow("a second screen to the right of the first")
        << std::optional<QRect>(QRect(1700, 100, 700, 600)) << QRect(1600, 0, 1280, 1024) << 0
        << QRect(1700, 100, 700, 600);
    // The saved left edge lies past this screen. It is pulled back to 1600 + 1280 - 2 - 700 =
    // 2178, and y = 100 already fits.
    QTest::newRow("saved on a screen no longer there: moved onto this one")
        << std::optional<QRect>(QRect(3000, 100, 700, 600)) << QRect(1600, 0, 1280, 1024) << 0
        << QRect(2178, 100, 700, 600);
}

void WindowPlacementTest::openingGeometry() {
    QFETCH(std::optional<QRect>, saved);
    QFETCH(QRect, available);
    QFETCH(int, instance);
    // The global qualifier is needed because the slot of the same name hides the free function
    // inside the class.
    const QRect geometry = ::openingGeometry(saved, kMinimum, available, kFrame, instance, kStep);
    QTEST(geometry, "expected");
    // Holds for every row: the window with its frame added lies inside the available area.
    QVERIFY(available.contains(geometry.marginsAdded(kFrame)));
}

void WindowPlacementTest::windowsOpenWholeOnTheScreen_data() {
    QTest::addColumn<QSize>("screen");  // in device pixels
    QTest::addColumn<QString>("scale");
    QTest::addColumn<QByteArray>("settings");  // null: none
    QTest::addColumn<int>("windows");
    QTest::addColumn<bool>("asDesigned");  // at least the designed size (with a smaller font)

    // A default-constructed QByteArray is null, not merely empty. The test relies on that at the
    // isNull check to skip writing a settings file.
    const QByteArray none;
    QTest::newRow("1600x1000 at scale factor 2") << QSize(1600, 1000) << "2" << none << 1 << true;
    QTest::newRow("a small screen, 800x480") << QSize(800, 480) << "1" << none << 1 << true;
    QTest::newRow("a large screen, two windows") << QSize(2560, 1440) << "1" << none << 2 << true;
    QTest::newRow("1600x1000 at scale factor 2, closed at 1600x1000 before")
        << QSize(1600, 1000) << "2"
        << QByteArray("[Options]\nWindowLeft=0\nWindowTop=0\nWindowWidth=1600\nWindowHeight=1000\n")
        << 1 << true;
    QTest::newRow("closed far off the screen, three windows")
        << QSize(1280, 800) << "1"
        << QByteArray(
               "[Options]\nWindowLeft=5000\nWindowTop=-900\nWindowWidth=700\nWindowHeight=600\n")
        << 3 << true;
    QTest::newRow("1600x1000 at scale factor 3, too small even for the least font")
        << QSize(1600, 1000) << "3" << none << 1 << false;
}

void WindowPlacementTest::windowsOpenWholeOnTheScreen() {
    QFETCH(QSize, screen);
    QFETCH(QString, scale);
    QFETCH(QByteArray, settings);
    QFETCH(int, windows);
    QFETCH(bool, asDesigned);
    // The folder and its files are removed when the test returns. The probe gets the folder's path
    // as its first argument.
    QTemporaryDir folder;
    QFile config(folder.filePath("screens.json"));
    QVERIFY(config.open(QIODevice::WriteOnly));
    // Describes one offscreen screen in device pixels with dpr 1, so the row's QT_SCALE_FACTOR
    // alone sets the scaling.
    config.write(QStringLiteral("{\"screens\": [{\"name\": \"test\", \"x\": 0, \"y\": 0, "
                                "\"width\": %1, \"height\": %2, \"logicalDpi\": 96, "
                                "\"logicalBaseDpi\": 96, \"dpr\": 1}]}")
                     .arg(screen.width())
                     .arg(screen.height())
                     .toUtf8());
    config.close();
    if (!settings.isNull()) {
        QFile file(folder.filePath("varnok.ini"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(settings);
    }

    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The changed environment is given only to the child process. This test's own process is
    // unaffected.
    environment.insert("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName());
    environment.insert("QT_SCALE_FACTOR", scale);
    probe.setProcessEnvironment(environment);
    probe.start(QStringLiteral(VARNOK_PLACEMENT_PROBE), {folder.path(), QString::number(windows)});
    // The test fails if the probe runs for more than 30 seconds. A nonzero exit code shows the
    // probe's standard error in the message.
    QVERIFY(probe.waitForFinished(30000));
    QVERIFY2(probe.exitCode() == 0, probe.readAllStandardError().constData());

    // The probe prints one line per window, and the count is checked against the windows column.
    const QStringList lines =
        QString::fromUtf8(probe.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), windows);
    QList<QPoint> corners;
    for (const QString& line : lines) {
        const QStringList words = line.split(' ', Qt::SkipEmptyParts);
        QCOMPARE(words.size(), 18);
        // Reads the four numbers after the word at `at`. Frame starts at word 0, inside at 5 and
        // available at 10, with the designed width and height in words 16 and 17.
        auto rect = [&](int at) {
            return QRect(words[at + 1].toInt(), words[at + 2].toInt(), words[at + 3].toInt(),
                         words[at + 4].toInt());
        };
        const QRect frame = rect(0), inside = rect(5), available = rect(10);
        const QSize designed(words[16].toInt(), words[17].toInt());
        const double factor = scale.toDouble();
        // The logical screen is the device size divided by the factor and rounded. For example,
        // 1600x1000 at factor 2 gives 800x500.
        QCOMPARE(available.size(),
                 QSize(qRound(screen.width() / factor), qRound(screen.height() / factor)));
        QVERIFY2(available.contains(frame), qPrintable(line));
        QVERIFY2(frame.contains(inside), qPrintable(line));
        // As large as designed: the font is made smaller where the screen is.
        if (asDesigned)
            QCOMPARE(inside.size().expandedTo(designed), inside.size());
        // No two windows may open with the same top-left corner, so each extra instance must have
        // been stepped.
        QVERIFY(!corners.contains(frame.topLeft()));
        corners << frame.topLeft();
    }
}

// QTEST_GUILESS_MAIN is enough here because the rectangle checks need no GUI and the windows live
// in the probe process.
QTEST_GUILESS_MAIN(WindowPlacementTest)
#include "tst_window_placement.moc"
