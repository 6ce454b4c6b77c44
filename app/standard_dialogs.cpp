// SPDX-License-Identifier: MIT
#include "app/standard_dialogs.h"

#include "app/file_chooser.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QUrl>

namespace {

// A message box is only as wide as its text needs, which may be narrower than its caption:
// the window manager then cuts the caption short ("ExtractHo… tDomains"). A strut across the
// box's last row keeps it wide enough for the caption, written bold as title bars write it,
// and the title bar's icon and buttons beside it.
void fitCaption(QMessageBox& box, const QString& caption) {
    // The strut needs a grid layout to span; with any other layout nothing is added and the
    // caption may still be cut short.
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid)
        return;
    QFont titleFont = box.font();
    titleFont.setBold(true);
    const QFontMetrics metrics(titleFont);
    // Six line heights stand for the title bar's icon and buttons. For example, a caption 300 px
    // wide in a font 16 px high asks for 300 + 96 = 396 px.
    int width = metrics.horizontalAdvance(caption) + 6 * metrics.height();
    // The width is capped at three quarters of the screen's available width, so a very long
    // caption cannot push the box off the screen. A box with no screen keeps the uncapped width.
    if (QScreen* screen = box.screen())
        width = std::min(width, screen->availableGeometry().width() * 3 / 4);
    // The spacer goes in a new row below the last one and spans every column. It has zero height
    // and a fixed vertical policy, so it adds width but no height.
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

// Error and Warning map to Qt's matching icons. Information, and any value outside the enum, fall
// through to Information.
QMessageBox::Icon boxIcon(StandardDialogs::Icon icon) {
    switch (icon) {
        case StandardDialogs::Icon::Error:
            return QMessageBox::Critical;
        case StandardDialogs::Icon::Warning:
            return QMessageBox::Warning;
        case StandardDialogs::Icon::Information:
            break;
    }
    return QMessageBox::Information;
}

class QtStandardDialogs : public StandardDialogs {
  public:
    // The single-file choosers take the first name of the chosen list; an empty list, a cancel,
    // gives nothing.
    std::optional<QString> openFileName(QWidget* owner, const QString& initialName) override {
        return first(chooseFiles(owner, FileChooserMode::Open, initialName));
    }

    QStringList openFileNames(QWidget* owner) override {
        return chooseFiles(owner, FileChooserMode::OpenMany, QString());
    }

    std::optional<QString> saveFileName(QWidget* owner, const QString& initialName) override {
        return first(chooseFiles(owner, FileChooserMode::Save, initialName));
    }

    std::optional<QString> folderName(QWidget* owner, const QString& title,
                                      const QString& initialFolder) override {
        // A preset that names a file starts the browser in that file's folder.
        QString start = initialFolder;
        // A path that is not an existing folder, such as "/data/list.txt", is cut to its folder
        // part, "/data", before the browser opens.
        if (!start.isEmpty() && !QFileInfo(start).isDir())
            start = QFileInfo(start).path();
        QString folder =
            QFileDialog::getExistingDirectory(owner, title, start, QFileDialog::ShowDirsOnly);
        // QFileDialog answers an empty string on cancel, and that becomes nothing.
        if (folder.isEmpty())
            return std::nullopt;
        return folder;
    }

    void showMessage(QWidget* owner, const QString& caption, const QString& text,
                     Icon icon) override {
        QMessageBox box(boxIcon(icon), caption, text, QMessageBox::Ok, owner);
        fitCaption(box, caption);
        box.exec();
    }

    void showResult(QWidget* owner, const QString& caption, const QString& text,
                    const QString& details, Icon icon, const QList<Action>& actions) override {
        // The box is created without buttons; OK is added after the actions and is made both the
        // default and the escape button.
        QMessageBox box(boxIcon(icon), caption, text, QMessageBox::NoButton, owner);
        // What each action said last, shown below the text.
        QStringList said(actions.size());
        for (qsizetype i = 0; i < actions.size(); ++i) {
            const Action& action = actions[i];
            QPushButton* button = box.addButton(action.label, QMessageBox::ActionRole);
            // The box closes on any of its buttons; an action's button acts and leaves it open.
            QObject::disconnect(button, &QAbstractButton::clicked, nullptr, nullptr);
            // The lambda holds `box` and `said` by reference; both live in this frame and exec()
            // below runs the box, so clicks arrive only while they exist. Each click stores that
            // action's answer at its own index, then shows every non-empty answer, one per line,
            // in the order of the actions rather than the order of the clicks.
            QObject::connect(button, &QAbstractButton::clicked, &box,
                             [&box, &said, button, action, i] {
                                 said[i] = action.perform();
                                 QStringList lines = said;
                                 lines.removeAll(QString());
                                 box.setInformativeText(lines.join(QLatin1Char('\n')));
                                 // A once action's button is disabled after its first press, even
                                 // when its answer was empty.
                                 if (action.once)
                                     button->setEnabled(false);
                             });
        }
        box.setDefaultButton(box.addButton(QMessageBox::Ok));
        box.setEscapeButton(box.button(QMessageBox::Ok));
        // The details area is set only when there are details to show.
        if (!details.isEmpty())
            box.setDetailedText(details);
        fitCaption(box, caption);
        box.exec();
    }

    bool showRunFailure(QWidget* owner, const QString& caption, const QString& text) override {
        QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::NoButton, owner);
        QPushButton* ok = box.addButton(QMessageBox::Ok);
        // Break takes the reject role and is the escape button, so Escape answers true as well;
        // Enter presses OK.
        QPushButton* stop = box.addButton(QStringLiteral("Break"), QMessageBox::RejectRole);
        box.setDefaultButton(ok);
        box.setEscapeButton(stop);
        fitCaption(box, caption);
        // The box is remembered so that closeRunFailure can end it while exec() runs. The QPointer
        // becomes null when this local box is destroyed on return.
        openFailure_ = &box;
        box.exec();
        return box.clickedButton() == stop;
    }

    void closeRunFailure() override {
        // The pointer is null when no failure box is open, so this call then does nothing.
        if (openFailure_)
            openFailure_->done(QMessageBox::Ok);
    }

    bool openFolder(const QString& folder) override {
        // The path becomes a file URL, so the desktop opens it in its file manager.
        return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    }

  private:
    static std::optional<QString> first(const QStringList& files) {
        if (files.isEmpty())
            return std::nullopt;
        return files.front();
    }

    QPointer<QMessageBox> openFailure_;
};

// This points to the instance installed in place of Qt's dialogs; it is not owned, and it is null
// while Qt's are in use.
StandardDialogs* installed = nullptr;

}  // namespace

StandardDialogs& StandardDialogs::current() {
    // Qt's dialogs are a function-local static, built on first use and kept while another instance
    // is installed, so install(nullptr) returns to them.
    static QtStandardDialogs qtDialogs;
    return installed ? *installed : qtDialogs;
}

void StandardDialogs::install(StandardDialogs* dialogs) {
    installed = dialogs;
}
