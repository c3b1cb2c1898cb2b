// The drawn controls on widget grabs: which picture a bitmap button shows and when it is
// stretched, the deferred icon, and the pads' picture for each state.
#include "headapp/OwnerDrawnControls.h"

#include <QApplication>
#include <QPainter>
#include <QtTest>

namespace {

// A picture of one colour with a mark in its top left pixel, so that a grab tells an unscaled
// copy (mark at 0,0 only) from a stretched one (the mark grows).
QPixmap Plain(QColor colour, QSize size = QSize(40, 20))
{
    // One uniform fill, so a single pixel of a grab is enough to tell which picture was drawn. The
    // default 40 x 20 is the size the button and icon tests give their widgets.
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return QPixmap::fromImage(image);
}

// Renders the widget off screen through grab(), so the widget need not be shown, and reads the
// middle pixel. The grab's own size is used, not the widget's, so the point stays central at any
// device pixel ratio: a 40 x 20 grab is read at (20, 10).
QColor CentreOf(QWidget& widget)
{
    const QImage grab = widget.grab().toImage();
    return grab.pixelColor(grab.width() / 2, grab.height() / 2);
}

// Both sides go through one format because QImage treats images of different formats as unequal
// even when their pixels match. Two null pixmaps would compare equal, so a caller must rule out a
// missing picture first, as padPictures does.
bool SameImage(const QPixmap& a, const QPixmap& b)
{
    return a.toImage().convertToFormat(QImage::Format_ARGB32) == b.toImage().convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

// QtTest runs each slot once for every row of the slot with the same name plus _data; the column
// names there must match the QFETCH names exactly.
class TestControls : public QObject {
    Q_OBJECT

private slots:
    // Each size is set against the 40 x 20 picture. A difference of up to 2 pixels in width and
    // height, larger or smaller, still counts as a fit; 3 pixels in one direction alone is enough
    // to stretch.
    void stretchRule_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("stretched");
        QTest::newRow("exact") << QSize(40, 20) << false;
        QTest::newRow("2 wider") << QSize(42, 20) << false;
        QTest::newRow("2 narrower") << QSize(38, 20) << false;
        QTest::newRow("2 taller") << QSize(40, 22) << false;
        QTest::newRow("2 lower and 2 narrower") << QSize(38, 18) << false;
        QTest::newRow("3 wider") << QSize(43, 20) << true;
        QTest::newRow("3 lower") << QSize(40, 17) << true;
        QTest::newRow("twice") << QSize(80, 40) << true;
    }
    void stretchRule()
    {
        QFETCH(QSize, size);
        QFETCH(bool, stretched);
        // The picture: white with a 10 x 10 red square in its top left corner.
        QImage image(40, 20, QImage::Format_ARGB32);
        image.fill(Qt::white);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x)
                image.setPixelColor(x, y, Qt::red);
        CResizeBitmapButton button;
        // Just the first picture is given; the null ones leave the button with nothing else to
        // draw.
        button.SetBitmaps(QPixmap::fromImage(image), QPixmap(), QPixmap(), QPixmap());
        button.setFixedSize(size);
        const QImage grab = button.grab().toImage();
        // The pixel positions below are in grab pixels, so they hold when one grab pixel equals
        // one widget pixel.
        QCOMPARE(grab.size(), size);
        // Stretched, the red square scales with the button; copied, it stays 10 x 10.
        const int redRight = size.width() * 10 / 40;
        // Integer division can fall short of the real edge: at 43 wide the square ends at 10.75
        // but redRight is 430 / 40 = 10. The checks therefore look one pixel inside the corner and
        // one beyond the edge, leaving the pixel on the edge alone.
        const int redBottom = size.height() * 10 / 20;
        if (stretched) {
            QCOMPARE(grab.pixelColor(redRight - 1, redBottom - 1), QColor(Qt::red));
            QCOMPARE(grab.pixelColor(redRight + 1, 1), QColor(Qt::white));
        } else {
            // Pins the copy to the top left corner as well as to its size. Centred in a 42 wide
            // button the square would cover columns 1 to 10, and (10, 5) would be red.
            QCOMPARE(grab.pixelColor(9, 9), QColor(Qt::red));
            QCOMPARE(grab.pixelColor(10, 5), QColor(Qt::white));
            QCOMPARE(grab.pixelColor(5, 10), QColor(Qt::white));
        }
    }

