// SPDX-License-Identifier: MIT
// The picture button: when it clicks, what it ignores, and how it looks in each state.
#include "controls/button_ex.h"

#include <QLineEdit>
#include <QtTest>

// Each test gets a fresh 80×60 window holding a line edit and a 20×21 picture button that shows
// the first image of a two-image strip. Clicks are counted through the button's clicked signal.
class ButtonExTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();

    void clicksOnReleaseInside_data();
    void clicksOnReleaseInside();
    void doubleClickIsTwoClicks();
    void keysDoNotPressIt_data();
    void keysDoNotPressIt();
    void disabledButtonReactsToNothing();
    void focusedButtonShowsADottedFrameAroundItsImage();

    void looks_data();
    void looks();

  private:
    // Sends one mouse event straight to the button. A press or double click carries the left
    // button both as the event's button and as held. A move carries no button, with the left one
    // held. A release carries the left button, with none held.
    void send(QEvent::Type type, QPoint at);
    QImage grabButton() const {
        return button_->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    // window_ owns field_ and button_. The button is given the address of images_, which is why
    // cleanup resets window_ first: the button must be destroyed before images_.
    std::unique_ptr<QWidget> window_;
    QLineEdit* field_ = nullptr;
    CButtonEx* button_ = nullptr;
    framework::ImageList images_;
    int clicks_ = 0;
};

namespace {

// The body color of the first image. looks() expects exactly this color wherever the button draws
// the image normally.
const QRgb kRed = qRgb(220, 0, 0);

// Two 16×16 images: red with a magenta (transparent) top row, and blue.
QImage testStrip() {
    // 32×16 holds the two images side by side, each 16 wide, which is the image width ImageList is
    // given in init.
    QImage strip(32, 16, QImage::Format_RGB32);
    strip.fill(kRed);
    for (int x = 0; x < 16; ++x)
        strip.setPixel(x, 0, qRgb(255, 0, 255));
    for (int y = 0; y < 16; ++y) {
        for (int x = 16; x < 32; ++x)
            strip.setPixel(x, y, qRgb(0, 0, 220));
    }
    return strip;
}

// kInside lies inside the 20×21 button. kOutside, at (40, 30) in button coordinates, lies past
// both its right and its bottom edge.
const QPoint kInside(10, 10);
const QPoint kOutside(40, 30);

}  // namespace

void ButtonExTest::init() {
    window_ = std::make_unique<QWidget>();
    window_->resize(80, 60);
    // Magenta is the transparent key, so the red image's top row shows the window behind it.
    images_ = framework::ImageList(testStrip(), 16, qRgb(255, 0, 255));
    // The window's first control takes the focus when it opens; the button does not have it.
    field_ = new QLineEdit(window_.get());
    field_->setGeometry(40, 10, 30, 20);
    button_ = new CButtonEx(window_.get());
    button_->setGeometry(10, 10, 20, 21);
    button_->setImageList(&images_);
    button_->setImages(0);
    clicks_ = 0;
    connect(button_, &QPushButton::clicked, this, [this] { ++clicks_; });
    window_->show();
    // Waiting for the window to be active lets the line edit take focus before the check below.
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    QVERIFY(!button_->hasFocus());
}

void ButtonExTest::cleanup() {
    window_.reset();
}

void ButtonExTest::send(QEvent::Type type, QPoint at) {
    Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, button_->mapToGlobal(at), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(button_, &event);
}

void ButtonExTest::clicksOnReleaseInside_data() {
    QTest::addColumn<QPoint>("moveTo");
    QTest::addColumn<QPoint>("release");
    QTest::addColumn<bool>("downBeforeRelease");
    QTest::addColumn<int>("clicks");
    QTest::newRow("press and release inside is one click") << kInside << kInside << true << 1;
    QTest::newRow("press, move out and release outside is no click")
        << kOutside << kOutside << false << 0;
    QTest::newRow("press, move out and back in, release inside is one click")
        << kOutside << kInside << true << 1;
}

