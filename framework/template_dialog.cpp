// SPDX-License-Identifier: MIT
#include "framework/template_dialog.h"

#include "framework/multiline_check_box.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

namespace framework {
namespace {

Qt::WindowFlags windowFlagsFor(unsigned style) {
    // A dialog that can be minimised is the program's main window.
    Qt::WindowFlags flags = (style & kMinimizeBox) ? Qt::Window : Qt::Dialog;
    flags |= Qt::CustomizeWindowHint;
    if (style & kCaption)
        flags |= Qt::WindowTitleHint;
    if (style & kSystemMenu)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (style & kMinimizeBox)
        flags |= Qt::WindowMinimizeButtonHint;
    return flags;
}

bool textFits(const QLabel* label, int width) {
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
    QRect needed =
        label->fontMetrics().boundingRect(QRect(0, 0, width, 1000000), flags, label->text());
    return needed.width() <= width && needed.height() <= label->height();
}

bool textFits(const QCheckBox* box, int width) {
    if (box->hasHeightForWidth())
        return box->heightForWidth(width) <= box->height();
    return box->sizeHint().width() <= width;
}

}  // namespace

TemplateDialog::TemplateDialog(const DialogTemplate& dialogTemplate,
                               const ControlFactories& factories, QWidget* parent)
    : QDialog(parent, windowFlagsFor(dialogTemplate.style)),
      dialogTemplate_(dialogTemplate),
      units_(DialogUnits::dialogFont(dialogTemplate)) {
    setFont(DialogUnits::dialogFont(dialogTemplate));
    setWindowTitle(QString::fromUtf8(dialogTemplate.title));
    setFixedSize(units_.toPixels(dialogTemplate.width, dialogTemplate.height));

    QWidget* previousTabStop = nullptr;
    for (const ControlTemplate& row : dialogTemplate.controls) {
        QWidget* widget = createControl(row, factories);
        widget->setGeometry(units_.toPixels(row.rect));
        applyStyle(widget, row);
        controls_.push_back(widget);
        if (row.id != kNoId)
            byId_.emplace(row.id, widget);
        if (row.style & kTabStop) {
            if (previousTabStop)
                setTabOrder(previousTabStop, widget);
            previousTabStop = widget;
        }
    }
    for (QWidget* widget : controls_) {
        fitText(widget);
        // A group box only frames the controls inside it: it lies beneath them and lets their
        // clicks through.
        if (qobject_cast<QGroupBox*>(widget)) {
            widget->lower();
            widget->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
    }
}

QWidget* TemplateDialog::control(int id) const {
    auto found = byId_.find(id);
    return found == byId_.end() ? nullptr : found->second;
}

QWidget* TemplateDialog::createControl(const ControlTemplate& row,
                                       const ControlFactories& factories) {
    auto factory = factories.find(row.id);
    if (row.id != kNoId && factory != factories.end())
        return factory->second(this);
    switch (row.kind) {
        case ControlKind::PushButton:
            return new QPushButton(this);
        case ControlKind::CheckBox:
            if (row.style & kMultiline)
                return new MultilineCheckBox(this);
            return new QCheckBox(this);
        case ControlKind::Static:
            return new QLabel(this);
        case ControlKind::EtchedLine:
            return new QFrame(this);
        case ControlKind::GroupBox:
            return new QGroupBox(this);
        case ControlKind::Edit:
            return new QLineEdit(this);
        case ControlKind::ListView:
            return new QTreeWidget(this);
        case ControlKind::ProgressBar:
            return new QProgressBar(this);
    }
    return new QWidget(this);
}

void TemplateDialog::applyStyle(QWidget* widget, const ControlTemplate& row) {
    const QString text = QString::fromUtf8(row.text);
    const unsigned style = row.style;
    widget->setEnabled(!(style & kDisabled));
    Qt::FocusPolicy focus = (style & kTabStop) ? Qt::StrongFocus : Qt::ClickFocus;

    switch (row.kind) {
        case ControlKind::PushButton:
            if (auto* button = qobject_cast<QPushButton*>(widget)) {
                button->setText(text);
                // Enter is handled by the dialog (see keyPressEvent), not by Qt's automatic
                // default buttons, which would make some button the default of every dialog.
                button->setAutoDefault(false);
                button->setDefault(style & kDefaultButton);
            }
            break;
        case ControlKind::CheckBox:
            if (auto* box = qobject_cast<QCheckBox*>(widget))
                box->setText(text);
            break;
        case ControlKind::Static:
            if (auto* label = qobject_cast<QLabel*>(widget)) {
                label->setTextFormat(Qt::PlainText);
                label->setWordWrap(true);
                Qt::Alignment horizontal = (style & kCentered)       ? Qt::AlignHCenter
                                           : (style & kRightAligned) ? Qt::AlignRight
                                                                     : Qt::AlignLeft;
                label->setAlignment(horizontal | Qt::AlignTop);
                label->setText(text);
            }
            focus = Qt::NoFocus;
            break;
        case ControlKind::EtchedLine:
            if (auto* line = qobject_cast<QFrame*>(widget)) {
                line->setFrameShape(QFrame::HLine);
                line->setFrameShadow(QFrame::Sunken);
            }
            focus = Qt::NoFocus;
            break;
        case ControlKind::GroupBox:
            if (auto* group = qobject_cast<QGroupBox*>(widget))
                group->setTitle(text);
            focus = Qt::NoFocus;
            break;
        case ControlKind::Edit:
            if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
                edit->setFrame(style & kBorder);
                edit->setText(text);
            }
            break;
        case ControlKind::ListView:
            if (auto* list = qobject_cast<QTreeWidget*>(widget)) {
                list->setFrameShape((style & kBorder) ? QFrame::StyledPanel : QFrame::NoFrame);
                list->setSelectionMode((style & kSingleSelection)
                                           ? QAbstractItemView::SingleSelection
                                           : QAbstractItemView::ExtendedSelection);
                list->setRootIsDecorated(false);
                list->setItemsExpandable(false);
                list->setUniformRowHeights(true);
                list->setHeaderHidden(!(style & kReportView));
                list->header()->setSectionsClickable(!(style & kNoSortHeader));
                list->header()->setSectionsMovable(false);
                list->setSortingEnabled(false);
                list->viewport()->setAcceptDrops(style & kAcceptFiles);
            }
            break;
        case ControlKind::ProgressBar:
            if (auto* bar = qobject_cast<QProgressBar*>(widget)) {
                bar->setRange(0, 100);
                bar->setValue(0);
                bar->setTextVisible(false);
            }
            focus = (style & kTabStop) ? Qt::StrongFocus : Qt::NoFocus;
            break;
    }
    widget->setFocusPolicy(focus);
    widget->setAcceptDrops(style & kAcceptFiles);
}

void TemplateDialog::fitText(QWidget* widget) {
    auto* label = qobject_cast<QLabel*>(widget);
    auto* box = qobject_cast<QCheckBox*>(widget);
    if (!label && !box)
        return;
    auto fits = [&](int width) { return label ? textFits(label, width) : textFits(box, width); };
    QRect place = widget->geometry();
    if (fits(place.width()))
        return;

    // The free space: up to the next control beside it, or the frame of a group around it.
    int limit = width() - 1;
    for (QWidget* other : controls_) {
        QRect r = other->geometry();
        if (other == widget || r.bottom() < place.top() || r.top() > place.bottom())
            continue;
        if (r.left() > place.right()) {
            limit = std::min(limit, r.left() - 2);
        } else if (qobject_cast<QGroupBox*>(other) && r.contains(place)) {
            limit = std::min(limit, r.right() - 4);
        }
    }
    // The narrowest width that shows the whole text, or as much as the free space allows.
    const int widest = limit - place.left() + 1;
    int w = place.width();
    while (w < widest && !fits(w))
        ++w;
    if (w > place.width())
        widget->resize(w, place.height());
}

void TemplateDialog::keyPressEvent(QKeyEvent* event) {
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            auto* focused = qobject_cast<QPushButton*>(focusWidget());
            if (focused && !focused->isFlat() && focused->isEnabled()) {
                focused->click();
                return;
            }
        }
    }
    QDialog::keyPressEvent(event);
}

}  // namespace framework
