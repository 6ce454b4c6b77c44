// SPDX-License-Identifier: MIT
#include "app/main_dlg.h"

#include "app/about_dlg.h"
#include "app/instance_slot.h"
#include "app/maker_links.h"
#include "app/progress_dlg.h"
#include "app/run_ending.h"
#include "app/run_outputs.h"
#include "app/standard_dialogs.h"
#include "app/window_placement.h"
#include "controls/bitmap_hyper_link.h"
#include "controls/button_ex.h"
#include "controls/file_drop_edit.h"
#include "controls/file_drop_list_view.h"
#include "resources/dialog_templates.h"
#include "resources/pictures.h"
#include "resources/resource_ids.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <optional>
#include <string>
#include <variant>

namespace {

// Where a picture button's key works: in the source list, or anywhere in the window.
enum class KeyScope { SourceList, Window };

// The picture buttons, in the order they are set up: the image each shows, the command it
// gives and the key that gives the same command. Space and Enter do not press a picture
// button, so the key is what reaches its command from the keyboard; the tooltip names both.
struct PictureButton {
    int id;
    int image;
    void (CMainDlg::*command)();
    const char* name;
    QKeyCombination key;
    const char* keyName;
    KeyScope scope;
};
const PictureButton kPictureButtons[] = {
    {ids::kCheckAll, ids::kImageTickedBoxes, &CMainDlg::checkAll, "Check All", Qt::CTRL | Qt::Key_A,
     "Ctrl+A", KeyScope::SourceList},
    {ids::kUncheckAll, ids::kImageEmptyBoxes, &CMainDlg::uncheckAll, "Uncheck All",
     Qt::CTRL | Qt::SHIFT | Qt::Key_A, "Ctrl+Shift+A", KeyScope::SourceList},
    {ids::kMoveUp, ids::kImageArrowUp, &CMainDlg::moveUp, "Move Up", Qt::CTRL | Qt::Key_Up,
     "Ctrl+Up", KeyScope::SourceList},
    {ids::kMoveDown, ids::kImageArrowDown, &CMainDlg::moveDown, "Move Down",
     Qt::CTRL | Qt::Key_Down, "Ctrl+Down", KeyScope::SourceList},
    {ids::kAddFile, ids::kImageOpenFolder, &CMainDlg::addFile, "Add File",
     QKeyCombination(Qt::Key_Insert), "Insert", KeyScope::SourceList},
    {ids::kRemoveFile, ids::kImageCross, &CMainDlg::removeSelectedFile, "Remove",
     QKeyCombination(Qt::Key_Delete), "Delete", KeyScope::SourceList},
    {ids::kClearList, ids::kImageEraser, &CMainDlg::clearList, "Clear List",
     Qt::CTRL | Qt::SHIFT | Qt::Key_Delete, "Ctrl+Shift+Delete", KeyScope::SourceList},
    {ids::kChooseOutputFile, ids::kImageOpenFolder, &CMainDlg::chooseOutputFile,
     "Choose Output File", Qt::CTRL | Qt::Key_O, "Ctrl+O", KeyScope::Window},
    {ids::kChooseOutputFolder, ids::kImageClosedFolder, &CMainDlg::chooseOutputFolder,
     "Choose Output Folder", Qt::CTRL | Qt::SHIFT | Qt::Key_O, "Ctrl+Shift+O", KeyScope::Window},
};

// A row of the source list. A path too long for the list is shown with its middle cut out, so
// that the file's name stays in view; the tooltip shows the whole path.
class SourceRow : public QTreeWidgetItem {
  public:
    using QTreeWidgetItem::QTreeWidgetItem;