// The button is down only while the held pointer is over it: it lifts when the pointer leaves and
// goes down again when it returns. In these rows a click happens exactly when the button is down
// at the release.
void ButtonExTest::clicksOnReleaseInside() {
    QFETCH(QPoint, moveTo);
    QFETCH(QPoint, release);
    QFETCH(bool, downBeforeRelease);
    QFETCH(int, clicks);
    send(QEvent::MouseButtonPress, kInside);
    QVERIFY(button_->isDown());
    send(QEvent::MouseMove, moveTo);
    // A second move to the release point, so the down state is checked where the release will
    // happen.
    send(QEvent::MouseMove, release);
    QCOMPARE(button_->isDown(), downBeforeRelease);
    send(QEvent::MouseButtonRelease, release);
    QCOMPARE(clicks_, clicks);
    // Whatever happened before it, the release leaves the button up.
    QVERIFY(!button_->isDown());
}

// The double-click event between the second press and release must neither add a click nor swallow
// the second one, so two press–release pairs give exactly two clicks.
void ButtonExTest::doubleClickIsTwoClicks() {
    // As the system delivers a double click: the second press comes with a double-click event.
    send(QEvent::MouseButtonPress, kInside);
    send(QEvent::MouseButtonRelease, kInside);
    send(QEvent::MouseButtonPress, kInside);
    send(QEvent::MouseButtonDblClick, kInside);
    send(QEvent::MouseButtonRelease, kInside);
    QCOMPARE(clicks_, 2);
}

void ButtonExTest::keysDoNotPressIt_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Space does not press it") << int(Qt::Key_Space);
    QTest::newRow("Return does not press it") << int(Qt::Key_Return);
}

// With focus, Space or Return, which press a plain QPushButton, leave this button up and
// unclicked.
void ButtonExTest::keysDoNotPressIt() {
    QFETCH(int, key);
    button_->setFocus();
    QTest::keyPress(button_, Qt::Key(key));
    QVERIFY(!button_->isDown());
    QTest::keyRelease(button_, Qt::Key(key));
    QCOMPARE(clicks_, 0);
}

// A disabled button ignores both the click and the pointer entering it, and it stays flat.
void ButtonExTest::disabledButtonReactsToNothing() {
    button_->setEnabled(false);
    QTest::mouseClick(button_, Qt::LeftButton, {}, kInside);
    QEnterEvent enter(kInside, kInside, button_->mapToGlobal(kInside));
    QCoreApplication::sendEvent(button_, &enter);
    QCOMPARE(clicks_, 0);
    QVERIFY(!button_->isDown());
    QImage shot = grabButton();
    // Flat, no hot edge: the corner shows the window.
    QCOMPARE(shot.pixel(0, 0), window_->palette().color(QPalette::Window).rgb());
}

void ButtonExTest::focusedButtonShowsADottedFrameAroundItsImage() {
    const QImage unfocused = grabButton();
    button_->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(button_->hasFocus());
    const QImage focused = grabButton();

    // The frame runs one pixel inside the 20×21 button; the image at (2, 2) lies within it.
    const QRect frame(1, 1, 18, 19);
    QList<QPoint> off;        // pixels that changed away from the frame's line
    QMap<QString, int> dots;  // the changed pixels on each side of the line
    // Compares the focused grab with the unfocused one pixel by pixel. A changed pixel must lie on
    // the frame's one-pixel line, that is, inside frame but outside its one-pixel-smaller
    // interior. Any change elsewhere lands in `off` and fails the test.
    for (int y = 0; y < focused.height(); ++y) {
        for (int x = 0; x < focused.width(); ++x) {
            if (focused.pixel(x, y) == unfocused.pixel(x, y))
                continue;
            if (!frame.contains(x, y) || frame.adjusted(1, 1, -1, -1).contains(x, y)) {
                off.push_back(QPoint(x, y));
                continue;
            }
            // A corner pixel counts for the left or right side first, then for the top; the bottom
            // takes what remains.
            dots[x == frame.left()    ? "left"
                 : x == frame.right() ? "right"
                 : y == frame.top()   ? "top"
                                      : "bottom"]++;
        }
    }
    QCOMPARE(off, QList<QPoint>());
    // A dotted line changes only some of its pixels, so each side needs at least three changed
    // ones rather than a full count.
    for (const char* side : {"left", "right", "top", "bottom"})
        QCOMPARE_GE(dots.value(side), 3);

    field_->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(!button_->hasFocus());
    // Losing focus must restore the unfocused image exactly.
    QCOMPARE(grabButton(), unfocused);
}

