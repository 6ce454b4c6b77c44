// SPDX-License-Identifier: MIT
// The text link: clicks, keys, hover, tooltip, visited color, and the link-color values.
#include "controls/bitmap_hyper_link.h"
#include "controls/link_color.h"

#include <QToolTip>
#include <QtTest>

// Each test function runs against a fresh 240×30 link in a shown window that init builds and
// cleanup tears down. The `_data` functions feed rows to the function of the same name, and
// opening goes through an opener that records the target instead of acting on it.
class HyperLinkTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();

    void mouseOpensOnlyAClickOnTheLabel_data();
    void mouseOpensOnlyAClickOnTheLabel();
    void enterAndSpaceOpen_data();
    void enterAndSpaceOpen();
    void pointerOnTheLabelShowsAHand_data();
    void pointerOnTheLabelShowsAHand();
    void tooltipShowsTheTargetOnTheLabelOnly_data();
    void tooltipShowsTheTargetOnTheLabelOnly();
    void openedLinkIsPaintedInItsVisitedColor_data();
    void openedLinkIsPaintedInItsVisitedColor();
    void withoutATargetTheLabelIsOpened();
    void labelRectFollowsTheAlignment();
    void disabledLinkIsGreyAndOpensNothing();

    void linkColorValues_data();
    void linkColorValues();

  private:
    // A point on the label, beside it in the control, or outside the control.
    QPoint pointAt(const QString& where) const;
    // The colors painted where the label's text is.
    QSet<QRgb> textColors() const;

    // window_ owns the window, and link_ is its Qt child and dies with it, so link_ is valid only
    // between init and cleanup. opened_ lists each target handed to the opener, and openSucceeds_
    // is what the opener reports back.
    std::unique_ptr<QWidget> window_;
    CBitmapHyperLink* link_ = nullptr;
    QStringList opened_;
    bool openSucceeds_ = true;
};

namespace {
// The target the tests expect to reach the opener and the tooltip unchanged, query string
// included.
const QString kTarget = QStringLiteral("https://varnok.example/?referer=Varnok.exe");
}

void HyperLinkTest::init() {
    window_ = std::make_unique<QWidget>();
    window_->resize(320, 80);
    link_ = new CBitmapHyperLink(window_.get());
    link_->setGeometry(10, 10, 240, 30);
    link_->setTarget(kTarget);
    link_->setLabel(QStringLiteral("varnok.example"));
    opened_.clear();
    openSucceeds_ = true;
    // The opener is set on the class, not on this link, and the lambda holds `this`. Cleanup
    // clears it so no link opened later calls into a finished test.
    CBitmapHyperLink::setOpener([this](const QString& target) {
        opened_.push_back(target);
        return openSucceeds_;
    });
    window_->show();
    // Grabbing, focus and the tooltip need the window on screen, so init fails early if the window
    // is never exposed.
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
}

void HyperLinkTest::cleanup() {
    CBitmapHyperLink::setOpener({});
    window_.reset();
}

// With the default top-left alignment the label is narrower than half the control, so (width - 5,
// height - 3) lies in the control but off the label. Any other name gives a point 40 and 20 pixels
// past the control's bottom-right corner.
QPoint HyperLinkTest::pointAt(const QString& where) const {
    if (where == QLatin1String("label"))
        return link_->labelRect().center();
    if (where == QLatin1String("beside"))
        return QPoint(link_->width() - 5, link_->height() - 3);
    return QPoint(link_->width() + 40, link_->height() + 20);  // "outside"
}

// Renders the link offscreen and returns each color inside labelRect that differs from the
// bottom-right pixel. That pixel lies beside the label and so shows the background. Alpha is
// masked off on both sides, so only red, green and blue are compared. Smoothed glyph edges add
// blended colors, so callers test membership rather than equality of the whole set.
QSet<QRgb> HyperLinkTest::textColors() const {
    QImage image = link_->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QRgb background = image.pixel(image.width() - 1, image.height() - 1);
    QSet<QRgb> colors;
    QRect area = link_->labelRect();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            QRgb pixel = image.pixel(x, y) & RGB_MASK;
            if (pixel != (background & RGB_MASK))
                colors.insert(pixel);
        }
    }
    return colors;
}

// A click opens only when both press and release land on the label. Leaving the label in between
// does not matter, as the drag-out-and-back row shows.
void HyperLinkTest::mouseOpensOnlyAClickOnTheLabel_data() {
    QTest::addColumn<QString>("press");
    QTest::addColumn<QString>("moveTo");
    QTest::addColumn<QString>("release");
    QTest::addColumn<int>("opens");
    QTest::newRow("a click on the label opens the target") << "label"
                                                           << "label"
                                                           << "label" << 1;
    QTest::newRow("press on the label, drag out and release outside does not open")
        << "label"
        << "outside"
        << "outside" << 0;
    QTest::newRow("press on the label and release beside it does not open") << "label"
                                                                            << "beside"
                                                                            << "beside" << 0;
    QTest::newRow("press on the label, drag out and back, release on it opens") << "label"
                                                                                << "outside"
                                                                                << "label" << 1;
    QTest::newRow("press beside the label and release on it does not open") << "beside"
                                                                            << "label"
                                                                            << "label" << 0;
}

