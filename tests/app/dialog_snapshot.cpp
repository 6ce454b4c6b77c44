// SPDX-License-Identifier: MIT
// varnok_dialog_snapshot: pictures of the dialogs, for looking at them without a person at the
// screen. Not a test.
//   varnok_dialog_snapshot FOLDER    writes main.png (the main window with a filled form),
//                                    progress.png (the progress dialog during a run on a
//                                    generated list, taken after a second) and about.png (the
//                                    About box); on a display (such as Xvfb) also
//                                    screen-main.png, screen-progress.png and screen-about.png,
//                                    what the whole screen shows at those moments
//   varnok_dialog_snapshot --screen FILE
//                                    writes what the screen shows (on a display, such as Xvfb)
#include "app/about_dlg.h"
#include "app/main_dlg.h"
#include "app/progress_dlg.h"
#include "app/standard_dialogs.h"
#include "platform/module.h"
#include "resources/resource_ids.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <cstdio>

namespace {

bool written(const QString& path, bool saved, QSize size) {
    std::printf("%s: %dx%d %s\n", qPrintable(path), size.width(), size.height(),
                saved ? "written" : "NOT WRITTEN");
    return saved;
}

// The widget's own picture, and the whole screen's when there is a real one.
bool save(QWidget& widget, const QDir& folder, const QString& name) {
    QApplication::processEvents();
    const QString path = folder.filePath(name + QStringLiteral(".png"));
    bool ok = written(path, widget.grab().save(path), widget.size());
    if (QGuiApplication::platformName() != QStringLiteral("offscreen")) {
        const QString screenPath = folder.filePath(QStringLiteral("screen-") + name + ".png");
        QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
        ok = written(screenPath, screen.save(screenPath), screen.size()) && ok;
    }
    return ok;
}

void wait(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Messages are printed, not shown: nobody is there to close them.
class PrintedMessages : public StandardDialogs {
  public:
    std::optional<QString> openFileName(QWidget*, const QString&) override { return {}; }
    QStringList openFileNames(QWidget*) override { return {}; }
    std::optional<QString> saveFileName(QWidget*, const QString&) override { return {}; }
    std::optional<QString> folderName(QWidget*, const QString&, const QString&) override {
        return {};
    }
    void showMessage(QWidget*, const QString& caption, const QString& text, Icon) override {
        std::printf("message [%s] %s\n", qPrintable(caption), qPrintable(text));
    }
    void showResult(QWidget*, const QString& caption, const QString& text, const QString&, Icon,
                    const QList<Action>&) override {
        std::printf("result [%s] %s\n", qPrintable(caption), qPrintable(text));
    }
    bool showRunFailure(QWidget*, const QString& caption, const QString& text) override {
        std::printf("failure [%s] %s\n", qPrintable(caption), qPrintable(text));
        return false;
    }
    void closeRunFailure() override {}
    bool openFolder(const QString&) override { return false; }
};

// Takes the progress dialog's picture when its run is under way, then breaks the run off.
class ProgressSnapshot : public QObject {
  public:
    explicit ProgressSnapshot(const QDir& folder) : folder_(folder) {
        QApplication::instance()->installEventFilter(this);
    }
    bool taken() const { return taken_; }
    bool saved() const { return saved_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* progress = qobject_cast<CProgressDlg*>(watched);
        if (progress && event->type() == QEvent::Show) {
            connect(progress, &CProgressDlg::progressShown, this,
                    [this, progress](const QString&, const QString&, int percent) {
                        if (taken_ || percent < 40)
                            return;
                        taken_ = true;
                        wait(1100);  // the elapsed time has moved on
                        saved_ = save(*progress, folder_, QStringLiteral("progress"));
                        progress->control<QPushButton>(ids::kBreak)->click();
                    });
        }
        return false;
    }

  private:
    QDir folder_;
    bool taken_ = false;
    bool saved_ = false;
};

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc == 3 && QString::fromUtf8(argv[1]) == QStringLiteral("--screen")) {
        return QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromUtf8(argv[2])) ? 0
                                                                                                : 1;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER | --screen FILE\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromUtf8(argv[1]));
    QTemporaryDir work;
    platform::SetExecutableFolderForTesting(work.path().toStdString());
    PrintedMessages messages;
    StandardDialogs::install(&messages);

    // A list long enough to watch, and a form that uses it.
    QDir(work.path()).mkdir(QStringLiteral("out"));
    const QString source = work.filePath(QStringLiteral("customers.txt"));
    QByteArray list;
    for (int i = 0; i < 300000; ++i)
        list += "customer" + QByteArray::number(i) + "@shop" + QByteArray::number(i % 5) +
                ".example,Customer " + QByteArray::number(i) + "\r\n";
    const QString form = QStringLiteral(
                             "[Options]\nInFileN=3\nInFileName1=%1\nInFileChecked1=1\n"
                             "InFileName2=%2/subscribers.txt\nInFileChecked2=0\n"
                             "InFileName3=%2/orders.txt\nInFileChecked3=0\n"
                             "DomainsFields=shop1.example,shop3.example\nOutput=%2/out/\n"
                             "PerFile=1\nSuffix=_picked\nDelimTab=1\nDelimComma=1\n"
                             "Delimiters=;|\nEmailsOnly=1\nSort=1\nDeDup=1\n")
                             .arg(source, work.path());
    if (!writeFile(source, list) ||
        !writeFile(work.filePath(QStringLiteral("varnok.ini")), form.toUtf8())) {
        std::fprintf(stderr, "cannot write the sample list in %s\n", qPrintable(work.path()));
        return 1;
    }

    CMainDlg mainDialog;
    mainDialog.show();
    wait(300);
    bool ok = save(mainDialog, folder, QStringLiteral("main"));

    ProgressSnapshot progress(folder);
    mainDialog.control<QPushButton>(ids::kStart)->click();  // returns when the run has ended
    if (!progress.taken())
        std::printf("progress.png: NOT WRITTEN (the run ended before it was under way)\n");
    ok = ok && progress.saved();

    CAboutDlg about(&mainDialog);
    about.show();
    wait(300);
    ok = save(about, folder, QStringLiteral("about")) && ok;
    return ok ? 0 : 1;
}