void ButtonExTest::looks_data() {
    QTest::addColumn<QString>("state");
    QTest::addColumn<QPoint>("imageAt");  // the image's top-left corner
    QTest::addColumn<int>("edge");        // 0 none, 1 raised, -1 sunken
    QTest::addColumn<bool>("grey");       // the image drawn greyed
    // The image lies centred: ((20 - 16) / 2, (21 - 16) / 2).
    QTest::newRow("an idle button is flat") << "idle" << QPoint(2, 2) << 0 << false;
    QTest::newRow("with the pointer over it the button shows a raised edge")
        << "hot" << QPoint(2, 2) << 1 << false;
    QTest::newRow("a pressed button is sunken with its image moved right and down")
        << "pressed" << QPoint(3, 3) << -1 << false;
    QTest::newRow("a disabled button draws its image greyed")
        << "disabled" << QPoint(2, 2) << 0 << true;
}

void ButtonExTest::looks() {
    QFETCH(QString, state);
    QFETCH(QPoint, imageAt);
    QFETCH(int, edge);
    QFETCH(bool, grey);
    // Hot and pressed both start with the pointer entering the button; pressed then adds a press
    // at the same point.
    if (state == QLatin1String("hot") || state == QLatin1String("pressed")) {
        QEnterEvent enter(kInside, kInside, button_->mapToGlobal(kInside));
        QCoreApplication::sendEvent(button_, &enter);
        QVERIFY(button_->isHot());
    }
    if (state == QLatin1String("pressed"))
        send(QEvent::MouseButtonPress, kInside);
    if (state == QLatin1String("disabled"))
        button_->setEnabled(false);

    const QImage shot = grabButton();
    const QPalette palette = button_->palette();
    const QRgb window = palette.color(QPalette::Window).rgb();
    // The corner pixels show the edge. Flat shows the window color at both corners, raised shows
    // Light top-left and Dark bottom-right, and sunken shows the reverse.
    const QRgb topLeft = shot.pixel(0, 0);
    const QRgb bottomRight = shot.pixel(shot.width() - 1, shot.height() - 1);
    if (edge == 0) {
        QCOMPARE(topLeft, window);
        QCOMPARE(bottomRight, window);
    } else {
        QRgb light = palette.color(QPalette::Light).rgb();
        QRgb dark = palette.color(QPalette::Dark).rgb();
        QCOMPARE(topLeft, edge > 0 ? light : dark);
        QCOMPARE(bottomRight, edge > 0 ? dark : light);
    }

    // The image's transparent top row shows the window; its body starts one row lower.
    const QRgb body = shot.pixel(imageAt + QPoint(1, 1));
    QCOMPARE(shot.pixel(imageAt + QPoint(5, 0)), window);
    QCOMPARE(shot.pixel(imageAt + QPoint(5, 1)), body);
    QCOMPARE(shot.pixel(imageAt + QPoint(-1, 5)), window);
    if (grey) {
        // A greyed image has its red and green channels close together. The normal red body (220,
        // 0, 0) has them 220 apart, so it cannot pass as grey.
        QCOMPARE_LT(qAbs(qRed(body) - qGreen(body)), 40);
    } else {
        QCOMPARE(body, kRed);
    }
}

// QTEST_MAIN runs each private slot as a test; the moc include serves the Q_OBJECT class defined
// in this file.
QTEST_MAIN(ButtonExTest)
#include "tst_button_ex.moc"
