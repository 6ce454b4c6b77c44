// varnok_dialog_snapshot: pictures of the dialogs, for looking at them without a person at the
// screen. Not a test.
//   varnok_dialog_snapshot FOLDER    writes main.png (the main window as it starts, with no
//                                    settings file), and progress.png and about.png (those
//                                    templates as built, before their dialogs fill them in)
//   varnok_dialog_snapshot --screen FILE
//                                    writes what the screen shows (on a display, such as Xvfb)
#include "app/main_dlg.h"
#include "framework/template_dialog.h"
#include "platform/module.h"
#include "resources/dialog_templates.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

namespace {

bool Save(QWidget& dialog, const QString& path) {
    dialog.show();
    QApplication::processEvents();
    bool saved = dialog.grab().save(path);
    std::printf("%s: %dx%d %s\n", qPrintable(path), dialog.width(), dialog.height(),
                saved ? "written" : "NOT WRITTEN");
    return saved;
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
    QTemporaryDir settingsFolder;
    platform::SetExecutableFolderForTesting(settingsFolder.path().toStdString());

    CMainDlg mainDialog;
    framework::TemplateDialog progress(resources::ProgressDialogTemplate());
    framework::TemplateDialog about(resources::AboutDialogTemplate());
    bool ok = Save(mainDialog, folder.filePath(QStringLiteral("main.png"))) &&
              Save(progress, folder.filePath(QStringLiteral("progress.png"))) &&
              Save(about, folder.filePath(QStringLiteral("about.png")));
    return ok ? 0 : 1;
}