    QVariant data(int column, int role) const override {
        return QTreeWidgetItem::data(column, role == Qt::ToolTipRole ? Qt::DisplayRole : role);
    }
};

// A control of the form and its key in the settings file, in the order the keys are read and
// written after the source list.
struct FormSetting {
    const char* key;
    int id;
    bool isCheckBox;  // else an edit field
};
constexpr FormSetting kFormSettings[] = {
    {"ExtractFields", ids::kExtractFields, true},
    {"DomainsFields", ids::kDomainsFields, false},
    {"Exclude", ids::kExclude, true},
    {"Output", ids::kOutput, false},
    {"Single", ids::kSingleFile, true},
    {"PerFile", ids::kPerFile, true},
    {"Suffix", ids::kSuffix, false},
    {"DelimTab", ids::kDelimTab, true},
    {"DelimComma", ids::kDelimComma, true},
    {"Delimiters", ids::kDelimiters, false},
    {"EmailsOnly", ids::kEmailsOnly, true},
    {"Sort", ids::kSort, true},
};
// Read only when Sort is checked, written always, after the others.
constexpr FormSetting kDeDupSetting = {"DeDup", ids::kDeDup, true};

// The window's place and size when it was last closed (when not maximised): the top left corner
// of its frame, and the size of its inside. Written after the form's keys once the window has
// been shown.
constexpr const char* kPlacementKeys[] = {"WindowLeft", "WindowTop", "WindowWidth", "WindowHeight"};
constexpr const char kMaximizedKey[] = "WindowMaximized";

// The names of the controls, as tests and accessibility tools know them.
const std::pair<int, const char*> kControlNames[] = {
    {ids::kAbout, "about"},
    {ids::kCheckAll, "checkAll"},
    {ids::kUncheckAll, "uncheckAll"},
    {ids::kAddFile, "addFile"},
    {ids::kRemoveFile, "removeFile"},
    {ids::kClearList, "clearList"},
    {ids::kMoveUp, "moveUp"},
    {ids::kMoveDown, "moveDown"},
    {ids::kExtractFields, "extractFields"},
    {ids::kDomainsFields, "domainsFields"},
    {ids::kExclude, "exclude"},
    {ids::kOutput, "output"},
    {ids::kChooseOutputFile, "chooseOutputFile"},
    {ids::kChooseOutputFolder, "chooseOutputFolder"},
    {ids::kSingleFile, "singleFile"},
    {ids::kPerFile, "perFile"},
    {ids::kDelimTab, "delimTab"},
    {ids::kDelimComma, "delimComma"},
    {ids::kDelimiters, "delimiters"},
    {ids::kSuffix, "suffix"},
    {ids::kEmailsOnly, "emailsOnly"},
    {ids::kSort, "sort"},
    {ids::kDeDup, "deDup"},
    {ids::kStart, "start"},
    {ids::kSiteLink, "siteLink"},
    {ids::kSourceList, "sourceList"},
};

// Whether `a` comes before `b` in the order a file manager shows names in: letter case aside,
// and a run of digits by its value ("list 2" before "list 10"); names equal so are ordered by
// their characters.
bool comesBefore(const QString& a, const QString& b) {
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype endA = i, endB = j;
            while (endA < a.size() && a[endA].isDigit())
                ++endA;
            while (endB < b.size() && b[endB].isDigit())
                ++endB;
            // The values without their leading zeros: the longer is the larger, else the first
            // digit that differs tells.
            QStringView numberA = QStringView(a).sliced(i, endA - i);
            QStringView numberB = QStringView(b).sliced(j, endB - j);
            while (numberA.size() > 1 && numberA.front() == QLatin1Char('0'))
                numberA = numberA.sliced(1);
            while (numberB.size() > 1 && numberB.front() == QLatin1Char('0'))
                numberB = numberB.sliced(1);
            if (numberA.size() != numberB.size())
                return numberA.size() < numberB.size();
            if (const int order = numberA.compare(numberB); order != 0)
                return order < 0;
            i = endA;
            j = endB;
            continue;
        }
        const QChar x = a[i].toCaseFolded(), y = b[j].toCaseFolded();
        if (x != y)
            return x < y;
        ++i;
        ++j;
    }
    if (a.size() - i != b.size() - j)
        return a.size() - i < b.size() - j;
    return a < b;
}

// The regular files directly in `folder` (and links to such files), hidden ones aside, in the
// order a file manager shows them.
QStringList filesIn(const QString& folder) {
    QStringList files;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files, QDir::NoSort);
    for (const QFileInfo& entry : entries) {
        if (entry.isFile())
            files << entry.absoluteFilePath();
    }
    std::sort(files.begin(), files.end(), comesBefore);
    return files;
}

