// SPDX-License-Identifier: MIT
// varnok: the windowed application. It shows the main window and runs until that closes; it
// reads no command-line arguments of its own.
#include "app/application_identity.h"
#include "app/main_dlg.h"

#include <QApplication>

int main(int argc, char** argv) {
    // Qt is shown the program name only, so that no argument (not even Qt's own, such as
    // -style) changes anything.
    static int qtArgc = argc > 0 ? 1 : 0;
    QApplication app(qtArgc, argv);
    setApplicationIdentity();

    CMainDlg mainDialog;
    mainDialog.show();
    // Closing the main window, the program's only one, ends the loop with 0.
    return app.exec();
}
