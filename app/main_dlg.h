// SPDX-License-Identifier: MIT
// CMainDlg: the program's main window, the form in which a user assembles an extraction job,
// built from dialog template 129 with the custom controls in place of the standard ones.
//
// It manages the source list, opens the choosers, builds the engine's arguments and runs the job
// behind a modal progress dialog. Each picture button's command also has a key, which its
// tooltip and the list's context menu name, since Space does not press a picture button; Enter
// starts the job from anywhere but a push button or the link. The form lives in its controls,
// read from the settings file when the dialog is made and written back on Start and on closing,
// together with the window's place and size; the window opens whole on the screen, a step away
// from the program's other windows open on the same settings file. The dialog owns its controls
// and the button images and is for the user-interface thread only.
#pragma once

#include "app/form_request.h"
#include "app/page_template.h"
#include "framework/image_list.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <string>

class CBitmapHyperLink;
class InstanceSlot;
class QAction;
class CFileDropEdit;
class CFileDropListView;
class QCheckBox;
class QKeyEvent;
class QLineEdit;
struct RunFacts;

class CMainDlg : public CPageTemplate {
    Q_OBJECT

  public:
    explicit CMainDlg(QWidget* parent = nullptr);
    ~CMainDlg() override;

    // Fills the form from the settings file; a key that is missing leaves its control as it is.
    void LoadSettings();
    // Writes the whole form to the settings file, keeping the file's other keys.
    void SaveSettings();

    // Appends a checked row for `path`, selects it and scrolls it into view.
    void AddSourceFile(const QString& path);
    // Appends a row for each of `paths` in turn; a folder gives a row for each regular file
    // directly in it (hidden ones aside), in name order, and no row of its own.
    void addSources(const QStringList& paths);
    // Moves row `from` to `to`, keeping its check mark, and selects it. Nothing when the two
    // are equal or either lies outside the list.
    void MoveSourceFile(int from, int to);
    // Deletes row `index` and selects the row that took its place, or else the new last row.
    // Nothing when `index` lies outside the list.
    void RemoveSourceFile(int index);
    // Replaces the path of row `index` with one chosen in the open-file chooser, which starts
    // at the row's path; a web address starts it empty, a "file://" address at its path. The
    // check mark and position stay. Nothing when `index` is negative or the person cancels.
    void EditSourceFile(int index);
    // Enables the list buttons that have something to act on.
    void UpdateListButtons();

    // Turns the form into the four argument strings of ExtractDomains: the checked rows joined
    // by commas, the domains or fields and the output as typed, and the options. Answers false
    // after showing an error message, and putting the focus on the control to mend, when the
    // form cannot be run (see buildRunArguments).
    bool BuildArguments(std::string* sources, std::string* domains, std::string* output,
                        std::string* options);

    // The form's values, as buildRunArguments takes them.
    FormValues formValues() const;

    // The commands of the source list's context menu, with their keys, enabled as their
    // buttons are.
    const QList<QAction*>& sourceListActions() const { return listActions_; }
    // The number of this window among the program's windows open on the same settings file.
    int instanceNumber() const;

  public slots:
    // Saves the form, builds the arguments, runs the job behind the progress dialog and
    // reports how it ended: done (with the elapsed time, the outputs and lines written and a
    // button that opens their folder), done with errors (the same and the failures), or
    // stopped (the incomplete outputs and the run files left, with a button that removes
    // them).
    void StartExtraction();
    // The source list's drop handler: each dropped file becomes a row, and each regular file
    // directly in a dropped folder.
    void OnFileDropped(const QString& path);

    // Add File: every file chosen becomes a row.
    void addFile();
    void checkAll();
    void uncheckAll();
    void moveUp();
    void moveDown();
    void removeSelectedFile();
    void clearList();
    void editSelectedFile();
    void chooseOutputFile();
    void chooseOutputFolder();
    // Remove Duplicates only goes with Sort: clearing Sort clears it, and it is enabled exactly
    // when Sort is checked.
    void applySortRule();
    void showAbout();

    // Escape neither closes nor changes the main window.
    void reject() override {}

  protected:
    // Closing (the close box, the window menu, Alt+F4) saves the form; the program ends when
    // its only window has closed.
    void closeEvent(QCloseEvent* event) override;
    // Once shown, the window is kept whole on the screen with the frame its window manager
    // gave it.
    void showEvent(QShowEvent* event) override;
    // While the window is neither maximised nor minimised, the offset of its inside from its
    // frame's corner is noted, so that its place is kept by that corner.
    void moveEvent(QMoveEvent* event) override;
    // Keys in the source list: see selectRowByKey. The list's column follows its width, and the
    // output field's tooltip is brought up to date when it is shown.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // The arguments of the form, or nothing after its refusal has been shown.
    std::optional<RunArguments> prepareRun();
    void setUpSourceListMenu();
    void showSourceListMenu(const QPoint& position);
    // Opens the window where it was closed, or centred, a step away from other windows.
    void restorePlacement();
    void keepOnScreen();
    void updateOutputTooltip();
    bool outputIsExistingFolder() const;
    void showEnding(const RunFacts& facts);
    QCheckBox* checkBox(int id) const;
    QLineEdit* field(int id) const;
    void appendRow(const QString& path, bool checked);
    void selectRow(int row);
    int selectedRow() const;
    void setAllChecks(bool checked);
    // While no row is selected, the first arrow key, Home or End pressed in the source list
    // selects a row, as the platform's list view does: an arrow key the row with the focus mark
    // (else the first), Home the first and End the last. Qt's list would move the focus mark
    // on without selecting, or do nothing when there is one row. Answers whether it did.
    bool selectRowByKey(const QKeyEvent& event);

    CBitmapHyperLink* siteLink_;
    CFileDropListView* sourceList_;
    CFileDropEdit* output_;
    framework::ImageList images_;
    QList<QAction*> listActions_;
    std::unique_ptr<InstanceSlot> instance_;
    bool shownOnce_ = false;
    // The inside's corner less the frame's the last time the window lay normally on the screen;
    // (0, 0) before that, when the window is placed by its frame's corner.
    QPoint normalFrameOffset_;
};
