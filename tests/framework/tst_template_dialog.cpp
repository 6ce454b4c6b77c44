// SPDX-License-Identifier: MIT
// Dialogs built from templates: placement in dialog units, lookup by id, tab order, readable
// texts, mnemonics, Enter, the group box that must not swallow clicks, and resizable dialogs:
// their anchors and a font that fits the screen.
#include "framework/dialog_units.h"
#include "framework/multiline_check_box.h"
#include "framework/template_dialog.h"
#include "resources/dialog_templates.h"
#include "resources/resource_ids.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QTreeWidget>
#include <QtTest>

using framework::ControlKind;
using framework::DialogTemplate;
using framework::TemplateDialog;

// These declarations let template pointers and Anchor values travel through QTest data columns and
// QFETCH.
Q_DECLARE_METATYPE(const DialogTemplate*)
Q_DECLARE_METATYPE(framework::Anchor)

class TemplateDialogTest : public QObject {
    Q_OBJECT

  private slots:
    // QTest runs its slots in the order they are declared, and each slot with a _data partner runs
    // once per row.
    void mulDivRoundsToTheNearest_data();
    void mulDivRoundsToTheNearest();
    void dialogUnitsScaleByTheBaseUnits();

    void builtAsTheTemplateSays_data();
    void builtAsTheTemplateSays();
    void tabOrderIsTheTemplatesOrder_data();
    void tabOrderIsTheTemplatesOrder();
    void everyTextIsFullyVisible_data();
    void everyTextIsFullyVisible();
    void mnemonicsOfADialogDiffer_data();
    void mnemonicsOfADialogDiffer();
    void labelMnemonicFocusesTheNextTabStop();

    void enterPressesTheRightButton_data();
    void enterPressesTheRightButton();
    void groupBoxLetsClicksThrough();
    void labelTooNarrowForItsText_data();
    void labelTooNarrowForItsText();
    void multilineCheckBoxWrapsAndTakesClicksOnItsText();

    void anchorsMoveAndStretchControls_data();
    void anchorsMoveAndStretchControls();
    void fontShrinksUntilTheDialogFitsItsRoom_data();
    void fontShrinksUntilTheDialogFitsItsRoom();
};

