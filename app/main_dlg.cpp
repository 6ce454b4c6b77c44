#include "app/main_dlg.h"

#include "controls/bitmap_hyper_link.h"
#include "controls/button_ex.h"
#include "controls/file_drop_edit.h"
#include "controls/file_drop_list_view.h"
#include "resources/dialog_templates.h"
#include "resources/maker.h"
#include "resources/pictures.h"
#include "resources/resource_ids.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QScreen>
#include <QTreeWidget>
#include <string>

namespace {

// The picture buttons and the image each shows, in the order they are set up.
struct PictureButton {
    int id;
    int image;
};
constexpr PictureButton kPictureButtons[] = {
    {ids::kCheckAll, ids::kImageTickedBoxes},
    {ids::kUncheckAll, ids::kImageEmptyBoxes},
    {ids::kMoveUp, ids::kImageArrowUp},
    {ids::kMoveDown, ids::kImageArrowDown},
    {ids::kAddFile, ids::kImageOpenFolder},
    {ids::kRemoveFile, ids::kImageCross},
    {ids::kClearList, ids::kImageEraser},
    {ids::kChooseOutputFile, ids::kImageOpenFolder},
    {ids::kChooseOutputFolder, ids::kImageClosedFolder},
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

std::string RowKey(const char* prefix, int row) {
    return prefix + std::to_string(row);
}

framework::TemplateDialog::ControlFactories CustomControls() {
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
    : CPageTemplate("varnok.ini", resources::MainDialogTemplate(), CustomControls(), parent),
      m_siteLink(control<CBitmapHyperLink>(ids::kSiteLink)),
      m_sourceList(control<CFileDropListView>(ids::kSourceList)),
      m_output(control<CFileDropEdit>(ids::kOutput)) {
    if (QScreen* screen = this->screen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
    setWindowIcon(resources::IconResource(ids::kAppIcon));

    m_siteLink->setTarget(QString::fromUtf8(maker::kSiteUrl));
    m_siteLink->setLabel(QString::fromUtf8(maker::kSiteAddress));
    m_siteLink->setLinkColor(QColor(0, 0, 255));
    m_siteLink->setVisitedColor(QColor(0, 0, 255));

    m_images =
        framework::ImageList(resources::BitmapResource(ids::kButtonImages), 16, qRgb(255, 0, 255));

    // Rows carry check boxes; the one column spans the list but for a margin.
    m_sourceList->setColumnCount(1);
    m_sourceList->setHeaderLabels({QStringLiteral("File Name")});
    m_sourceList->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_sourceList->header()->setStretchLastSection(false);
    m_sourceList->setColumnWidth(0, m_sourceList->contentsRect().width() - 18);

    for (const PictureButton& picture : kPictureButtons) {
        auto* button = control<CButtonEx>(picture.id);
        button->setImageList(&m_images);
        button->setImages(picture.image);
        button->setText(QString());
    }

    connect(m_sourceList, &CFileDropListView::fileDropped, this, &CMainDlg::OnFileDropped);

    CheckBox(ids::kDelimTab)->setChecked(true);
    CheckBox(ids::kDelimComma)->setChecked(true);
    Field(ids::kDelimiters)->setText(QStringLiteral(";|"));

    LoadSettings();

    m_sourceList->setEnabled(true);
    control(ids::kAddFile)->setEnabled(true);
    control(ids::kDeDup)->setEnabled(CheckBox(ids::kSort)->isChecked());
    UpdateListButtons();
}

QCheckBox* CMainDlg::CheckBox(int id) const {
    return control<QCheckBox>(id);
}

QLineEdit* CMainDlg::Field(int id) const {
    return control<QLineEdit>(id);
}

void CMainDlg::LoadSettings() {
    const platform::ProfileFile settings = ReadSettings();
    auto text = [&](const std::string& key, const QString& fallback) {
        std::string value;
        if (!settings.Find(kSection, key, &value))
            return fallback;
        return QString::fromUtf8(value).left(kMaxFormText);
    };
    auto load = [&](const FormSetting& setting) {
        if (setting.isCheckBox) {
            QCheckBox* box = CheckBox(setting.id);
            box->setChecked(settings.GetInt(kSection, setting.key, box->isChecked() ? 1 : 0) != 0);
        } else {
            QLineEdit* field = Field(setting.id);
            field->setText(text(setting.key, field->text().left(kMaxFormText)));
        }
    };

    const int rows = settings.GetInt(kSection, "InFileN", 0);
    for (int row = 1; row <= rows; ++row) {
        QString path = text(RowKey("InFileName", row), QString());
        bool checked = settings.GetInt(kSection, RowKey("InFileChecked", row), 0) != 0;
        AppendRow(path, checked);
    }
    for (const FormSetting& setting : kFormSettings)
        load(setting);
    if (CheckBox(ids::kSort)->isChecked())
        load(kDeDupSetting);
}

void CMainDlg::SaveSettings() {
    platform::ProfileFile settings = ReadSettings();
    auto save = [&](const FormSetting& setting) {
        if (setting.isCheckBox) {
            settings.SetInt(kSection, setting.key, CheckBox(setting.id)->isChecked() ? 1 : 0);
        } else {
            settings.SetString(kSection, setting.key,
                               Field(setting.id)->text().left(kMaxFormText).toStdString());
        }
    };

    const int rows = m_sourceList->topLevelItemCount();
    settings.SetInt(kSection, "InFileN", rows);
    for (int i = 0; i < rows; ++i) {
        const QTreeWidgetItem* item = m_sourceList->topLevelItem(i);
        settings.SetString(kSection, RowKey("InFileName", i + 1),
                           item->text(0).left(kMaxFormText).toStdString());
        settings.SetInt(kSection, RowKey("InFileChecked", i + 1),
                        item->checkState(0) == Qt::Checked ? 1 : 0);
    }
    for (const FormSetting& setting : kFormSettings)
        save(setting);
    save(kDeDupSetting);
    WriteSettings(settings);
}

void CMainDlg::AppendRow(const QString& path, bool checked) {
    auto* item = new QTreeWidgetItem(m_sourceList, {path});
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable |
                   Qt::ItemNeverHasChildren);
    item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

void CMainDlg::AddSourceFile(const QString& path) {
    AppendRow(path, true);
    QTreeWidgetItem* item = m_sourceList->topLevelItem(m_sourceList->topLevelItemCount() - 1);
    m_sourceList->setCurrentItem(item);
    m_sourceList->scrollToItem(item);
    UpdateListButtons();
}

void CMainDlg::OnFileDropped(const QString& path) {
    AddSourceFile(path);
}

int CMainDlg::SelectedRow() const {
    int first = -1;
    for (const QTreeWidgetItem* item : m_sourceList->selectedItems()) {
        int row = m_sourceList->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(item));
        if (first < 0 || row < first)
            first = row;
    }
    return first;
}

void CMainDlg::UpdateListButtons() {
    const int selected = SelectedRow();
    const int rows = m_sourceList->topLevelItemCount();
    control(ids::kRemoveFile)->setEnabled(selected >= 0);
    control(ids::kCheckAll)->setEnabled(rows > 0);
    control(ids::kUncheckAll)->setEnabled(rows > 0);
    control(ids::kClearList)->setEnabled(rows > 0);
    control(ids::kMoveUp)->setEnabled(selected > 0);
    control(ids::kMoveDown)->setEnabled(selected >= 0 && selected < rows - 1);
}

void CMainDlg::closeEvent(QCloseEvent* event) {
    SaveSettings();
    // Not QDialog's close, which would reject the dialog and, with reject() doing nothing, keep
    // it open.
    event->accept();
}
