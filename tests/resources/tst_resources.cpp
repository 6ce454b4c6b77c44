// SPDX-License-Identifier: MIT
// The pictures built into the program, the committed pictures against their generator, the
// dialog lookup and the version record.
#include "resources/dialog_templates.h"
#include "resources/pictures.h"
#include "resources/resource_ids.h"
#include "resources/version.h"

#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#ifdef VARNOK_HAVE_QT_SVG
#include <QSvgRenderer>
#endif

// In QtTest, each `_data` slot supplies the rows for the slot of the same name without that
// suffix.
class ResourcesTest : public QObject {
    Q_OBJECT

  private slots:
    void committedPicturesAreTheGeneratorsOutput_data();
    void committedPicturesAreTheGeneratorsOutput();
    void bitmapsAreDrawnOnMagenta_data();
    void bitmapsAreDrawnOnMagenta();
    void iconComesInEverySizeWithATransparentBackground();
    void scalableIconIsTheLargestIconsPicture();
    void dialogsAreFoundById();
    void unknownIdsFindNothing();
    void fileVersionIsTheVersionWrittenWithCommas();
};

namespace {
// The background colour of the built-in bitmaps; pixels of any other colour count as drawn.
const QRgb kMagenta = qRgb(255, 0, 255);
}

void ResourcesTest::committedPicturesAreTheGeneratorsOutput_data() {
    QTest::addColumn<QString>("file");
    QTest::newRow("the button strip") << "bitmap201.bmp";
    QTest::newRow("the About picture") << "bitmap203.bmp";
    // One row for each icon size, named icon128_<size>.png.
    for (int size : resources::kIconSizes) {
        const QString file = QStringLiteral("icon128_%1.png").arg(size);
        QTest::newRow(qPrintable(QStringLiteral("the icon at %1 pixels").arg(size))) << file;
    }
    QTest::newRow("the scalable icon") << "icon128.svg";
}

void ResourcesTest::committedPicturesAreTheGeneratorsOutput() {
    QFETCH(QString, file);
    QTemporaryDir out;
    // The generator runs once per row, into a fresh temporary folder, and must exit with 0.
    QCOMPARE(QProcess::execute(QStringLiteral(VARNOK_IMAGE_GENERATOR), {out.path()}), 0);
    // The SVG is compared byte for byte. Raster files are decoded and converted to ARGB32 instead,
    // so a different storage format with the same pixels still passes.
    if (file.endsWith(QStringLiteral(".svg"))) {
        QFile generated(out.filePath(file));
        QFile committed(QStringLiteral(VARNOK_COMMITTED_IMAGES "/") + file);
        QVERIFY(generated.open(QIODevice::ReadOnly) && committed.open(QIODevice::ReadOnly));
        QCOMPARE(committed.readAll(), generated.readAll());
        return;
    }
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
        // Bytes 0–1 hold the "BM" signature. Bytes 28–29 hold the bit count as a little-endian
        // 16-bit number, put together as low | high << 8.
        QCOMPARE(int(uchar(header[28])) | int(uchar(header[29])) << 8, 24);
    }
}

void ResourcesTest::bitmapsAreDrawnOnMagenta_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("images");  // side by side, each as high as the bitmap
    // The strip is 160×16, which is ten 16-pixel squares side by side.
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
    // Each image is a square whose side is the bitmap's height, so image i starts at x = side × i.
    const int side = size.height();
    for (int image = 0; image < images; ++image) {
        int drawn = 0;
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x)
                drawn += (bitmap.pixel(side * image + x, y) != kMagenta);
        }
        // More than 20 non-magenta pixels per square shows that something was drawn. The top-left
        // corner must still be background.
        QCOMPARE_GT(drawn, 20);
        QCOMPARE(bitmap.pixel(side * image, 0), kMagenta);
    }
    // A single picture must also be drawn at its centre.
    if (images == 1)
        QCOMPARE_NE(bitmap.pixel(side / 2, side / 2), kMagenta);
}

