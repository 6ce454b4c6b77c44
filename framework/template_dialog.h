// SPDX-License-Identifier: MIT
// A dialog built from a dialog template, with its controls looked up by id.
//
// The constructor creates one widget per template row, in template order (which makes it the
// tab order unless the template gives its own), places it at its rectangle converted from dialog
// units on the dialog's font, and applies the row's text and style notes. A label with a
// mnemonic ("&Output File/Folder:") gives the focus to the next tab stop after it in template
// order. A row's widget may be made by a factory the subclass passes, so a custom control takes
// the place of the standard one and is configured as it would be; the dialog owns every widget
// it creates. The dialog has its designed size; a resizable one may grow beyond it, each control
// following its anchor. User-interface thread only.
#pragma once

#include "framework/dialog_template.h"
#include "framework/dialog_units.h"

#include <QDialog>
#include <QFont>
#include <QMargins>
#include <functional>
#include <unordered_map>
#include <vector>

namespace framework {

class TemplateDialog : public QDialog {
    Q_OBJECT

  public:
    // Makes the widget of one control as a child of `parent`. It must be of the class the
    // control's kind is built as, or derived from it: QPushButton, QCheckBox, QLabel (statics),
    // QFrame, QGroupBox, QLineEdit, QTreeWidget, QProgressBar.
    using ControlFactory = std::function<QWidget*(QWidget* parent)>;
    using ControlFactories = std::unordered_map<int, ControlFactory>;  // by control id

    // `room` is the most a resizable dialog may take on the screen, its frame included; when
    // its designed size does not fit there on the template's font, the font is made smaller
    // until it does (see DialogUnits::dialogFont). Empty: the template's font as it is.
    explicit TemplateDialog(const DialogTemplate& dialogTemplate,
                            const ControlFactories& factories = {}, QWidget* parent = nullptr,
                            QSize room = QSize());

    // The control with `id`, or nullptr when the template has none.
    QWidget* control(int id) const;
    template <class Widget>
    Widget* control(int id) const {
        return qobject_cast<Widget*>(control(id));
    }

    const DialogTemplate& dialogTemplate() const { return dialogTemplate_; }
    const DialogUnits& units() const { return units_; }
    // Every control's widget, in template order (the same order as dialogTemplate().controls).
    const std::vector<QWidget*>& controls() const { return controls_; }
    // The dialog's designed size, in pixels: its smallest and its first.
    QSize designedSize() const { return designedSize_; }
    bool isResizable() const;

    // What a title bar and a window frame are likely to take beside a dialog on this desktop,
    // before the window manager has said (generously, so that a window placed by it fits).
    static QMargins likelyFrame();

  protected:
    // Enter presses the focused push button, else the default button, else nothing. A flat
    // button (a picture button) is not pressed by Enter.
    void keyPressEvent(QKeyEvent* event) override;
    // A resizable dialog places every control by its anchor.
    void resizeEvent(QResizeEvent* event) override;

  private:
    QWidget* createControl(const ControlTemplate& row, const ControlFactories& factories);
    void applyStyle(QWidget* widget, const ControlTemplate& row);
    // Widens a label or check box whose text would be cut into the free space to its right:
    // as far as the whole text needs, or up to the next control.
    void fitText(QWidget* widget);
    void setTabOrder(const std::vector<QWidget*>& tabStops);
    void setBuddies();
    void placeControls();

    const DialogTemplate& dialogTemplate_;
    QFont font_;
    DialogUnits units_;
    QSize designedSize_;
    std::vector<QWidget*> controls_;
    // Where each control lies in a dialog of the designed size, its text fitted.
    std::vector<QRect> designedPlaces_;
    std::unordered_map<int, QWidget*> byId_;
};

}  // namespace framework