namespace {

// Rows for the three dialogs of the resources, so that every test using this as its _data runs on
// each of them.
void addTemplateRows() {
    QTest::addColumn<const DialogTemplate*>("dialogTemplate");
    QTest::newRow("the main dialog") << &resources::mainDialogTemplate();
    QTest::newRow("the progress dialog") << &resources::progressDialogTemplate();
    QTest::newRow("the About dialog") << &resources::aboutDialogTemplate();
}

// QLabel is itself a QFrame, so an etched line must also have the HLine shape; a cast alone would
// let a label pass.
bool isOfKind(QWidget* widget, ControlKind kind) {
    switch (kind) {
        case ControlKind::PushButton:
            return qobject_cast<QPushButton*>(widget);
        case ControlKind::CheckBox:
            return qobject_cast<QCheckBox*>(widget);
        case ControlKind::Static:
            return qobject_cast<QLabel*>(widget);
        case ControlKind::EtchedLine:
            return qobject_cast<QFrame*>(widget) &&
                   static_cast<QFrame*>(widget)->frameShape() == QFrame::HLine;
        case ControlKind::GroupBox:
            return qobject_cast<QGroupBox*>(widget);
        case ControlKind::Edit:
            return qobject_cast<QLineEdit*>(widget);
        case ControlKind::ListView:
            return qobject_cast<QTreeWidget*>(widget);
        case ControlKind::ProgressBar:
            return qobject_cast<QProgressBar*>(widget);
    }
    // This is reached only for a kind value outside the enumerators.
    return false;
}

// QAbstractButton is tried first and covers both push buttons and check boxes; any other widget
// gives an empty text.
QString textOf(QWidget* widget) {
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        return button->text();
    if (auto* label = qobject_cast<QLabel*>(widget))
        return label->text();
    if (auto* group = qobject_cast<QGroupBox*>(widget))
        return group->title();
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        return edit->text();
    return QString();
}

// Why the text of `widget` is not fully visible; empty when it is.
QString visibilityProblem(QWidget* widget) {
    // The metrics come from the widget's own font, so the check follows whatever font the dialog
    // gave it.
    const QFontMetrics metrics = widget->fontMetrics();
    const QString text = textOf(widget);
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        if (text.isEmpty())
            return QString();
        // Wrapping never breaks a word, so each word must fit the width on its own before the
        // wrapped height is checked.
        for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (metrics.horizontalAdvance(word) > label->width()) {
                return QStringLiteral("the word \"%1\" is wider than the label").arg(word);
            }
        }
        if (label->heightForWidth(label->width()) > label->height()) {
            return QStringLiteral("needs %1 pixels of height, has %2")
                .arg(label->heightForWidth(label->width()))
                .arg(label->height());
        }
        return QString();
    }
    if (auto* box = qobject_cast<QCheckBox*>(widget)) {
        // A check box with height-for-width wraps its text and is judged by wrapped height and
        // widest word; any other must fit on one line.
        if (box->hasHeightForWidth()) {
            if (box->heightForWidth(box->width()) > box->height())
                return "wrapped too high";
            if (box->minimumSizeHint().width() > box->width())
                return "a word is too wide";
        } else if (box->sizeHint().width() > box->width()) {
            return QStringLiteral("needs %1 pixels of width, has %2")
                .arg(box->sizeHint().width())
                .arg(box->width());
        }
        if (metrics.height() > box->height())
            return "lower than a line of text";
        return QString();
    }
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
        // The '&' is drawn as an underline rather than a character, so it is taken out before
        // measuring; the margin counts on both sides.
        QString shown = text;
        shown.remove(QLatin1Char('&'));
        int margin = button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
        if (metrics.horizontalAdvance(shown) + 2 * margin > button->width())
            return "too narrow";
        if (metrics.height() > button->height())
            return "lower than a line of text";
        return QString();
    }
    if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        if (metrics.horizontalAdvance(text) > group->width())
            return "title too wide";
        return QString();
    }
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        // A line edit needs one line of text plus its frame above and below.
        int frame = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edit);
        if (metrics.height() + 2 * frame > edit->height()) {
            return QStringLiteral("%1 + 2 * %2 > %3")
                .arg(metrics.height())
                .arg(frame)
                .arg(edit->height());
        }
        return QString();
    }
    return QString();
}

// A small template for key and layout tests; texts and ids are the test's own.
DialogTemplate keyTemplate(bool withDefaultButton) {
    using namespace framework;
    // An edit with id 10 and buttons 11 to 13; only 11 is the default button, and only when asked.
    // Rectangles are in dialog units.
    return DialogTemplate{
        900,
        "Keys",
        "MS Sans Serif",
        8,
        200,
        60,
        kCaption | kSystemMenu,
        {
            {10, ControlKind::Edit, "", kTabStop | kBorder, {5, 5, 100, 12}},
            {11,
             ControlKind::PushButton,
             "Default",
             kTabStop | (withDefaultButton ? kDefaultButton : kNoStyle),
             {5, 25, 50, 14}},
            {12, ControlKind::PushButton, "Plain", kTabStop, {60, 25, 50, 14}},
            {13, ControlKind::PushButton, "Flat", kTabStop, {115, 25, 50, 14}},
        },
        {},
    };
}

}  // namespace

void TemplateDialogTest::mulDivRoundsToTheNearest_data() {
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::addColumn<int>("c");
    QTest::addColumn<int>("expected");
    // mulDiv gives a × b / c rounded to the nearest: 1 × 6 / 4 = 1.5 gives 2, 1.25 gives 1, −1.5
    // gives −2 and 9 / −2 = −4.5 gives −5.
    QTest::newRow("an exact quotient") << 8 << 6 << 4 << 12;
    QTest::newRow("a half rounds up") << 1 << 6 << 4 << 2;
    QTest::newRow("less than a half rounds down") << 1 << 5 << 4 << 1;
    QTest::newRow("a negative half rounds away from zero") << -1 << 6 << 4 << -2;
    QTest::newRow("a negative divisor") << 3 << 3 << -2 << -5;
    QTest::newRow("a product beyond int does not overflow") << 1 << 1073741824 << 4 << 268435456;
    // 2^30 × 8 = 2^33 is outside int while the quotient 2^29 is inside, so the exact result needs
    // the product held wider than int.
    QTest::newRow("a product beyond int twice") << 1073741824 << 8 << 16 << 536870912;
}

