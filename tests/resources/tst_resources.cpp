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
    void buttonStripHoldsTenImagesOnMagenta();
    void aboutPictureHasAMagentaBackground();
    void iconComesInTwoSizesWithATransparentBackground();
    void dialogsAreFoundById();
    void versionRecord();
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

void ResourcesTest::buttonStripHoldsTenImagesOnMagenta() {
    QImage strip = resources::bitmapResource(ids::kButtonImages);
    QCOMPARE(strip.size(), QSize(160, 16));
    QVERIFY(!strip.hasAlphaChannel());
    for (int image = 0; image < 10; ++image) {
        int drawn = 0;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x)
                drawn += (strip.pixel(16 * image + x, y) != kMagenta);
        }
        QVERIFY2(drawn > 20, qPrintable(QStringLiteral("image %1").arg(image)));
        QCOMPARE(strip.pixel(16 * image, 0), kMagenta);
    }
}

void ResourcesTest::aboutPictureHasAMagentaBackground() {
    QImage picture = resources::bitmapResource(ids::kAboutPicture);
    QCOMPARE(picture.size(), QSize(32, 32));
    QVERIFY(!picture.hasAlphaChannel());
    QCOMPARE(picture.pixel(0, 0), kMagenta);
    QVERIFY(picture.pixel(16, 16) != kMagenta);
    QVERIFY(resources::bitmapResource(4242).isNull());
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
    QVERIFY(resources::iconResource(4242).isNull());
}

void ResourcesTest::dialogsAreFoundById() {
    QCOMPARE(resources::dialogResource(ids::kMainDialog), &resources::mainDialogTemplate());
    QCOMPARE(resources::dialogResource(ids::kProgressDialog), &resources::progressDialogTemplate());
    QCOMPARE(resources::dialogResource(ids::kAboutDialog), &resources::aboutDialogTemplate());
    QVERIFY(resources::dialogResource(4242) == nullptr);
}

void ResourcesTest::versionRecord() {
    QCOMPARE(QString(version::kVersion), QStringLiteral("1.0.0.1"));
    QCOMPARE(QString(version::kFileVersion), QStringLiteral("1, 0, 0, 1"));
    QCOMPARE(QString(version::kInternalName), QStringLiteral("Varnok"));
}

QTEST_MAIN(ResourcesTest)
#include "tst_resources.moc"