void HyperLinkTest::mouseOpensOnlyAClickOnTheLabel() {
    QFETCH(QString, press);
    QFETCH(QString, moveTo);
    QFETCH(QString, release);
    QFETCH(int, opens);
    QTest::mousePress(link_, Qt::LeftButton, {}, pointAt(press));
    // A press on the label moves focus to the link; a press beside it leaves focus where it was.
    QCOMPARE(link_->hasFocus(), press == QLatin1String("label"));
    QTest::mouseMove(link_, pointAt(moveTo));
    QTest::mouseRelease(link_, Qt::LeftButton, {}, pointAt(release));
    QCOMPARE(opened_.size(), opens);
    if (opens)
        QCOMPARE(opened_.front(), kTarget);
    // The link counts as visited exactly when this click opened it.
    QCOMPARE(link_->isVisited(), opens == 1);
}

void HyperLinkTest::enterAndSpaceOpen_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("opens");
    QTest::newRow("Space opens the target") << int(Qt::Key_Space) << 1;
    QTest::newRow("Return opens the target") << int(Qt::Key_Return) << 1;
    QTest::newRow("Enter on the keypad opens the target") << int(Qt::Key_Enter) << 1;
    QTest::newRow("a letter does nothing") << int(Qt::Key_A) << 0;
}

void HyperLinkTest::enterAndSpaceOpen() {
    QFETCH(int, key);
    QFETCH(int, opens);
    link_->setFocus();
    QTest::keyClick(link_, Qt::Key(key));
    QCOMPARE(opened_.size(), opens);
}

void HyperLinkTest::pointerOnTheLabelShowsAHand_data() {
    QTest::addColumn<QString>("where");
    QTest::addColumn<bool>("hand");
    QTest::newRow("on the label the pointer is a hand") << "label" << true;
    QTest::newRow("beside the label the pointer stays as it is") << "beside" << false;
}

void HyperLinkTest::pointerOnTheLabelShowsAHand() {
    QFETCH(QString, where);
    QFETCH(bool, hand);
    // Visiting the label first sets the hand, so the "beside" row checks that the cursor is unset
    // on leaving the label, not merely that it was never set.
    QTest::mouseMove(link_, pointAt("label"));
    QTest::mouseMove(link_, pointAt(where));
    QCOMPARE(link_->testAttribute(Qt::WA_SetCursor), hand);
    if (hand)
        QCOMPARE(link_->cursor().shape(), Qt::PointingHandCursor);
}

void HyperLinkTest::tooltipShowsTheTargetOnTheLabelOnly_data() {
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("tooltip");
    QTest::newRow("with the pointer resting on the label the tooltip shows the target")
        << "label" << kTarget;
    QTest::newRow("beside the label no tooltip shows") << "beside"
                                                       << "";
}

// The tooltip is shared by the whole application, so it is hidden and waited out first to keep
// text from an earlier row from passing. Sending the QHelpEvent directly skips the hover delay.
// The link must answer with the target on the label and with no tooltip beside it.
void HyperLinkTest::tooltipShowsTheTargetOnTheLabelOnly() {
    QFETCH(QString, where);
    QToolTip::hideText();
    QTRY_COMPARE(QToolTip::text(), QString());
    const QPoint at = pointAt(where);
    QHelpEvent help(QEvent::ToolTip, at, link_->mapToGlobal(at));
    QCoreApplication::sendEvent(link_, &help);
    QTEST(QToolTip::text(), "tooltip");
    QToolTip::hideText();
}

void HyperLinkTest::openedLinkIsPaintedInItsVisitedColor_data() {
    QTest::addColumn<QColor>("linkColor");
    QTest::addColumn<QColor>("visitedColor");
    QTest::addColumn<bool>("openSucceeds");
    QTest::addColumn<QColor>("painted");
    QTest::newRow("a link not yet opened has its link color")
        << QColor(200, 0, 0) << QColor(0, 150, 0) << false << QColor(200, 0, 0);
    QTest::newRow("an opened link takes its visited color")
        << QColor(200, 0, 0) << QColor(0, 150, 0) << true << QColor(0, 150, 0);
    QTest::newRow("with both colors blue an opened link stays blue")
        << QColor(0, 0, 255) << QColor(0, 0, 255) << true << QColor(0, 0, 255);
}

