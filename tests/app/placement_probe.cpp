// SPDX-License-Identifier: MIT
// varnok_placement_probe: opens main windows as the program does and prints where they lie, so
// that a test can start it on a screen of its choosing (the offscreen platform's screen
// configuration, QT_SCALE_FACTOR). Not a test.
//   varnok_placement_probe FOLDER [WINDOWS]
// FOLDER stands in for the executable's folder, where the settings file lies. For each window
// it prints one line, in device-independent pixels:
//   frame X Y WIDTH HEIGHT inside X Y WIDTH HEIGHT available X Y WIDTH HEIGHT designed W H
#include "app/main_dlg.h"
#include "platform/module.h"

#include <QApplication>
#include <QScreen>
#include <QtTest>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

void print(const char* name, const QRect& rect) {
    std::printf("%s %d %d %d %d ", name, rect.x(), rect.y(), rect.width(), rect.height());
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER [WINDOWS]\n", argv[0]);
        return 2;
    }
    platform::SetExecutableFolderForTesting(argv[1]);
    const int count = argc > 2 ? std::atoi(argv[2]) : 1;
    std::vector<std::unique_ptr<CMainDlg>> windows;
    for (int i = 0; i < count; ++i) {
        windows.push_back(std::make_unique<CMainDlg>());
        windows.back()->show();
        if (!QTest::qWaitForWindowExposed(windows.back().get()))
            return 1;
    }
    QTest::qWait(50);  // the window is kept on the screen once it has been framed
    for (const auto& window : windows) {
        print("frame", window->frameGeometry());
        print("inside", window->geometry());
        print("available", window->screen()->availableGeometry());
        std::printf("designed %d %d\n", window->designedSize().width(),
                    window->designedSize().height());
    }
    return 0;
}