void TemplateDialogTest::mulDivRoundsToTheNearest() {
    QFETCH(int, a);
    QFETCH(int, b);
    QFETCH(int, c);
    QFETCH(int, expected);
    QCOMPARE(framework::mulDiv(a, b, c), expected);
}

void TemplateDialogTest::dialogUnitsScaleByTheBaseUnits() {
    // With these base units a 13 × 13 square comes out as 20 × 21 pixels, because 13 × 6 / 4 =
    // 19.5 and 13 × 13 / 8 = 21.125.
    framework::DialogUnits units(6, 13);
    // x by 6/4, y by 13/8, each rounded on its own.
    QCOMPARE(units.toPixels(framework::Rect{10, 17, 13, 13}), QRect(15, 28, 20, 21));
    // 359 × 6 / 4 = 538.5 rounds to 539 and 358 × 13 / 8 = 581.75 rounds to 582.
    QCOMPARE(units.toPixels(359, 358), QSize(539, 582));
}

void TemplateDialogTest::builtAsTheTemplateSays_data() {
    addTemplateRows();
}

void TemplateDialogTest::builtAsTheTemplateSays() {
    QFETCH(const DialogTemplate*, dialogTemplate);
    TemplateDialog dialog(*dialogTemplate);
    const framework::DialogUnits& units = dialog.units();

    QCOMPARE(dialog.windowTitle(), QString::fromUtf8(dialogTemplate->title));
    // The template's size in dialog units, turned into pixels with the dialog's own units, must be
    // its size, its designed size and its minimum.
    QSize size = units.toPixels(dialogTemplate->width, dialogTemplate->height);
    QCOMPARE(dialog.size(), size);
    QCOMPARE(dialog.designedSize(), size);
    QCOMPARE(dialog.minimumSize(), size);
    // A resizable dialog may grow without end; any other keeps its size.
    const bool resizable = dialogTemplate->style & framework::kResizable;
    QCOMPARE(dialog.maximumSize(), resizable ? QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX) : size);

    // controls() follows the template's rows, so index i is row i.
    QCOMPARE(dialog.controls().size(), dialogTemplate->controls.size());
    for (std::size_t i = 0; i < dialogTemplate->controls.size(); ++i) {
        const framework::ControlTemplate& row = dialogTemplate->controls[i];
        QWidget* widget = dialog.controls()[i];
        const QString where = QStringLiteral("row %1 (id %2)").arg(i).arg(row.id);
        QVERIFY2(isOfKind(widget, row.kind), qPrintable(where));
        // Several rows may have kNoId, as the mnemonic test's form shows, so only rows with their
        // own id are looked up.
        if (row.id != framework::kNoId)
            QCOMPARE(dialog.control(row.id), widget);
        QRect expected = units.toPixels(row.rect);
        QCOMPARE(widget->pos(), expected.topLeft());
        // Position and height must match exactly, but width only as a lower bound, because a label
        // too narrow for its text may widen.
        QCOMPARE(widget->height(), expected.height());
        QVERIFY2(widget->width() >= expected.width(),
                 qPrintable(where + QStringLiteral(": %1 pixels wide, narrower than %2")
                                        .arg(widget->width())
                                        .arg(expected.width())));
        QCOMPARE(widget->isEnabled(), !(row.style & framework::kDisabled));
        // List views and progress bars have no text that textOf reads.
        if (row.kind != ControlKind::ListView && row.kind != ControlKind::ProgressBar) {
            QCOMPARE(textOf(widget), QString::fromUtf8(row.text));
        }
    }
    // An id that no row has gives a null pointer.
    QCOMPARE(dialog.control(4242), nullptr);
}