// The room the main window may take on the screen it opens on.
QSize screenRoom() {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry().size() : QSize();
}

std::string rowKey(const char* prefix, int row) {
    return prefix + std::to_string(row);
}

// Whether `text` is a web address ("http://...", "ftp://...") rather than a path: its first
// colon ends a URL scheme. A colon as the second character follows a drive letter ("C:\out\"),
// and a colon after a separator is part of a folder's name.
bool isWebAddress(const QString& text) {
    const int colon = text.indexOf(QLatin1Char(':'));
    if (colon < 2 || !text[0].isLetter())
        return false;
    for (int i = 1; i < colon; ++i) {
        const QChar c = text[i];
        if (!(c.isLetterOrNumber() || c == QLatin1Char('+') || c == QLatin1Char('-') ||
              c == QLatin1Char('.'))) {
            return false;
        }
    }
    return true;
}

bool endsWithSeparator(const QString& path) {
    return path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\'));
}

std::string utf8Bytes(const QString& text) {
    return text.toUtf8().toStdString();
}

framework::TemplateDialog::ControlFactories customControls() {
    framework::TemplateDialog::ControlFactories factories;
    factories[ids::kSiteLink] = [](QWidget* parent) { return new CBitmapHyperLink(parent); };
    factories[ids::kSourceList] = [](QWidget* parent) { return new CFileDropListView(parent); };
    factories[ids::kOutput] = [](QWidget* parent) { return new CFileDropEdit(parent); };
    for (const PictureButton& button : kPictureButtons) {
        factories[button.id] = [](QWidget* parent) { return new CButtonEx(parent); };
    }
    return factories;
}

}  // namespace

CMainDlg::CMainDlg(QWidget* parent)
    : CPageTemplate("varnok.ini", resources::mainDialogTemplate(), customControls(), parent,
                    screenRoom()),
      siteLink_(control<CBitmapHyperLink>(ids::kSiteLink)),
      sourceList_(control<CFileDropListView>(ids::kSourceList)),
      output_(control<CFileDropEdit>(ids::kOutput)),
      instance_(std::make_unique<InstanceSlot>(QString::fromStdString(settingsPath()))) {
    setWindowIcon(resources::iconResource(ids::kAppIcon));
    for (const auto& [id, name] : kControlNames) {
        if (QWidget* widget = control(id))
            widget->setObjectName(QLatin1String(name));
    }

    setUpSiteLink(siteLink_);

    images_ =
        framework::ImageList(resources::bitmapResource(ids::kButtonImages), 16, qRgb(255, 0, 255));

    // Rows carry check boxes; the one column spans the list but for a margin, also when the
    // window grows.
    sourceList_->setColumnCount(1);
    sourceList_->setHeaderLabels({QStringLiteral("File Name")});
    sourceList_->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    sourceList_->header()->setStretchLastSection(false);
    sourceList_->setColumnWidth(0, sourceList_->contentsRect().width() - 18);
    sourceList_->setTextElideMode(Qt::ElideMiddle);

    for (const PictureButton& picture : kPictureButtons) {
        auto* button = control<CButtonEx>(picture.id);
        button->setImageList(&images_);
        button->setImages(picture.image);
        button->setText(QString());
        button->setToolTip(QStringLiteral("%1 (%2)").arg(QLatin1String(picture.name),
                                                         QLatin1String(picture.keyName)));
        connect(button, &QAbstractButton::clicked, this, picture.command);
        const bool inList = picture.scope == KeyScope::SourceList;
        auto* key = new QShortcut(QKeySequence(picture.key),
                                  inList ? static_cast<QWidget*>(sourceList_) : this);
        key->setContext(inList ? Qt::WidgetShortcut : Qt::WindowShortcut);
        connect(key, &QShortcut::activated, this, picture.command);
    }
    setUpSourceListMenu();

    connect(sourceList_, &CFileDropListView::fileDropped, this, &CMainDlg::OnFileDropped);
    // A row selected, checked, added or removed.
    connect(sourceList_, &QTreeWidget::itemSelectionChanged, this, &CMainDlg::UpdateListButtons);
    connect(sourceList_, &QTreeWidget::itemChanged, this, &CMainDlg::UpdateListButtons);
    connect(sourceList_->model(), &QAbstractItemModel::rowsInserted, this,
            &CMainDlg::UpdateListButtons);
    connect(sourceList_, &QTreeWidget::itemDoubleClicked, this, &CMainDlg::editSelectedFile);
    sourceList_->installEventFilter(this);
    connect(output_, &QLineEdit::textChanged, this, &CMainDlg::updateOutputTooltip);
    output_->installEventFilter(this);

    const std::pair<int, void (CMainDlg::*)()> commands[] = {
        {ids::kAbout, &CMainDlg::showAbout},
        {ids::kStart, &CMainDlg::StartExtraction},
        {ids::kSort, &CMainDlg::applySortRule},
    };
    for (const auto& [id, command] : commands)
        connect(control<QAbstractButton>(id), &QAbstractButton::clicked, this, command);

    checkBox(ids::kDelimTab)->setChecked(true);
    checkBox(ids::kDelimComma)->setChecked(true);
    field(ids::kDelimiters)->setText(QStringLiteral(";|"));

    LoadSettings();

    sourceList_->setEnabled(true);
    control(ids::kAddFile)->setEnabled(true);
    control(ids::kDeDup)->setEnabled(checkBox(ids::kSort)->isChecked());
    UpdateListButtons();
    updateOutputTooltip();
    restorePlacement();
}

