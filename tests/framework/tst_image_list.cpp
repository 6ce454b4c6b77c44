// The image list: a strip cut into equal images, the mask colour made transparent.
#include "framework/image_list.h"

#include <QtTest>

class ImageListTest : public QObject {
    Q_OBJECT

  private slots:
    void cutsTheStripIntoImagesFromTheLeft();
    void maskColourBecomesTransparent_data();
    void maskColourBecomesTransparent();
};

namespace {

// A strip of `count` 4×3 images, image i filled with red = 10 × (i + 1).
QImage Strip(int count, int extraColumns = 0) {
    QImage strip(4 * count + extraColumns, 3, QImage::Format_RGB32);
    for (int i = 0; i < count; ++i) {
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 4; ++x)
                strip.setPixel(4 * i + x, y, qRgb(10 * (i + 1), 0, 0));
        }
    }
    for (int x = 4 * count; x < strip.width(); ++x) {
        for (int y = 0; y < 3; ++y)
            strip.setPixel(x, y, qRgb(1, 2, 3));
    }
    return strip;
}

}  // namespace

void ImageListTest::cutsTheStripIntoImagesFromTheLeft() {
    framework::ImageList images(Strip(3, 2), 4, qRgb(255, 0, 255));
    QCOMPARE(images.Count(), 3);
    QCOMPARE(images.ImageSize(), QSize(4, 3));
    for (int i = 0; i < 3; ++i) {
        QImage image = images.Image(i).toImage();
        QCOMPARE(image.size(), QSize(4, 3));
        QCOMPARE(QColor(image.pixel(2, 1)).red(), 10 * (i + 1));
    }
    QVERIFY(images.Image(3).isNull());
    QVERIFY(images.Image(-1).isNull());
}

void ImageListTest::maskColourBecomesTransparent_data() {
    QTest::addColumn<QRgb>("pixel");
    QTest::addColumn<bool>("transparent");
    QTest::newRow("a magenta pixel is left out") << qRgb(255, 0, 255) << true;
    QTest::newRow("a pixel one step from magenta stays") << qRgb(254, 0, 255) << false;
    QTest::newRow("a black pixel stays") << qRgb(0, 0, 0) << false;
}

void ImageListTest::maskColourBecomesTransparent() {
    QFETCH(QRgb, pixel);
    QFETCH(bool, transparent);
    QImage strip = Strip(2);
    strip.setPixel(5, 2, pixel);
    framework::ImageList images(strip, 4, qRgb(255, 0, 255));
    QImage second = images.Image(1).toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(qAlpha(second.pixel(1, 2)) == 0, transparent);
    QCOMPARE(qAlpha(second.pixel(0, 0)), 255);
}

QTEST_MAIN(ImageListTest)
#include "tst_image_list.moc"