void TemplateDialogTest::tabOrderIsTheTemplatesOrder_data() {
    addTemplateRows();
}

void TemplateDialogTest::tabOrderIsTheTemplatesOrder() {
    QFETCH(const DialogTemplate*, dialogTemplate);
    TemplateDialog dialog(*dialogTemplate);
    QList<QWidget*> expected;
    QSet<QWidget*> tabStops;
    // By default the expected order is the template's tab stops in row order.
    for (std::size_t i = 0; i < dialogTemplate->controls.size(); ++i) {
        if (dialogTemplate->controls[i].style & framework::kTabStop) {
            expected.push_back(dialog.controls()[i]);
            tabStops.insert(dialog.controls()[i]);
        }
    }
    QVERIFY(!expected.isEmpty());
    // A template's own order names every tab stop once.
    if (!dialogTemplate->tabOrder.empty()) {
        expected.clear();
        for (int id : dialogTemplate->tabOrder)
            expected.push_back(dialog.control(id));
        QCOMPARE(QSet<QWidget*>(expected.begin(), expected.end()), tabStops);
        QCOMPARE(expected.size(), tabStops.size());
    }

    QList<QWidget*> chain;
    // The focus chain is walked once round from the first expected widget, keeping only widgets
    // that take focus from Tab.
    QWidget* widget = expected.front();
    do {
        if (widget->focusPolicy() & Qt::TabFocus)
            chain.push_back(widget);
        widget = widget->nextInFocusChain();
    } while (widget != expected.front());
    // Only the template's tab stops take the focus from Tab, in the template's order.
    QCOMPARE(chain, expected);
}

void TemplateDialogTest::everyTextIsFullyVisible_data() {
    addTemplateRows();
}

void TemplateDialogTest::everyTextIsFullyVisible() {
    QFETCH(const DialogTemplate*, dialogTemplate);
    TemplateDialog dialog(*dialogTemplate);
    for (std::size_t i = 0; i < dialogTemplate->controls.size(); ++i) {
        QWidget* widget = dialog.controls()[i];
        QString problem = visibilityProblem(widget);
        QVERIFY2(
            problem.isEmpty(),
            qPrintable(
                QStringLiteral("\"%1\": %2").arg(dialogTemplate->controls[i].text).arg(problem)));
        // Each control's geometry must lie inside the dialog, so none reaches past an edge.
        QVERIFY2(dialog.rect().contains(widget->geometry()), dialogTemplate->controls[i].text);
    }
}

void TemplateDialogTest::mnemonicsOfADialogDiffer_data() {
    addTemplateRows();
}

// Alt and a letter reaches one control only.
void TemplateDialogTest::mnemonicsOfADialogDiffer() {
    QFETCH(const DialogTemplate*, dialogTemplate);
    QMap<QChar, QString> owners;
    for (const framework::ControlTemplate& row : dialogTemplate->controls) {
        const QString text = QString::fromUtf8(row.text);
        const QKeySequence mnemonic = QKeySequence::mnemonic(text);
        if (mnemonic.isEmpty())
            continue;
        // The letter after the first '&' is lowercased, so "&Add" and "&about" count as a clash.
        const QChar letter = text[text.indexOf(QLatin1Char('&')) + 1].toLower();
        QVERIFY2(!owners.contains(letter),
                 qPrintable(QStringLiteral("\"%1\" and \"%2\"").arg(owners.value(letter), text)));
        owners.insert(letter, text);
    }
}

void TemplateDialogTest::labelMnemonicFocusesTheNextTabStop() {
    using namespace framework;
    // Two labels without ids come first, and the label with N is followed by edit 30, the first
    // tab stop after it.
    const DialogTemplate form{
        902,
        "Mnemonics",
        "MS Sans Serif",
        8,
        200,
        40,
        kCaption,
        {
            {kNoId, ControlKind::Static, "&Name:", kNoStyle, {5, 5, 40, 10}},
            {kNoId, ControlKind::Static, "(a note)", kNoStyle, {5, 15, 40, 10}},
            {30, ControlKind::Edit, "", kTabStop | kBorder, {50, 4, 60, 12}},
            {31, ControlKind::Edit, "", kTabStop | kBorder, {50, 20, 60, 12}},
        },
        {},
    };
    TemplateDialog dialog(form);
    dialog.show();
    // Alt shortcuts reach only an active window, so the test waits for activation and not just
    // exposure.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    // Focus starts on 31 so that landing on 30 can come only from Alt+N.
    dialog.control(31)->setFocus();
    QTest::keyClick(&dialog, Qt::Key_N, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), dialog.control(30));
    auto* label = qobject_cast<QLabel*>(dialog.controls()[0]);
    QCOMPARE(label->buddy(), dialog.control(30));
}

