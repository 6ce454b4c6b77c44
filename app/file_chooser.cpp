// SPDX-License-Identifier: MIT
#include "app/file_chooser.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLocale>
#include <QMimeDatabase>
#include <QScreen>
#include <QScrollBar>
#include <QTreeView>
#include <algorithm>
#include <cmath>

namespace {

// Qt reads a filter's patterns from its last pair of parentheses, where "*.*" would match only
// names with a dot. So each label is followed by the patterns Qt is to use, and the dialog
// hides those (HideNameFilterDetails), showing the labels exactly as written here.
const QString kListFiles = QStringLiteral("List files (*.txt *.csv *.tsv) (*.txt *.csv *.tsv)");
const QString kTextFiles = QStringLiteral("Text files (*.txt) (*.txt)");
const QString kAllFiles = QStringLiteral("All files (*.*) (*)");
const QStringList kOpenFilters = {kListFiles, kTextFiles, kAllFiles};
const QStringList kSaveFilters = {kTextFiles, kAllFiles};

// Where the open chooser was last left, and with which filter, while the program runs.
struct OpenChooserMemory {
    QString folder;
    QString filter = kListFiles;
};
OpenChooserMemory& openChooserMemory() {
    static OpenChooserMemory memory;
    return memory;
}

// The filter of `filters` chosen in `dialog`, which may name it by its label only.
QString chosenFilter(const QFileDialog& dialog, const QStringList& filters) {
    const QString chosen = dialog.selectedNameFilter();
    for (const QString& filter : filters) {
        if (filter == chosen || filter.left(filter.lastIndexOf(QStringLiteral(" ("))) == chosen)
            return filter;
    }
    return filters.front();
}

// Whether `filter` lists a file named `name`.
bool lists(const QString& filter, const QString& name) {
    const QString patterns = filter.section(QLatin1Char('('), -1).chopped(1);
    for (const QString& pattern : patterns.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (QDir::match(pattern, name))
            return true;
    }
    return false;
}

// The detail view's columns, as Qt's file dialog orders them.
enum Column { kName, kSize, kType, kDateModified };

// The widest of `texts` in `metrics`.
int widest(const QFontMetrics& metrics, const QStringList& texts) {
    int width = 0;
    for (const QString& text : texts)
        width = std::max(width, metrics.horizontalAdvance(text));
    return width;
}

// Every form a size takes in the Size column, at its widest ("1,023.99 MiB").
QStringList sizeTexts(const QLocale& locale) {
    QStringList texts = {locale.formattedDataSize(1023)};
    for (int power = 1; power <= 5; ++power)
        texts << locale.formattedDataSize(qint64(1023.99 * std::pow(1024.0, power)));
    return texts;
}

// Dates as the Date Modified column writes them: every month, morning and evening.
QStringList dateTexts(const QLocale& locale) {
    QStringList texts;
    for (int month = 1; month <= 12; ++month) {
        for (int hour : {8, 20})
            texts << locale.toString(QDateTime(QDate(2028, month, 28), QTime(hour, 58, 58)),
                                     QLocale::ShortFormat);
    }
    return texts;
}

// Widens the detail view's columns to show what they will hold in full, and makes the view at
// least as wide as its columns, so that the dialog opens wide enough (within the screen).
void fitColumns(QFileDialog& dialog) {
    auto* view = dialog.findChild<QTreeView*>();
    if (!view)
        return;
    QHeaderView* header = view->header();
    const QFontMetrics metrics(view->font());
    // Beside its text a cell draws a focus margin on each side and, in the Name column, the
    // file's icon.
    const int margins =
        2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1) +
        metrics.averageCharWidth();
    const int icon = view->iconSize().isValid()
                         ? view->iconSize().width()
                         : view->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, view);

    const QLocale locale = QLocale::system();
    const QStringList names =
        QDir(dialog.directory()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    const int nameWidth = widest(metrics, names) + icon + 2 * margins;
    const int sizeWidth = widest(metrics, sizeTexts(locale)) + margins;
    const int dateWidth = widest(metrics, dateTexts(locale)) + margins;
    // The kind of the files this chooser is for, as the system's file types name it.
    const int kindWidth =
        metrics.horizontalAdvance(QMimeDatabase().mimeTypeForName("text/plain").comment()) +
        margins;

    const int chrome = 2 * view->frameWidth() +
                       view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view);
    QScreen* screen = dialog.screen();
    // Room for the side bar beside the view.
    const int widestView = (screen ? screen->availableGeometry().width() : 1024) * 4 / 5;

    // A column is never made narrower than it is or than its heading. Sizes and dates always
    // fit; a long name takes what room is left, and the kind what the name leaves.
    int room = widestView - chrome;
    auto fit = [&](int column, int wanted) {
        if (header->isSectionHidden(column))
            return;
        const int width = std::max(
            {header->sectionSize(column), header->sectionSizeHint(column), std::min(wanted, room)});
        header->resizeSection(column, width);
        room -= width;
    };
    fit(kSize, sizeWidth);
    fit(kDateModified, dateWidth);
    const int kindAsQtMakesIt = header->isSectionHidden(kType) ? 0 : header->sectionSize(kType);
    room -= kindAsQtMakesIt;
    fit(kName, nameWidth);
    room += kindAsQtMakesIt;
    fit(kType, kindWidth);
    view->setMinimumWidth(std::min(widestView - room, widestView));
}

}  // namespace

QStringList chooseFiles(QWidget* owner, FileChooserMode mode, const QString& initialName) {
    const bool save = mode == FileChooserMode::Save;
    QFileDialog dialog(owner, save ? QStringLiteral("Save As") : QStringLiteral("Open"));
    // Qt's own dialog everywhere, so that the filters and the size below hold on every desktop.
    dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::HideNameFilterDetails);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save                                ? QFileDialog::AnyFile
                       : mode == FileChooserMode::OpenMany ? QFileDialog::ExistingFiles
                                                           : QFileDialog::ExistingFile);
    dialog.setNameFilters(save ? kSaveFilters : kOpenFilters);
    OpenChooserMemory& memory = openChooserMemory();
    QString filter = save ? kSaveFilters.front() : memory.filter;
    // A file to read is taken by the name it has; only a new file gets the designed ".txt".
    if (save)
        dialog.setDefaultSuffix(QStringLiteral("txt"));
    if (!initialName.isEmpty()) {
        const QFileInfo initial(initialName);
        dialog.setDirectory(initial.absolutePath());
        if (!initial.fileName().isEmpty()) {
            dialog.selectFile(initial.fileName());
            // The filter must list the file the chooser starts at.
            if (!lists(filter, initial.fileName()))
                filter = lists(kListFiles, initial.fileName()) ? kListFiles : kAllFiles;
        }
    } else if (!save && !memory.folder.isEmpty()) {
        dialog.setDirectory(memory.folder);
    }
    dialog.selectNameFilter(filter);
    fitColumns(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QStringList();
    if (!save)
        memory = {dialog.directory().absolutePath(), chosenFilter(dialog, kOpenFilters)};
    return dialog.selectedFiles();
}
