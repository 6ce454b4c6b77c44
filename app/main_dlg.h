// CMainDlg: the program's main window, the form in which a user assembles an extraction job.
//
// Built from dialog template 129 with the custom controls in place of the standard ones: the
// source list, the output field, the nine picture buttons and the site link. The form comes
// from the settings file when the dialog is made and goes back to it when the dialog closes.
// The dialog owns its controls and the button images. User-interface thread only.
#pragma once

#include "app/page_template.h"
#include "framework/image_list.h"

#include <QString>

class CBitmapHyperLink;
class CFileDropEdit;
class CFileDropListView;
class QCheckBox;
class QLineEdit;

class CMainDlg : public CPageTemplate {
    Q_OBJECT

  public:
    explicit CMainDlg(QWidget* parent = nullptr);

    // Fills the form from the settings file; a key that is missing leaves its control as it is.
    void LoadSettings();
    // Writes the whole form to the settings file, keeping the file's other keys.
    void SaveSettings();

    // Appends a checked row for `path`, selects it and scrolls it into view.
    void AddSourceFile(const QString& path);
    // Enables the list buttons that have something to act on.
    void UpdateListButtons();

  public slots:
    // The source list's drop handler: each dropped file or folder becomes a row.
    void OnFileDropped(const QString& path);
    // Escape neither closes nor changes the main window.
    void reject() override {}

  protected:
    // Closing (the close box, the window menu, Alt+F4) saves the form; the program ends when
    // its only window has closed.
    void closeEvent(QCloseEvent* event) override;

  private:
    QCheckBox* CheckBox(int id) const;
    QLineEdit* Field(int id) const;
    void AppendRow(const QString& path, bool checked);
    int SelectedRow() const;

    CBitmapHyperLink* m_siteLink;
    CFileDropListView* m_sourceList;
    CFileDropEdit* m_output;
    framework::ImageList m_images;
};