void TemplateDialogTest::enterPressesTheRightButton_data() {
    QTest::addColumn<bool>("withDefaultButton");
    QTest::addColumn<int>("focused");
    // The ids start at 11, so 0 matches no button.
    QTest::addColumn<int>("pressed");  // 0: none
    QTest::newRow("Enter in a field presses the default button") << true << 10 << 11;
    QTest::newRow("Enter in a field of a dialog without default button presses nothing")
        << false << 10 << 0;
    QTest::newRow("Enter on a push button presses that button") << true << 12 << 12;
    QTest::newRow("Enter on a push button without default button presses it") << false << 12 << 12;
    QTest::newRow("Enter on a flat button presses nothing") << false << 13 << 0;
}

void TemplateDialogTest::enterPressesTheRightButton() {
    QFETCH(bool, withDefaultButton);
    QFETCH(int, focused);
    QFETCH(int, pressed);
    const DialogTemplate keys = keyTemplate(withDefaultButton);
    TemplateDialog dialog(keys);
    // Button 13 is made flat in code after the dialog is built, not by the template.
    dialog.control<QPushButton>(13)->setFlat(true);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QMap<int, int> clicks;
    // Clicks are counted per id, so the loop below checks both that the right button got exactly
    // one and that the others got none.
    for (int id : {11, 12, 13}) {
        connect(dialog.control<QPushButton>(id), &QPushButton::clicked, this,
                [&clicks, id] { ++clicks[id]; });
    }
    dialog.control(focused)->setFocus();
    QTest::keyClick(dialog.control(focused), Qt::Key_Return);
    for (int id : {11, 12, 13})
        QCOMPARE(clicks.value(id), id == pressed ? 1 : 0);
    // Enter must leave the dialog open.
    QVERIFY(dialog.isVisible());
}

void TemplateDialogTest::groupBoxLetsClicksThrough() {
    TemplateDialog dialog(resources::mainDialogTemplate());
    // The point at the list's centre may be its viewport, so the loop climbs parents until it
    // reaches the list or runs out; a widget over the list would end at null.
    QWidget* list = dialog.control(ids::kSourceList);
    // The list, or its viewport inside it, takes the click.
    QWidget* hit = dialog.childAt(list->geometry().center());
    while (hit && hit != list)
        hit = hit->parentWidget();
    QCOMPARE(hit, list);
    QWidget* button = dialog.control(ids::kAddFile);
    // The button must be the very widget at its centre, with nothing over it.
    QCOMPARE(dialog.childAt(button->geometry().center()), button);
}

void TemplateDialogTest::labelTooNarrowForItsText_data() {
    QTest::addColumn<int>("labelWidth");  // dialog units
    QTest::addColumn<int>("gap");         // dialog units to the next control
    QTest::addColumn<bool>("grows");
    // 150 units fit the text; 40 units with a gap of 60 leave room to grow to the text; a gap of 2
    // stops the label at its neighbour.
    QTest::newRow("a label whose text fits keeps its width") << 150 << 5 << false;
    QTest::newRow("a label too narrow grows into the gap beside it") << 40 << 60 << true;
    QTest::newRow("a label grows no further than its neighbour") << 40 << 2 << true;
}

