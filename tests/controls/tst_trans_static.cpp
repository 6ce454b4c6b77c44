// SPDX-License-Identifier: MIT
// The transparent picture: the top-left pixel's color is left out wherever it lies.
#include "controls/trans_static.h"

#include <QtTest>

// Tests CTransStatic two ways: which pixels its mask and its picture leave out for a given bitmap,
// and what the control shows when painted over a green window.
class TransStaticTest : public QObject {
    Q_OBJECT

  private slots:
    void leftOutPixels_data();
    void leftOutPixels();
    void paintingLetsTheBackgroundShowThrough();
};

namespace {

// Most test pictures use magenta for the background, so it fills the top-left pixel. The last data
// row shows that it is left out only because it lies there.
const QRgb kMagenta = qRgb(255, 0, 255);
const QRgb kRed = qRgb(200, 0, 0);

// A 6×5 picture filled with `background` and a red block at (1,1)–(4,3).
QImage testPicture(QRgb background) {
    // The format has no alpha channel, so any transparency the test finds must come from the
    // control.
    QImage image(6, 5, QImage::Format_RGB888);
    image.fill(background);
    for (int y = 1; y <= 3; ++y) {
        for (int x = 1; x <= 4; ++x)
            image.setPixel(x, y, kRed);
    }
    return image;
}

}  // namespace

using PixelList = QList<QPoint>;

// Orders points as the scan loops in leftOutPixels push them, y first and then x, so a sorted
// expected list can be compared with the collected lists element by element.
bool rowMajor(const QPoint& a, const QPoint& b) {
    return a.y() != b.y() ? a.y() < b.y() : a.x() < b.x();
}

void TransStaticTest::leftOutPixels_data() {
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<PixelList>("leftOut");  // every pixel left out
    PixelList border;
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 6; ++x) {
            // Of the 6×5 = 30 pixels, the 4×3 = 12 red ones are excluded, leaving 18 border
            // pixels.
            if (!(x >= 1 && x <= 4 && y >= 1 && y <= 3))
                border.push_back(QPoint(x, y));
        }
    }
    QTest::newRow("the magenta background is left out") << testPicture(kMagenta) << border;

    QImage inside = testPicture(kMagenta);
    // A magenta pixel surrounded by red must also be left out, so leaving out goes by color
    // anywhere in the picture and does not spread from the edges.
    inside.setPixel(2, 2, kMagenta);
    QTest::newRow("a magenta pixel inside the picture is left out too")
        << inside << (PixelList(border) << QPoint(2, 2));

    QImage near = testPicture(kMagenta);
    // The pixel differs from magenta by one in red only, and the expected list stays the plain
    // border, so the color must match exactly.
    near.setPixel(3, 2, qRgb(254, 0, 255));
    QTest::newRow("a color one step from magenta is drawn") << near << border;

    QImage white = testPicture(qRgb(255, 255, 255));
    // The white background puts white at (0,0). The magenta corner at (5,4) must be drawn, so it
    // is removed from the expected list.
    white.setPixel(5, 4, kMagenta);
    PixelList whiteBorder = border;
    whiteBorder.removeAll(QPoint(5, 4));
    QTest::newRow("the top-left pixel's color decides, not magenta") << white << whiteBorder;
}

void TransStaticTest::leftOutPixels() {
    QFETCH(QImage, picture);
    QFETCH(PixelList, leftOut);
    // The second data row appends (2,2) after the border, out of scan order. Without sorting, the
    // QCOMPAREs would fail on order alone.
    std::sort(leftOut.begin(), leftOut.end(), rowMajor);
    CTransStatic staticPicture;
    staticPicture.setBitmap(picture);
    // Converting to RGB32 lets each mask pixel be compared with color1's rgb, which marks the
    // mask's set pixels.
    const QImage mask = staticPicture.mask().toImage().convertToFormat(QImage::Format_RGB32);
    // ARGB32 gives every pixel an alpha, so qAlpha can tell transparent pixels apart.
    const QImage drawn = staticPicture.picture().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(drawn.size(), picture.size());

    PixelList inMask, transparent, recolored;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (mask.pixel(x, y) == QColor(Qt::color1).rgb())
                inMask.push_back(QPoint(x, y));
            // A transparent pixel skips the color check. A pixel that is drawn must keep the
            // source's RGB, and RGB_MASK ignores alpha in that comparison.
            if (qAlpha(drawn.pixel(x, y)) == 0) {
                transparent.push_back(QPoint(x, y));
            } else if ((drawn.pixel(x, y) & RGB_MASK) != (picture.pixel(x, y) & RGB_MASK)) {
                recolored.push_back(QPoint(x, y));
            }
        }
    }
    QCOMPARE(inMask, leftOut);
    QCOMPARE(transparent, leftOut);
    QCOMPARE(recolored, PixelList());
}

void TransStaticTest::paintingLetsTheBackgroundShowThrough() {
    QWidget window;
    window.resize(60, 60);
    // Auto-filling with the palette's Window color gives a known green that the left-out pixels
    // must show.
    window.setAutoFillBackground(true);
    QPalette green = window.palette();
    green.setColor(QPalette::Window, QColor(0, 160, 0));
    window.setPalette(green);
    auto* staticPicture = new CTransStatic(&window);
    staticPicture->setGeometry(5, 5, 40, 40);
    // Every one of the control's 40×40 pixels must be picture or background, so any text drawn
    // inside the control would fail the test.
    staticPicture->setText(QStringLiteral("App Icon"));
    QImage picture = testPicture(kMagenta).scaled(32, 32);  // whole-number scaling keeps colors
    staticPicture->setBitmap(picture);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    const QImage shot = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb background = qRgb(0, 160, 0);
    PixelList wrong;  // pixels of the control that show neither the picture nor the background
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            // The picture is expected at the control's top-left at its own 32×32 size. For
            // example, (35,10) lies outside it and must be green, and so must any magenta pixel
            // inside it.
            QRgb expected = (x < 32 && y < 32 && picture.pixel(x, y) != kMagenta)
                                ? picture.pixel(x, y)
                                : background;
            // The control was placed at (5,5), so its pixel (x,y) is the window's (5+x,5+y).
            if ((shot.pixel(5 + x, 5 + y) & RGB_MASK) != (expected & RGB_MASK))
                wrong.push_back(QPoint(x, y));
        }
    }
    QCOMPARE(wrong, PixelList());
}

QTEST_MAIN(TransStaticTest)
#include "tst_trans_static.moc"