void ResourcesTest::iconComesInEverySizeWithATransparentBackground() {
    QIcon icon = resources::iconResource(ids::kAppIcon);
    QList<QSize> expected;
    for (int size : resources::kIconSizes)
        expected << QSize(size, size);
    // availableSizes must list the sizes in the same order as kIconSizes.
    QCOMPARE(icon.availableSizes(), expected);
    for (int size : resources::kIconSizes) {
        QImage image = icon.pixmap(size, size).toImage();
        QCOMPARE(image.size(), QSize(size, size));
        // The corner is fully transparent and the centre fully opaque.
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(image.pixel(size / 2, size / 2)), 255);
        // The blue seal takes much of the lower right quarter.
        int blue = 0;
        for (int y = size / 2; y < size; ++y) {
            for (int x = size / 2; x < size; ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // A pixel counts as blue when it is opaque and its blue exceeds twice its red.
                blue += pixel.alpha() == 255 && pixel.blue() > 2 * pixel.red();
            }
        }
        // The lower-right quarter holds size²/4 pixels, and the bound is a quarter of that. At 32
        // pixels, more than 64 of its 256 must be blue.
        QCOMPARE_GT(blue, size * size / 16);
    }
}

// A desktop draws the scalable icon with its own renderer: it must show what the largest
// picture shows.
void ResourcesTest::scalableIconIsTheLargestIconsPicture() {
#ifdef VARNOK_HAVE_QT_SVG
    QSvgRenderer svg(QStringLiteral(VARNOK_COMMITTED_IMAGES "/icon128.svg"));
    QVERIFY(svg.isValid());
    // The SVG declares 256×256, the size of the largest PNG it is compared with.
    QCOMPARE(svg.defaultSize(), QSize(256, 256));
    QImage drawn(256, 256, QImage::Format_ARGB32);
    drawn.fill(Qt::transparent);
    QPainter painter(&drawn);
    svg.render(&painter);
    painter.end();
    const QImage png = QImage(QStringLiteral(VARNOK_COMMITTED_IMAGES "/icon128_256.png"))
                           .convertToFormat(QImage::Format_ARGB32);
    // Pixel by pixel, but for the anti-aliased edges, which two renderers draw a little apart.
    int differing = 0;
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            const QRgb a = drawn.pixel(x, y), b = png.pixel(x, y);
            const int distance = std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                                 std::abs(qBlue(a) - qBlue(b)) + std::abs(qAlpha(a) - qAlpha(b));
            // The distance sums four channel differences, so it ranges from 0 to 1020. Only pixels
            // differing by more than 96 count.
            differing += distance > 96;
        }
    }
    // Fewer than 1% of the 65536 pixels may differ, which is at most 655.
    QCOMPARE_LT(differing, 256 * 256 / 100);
#else
    QSKIP("Qt SVG is not installed (tools/install-deps installs it)");
#endif
}

void ResourcesTest::dialogsAreFoundById() {
    // Compared as pointers: the lookup must return the very template objects, not copies.
    QCOMPARE(resources::dialogResource(ids::kMainDialog), &resources::mainDialogTemplate());
    QCOMPARE(resources::dialogResource(ids::kProgressDialog), &resources::progressDialogTemplate());
    QCOMPARE(resources::dialogResource(ids::kAboutDialog), &resources::aboutDialogTemplate());
}

void ResourcesTest::unknownIdsFindNothing() {
    // 4242 is not a known id, so every lookup must come back empty or null.
    QVERIFY(resources::bitmapResource(4242).isNull());
    QVERIFY(resources::iconResource(4242).isNull());
    QCOMPARE(resources::dialogResource(4242), nullptr);
}

// The application announces kVersion (see the main dialog's tests); the record's other form
// must say the same.
void ResourcesTest::fileVersionIsTheVersionWrittenWithCommas() {
    // Each dot becomes ", ", so a version "1.2.3" would need "1, 2, 3".
    QCOMPARE(QString(version::kFileVersion), QString(version::kVersion).replace('.', ", "));
}

QTEST_MAIN(ResourcesTest)
#include "tst_resources.moc"
