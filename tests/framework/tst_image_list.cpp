// SPDX-License-Identifier: MIT
// The image list: a strip cut into equal images, the mask color made transparent.
#include "framework/image_list.h"

#include <QtTest>

// Each private slot is one test that QTEST_MAIN runs, and a slot with a _data partner runs once
// for each row that the partner adds.
class ImageListTest : public QObject {
    Q_OBJECT

  private slots:
    void cutsTheStripIntoImagesFromTheLeft();
    void maskColorBecomesTransparent_data();
    void maskColorBecomesTransparent();
};

namespace {

// A strip of `count` 4×3 images, image i filled with red = 10 × (i + 1).
QImage testStrip(int count, int extraColumns = 0) {
    // The strip is 4 × count + extraColumns wide, so testStrip(3, 2) is 14 pixels: three whole
    // images and two columns left over.
    QImage strip(4 * count + extraColumns, 3, QImage::Format_RGB32);
    for (int i = 0; i < count; ++i) {
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 4; ++x)
                strip.setPixel(4 * i + x, y, qRgb(10 * (i + 1), 0, 0));
        }
    }
    // The leftover columns get qRgb(1, 2, 3), which is neither the mask color nor any image's red.
    for (int x = 4 * count; x < strip.width(); ++x) {
        for (int y = 0; y < 3; ++y)
            strip.setPixel(x, y, qRgb(1, 2, 3));
    }
    return strip;
}

}  // namespace

void ImageListTest::cutsTheStripIntoImagesFromTheLeft() {
    // A 14-pixel strip cut into widths of 4 gives 3 images, so the 2 trailing columns must be
    // dropped rather than made a fourth image.
    framework::ImageList images(testStrip(3, 2), 4, qRgb(255, 0, 255));
    QCOMPARE(images.count(), 3);
    QCOMPARE(images.imageSize(), QSize(4, 3));
    for (int i = 0; i < 3; ++i) {
        QImage image = images.image(i).toImage();
        QCOMPARE(image.size(), QSize(4, 3));
        // Reds of 10, 20 and 30 show that image i comes from the i-th block counted from the left.
        QCOMPARE(QColor(image.pixel(2, 1)).red(), 10 * (i + 1));
    }
    QVERIFY(images.image(3).isNull());
    QVERIFY(images.image(-1).isNull());
}

void ImageListTest::maskColorBecomesTransparent_data() {
    QTest::addColumn<QRgb>("pixel");
    QTest::addColumn<bool>("transparent");
    QTest::newRow("a magenta pixel is left out") << qRgb(255, 0, 255) << true;
    QTest::newRow("a pixel one step from magenta stays") << qRgb(254, 0, 255) << false;
    QTest::newRow("a black pixel stays") << qRgb(0, 0, 0) << false;
}

void ImageListTest::maskColorBecomesTransparent() {
    QFETCH(QRgb, pixel);
    QFETCH(bool, transparent);
    QImage strip = testStrip(2);
    // Strip pixel (5, 2) is pixel (1, 2) of the second image, because 5 − 4 = 1.
    strip.setPixel(5, 2, pixel);
    framework::ImageList images(strip, 4, qRgb(255, 0, 255));
    QImage second = images.image(1).toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(qAlpha(second.pixel(1, 2)) == 0, transparent);
    // The corner pixel keeps full alpha, so only pixels of the mask color turn transparent.
    QCOMPARE(qAlpha(second.pixel(0, 0)), 255);
}

QTEST_MAIN(ImageListTest)
#include "tst_image_list.moc"