CMainDlg::~CMainDlg() = default;

int CMainDlg::instanceNumber() const {
    return instance_->number();
}

void CMainDlg::setUpSourceListMenu() {
    for (const PictureButton& picture : kPictureButtons) {
        if (picture.scope != KeyScope::SourceList)
            continue;
        auto* action = new QAction(QLatin1String(picture.name), this);
        // The key is shown in the menu; the list's own shortcut gives the command.
        action->setShortcut(QKeySequence(picture.key));
        action->setShortcutVisibleInContextMenu(true);
        action->setData(picture.id);
        connect(action, &QAction::triggered, this, picture.command);
        listActions_ << action;
    }
    sourceList_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(sourceList_, &QWidget::customContextMenuRequested, this, &CMainDlg::showSourceListMenu);
}

void CMainDlg::showSourceListMenu(const QPoint& position) {
    // A right click on a row selects it first, as a click does.
    if (QTreeWidgetItem* item = sourceList_->itemAt(position))
        sourceList_->setCurrentItem(item);
    // Grouped as the buttons are: the check marks, the order, then adding and removing rows.
    QMenu menu(this);
    for (QAction* action : listActions_) {
        const int id = action->data().toInt();
        if (id == ids::kMoveUp || id == ids::kAddFile)
            menu.addSeparator();
        menu.addAction(action);
    }
    menu.exec(sourceList_->viewport()->mapToGlobal(position));
}

QCheckBox* CMainDlg::checkBox(int id) const {
    return control<QCheckBox>(id);
}

QLineEdit* CMainDlg::field(int id) const {
    return control<QLineEdit>(id);
}

void CMainDlg::LoadSettings() {
    const platform::ProfileFile settings = readSettings();
    auto text = [&](const std::string& key, const QString& fallback) {
        std::string value;
        if (!settings.Find(kSection, key, &value))
            return fallback;
        return QString::fromUtf8(value).left(kMaxFormText);
    };
    auto load = [&](const FormSetting& setting) {
        if (setting.isCheckBox) {
            QCheckBox* box = checkBox(setting.id);
            box->setChecked(settings.GetInt(kSection, setting.key, box->isChecked() ? 1 : 0) != 0);
        } else {
            QLineEdit* edit = field(setting.id);
            edit->setText(text(setting.key, edit->text().left(kMaxFormText)));
        }
    };

    const int rows = settings.GetInt(kSection, "InFileN", 0);
    for (int row = 1; row <= rows; ++row) {
        QString path = text(rowKey("InFileName", row), QString());
        bool checked = settings.GetInt(kSection, rowKey("InFileChecked", row), 0) != 0;
        appendRow(path, checked);
    }
    for (const FormSetting& setting : kFormSettings)
        load(setting);
    if (checkBox(ids::kSort)->isChecked())
        load(kDeDupSetting);
}

