// SPDX-License-Identifier: MIT
#include "framework/template_dialog.h"

#include "framework/multiline_check_box.h"

#include <QApplication>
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

// CustomizeWindowHint turns off Qt's default decorations. The title bar, window menu, close,
// minimise and maximise buttons then appear only by their styles.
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
    if (style & kResizable)
        flags |= Qt::WindowMaximizeButtonHint;
    return flags;
}

// Whether `text` holds a mnemonic: a "&" before a character other than "&" ("&&" is an "&").
bool hasMnemonic(const char* text) {
    // For example "Save && &Quit": the "&&" is skipped as a literal "&", and "&Q" makes the result
    // true. A lone "&" at the end is no mnemonic.
    for (const char* c = text; *c; ++c) {
        if (*c != '&')
            continue;
        if (c[1] != '&' && c[1] != '\0')
            return true;
        if (c[1] == '&')
            ++c;
    }
    return false;
}

// How far an edge anchored by `edge` moves when its dialog grows by `growth`.
int shift(Edge edge, int growth) {
    // Middle halves with integer division, so a growth of 7 moves the edge by 3.
    switch (edge) {
        case Edge::Near:
            return 0;
        case Edge::Middle:
            return growth / 2;
        case Edge::Far:
            return growth;
    }
    return 0;
}

bool textFits(const QLabel* label, int width) {
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
    // A very tall rectangle lets the text wrap freely at width. The text fits if the wrapped
    // result is no wider than width and no taller than the label is now.
    QRect needed =
        label->fontMetrics().boundingRect(QRect(0, 0, width, 1000000), flags, label->text());
    return needed.width() <= width && needed.height() <= label->height();
}

bool textFits(const QCheckBox* box, int width) {
    // A check box that reports height-for-width, such as MultilineCheckBox, fits when its wrapped
    // height at width is within its current height. Any other check box fits when its one-line
    // hint is no wider than width.
    if (box->hasHeightForWidth())
        return box->heightForWidth(width) <= box->height();
    return box->sizeHint().width() <= width;
}

}  // namespace

// The font is chosen first, so that the designed size, measured on that font with the expected
// window frame, fits in room. units_ and designedSize_ are derived from that font.
TemplateDialog::TemplateDialog(const DialogTemplate& dialogTemplate,
                               const ControlFactories& factories, QWidget* parent, QSize room)
    : QDialog(parent, windowFlagsFor(dialogTemplate.style)),
      dialogTemplate_(dialogTemplate),
      font_(DialogUnits::dialogFont(dialogTemplate, room, likelyFrame())),
      units_(font_),
      designedSize_(units_.toPixels(dialogTemplate.width, dialogTemplate.height)) {
    setFont(font_);
    setWindowTitle(QString::fromUtf8(dialogTemplate.title));
    // A resizable dialog starts at its designed size and may not shrink below it, which keeps the
    // growth used by placeControls at 0 or more. Any other dialog is fixed at that size.
    if (isResizable()) {
        setMinimumSize(designedSize_);
        resize(designedSize_);
    } else {
        setFixedSize(designedSize_);
    }

    std::vector<QWidget*> tabStops;
    // controls_ is filled in template order, one widget per row, so controls_[i] belongs to
    // dialogTemplate.controls[i]. setBuddies and placeControls index both by the same i.
    for (const ControlTemplate& row : dialogTemplate.controls) {
        QWidget* widget = createControl(row, factories);
        widget->setGeometry(units_.toPixels(row.rect));
        applyStyle(widget, row);
        controls_.push_back(widget);
        // emplace keeps the first widget for an id that occurs twice. Rows with kNoId are never
        // registered and cannot be looked up.
        if (row.id != kNoId)
            byId_.emplace(row.id, widget);
        if (row.style & kTabStop)
            tabStops.push_back(widget);
    }
    // A given tab order replaces template order entirely. Each id is taken as listed, even one
    // without kTabStop, and ids with no control are skipped.
    if (!dialogTemplate.tabOrder.empty()) {
        tabStops.clear();
        for (int id : dialogTemplate.tabOrder) {
            if (QWidget* widget = control(id))
                tabStops.push_back(widget);
        }
    }
    setTabOrder(tabStops);
    // Buddies and text fitting run only after every control exists and has its place, because both
    // look at other controls.
    setBuddies();
    for (QWidget* widget : controls_) {
        fitText(widget);
        // A group box only frames the controls inside it: it lies beneath them and lets their
        // clicks through.
        if (qobject_cast<QGroupBox*>(widget)) {
            widget->lower();
            widget->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
    }
    // The designed places are recorded after fitText, so a widened label keeps its widened width
    // when the dialog grows.
    for (QWidget* widget : controls_)
        designedPlaces_.push_back(widget->geometry());
}

bool TemplateDialog::isResizable() const {
    return dialogTemplate_.style & kResizable;
}

QMargins TemplateDialog::likelyFrame() {
    // A title bar about twice as high as a line of the desktop's text, and a border on the
    // other sides.
    const int line = QFontMetrics(QApplication::font()).height();
    const int border = std::max(4, line / 2);
    return QMargins(border, 2 * line + border, border, border);
}

void TemplateDialog::setTabOrder(const std::vector<QWidget*>& tabStops) {
    // Chains each stop to the next one; fewer than two stops set nothing.
    for (std::size_t i = 1; i < tabStops.size(); ++i)
        QWidget::setTabOrder(tabStops[i - 1], tabStops[i]);
}

void TemplateDialog::setBuddies() {
    const std::vector<ControlTemplate>& rows = dialogTemplate_.controls;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        auto* label = qobject_cast<QLabel*>(controls_[i]);
        // Only a static label with a mnemonic gets a buddy. The buddy is the first tab stop after
        // the label in template order, not in tabOrder, and the label gets none if no tab stop
        // follows it.
        if (!label || rows[i].kind != ControlKind::Static || !hasMnemonic(rows[i].text))
            continue;
        for (std::size_t next = i + 1; next < rows.size(); ++next) {
            if (rows[next].style & kTabStop) {
                label->setBuddy(controls_[next]);
                break;
            }
        }
    }
}

void TemplateDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // Fixed-size dialogs keep their controls where the constructor put them.
    if (isResizable())
        placeControls();
}

void TemplateDialog::placeControls() {
    // Growth since the designed size. Each edge moves from its recorded designed place by its
    // anchor's share of that growth.
    const int dx = width() - designedSize_.width();
    const int dy = height() - designedSize_.height();
    for (std::size_t i = 0; i < controls_.size() && i < designedPlaces_.size(); ++i) {
        const QRect place = designedPlaces_[i];
        const Anchor& anchor = dialogTemplate_.controls[i].anchor;
        const int left = place.x() + shift(anchor.left, dx);
        const int top = place.y() + shift(anchor.top, dy);
        // Right and bottom are one past the last pixel, so width and height are plain differences.
        // Edges that cross give a size of 0 rather than a negative one.
        const int right = place.x() + place.width() + shift(anchor.right, dx);
        const int bottom = place.y() + place.height() + shift(anchor.bottom, dy);
        controls_[i]->setGeometry(left, top, std::max(0, right - left), std::max(0, bottom - top));
    }
}

QWidget* TemplateDialog::control(int id) const {
    auto found = byId_.find(id);
    return found == byId_.end() ? nullptr : found->second;
}

QWidget* TemplateDialog::createControl(const ControlTemplate& row,
                                       const ControlFactories& factories) {
    // A factory registered for the row's id builds the control instead of the kind's default; rows
    // with kNoId never use one. Every control is created as a child of the dialog, which owns it.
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
    // Reached only for a kind value outside the enumerators, which gets a plain widget.
    return new QWidget(this);
}

void TemplateDialog::applyStyle(QWidget* widget, const ControlTemplate& row) {
    const QString text = QString::fromUtf8(row.text);
    const unsigned style = row.style;
    widget->setEnabled(!(style & kDisabled));
    // By default, tab stops take the focus by Tab and by click, and other controls by click only.
    // The cases below narrow this per kind.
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
                // Plain text, so any markup in a template string is shown as written. Word wrap
                // lets fitText judge height as well as width.
                label->setTextFormat(Qt::PlainText);
                label->setWordWrap(true);
                Qt::Alignment horizontal = (style & kCentered)       ? Qt::AlignHCenter
                                           : (style & kRightAligned) ? Qt::AlignRight
                                                                     : Qt::AlignLeft;
                label->setAlignment(horizontal | Qt::AlignTop);
                label->setText(text);
            }
            // A static that is a tab stop (a link) takes the focus like a button.
            if (!(style & kTabStop))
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
                // Only kBorder gives the edit a frame.
                edit->setFrame(style & kBorder);
                edit->setText(text);
            }
            break;
        case ControlKind::ListView:
            if (auto* list = qobject_cast<QTreeWidget*>(widget)) {
                // The list view is set up as a flat list with no tree decoration or expanding, and
                // its header shows only with kReportView. Drops are also accepted on the viewport,
                // since that is the widget under the pointer.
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
            // A progress bar takes the focus only as a tab stop, never by click.
            focus = (style & kTabStop) ? Qt::StrongFocus : Qt::NoFocus;
            break;
    }
    widget->setFocusPolicy(focus);
    // Dropped files are accepted on the control itself for any kind styled kAcceptFiles.
    widget->setAcceptDrops(style & kAcceptFiles);
}

void TemplateDialog::fitText(QWidget* widget) {
    auto* label = qobject_cast<QLabel*>(widget);
    auto* box = qobject_cast<QCheckBox*>(widget);
    if (!label && !box)
        return;
    // Labels and check boxes are each measured by their own textFits.
    auto fits = [&](int width) { return label ? textFits(label, width) : textFits(box, width); };
    QRect place = widget->geometry();
    if (fits(place.width()))
        return;

    // The free space: up to the next control beside it, or the frame of a group around it.
    int limit = width() - 1;
    // The limit starts at the dialog's last pixel column, and only controls sharing some row with
    // this one can lower it. A control starting to its right stops it two pixels short of that
    // control, leaving a one-pixel gap. A group box that holds it keeps it four pixels inside the
    // group's right edge.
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
    // Grows one pixel at a time from the current width up to widest; for example a left of 10 and
    // a limit of 109 give a widest of 100. A control is only ever widened, and its height stays
    // the same.
    int w = place.width();
    while (w < widest && !fits(w))
        ++w;
    if (w > place.width())
        widget->resize(w, place.height());
}

void TemplateDialog::keyPressEvent(QKeyEvent* event) {
    // Only Enter or Return is taken over, and only with no modifier other than the keypad's.
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            auto* focused = qobject_cast<QPushButton*>(focusWidget());
            // A focused, enabled, non-flat push button is clicked, whatever the default button is.
            // Every other key, and Enter anywhere else, goes to QDialog's own handling.
            if (focused && !focused->isFlat() && focused->isEnabled()) {
                focused->click();
                return;
            }
        }
    }
    QDialog::keyPressEvent(event);
}

}  // namespace framework
