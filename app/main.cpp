// SPDX-License-Identifier: MIT
// varnok: the windowed application. It shows the main window and runs until that closes.
// --help and --version are answered before Qt is started, so that they work without a display;
// Qt's own options (-style, -platform, ...) are left to Qt, and any other option is a usage
// error.
#include "app/application_identity.h"
#include "app/command_line.h"
#include "app/main_dlg.h"

#include <QApplication>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kExitUsage = 2;

}  // namespace

int main(int argc, char** argv) {
    const AppCommandLine line =
        parseAppCommandLine(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
    switch (line.action) {
        case AppCommandLine::Action::Help:
            std::fputs(helpText().c_str(), stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        case AppCommandLine::Action::Version:
            std::fputs(versionText().c_str(), stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        case AppCommandLine::Action::UsageError:
            std::fprintf(stderr, "varnok: %s\nTry 'varnok --help' for more information.\n",
                         line.message.c_str());
            return kExitUsage;
        case AppCommandLine::Action::Run:
            break;
    }

    QApplication app(argc, argv);
    setApplicationIdentity();

    CMainDlg mainDialog;
    mainDialog.show();
    // Closing the main window, the program's only one, ends the loop with 0.
    return app.exec();
}