void CMainDlg::SaveSettings() {
    platform::ProfileFile settings = readSettings();
    auto save = [&](const FormSetting& setting) {
        if (setting.isCheckBox) {
            settings.SetInt(kSection, setting.key, checkBox(setting.id)->isChecked() ? 1 : 0);
        } else {
            settings.SetString(kSection, setting.key,
                               field(setting.id)->text().left(kMaxFormText).toStdString());
        }
    };

    const int rows = sourceList_->topLevelItemCount();
    settings.SetInt(kSection, "InFileN", rows);
    for (int i = 0; i < rows; ++i) {
        const QTreeWidgetItem* item = sourceList_->topLevelItem(i);
        settings.SetString(kSection, rowKey("InFileName", i + 1),
                           item->text(0).left(kMaxFormText).toStdString());
        settings.SetInt(kSection, rowKey("InFileChecked", i + 1),
                        item->checkState(0) == Qt::Checked ? 1 : 0);
    }
    for (const FormSetting& setting : kFormSettings)
        save(setting);
    save(kDeDupSetting);
    if (shownOnce_) {
        // The frame's corner of the window when not maximised.
        const QRect normal = normalGeometry();
        const QPoint corner = normal.topLeft() - normalFrameOffset_;
        const int values[] = {corner.x(), corner.y(), normal.width(), normal.height()};
        for (std::size_t i = 0; i < std::size(kPlacementKeys); ++i)
            settings.SetInt(kSection, kPlacementKeys[i], values[i]);
        settings.SetInt(kSection, kMaximizedKey, isMaximized() ? 1 : 0);
    }
    writeSettings(settings);
}

void CMainDlg::restorePlacement() {
    const platform::ProfileFile settings = readSettings();
    std::optional<QRect> saved;
    int values[std::size(kPlacementKeys)];
    bool complete = true;
    for (std::size_t i = 0; i < std::size(kPlacementKeys); ++i) {
        std::string text;
        complete = complete && settings.Find(kSection, kPlacementKeys[i], &text);
        values[i] = settings.GetInt(kSection, kPlacementKeys[i], 0);
    }
    // Until the window manager has framed the window its frame is a guess; the frame's corner
    // is placed where it was, whatever the frame.
    const QMargins frame = likelyFrame();
    const QPoint inside(frame.left(), frame.top());
    if (complete && values[2] > 0 && values[3] > 0)
        saved = QRect(QPoint(values[0], values[1]) + inside, QSize(values[2], values[3]));

    // The screen the window was on, or else the first.
    QScreen* screen = saved ? QGuiApplication::screenAt(saved->center()) : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect geometry = openingGeometry(saved, designedSize(), screen->availableGeometry(),
                                           frame, instanceNumber(), frame.top());
    // A screen too small for the designed size, even with the smaller font, takes what it has.
    setMinimumSize(minimumSize().boundedTo(geometry.size()));
    resize(geometry.size());
    move(geometry.topLeft() - inside);
    if (settings.GetInt(kSection, kMaximizedKey, 0) != 0)
        setWindowState(windowState() | Qt::WindowMaximized);
}

void CMainDlg::keepOnScreen() {
    if (isMaximized() || isFullScreen())
        return;
    QScreen* screen = this->screen();
    if (!screen)
        return;
    // The frame the window manager gave the window; until it has said, the window lies where
    // it was placed with the likely frame.
    const QRect outer = frameGeometry();
    const QMargins frame(geometry().left() - outer.left(), geometry().top() - outer.top(),
                         outer.right() - geometry().right(), outer.bottom() - geometry().bottom());
    if (frame.isNull())
        return;
    const QRect kept = keptOnScreen(geometry(), screen->availableGeometry(), frame);
    if (kept == geometry())
        return;
    setMinimumSize(minimumSize().boundedTo(kept.size()));
    setGeometry(kept);
}

