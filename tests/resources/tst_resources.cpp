// SPDX-License-Identifier: MIT
// The pictures built into the program, the committed pictures against their generator, the
// dialog lookup and the version record.
#include "resources/dialog_templates.h"
#include "resources/pictures.h"
#include "resources/resource_ids.h"
#include "resources/version.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class ResourcesTest : public QObject {
    Q_OBJECT

  private slots:
    void committedPicturesAreTheGeneratorsOutput_data();
    void committedPicturesAreTheGeneratorsOutput();
    void bitmapsAreDrawnOnMagenta_data();
    void bitmapsAreDrawnOnMagenta();
    void iconComesInTwoSizesWithATransparentBackground();
    void dialogsAreFoundById();
    void unknownIdsFindNothing();
    void fileVersionIsTheVersionWrittenWithCommas();
};

namespace {
const QRgb kMagenta = qRgb(255, 0, 255);
}

void ResourcesTest::committedPicturesAreTheGeneratorsOutput_data() {
    QTest::addColumn<QString>("file");
    QTest::newRow("the button strip") << "bitmap201.bmp";
    QTest::newRow("the About picture") << "bitmap203.bmp";
    QTest::newRow("the small icon") << "icon128_16.png";
    QTest::newRow("the large icon") << "icon128_32.png";
}

void ResourcesTest::committedPicturesAreTheGeneratorsOutput() {
    QFETCH(QString, file);
    QTemporaryDir out;
    QCOMPARE(QProcess::execute(QStringLiteral(VARNOK_IMAGE_GENERATOR), {out.path()}), 0);
    QImage generated(out.filePath(file));
    QImage committed(QStringLiteral(VARNOK_COMMITTED_IMAGES "/") + file);
    QVERIFY(!generated.isNull());
    QCOMPARE(committed.convertToFormat(QImage::Format_ARGB32),
             generated.convertToFormat(QImage::Format_ARGB32));
    if (file.endsWith(QStringLiteral(".bmp"))) {
        // A device-independent bitmap of 24 bits per pixel: the count is at byte 28.
        QFile bitmap(QStringLiteral(VARNOK_COMMITTED_IMAGES "/") + file);
        QVERIFY(bitmap.open(QIODevice::ReadOnly));
        QByteArray header = bitmap.read(30);
        QCOMPARE(header.left(2), QByteArray("BM"));
        QCOMPARE(int(uchar(header[28])) | int(uchar(header[29])) << 8, 24);
    }
}

void ResourcesTest::bitmapsAreDrawnOnMagenta_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("images");  // side by side, each as high as the bitmap
    QTest::newRow("the button strip holds ten 16×16 images")
        << ids::kButtonImages << QSize(160, 16) << 10;
    QTest::newRow("the About picture is one 32×32 image")
        << ids::kAboutPicture << QSize(32, 32) << 1;
}

void ResourcesTest::bitmapsAreDrawnOnMagenta() {
    QFETCH(int, id);
    QFETCH(QSize, size);
    QFETCH(int, images);
    const QImage bitmap = resources::bitmapResource(id);
    QCOMPARE(bitmap.size(), size);
    QVERIFY(!bitmap.hasAlphaChannel());
    const int side = size.height();
    for (int image = 0; image < images; ++image) {
        int drawn = 0;
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x)
                drawn += (bitmap.pixel(side * image + x, y) != kMagenta);
        }
        QCOMPARE_GT(drawn, 20);
        QCOMPARE(bitmap.pixel(side * image, 0), kMagenta);
    }
    if (images == 1)
        QCOMPARE_NE(bitmap.pixel(side / 2, side / 2), kMagenta);
}

void ResourcesTest::iconComesInTwoSizesWithATransparentBackground() {
    QIcon icon = resources::iconResource(ids::kAppIcon);
    QList<QSize> sizes = icon.availableSizes();
    QVERIFY(sizes.contains(QSize(16, 16)));
    QVERIFY(sizes.contains(QSize(32, 32)));
    for (int size : {16, 32}) {
        QImage image = icon.pixmap(size, size).toImage();
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(image.pixel(size / 2, size / 2)), 255);
    }
}

void ResourcesTest::dialogsAreFoundById() {
    QCOMPARE(resources::dialogResource(ids::kMainDialog), &resources::mainDialogTemplate());
    QCOMPARE(resources::dialogResource(ids::kProgressDialog), &resources::progressDialogTemplate());
    QCOMPARE(resources::dialogResource(ids::kAboutDialog), &resources::aboutDialogTemplate());
}

void ResourcesTest::unknownIdsFindNothing() {
    QVERIFY(resources::bitmapResource(4242).isNull());
    QVERIFY(resources::iconResource(4242).isNull());
    QCOMPARE(resources::dialogResource(4242), nullptr);
}

// The application announces kVersion (see the main dialog's tests); the record's other form
// must say the same.
void ResourcesTest::fileVersionIsTheVersionWrittenWithCommas() {
    QCOMPARE(QString(version::kFileVersion), QString(version::kVersion).replace('.', ", "));
}

QTEST_MAIN(ResourcesTest)
#include "tst_resources.moc"