    // The rows fix the priority: pressed wins over focused, and a state without its own picture
    // falls back to the normal one.
    void chosenPicture_data()
    {
        QTest::addColumn<bool>("pressed");
        QTest::addColumn<bool>("focused");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("haveSelected");
        QTest::addColumn<bool>("haveFocus");
        QTest::addColumn<bool>("haveDisabled");
        QTest::addColumn<QColor>("shown");
        // Four distinct colours, so the centre pixel alone names the picture that was chosen.
        const QColor normal(Qt::green), selected(Qt::blue), focus(Qt::yellow), disabled(Qt::gray);
        QTest::newRow("normal") << false << false << true << true << true << true << normal;
        QTest::newRow("pressed") << true << false << true << true << true << true << selected;
        QTest::newRow("pressed and focused") << true << true << true << true << true << true << selected;
        QTest::newRow("pressed, no selected picture") << true << false << true << false << true << true << normal;
        QTest::newRow("focused") << false << true << true << true << true << true << focus;
        QTest::newRow("focused, no focus picture") << false << true << true << true << false << true << normal;
        QTest::newRow("disabled") << false << false << false << true << true << true << disabled;
        QTest::newRow("disabled, no disabled picture") << false << false << false << true << true << false << normal;
    }
    void chosenPicture()
    {
        QFETCH(bool, pressed);
        QFETCH(bool, focused);
        QFETCH(bool, enabled);
        QFETCH(bool, haveSelected);
        QFETCH(bool, haveFocus);
        QFETCH(bool, haveDisabled);
        QFETCH(QColor, shown);
        // Focus needs a real, active window, so unlike the other tests this one shows its widgets.
        QWidget window;
        auto* other = new QWidget(&window);  // takes the focus when the button should not have it
        other->setFocusPolicy(Qt::StrongFocus);
        auto* button = new CResizeBitmapButton(&window);
        // A child widget starts out at 100 x 30 in the parent's corner, so 30 down puts the button
        // just below the other widget.
        button->move(0, 30);
        button->SetBitmaps(Plain(Qt::green), haveSelected ? Plain(Qt::blue) : QPixmap(),
                           haveFocus ? Plain(Qt::yellow) : QPixmap(), haveDisabled ? Plain(Qt::gray) : QPixmap());
        // Exactly the picture's size, which keeps the stretch rule out of this test.
        button->setFixedSize(40, 20);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        if (focused) {
            button->setFocus();
            // Window activation is asynchronous, so the focus is polled for instead of being
            // checked once.
            QTRY_VERIFY(button->hasFocus());
        } else {
            other->setFocus();
            QTRY_VERIFY(!button->hasFocus());
        }
        button->setDown(pressed);
        // Disabled last, because a disabled widget cannot take the focus and Qt releases a button
        // that is down when it gets disabled.
        button->setEnabled(enabled);
        QCOMPARE(CentreOf(*button), shown);
    }

    // On at once, off only when 100 ms have passed since the last change.
    void deferredIcon()
    {
        CUserIcon icon;
        icon.resize(40, 20);
        const QPixmap on = Plain(Qt::red), off = Plain(Qt::blue);
        // ShowIcon returns the icon it replaces, null at first. With true the new icon is drawn at
        // once; with false the drawing waits for the timer.
        QVERIFY(icon.ShowIcon(on, true).isNull());
        QCOMPARE(CentreOf(icon), QColor(Qt::red));
        QVERIFY(SameImage(icon.ShowIcon(off, false), on));
        // Until the timer fires, even a repaint shows "on".
        QCOMPARE(CentreOf(icon), QColor(Qt::red));
        QVERIFY(icon.RefreshPending());
        // A later deferred change restarts the timer; what it shows is the last one set.
        icon.ShowIcon(on, false);
        icon.ShowIcon(off, false);
        // The 10 seconds are a ceiling for slow machines, not the delay itself. Waiting this way
        // also runs the event loop, without which the timer could not fire.
        QTRY_VERIFY_WITH_TIMEOUT(!icon.RefreshPending(), 10000);
        QCOMPARE(CentreOf(icon), QColor(Qt::blue));
        // Setting the same icon again changes nothing and starts no timer.
        icon.ShowIcon(off, false);
        QVERIFY(!icon.RefreshPending());
    }

    // In the panorama rows the state adds a vertical part, 8 for up or 12 for down, to a
    // horizontal one, 2 for left or 3 for right: up and left is 8 + 2 = 10, down and right 12 + 3
    // = 15. A lock wins over any movement, and a state with no picture of its own, such as 1 or
    // the turntable's 8, shows the idle picture.
    void padPictures_data()
    {
        QTest::addColumn<bool>("panorama");
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<int>("bitmap");
        QTest::newRow("turntable idle") << false << 0 << false << 440;
        QTest::newRow("turntable left") << false << 2 << false << 442;
        QTest::newRow("turntable right") << false << 3 << false << 443;
        QTest::newRow("turntable stopping") << false << 16 << false << 441;
        QTest::newRow("turntable locked and moving") << false << 2 << true << 444;
        QTest::newRow("turntable with a vertical part") << false << 8 << false << 440;
        QTest::newRow("panorama idle") << true << 0 << false << 460;
        QTest::newRow("panorama left") << true << 2 << false << 463;
        QTest::newRow("panorama right") << true << 3 << false << 466;
        QTest::newRow("panorama up") << true << 8 << false << 469;
        QTest::newRow("panorama up and left") << true << 10 << false << 465;
        QTest::newRow("panorama up and right") << true << 11 << false << 468;
        QTest::newRow("panorama down") << true << 12 << false << 462;
        QTest::newRow("panorama down and left") << true << 14 << false << 464;
        QTest::newRow("panorama down and right") << true << 15 << false << 467;
        QTest::newRow("panorama stopping") << true << 16 << false << 461;
        QTest::newRow("panorama locked") << true << 12 << true << 470;
        QTest::newRow("panorama other") << true << 1 << false << 460;
    }
    void padPictures()
    {
        QFETCH(bool, panorama);
        QFETCH(int, state);
        QFETCH(bool, locked);
        QFETCH(int, bitmap);
        std::unique_ptr<CDirectionPad> pad;
        if (panorama)
            pad = std::make_unique<CVRButton>();
        else
            pad = std::make_unique<CTTButton>();
        // The state and the lock are written straight into the pad, so UpdateImage must follow
        // before the picture can match them.
        pad->m_state = static_cast<uint8_t>(state);
        pad->m_locked = locked;
        pad->UpdateImage();
        const QPixmap expected = vantormodular::VantorBitmap(bitmap);
        // Without this check a missing bitmap could be compared with an equally empty picture and
        // pass.
        QVERIFY(!expected.isNull());
        QCOMPARE(expected.size(), panorama ? QSize(144, 144) : QSize(144, 48));
        // The grab takes the widget's size, and images of different sizes never compare equal.
        pad->resize(expected.size());
        QVERIFY(SameImage(pad->grab(), expected));
    }
};

// Supplies main() with a QApplication, which pixmaps and widgets need before the first slot runs.
QTEST_MAIN(TestControls)
#include "tst_controls.moc"