void CMainDlg::moveEvent(QMoveEvent* event) {
    CPageTemplate::moveEvent(event);
    const QPoint offset = geometry().topLeft() - frameGeometry().topLeft();
    if (isVisible() && windowState() == Qt::WindowNoState && !offset.isNull())
        normalFrameOffset_ = offset;
}

void CMainDlg::showEvent(QShowEvent* event) {
    CPageTemplate::showEvent(event);
    if (shownOnce_)
        return;
    shownOnce_ = true;
    // The window manager frames the window once it is mapped.
    QTimer::singleShot(0, this, &CMainDlg::keepOnScreen);
}

void CMainDlg::appendRow(const QString& path, bool checked) {
    auto* item = new SourceRow(sourceList_, {path});
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable |
                   Qt::ItemNeverHasChildren);
    item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

void CMainDlg::selectRow(int row) {
    QTreeWidgetItem* item = sourceList_->topLevelItem(row);
    if (!item)
        return;
    sourceList_->setCurrentItem(item);
    sourceList_->scrollToItem(item);
}

void CMainDlg::AddSourceFile(const QString& path) {
    appendRow(path, true);
    selectRow(sourceList_->topLevelItemCount() - 1);
    UpdateListButtons();
}

void CMainDlg::MoveSourceFile(int from, int to) {
    const int rows = sourceList_->topLevelItemCount();
    if (from == to || from < 0 || to < 0 || from >= rows || to >= rows)
        return;
    // The row moves whole: its path and its check mark go with it.
    QTreeWidgetItem* item = sourceList_->takeTopLevelItem(from);
    sourceList_->insertTopLevelItem(to, item);
    selectRow(to);
}

void CMainDlg::RemoveSourceFile(int index) {
    if (index < 0 || index >= sourceList_->topLevelItemCount())
        return;
    delete sourceList_->takeTopLevelItem(index);
    if (selectedRow() < 0) {
        const int rows = sourceList_->topLevelItemCount();
        if (index < rows) {
            selectRow(index);
        } else if (index > 0) {
            selectRow(index - 1);
        }
    }
    UpdateListButtons();
}

void CMainDlg::EditSourceFile(int index) {
    QTreeWidgetItem* item = index >= 0 ? sourceList_->topLevelItem(index) : nullptr;
    if (!item)
        return;
    QString initialName = item->text(0);
    if (initialName.startsWith(QLatin1String("ftp://"), Qt::CaseInsensitive) ||
        initialName.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)) {
        initialName.clear();
    } else if (initialName.startsWith(QLatin1String("file://"), Qt::CaseInsensitive)) {
        initialName.remove(0, 7);
    }
    if (auto chosen = StandardDialogs::current().openFileName(this, initialName))
        item->setText(0, *chosen);
}

void CMainDlg::addSources(const QStringList& paths) {
    for (const QString& path : paths) {
        if (QFileInfo(path).isDir()) {
            for (const QString& file : filesIn(path))
                AddSourceFile(file);
        } else {
            AddSourceFile(path);
        }
    }
}

void CMainDlg::OnFileDropped(const QString& path) {
    addSources({path});
}

int CMainDlg::selectedRow() const {
    int first = -1;
    for (const QTreeWidgetItem* item : sourceList_->selectedItems()) {
        int row = sourceList_->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(item));
        if (first < 0 || row < first)
            first = row;
    }
    return first;
}

void CMainDlg::UpdateListButtons() {
    const int selected = selectedRow();
    const int rows = sourceList_->topLevelItemCount();
    control(ids::kRemoveFile)->setEnabled(selected >= 0);
    control(ids::kCheckAll)->setEnabled(rows > 0);
    control(ids::kUncheckAll)->setEnabled(rows > 0);
    control(ids::kClearList)->setEnabled(rows > 0);
    control(ids::kMoveUp)->setEnabled(selected > 0);
    control(ids::kMoveDown)->setEnabled(selected >= 0 && selected < rows - 1);
    for (QAction* action : listActions_)
        action->setEnabled(control(action->data().toInt())->isEnabled());
}

void CMainDlg::addFile() {
    addSources(StandardDialogs::current().openFileNames(this));
}