void HyperLinkTest::openedLinkIsPaintedInItsVisitedColor() {
    QFETCH(QColor, linkColor);
    QFETCH(QColor, visitedColor);
    QFETCH(bool, openSucceeds);
    QFETCH(QColor, painted);
    // The defaults are blue for a link and purple (128, 0, 128) for a visited one; they are
    // checked before the row's colors replace them.
    QCOMPARE(link_->linkColor(), QColor(0, 0, 255));
    QCOMPARE(link_->visitedColor(), QColor(128, 0, 128));
    link_->setLinkColor(linkColor);
    link_->setVisitedColor(visitedColor);
    openSucceeds_ = openSucceeds;
    // When the opener reports failure, open() returns false and the link stays unvisited, so it
    // keeps its link color.
    QCOMPARE(link_->open(), openSucceeds);
    QCOMPARE(link_->isVisited(), openSucceeds);
    // Text is drawn smoothed: its full color is among the colors painted on the label.
    QSet<QRgb> colors = textColors();
    // Antialiasing blends edge pixels with the background, but the solid cores of the glyphs carry
    // the exact color. So the painted color must be present and the other color absent.
    QVERIFY(colors.contains(painted.rgb() & RGB_MASK));
    QColor other = painted == linkColor ? visitedColor : linkColor;
    // When both colors are the same, as in the all-blue row, the absence check would contradict
    // the presence check, so it is skipped.
    if (other != painted)
        QVERIFY(!colors.contains(other.rgb() & RGB_MASK));
}

// A link given text but no target opens its text on Space. It lives on the stack as a child of the
// window and is destroyed when this function returns.
void HyperLinkTest::withoutATargetTheLabelIsOpened() {
    CBitmapHyperLink mail(window_.get());
    mail.setText(QStringLiteral("mailto:support@varnok.example"));
    mail.setFocus();
    QTest::keyClick(&mail, Qt::Key_Space);
    QCOMPARE(opened_, QStringList{QStringLiteral("mailto:support@varnok.example")});
}

void HyperLinkTest::labelRectFollowsTheAlignment() {
    // By default the label sits at the top-left corner and takes less than half the width, which
    // keeps pointAt("beside") off it.
    QRect left = link_->labelRect();
    QCOMPARE(left.left(), 0);
    QCOMPARE(left.top(), 0);
    QCOMPARE_LT(left.width(), link_->width() / 2);
    link_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Centring the label in 240 pixels may land half a pixel either way, so the centre and the
    // unchanged width each allow one pixel of rounding.
    QCOMPARE_LE(qAbs(link_->labelRect().center().x() - link_->width() / 2), 1);
    QCOMPARE_LE(qAbs(link_->labelRect().width() - left.width()), 1);
    link_->setAlignment(Qt::AlignRight | Qt::AlignTop);
    // QRect::right() is inclusive, so a right-aligned label ends on the last column, width - 1.
    QCOMPARE(link_->labelRect().right(), link_->width() - 1);
}

// A disabled link ignores the click and still draws its text, but in a color other than its red
// link color.
void HyperLinkTest::disabledLinkIsGreyAndOpensNothing() {
    link_->setLinkColor(QColor(200, 0, 0));
    link_->setEnabled(false);
    QTest::mouseClick(link_, Qt::LeftButton, {}, pointAt("label"));
    QCOMPARE(opened_.size(), 0);
    QSet<QRgb> colors = textColors();
    QVERIFY(!colors.isEmpty());
    QVERIFY(!colors.contains(qRgb(200, 0, 0) & RGB_MASK));
}

void HyperLinkTest::linkColorValues_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QColor>("color");  // invalid: no color
    // parseLinkColor reads "R,G,B", and each field keeps its low eight bits: 300 becomes 44, 256
    // becomes 0, and 511 and -1 become 255. A field that is not a number, or is empty between
    // commas, reads as 0. Fewer than two commas, or nothing after the second, gives no color.
    QTest::newRow("three numbers give red, green and blue") << "0,0,255" << QColor(0, 0, 255);
    QTest::newRow("blanks before the numbers are skipped") << " 12, 34 ,56" << QColor(12, 34, 56);
    QTest::newRow("numbers are cut to their low eight bits") << "300,256,511" << QColor(44, 0, 255);
    QTest::newRow("a negative number wraps") << "-1,0,0" << QColor(255, 0, 0);
    QTest::newRow("text that is no number reads as zero") << "red,7,x" << QColor(0, 7, 0);
    QTest::newRow("an empty number between commas reads as zero") << "1,,3" << QColor(1, 0, 3);
    QTest::newRow("a value with one comma is no color") << "128,0" << QColor();
    QTest::newRow("a value without a comma is no color") << "128" << QColor();
    QTest::newRow("nothing after the second comma is no color") << "128,0," << QColor();
    QTest::newRow("an empty value is no color") << "" << QColor();
}

void HyperLinkTest::linkColorValues() {
    QFETCH(QString, value);
    QFETCH(QColor, color);
    std::optional<QColor> parsed = controls::parseLinkColor(value.toStdString());
    // An invalid QColor in the row stands for no result, so whether a value was parsed must match
    // whether the row's color is valid, before the colors are compared.
    QCOMPARE(parsed.has_value(), color.isValid());
    if (parsed)
        QCOMPARE(*parsed, color);
}

// QTEST_MAIN builds the application and runs each private slot as a test. The moc include supplies
// the meta-object code that Q_OBJECT needs for a class defined in a .cpp file.
QTEST_MAIN(HyperLinkTest)
#include "tst_bitmap_hyper_link.moc"
