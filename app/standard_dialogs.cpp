#include "app/standard_dialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace {

// Text files first, then every file.
const QStringList kFileFilters = {QStringLiteral("Text files (*.txt)"),
                                  QStringLiteral("All files (*.*)")};

class QtStandardDialogs : public StandardDialogs {
  public:
    std::optional<QString> openFileName(QWidget* owner, const QString& initialName) override {
        return runFileDialog(owner, QStringLiteral("Open"), initialName, QFileDialog::AcceptOpen);
    }

    std::optional<QString> saveFileName(QWidget* owner, const QString& initialName) override {
        return runFileDialog(owner, QStringLiteral("Save As"), initialName,
                             QFileDialog::AcceptSave);
    }

    std::optional<QString> folderName(QWidget* owner, const QString& title,
                                      const QString& initialFolder) override {
        // A preset that names a file starts the browser in that file's folder.
        QString start = initialFolder;
        if (!start.isEmpty() && !QFileInfo(start).isDir())
            start = QFileInfo(start).path();
        QString folder =
            QFileDialog::getExistingDirectory(owner, title, start, QFileDialog::ShowDirsOnly);
        if (folder.isEmpty())
            return std::nullopt;
        return folder;
    }

    void showMessage(QWidget* owner, const QString& caption, const QString& text,
                     Icon icon) override {
        QMessageBox box(icon == Icon::Error ? QMessageBox::Critical : QMessageBox::Information,
                        caption, text, QMessageBox::Ok, owner);
        box.exec();
    }

  private:
    static std::optional<QString> runFileDialog(QWidget* owner, const QString& caption,
                                                const QString& initialName,
                                                QFileDialog::AcceptMode mode) {
        QFileDialog dialog(owner, caption);
        dialog.setAcceptMode(mode);
        dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                           : QFileDialog::AnyFile);
        dialog.setNameFilters(kFileFilters);
        dialog.selectNameFilter(kFileFilters.front());
        dialog.setDefaultSuffix(QStringLiteral("txt"));
        if (!initialName.isEmpty()) {
            const QFileInfo initial(initialName);
            dialog.setDirectory(initial.absolutePath());
            dialog.selectFile(initial.fileName());
        }
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().front();
    }
};

StandardDialogs* installed = nullptr;

}  // namespace

StandardDialogs& StandardDialogs::current() {
    static QtStandardDialogs qtDialogs;
    return installed ? *installed : qtDialogs;
}

void StandardDialogs::install(StandardDialogs* dialogs) {
    installed = dialogs;
}