void CMainDlg::setAllChecks(bool checked) {
    for (int i = 0; i < sourceList_->topLevelItemCount(); ++i)
        sourceList_->topLevelItem(i)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

void CMainDlg::checkAll() {
    setAllChecks(true);
}

void CMainDlg::uncheckAll() {
    setAllChecks(false);
}

void CMainDlg::moveUp() {
    const int selected = selectedRow();
    if (selected > 0)
        MoveSourceFile(selected, selected - 1);
}

void CMainDlg::moveDown() {
    const int selected = selectedRow();
    if (selected >= 0)
        MoveSourceFile(selected, selected + 1);
}

void CMainDlg::removeSelectedFile() {
    RemoveSourceFile(selectedRow());
}

void CMainDlg::clearList() {
    sourceList_->clear();
    UpdateListButtons();
}

void CMainDlg::editSelectedFile() {
    EditSourceFile(selectedRow());
}

void CMainDlg::chooseOutputFile() {
    QString initialName = output_->text();
    if (isWebAddress(initialName)) {
        initialName.clear();
    } else if (!endsWithSeparator(initialName) && outputIsExistingFolder()) {
        // A folder: the chooser opens in it, with no name typed.
        initialName += QLatin1Char('/');
    }
    if (auto chosen = StandardDialogs::current().saveFileName(this, initialName))
        output_->setText(*chosen);
}

void CMainDlg::chooseOutputFolder() {
    QString initialFolder = output_->text();
    if (isWebAddress(initialFolder))
        initialFolder.clear();
    auto chosen = StandardDialogs::current().folderName(
        this, QStringLiteral("Select output directory"), initialFolder);
    if (!chosen || chosen->isEmpty())
        return;
    // The trailing separator makes the output a folder.
    QString folder = *chosen;
    if (!endsWithSeparator(folder))
        folder += QLatin1Char('/');
    output_->setText(folder);
}

void CMainDlg::applySortRule() {
    const bool sorted = checkBox(ids::kSort)->isChecked();
    if (!sorted)
        checkBox(ids::kDeDup)->setChecked(false);
    control(ids::kDeDup)->setEnabled(sorted);
}

void CMainDlg::showAbout() {
    CAboutDlg about(this);
    about.exec();
}

FormValues CMainDlg::formValues() const {
    FormValues form;
    for (int i = 0; i < sourceList_->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = sourceList_->topLevelItem(i);
        form.rows.push_back({utf8Bytes(item->text(0)), item->checkState(0) == Qt::Checked});
    }
    form.domains = utf8Bytes(field(ids::kDomainsFields)->text());
    form.output = utf8Bytes(output_->text());
    form.outputIsExistingFolder = outputIsExistingFolder();
    form.suffix = utf8Bytes(field(ids::kSuffix)->text());
    form.additionalDelimiters = utf8Bytes(field(ids::kDelimiters)->text());
    const auto checked = [this](int id) { return checkBox(id)->isChecked(); };
    form.fields = checked(ids::kExtractFields);
    form.exclude = checked(ids::kExclude);
    form.singleFile = checked(ids::kSingleFile);
    form.perSource = checked(ids::kPerFile);
    form.delimTab = checked(ids::kDelimTab);
    form.delimComma = checked(ids::kDelimComma);
    form.emailsOnly = checked(ids::kEmailsOnly);
    form.sort = checked(ids::kSort);
    form.deDup = checked(ids::kDeDup);
    return form;
}

std::optional<RunArguments> CMainDlg::prepareRun() {
    std::variant<RunArguments, Refusal> built = buildRunArguments(formValues());
    if (const Refusal* refusal = std::get_if<Refusal>(&built)) {
        StandardDialogs::current().showMessage(this, QStringLiteral("Error"),
                                               QString::fromStdString(refusal->message),
                                               StandardDialogs::Icon::Error);
        // As a key would move it, so that the control shows that it has the focus once the
        // window is active again.
        if (QWidget* mend = control(refusal->control)) {
            mend->setFocus(Qt::TabFocusReason);
            setAttribute(Qt::WA_KeyboardFocusChange);
        }
        if (refusal->row >= 0)
            selectRow(refusal->row);
        return std::nullopt;
    }
    return std::get<RunArguments>(std::move(built));
}

bool CMainDlg::BuildArguments(std::string* sources, std::string* domains, std::string* output,
                              std::string* options) {
    std::optional<RunArguments> run = prepareRun();
    if (!run)
        return false;
    *sources = std::move(run->sources);
    *domains = std::move(run->domains);
    *output = std::move(run->output);
    *options = std::move(run->options);
    return true;
}

void CMainDlg::StartExtraction() {
    SaveSettings();
    std::optional<RunArguments> run = prepareRun();
    if (!run)
        return;
    RunFacts facts;
    {
        CProgressDlg progress(this);
        progress.setJob(run->job);
        progress.Execute(run->sources.data(), run->domains.data(), run->output.c_str(),
                         run->options.data());
        facts = progress.facts();
    }
    showEnding(facts);
}

void CMainDlg::showEnding(const RunFacts& facts) {
    const RunEnding ending = describeRun(facts);
    QList<StandardDialogs::Action> actions;
    if (ending.offerRemoveRunFiles) {
        const std::vector<WrittenFile> runFiles = facts.written.runFiles;
        actions.push_back({QStringLiteral("Remove Run Files"),
                           [runFiles] { return QString::fromStdString(removeRunFiles(runFiles)); },
                           true});
    }
    if (ending.offerOpenFolder) {
        const QString folder = QString::fromStdString(facts.written.folder);
        actions.push_back({QStringLiteral("Open Folder"),
                           [folder] {
                               if (StandardDialogs::current().openFolder(folder))
                                   return QString();
                               return QStringLiteral("The folder could not be opened: ") + folder;
                           },
                           false});
    }
    StandardDialogs::Icon icon = StandardDialogs::Icon::Information;
    if (ending.ending == Ending::DoneWithErrors)
        icon = StandardDialogs::Icon::Error;
    if (ending.ending == Ending::Stopped)
        icon = StandardDialogs::Icon::Warning;
    StandardDialogs::current().showResult(this, windowTitle(), QString::fromStdString(ending.text),
                                          QString::fromStdString(ending.details), icon, actions);
}

void CMainDlg::closeEvent(QCloseEvent* event) {
    SaveSettings();
    // Not QDialog's close, which would reject the dialog and, with reject() doing nothing, keep
    // it open.
    event->accept();
}

bool CMainDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == sourceList_ && event->type() == QEvent::KeyPress &&
        selectRowByKey(*static_cast<QKeyEvent*>(event))) {
        return true;
    }
    if (watched == sourceList_ && event->type() == QEvent::Resize)
        sourceList_->setColumnWidth(0, sourceList_->contentsRect().width() - 18);
    // A folder may have been made or removed since the text changed.
    if (watched == output_ && event->type() == QEvent::ToolTip)
        updateOutputTooltip();
    return CPageTemplate::eventFilter(watched, event);
}

bool CMainDlg::outputIsExistingFolder() const {
    // The engine reads a backslash as a separator.
    QString path = output_->text();
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return !path.isEmpty() && QFileInfo(path).isDir();
}

void CMainDlg::updateOutputTooltip() {
    output_->setToolTip(QString::fromStdString(outputTooltip(
        utf8Bytes(output_->text()), utf8Bytes(QDir::currentPath()), outputIsExistingFolder())));
}

bool CMainDlg::selectRowByKey(const QKeyEvent& event) {
    const int rows = sourceList_->topLevelItemCount();
    if (rows == 0 || selectedRow() >= 0 || (event.modifiers() & ~Qt::KeypadModifier))
        return false;
    QTreeWidgetItem* current = sourceList_->currentItem();
    switch (event.key()) {
        case Qt::Key_Home:
            selectRow(0);
            return true;
        case Qt::Key_End:
            selectRow(rows - 1);
            return true;
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Left:
        case Qt::Key_Right:
            selectRow(current ? sourceList_->indexOfTopLevelItem(current) : 0);
            return true;
        default:
            return false;
    }
}