void TemplateDialogTest::labelTooNarrowForItsText() {
    QFETCH(int, labelWidth);
    QFETCH(int, gap);
    QFETCH(bool, grows);
    using namespace framework;
    const DialogTemplate layout{
        901,
        "Layout",
        "MS Sans Serif",
        8,
        300,
        40,
        kCaption,
        {
            {20, ControlKind::Static, "Unbreakable_label_text", kNoStyle, {5, 5, labelWidth, 10}},
            {21, ControlKind::Edit, "", kBorder, {5 + labelWidth + gap, 4, 60, 12}},
        },
        {},
    };
    TemplateDialog dialog(layout);
    QWidget* label = dialog.control(20);
    QWidget* neighbour = dialog.control(21);
    // The template width in pixels and the width that the unbroken text needs, to compare the
    // label against.
    const int templateWidth = dialog.units().toPixelsX(labelWidth);
    const int needed = label->fontMetrics().horizontalAdvance("Unbreakable_label_text");
    if (!grows) {
        QCOMPARE(label->width(), templateWidth);
        return;
    }
    // A growing label is wider than the template says, yet its right edge stays left of the
    // neighbour.
    QCOMPARE_GT(label->width(), templateWidth);
    QCOMPARE_LT(label->geometry().right(), neighbour->geometry().left());
    // When label and gap together exceed the text by more than 2 pixels, the label takes the text
    // width, allowing one pixel of rounding; otherwise it stops with one empty column before the
    // neighbour.
    if (dialog.units().toPixelsX(labelWidth + gap) > needed + 2) {
        QCOMPARE_GE(label->width(), needed);
        QCOMPARE_LE(label->width(), needed + 1);
    } else {
        // QRect::right() is the last pixel inside, so right() = left − 2 leaves exactly pixel left
        // − 1 empty.
        QCOMPARE(label->geometry().right(), neighbour->geometry().left() - 2);
    }
}

void TemplateDialogTest::multilineCheckBoxWrapsAndTakesClicksOnItsText() {
    framework::MultilineCheckBox box;
    box.setText("Single Output File For Each Source File");
    // At 80 pixels the text wraps onto more lines than at 400, so it needs more height.
    QCOMPARE_GT(box.heightForWidth(80), box.heightForWidth(400));
    box.resize(80, box.heightForWidth(80));
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    // A click near the bottom right, on the wrapped text, checks the box, and one at the top
    // middle unchecks it, so the whole text area takes clicks.
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(box.width() - 5, box.height() - 3));
    QVERIFY(box.isChecked());
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(box.width() / 2, 2));
    QVERIFY(!box.isChecked());
}

void TemplateDialogTest::anchorsMoveAndStretchControls_data() {
    using framework::Anchor;
    QTest::addColumn<Anchor>("anchor");
    QTest::addColumn<QSize>("growth");
    QTest::addColumn<QRect>("change");  // of x, y, width and height
    // wider and higher change one side only, to show that a bottom anchor follows the height
    // alone; both changes both sides.
    const QSize wider(40, 0), higher(0, 30), both(60, 20);
    QTest::newRow("a control that stays keeps its place and size")
        << framework::kStays << both << QRect(0, 0, 0, 0);
    QTest::newRow("a control that grows takes the whole growth")
        << framework::kGrows << both << QRect(0, 0, 60, 20);
    QTest::newRow("a control that widens takes the width only")
        << framework::kWidens << both << QRect(0, 0, 60, 0);
    QTest::newRow("a control that follows the bottom moves down by the height")
        << framework::kFollowsBottom << higher << QRect(0, 30, 0, 0);
    QTest::newRow("a control that follows the bottom stays put when the dialog widens")
        << framework::kFollowsBottom << wider << QRect(0, 0, 0, 0);
    QTest::newRow("a field below the list moves down and widens")
        << framework::kFollowsBottomAndWidens << both << QRect(0, 20, 60, 0);
    QTest::newRow("a button in the bottom right corner stays in it")
        << framework::kFollowsBottomRight << both << QRect(60, 20, 0, 0);
    // A centred control moves right by half the growth, 60 / 2 = 30, and down by the full 20.
    QTest::newRow("a centred control moves by half the width")
        << framework::kFollowsBottomCentered << both << QRect(30, 20, 0, 0);
}

