// SPDX-License-Identifier: MIT
// A fixed-size dialog built from a dialog template, with its controls looked up by id.
//
// The constructor creates one widget per template row, in template order (which makes it the
// tab order), places it at its rectangle converted from dialog units on the dialog's font, and
// applies the row's text and style notes. A row's widget may be made by a factory the subclass
// passes, so a custom control takes the place of the standard one and is configured as it would
// be; the dialog owns every widget it creates. User-interface thread only.
#pragma once

#include "framework/dialog_template.h"
#include "framework/dialog_units.h"

#include <QDialog>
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

    explicit TemplateDialog(const DialogTemplate& dialogTemplate,
                            const ControlFactories& factories = {}, QWidget* parent = nullptr);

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

  protected:
    // Enter presses the focused push button, else the default button, else nothing. A flat
    // button (a picture button) is not pressed by Enter.
    void keyPressEvent(QKeyEvent* event) override;

  private:
    QWidget* createControl(const ControlTemplate& row, const ControlFactories& factories);
    void applyStyle(QWidget* widget, const ControlTemplate& row);
    // Widens a label or check box whose text would be cut into the free space to its right:
    // as far as the whole text needs, or up to the next control.
    void fitText(QWidget* widget);

    const DialogTemplate& dialogTemplate_;
    DialogUnits units_;
    std::vector<QWidget*> controls_;
    std::unordered_map<int, QWidget*> byId_;
};

}  // namespace framework