void TemplateDialogTest::anchorsMoveAndStretchControls() {
    QFETCH(framework::Anchor, anchor);
    QFETCH(QSize, growth);
    QFETCH(QRect, change);
    using namespace framework;
    // One edit at (20, 30), carrying the row's anchor, in a dialog that may resize.
    const DialogTemplate form{
        903,
        "Anchors",
        "MS Sans Serif",
        8,
        200,
        100,
        kCaption | kResizable,
        {
            {40, ControlKind::Edit, "", kTabStop | kBorder, {20, 30, 100, 12}, anchor},
        },
        {},
    };
    TemplateDialog dialog(form);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QRect designed = dialog.control(40)->geometry();
    dialog.resize(dialog.designedSize() + growth);
    // A shown window may take its new size only later, so QTRY_COMPARE waits until the size holds.
    QTRY_COMPARE(dialog.size(), dialog.designedSize() + growth);
    const QRect now = dialog.control(40)->geometry();
    // The QRect holds the changes of x, y, width and height, not a geometry.
    QCOMPARE(QRect(now.x() - designed.x(), now.y() - designed.y(), now.width() - designed.width(),
                   now.height() - designed.height()),
             change);
    // Back at the designed size, everything is where the template puts it.
    dialog.resize(dialog.designedSize());
    // The geometry must come back exactly, so anchors are measured from the designed layout and do
    // not add up over resizes.
    QTRY_COMPARE(dialog.control(40)->geometry(), designed);
}

void TemplateDialogTest::fontShrinksUntilTheDialogFitsItsRoom_data() {
    QTest::addColumn<double>("share");  // of the designed size, with the frame
    QTest::addColumn<bool>("smaller");
    QTest::newRow("a room larger than the dialog keeps the template's font") << 1.5 << false;
    // The bound is inclusive: a room exactly as large as the framed dialog still fits it.
    QTest::newRow("a room just as large keeps the template's font") << 1.0 << false;
    QTest::newRow("a room a fifth smaller takes a smaller font") << 0.8 << true;
    QTest::newRow("a tiny room takes the least font") << 0.1 << true;
}

void TemplateDialogTest::fontShrinksUntilTheDialogFitsItsRoom() {
    QFETCH(double, share);
    QFETCH(bool, smaller);
    using framework::DialogUnits;
    const DialogTemplate& main = resources::mainDialogTemplate();
    // A frame of 4 pixels at the sides and bottom and 30 on top is added to the client size in
    // each measure below.
    const QMargins frame(4, 30, 4, 4);
    const QFont usual = DialogUnits::dialogFont(main);
    const QSize designed = DialogUnits(usual).toPixels(main.width, main.height).grownBy(frame);
    // The room is share × the framed designed size, rounded; 0.8 of a 500-pixel width gives 400.
    const QSize room(qRound(designed.width() * share), qRound(designed.height() * share));

    // dialogFont with a room and a frame picks a font for that room; without them it gives the
    // template's usual font.
    const QFont font = DialogUnits::dialogFont(main, room, frame);
    const QSize size = DialogUnits(font).toPixels(main.width, main.height).grownBy(frame);
    if (!smaller) {
        QCOMPARE(font.pixelSize(), usual.pixelSize());
        return;
    }
    QCOMPARE_LT(font.pixelSize(), usual.pixelSize());
    // At the least pixel size the dialog may still overflow, so fitting is checked only above it.
    if (font.pixelSize() == DialogUnits::kLeastPixelSize)
        return;  // as small as it goes
    QVERIFY2(size.width() <= room.width() && size.height() <= room.height(),
             qPrintable(QStringLiteral("%1x%2 in %3x%4")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(room.width())
                            .arg(room.height())));
    // The largest that fits: one pixel more would not.
    QFont larger = font;
    // A font one pixel larger must overflow the room in width or height, which shows the chosen
    // size is the largest that fits.
    larger.setPixelSize(font.pixelSize() + 1);
    const QSize largerSize = DialogUnits(larger).toPixels(main.width, main.height).grownBy(frame);
    QVERIFY(largerSize.width() > room.width() || largerSize.height() > room.height());
}

QTEST_MAIN(TemplateDialogTest)
#include "tst_template_dialog.moc"
