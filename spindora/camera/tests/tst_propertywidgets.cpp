// The camera property widgets on the simulated Nikon-style camera: what each kind shows without a
// camera, without the property and with it; battery icons; the quick combo box's arrows and
// drags, which reach the camera; and the exposure scale read back at its drawing's points.
#include "CameraTestSupport.h"
#include "ImageCompare.h"

#include "spindora/camera/widgets/TwCameraPropertyWidget.h"
#include "spindora/camera/widgets/TwExposureIndicatorWidget.h"
#include "spindora/camera/widgets/TwQuickAccessCombobox.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <functional>
#include <memory>

using WidgetFactory = std::function<TwCameraPropertyWidget*()>;
using PropertyOf = std::function<TwCameraProperty*(TwCameraControl&)>;
Q_DECLARE_METATYPE(WidgetFactory)
Q_DECLARE_METATYPE(PropertyOf)

namespace {

// Why the label's picture is not the one at path, as the widget loads it; empty when it is. The
// file goes through a QPixmap as it does in the widget: a pixmap keeps premultiplied channels, and
// how a half-transparent pixel rounds on that way depends on the CPU, so the file read straight
// would differ by a level here and there on some machines. The icon of another level differs in
// 35 pixels or more, each by far more than a level, and still fails.
QString notShowing(const QPixmap& shown, const QString& path)
{
    twInitCameraWidgetImages();
    return ImageCompare::difference(shown.toImage(), QPixmap(path).toImage(), 0, QFileInfo(path).completeBaseName());
}

QImage iconImage(const QPushButton* button)
{
    return button->icon().pixmap(button->iconSize()).toImage().convertToFormat(QImage::Format_ARGB32);
}

QImage scaled(const QImage& image, const QSize& size)
{
    return QIcon(QPixmap::fromImage(image)).pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
}

// The scale painted on white.
QImage paintScale(float value)
{
    TwExposureIndicatorWidget scale;
    scale.setExposureValue(value);
    QImage image(scale.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    scale.render(&image);
    return image;
}

bool dark(const QImage& image, int x, int y)
{
    return qGray(image.pixel(x, y)) < 110;
}

// A line of the thin pen on a whole-pixel coordinate covers the pixels on either side by half.
bool line(const QImage& image, int x, int y)
{
    return qMin(qGray(image.pixel(x - 1, y)), qGray(image.pixel(x, y))) < 170;
}

// A mouse move with the left button held, as a drag sends it.
void dragTo(QWidget* widget, const QPoint& position)
{
    QMouseEvent move(QEvent::MouseMove, position, widget->mapToGlobal(position), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

} // namespace

class TestPropertyWidgets : public QObject
{
    Q_OBJECT
private slots:
    void shows_data();
    void shows();
    void batteryIcons_data();
    void batteryIcons();
    void layoutOfTheKinds();
    void quickComboArrows();
    void quickComboDrags_data();
    void quickComboDrags();
    void dragReachesTheCamera();
    void exposureScale_data();
    void exposureScale();
    void exposureFollowsTheCamera();
};

void TestPropertyWidgets::shows_data()
{
    QTest::addColumn<WidgetFactory>("make");
    QTest::addColumn<PropertyOf>("propertyOf");
    QTest::addColumn<QString>("missing");     // the text with a camera but without the property
    QTest::addColumn<QString>("value");       // the label with the property ("" when a combo shows it)
    QTest::addColumn<bool>("combo");          // a combo box shows the value

    QTest::newRow("battery") << WidgetFactory([] { return new TwCameraPropertyWidgetBattery; })
                             << PropertyOf([](TwCameraControl& c) { return c.batteryProperty(); }) << "n/a" << "80%"
                             << false;
    QTest::newRow("focal length") << WidgetFactory([] { return new TwCameraPropertyWidgetFocalLength; })
                                  << PropertyOf([](TwCameraControl& c) { return c.focalLengthProperty(); }) << ""
                                  << "50mm" << false;
    QTest::newRow("exposure") << WidgetFactory([] { return new TwCameraPropertyWidgetExposureIndicator; })
                              << PropertyOf([](TwCameraControl& c) { return c.exposureIndicatorProperty(); }) << ""
                              << "-0.5 EV" << false;
    QTest::newRow("white balance with combo") << WidgetFactory([] { return new TwCameraPropertyWidgetWB(true); })
                                              << PropertyOf([](TwCameraControl& c) { return c.whiteBalanceProperty(); })
                                              << "n/a" << "" << true;
    QTest::newRow("white balance without combo")
        << WidgetFactory([] { return new TwCameraPropertyWidgetWB(false); })
        << PropertyOf([](TwCameraControl& c) { return c.whiteBalanceProperty(); }) << "n/a" << "Automatic" << false;
    QTest::newRow("shooting mode") << WidgetFactory([] { return new TwCameraPropertyWidgetProgramMode; })
                                   << PropertyOf([](TwCameraControl& c) { return c.programModeProperty(); }) << "n/a"
                                   << "" << true;
    QTest::newRow("quick combo") << WidgetFactory([] { return new TwCameraPropertyWidgetQuickCombobox; })
                                 << PropertyOf([](TwCameraControl& c) { return c.isoProperty(); }) << "n/a" << ""
                                 << true;
}

void TestPropertyWidgets::shows()
{
    QFETCH(WidgetFactory, make);
    QFETCH(PropertyOf, propertyOf);
    QFETCH(QString, missing);
    QFETCH(QString, value);
    QFETCH(bool, combo);

    SimulatedRig rig(Personality::Nikon);
    rig.connectCamera();
    std::unique_ptr<TwCameraPropertyWidget> widget(make());
    widget->show();
    QCOMPARE(widget->minimumHeight(), QComboBox().sizeHint().height());
    QLabel* label = widget->valueLabelWidget();

    widget->setCameraProperty(nullptr, nullptr);
    QCOMPARE(label->text(), QStringLiteral("-"));
    QVERIFY(label->isVisible());
    widget->setCameraProperty(nullptr, &rig.camera);
    QCOMPARE(label->text(), missing);
    QVERIFY(label->isVisible());

    TwCameraProperty* property = propertyOf(rig.camera);
    QVERIFY(property);
    widget->setCameraProperty(property, &rig.camera);
    QComboBox* box = widget->comboBoxWidget();
    if (auto* quick = qobject_cast<TwCameraPropertyWidgetQuickCombobox*>(widget.get()))
        box = quick->quickComboWidget();
    if (combo) {
        QVERIFY(box && box->isVisible());
        QVERIFY(!label->isVisible());
        QCOMPARE(box->count(), property->allowedValues.size());
        QCOMPARE(box->currentIndex(), property->currentIndex());
        QCOMPARE(box->currentText(), property->currentText());
    } else {
        QVERIFY(label->isVisible());
        QCOMPARE(label->text(), value);
        if (box)
            QVERIFY(!box->isVisible());
    }
    // Binding again, to nothing, leaves no link to the property behind.
    widget->setCameraProperty(nullptr, nullptr);
    QCOMPARE(label->text(), QStringLiteral("-"));
    emit property->changedText(QStringLiteral("stale"));
    QCOMPARE(label->text(), QStringLiteral("-"));
}

void TestPropertyWidgets::batteryIcons_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("icon");
    QTest::newRow("76") << 76 << ":/images/battery_4.png";
    QTest::newRow("75") << 75 << ":/images/battery_3.png";
    QTest::newRow("51") << 51 << ":/images/battery_3.png";
    QTest::newRow("50") << 50 << ":/images/battery_2.png";
    QTest::newRow("26") << 26 << ":/images/battery_2.png";
    QTest::newRow("25") << 25 << ":/images/battery_1.png";
    QTest::newRow("6") << 6 << ":/images/battery_1.png";
    QTest::newRow("5") << 5 << ":/images/battery_0.png";
}

void TestPropertyWidgets::batteryIcons()
{
    QFETCH(int, level);
    QFETCH(QString, icon);
    SimulatedRig rig(Personality::Nikon);
    rig.connectCamera();
    TwCameraPropertyWidgetBattery widget;
    widget.show();
    widget.setCameraProperty(nullptr, &rig.camera);
    QVERIFY(!widget.iconLabelWidget()->isVisible());
    widget.setCameraProperty(rig.camera.batteryProperty(), &rig.camera);
    QVERIFY(widget.iconLabelWidget()->isVisible());
    // The level changes on the camera and arrives through its events.
    rig.device.changeOnCamera(0x5001, level);
    rig.camera.pollEvents();
    processDeferredDeletes();
    QCOMPARE(widget.valueLabelWidget()->text(), QStringLiteral("%1%").arg(level));
    const QString wrong = notShowing(widget.iconLabelWidget()->pixmap(Qt::ReturnByValue), icon);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    QCOMPARE(TwCameraPropertyWidgetBattery::iconPath(level), icon);
}

void TestPropertyWidgets::layoutOfTheKinds()
{
    TwCameraPropertyWidgetExposureIndicator exposure;
    QCOMPARE(exposure.indicatorWidget()->size(), QSize(140, 25));
    QCOMPARE(exposure.valueLabelWidget()->minimumWidth(), 35);
    QCOMPARE(exposure.valueLabelWidget()->maximumWidth(), 35);
    QCOMPARE(exposure.iconLabelWidget()->size(), QSize(32, 16));
    QString wrong = notShowing(exposure.iconLabelWidget()->pixmap(Qt::ReturnByValue),
                               QStringLiteral(":/images/exposure_compensation.png"));
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    TwCameraPropertyWidgetFocalLength focal;
    wrong = notShowing(focal.iconLabelWidget()->pixmap(Qt::ReturnByValue), QStringLiteral(":/images/focal_length.png"));
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    TwCameraPropertyWidgetProgramMode mode;
    QCOMPARE(mode.iconLabelWidget()->size(), QSize(20, 20));
    QVERIFY(mode.comboBoxWidget());
    // The icon-only arrow buttons say what they do.
    TwCameraPropertyWidgetQuickCombobox quick;
    for (QPushButton* button : {quick.leftButtonWidget(), quick.rightButtonWidget()}) {
        QVERIFY(button->text().isEmpty());
        QVERIFY(!button->toolTip().isEmpty());
        QVERIFY(!button->accessibleName().isEmpty());
        QVERIFY(button->isFlat());
        QVERIFY(!button->autoDefault());
    }
    QCOMPARE(quick.arrowImage(0), quick.arrowImage(2).mirrored(true, false));
    QCOMPARE(quick.arrowImage(1), quick.arrowImage(3).mirrored(true, false));
}

void TestPropertyWidgets::quickComboArrows()
{
    SimulatedRig rig(Personality::Nikon);
    rig.connectCamera();
    TwCameraPropertyWidgetQuickCombobox widget;
    widget.show();
    widget.setCameraProperty(rig.camera.isoProperty(), &rig.camera);
    TwQuickAccessCombobox* box = widget.quickComboWidget();
    QPushButton* left = widget.leftButtonWidget();
    QPushButton* right = widget.rightButtonWidget();
    const QSize iconSize = left->iconSize();
    QCOMPARE(box->count(), 4);
    QCOMPARE(box->currentIndex(), 0);
    QCOMPARE(iconImage(left), scaled(widget.arrowImage(1), iconSize));
    QCOMPARE(iconImage(right), scaled(widget.arrowImage(2), iconSize));
    // Left at the first entry stays there.
    QTest::mousePress(left, Qt::LeftButton);
    QCOMPARE(box->currentIndex(), 0);
    for (int i = 0; i < 5; ++i)
        QTest::mousePress(right, Qt::LeftButton);
    QCOMPARE(box->currentIndex(), 3);
    QCOMPARE(iconImage(right), scaled(widget.arrowImage(3), iconSize));
    // Never disabled, only drawn so.
    QVERIFY(right->isEnabled() && left->isEnabled());
    QTest::mousePress(left, Qt::LeftButton);
    QCOMPARE(box->currentIndex(), 2);
    QCOMPARE(iconImage(left), scaled(widget.arrowImage(0), iconSize));
    QCOMPARE(iconImage(right), scaled(widget.arrowImage(2), iconSize));
    // The camera took the value.
    processDeferredDeletes();
    QCOMPARE(rig.device.properties.value(0x500F).current.toInt(), 400);
}

void TestPropertyWidgets::quickComboDrags_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<QList<int>>("moves");   // x offsets from the press, in turn
    QTest::addColumn<int>("index");
    QTest::newRow("12 pixels left from 5") << 5 << QList<int>{-12} << 3;
    QTest::newRow("less than a step") << 5 << QList<int>{4} << 5;
    QTest::newRow("far right stops at the last") << 5 << QList<int>{40, 400} << 9;
    QTest::newRow("far left stops at the first") << 5 << QList<int>{-400} << 0;
    QTest::newRow("back and forth") << 2 << QList<int>{25, -5} << 1;
}

void TestPropertyWidgets::quickComboDrags()
{
    QFETCH(int, start);
    QFETCH(QList<int>, moves);
    QFETCH(int, index);
    QWidget window;
    window.resize(700, 60);
    auto* box = new TwQuickAccessCombobox(&window);
    box->setGeometry(250, 10, 200, 30);
    for (int i = 0; i < 10; ++i)
        box->addItem(QString::number(i));
    box->setCurrentIndex(start);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QPoint press(20, 15);
    QTest::mousePress(box, Qt::LeftButton, Qt::NoModifier, press);
    QVERIFY(box->isDragging());
    for (const int dx : moves)
        dragTo(box, press + QPoint(dx, 0));
    QTest::mouseRelease(box, Qt::LeftButton, Qt::NoModifier, press + QPoint(moves.last(), 0));
    QCOMPARE(box->currentIndex(), index);
    QVERIFY(!box->isDragging());
    // Over the arrow the press is an ordinary combo box press.
    QVERIFY(box->arrowAreaWidth() > 0);
    QTest::mousePress(box, Qt::LeftButton, Qt::NoModifier, QPoint(box->width() - 2, 15));
    QVERIFY(!box->isDragging());
    box->hidePopup();
}

void TestPropertyWidgets::dragReachesTheCamera()
{
    SimulatedRig rig(Personality::Nikon);
    rig.connectCamera();
    TwCameraPropertyWidgetQuickCombobox widget;
    widget.resize(300, 40);
    widget.setCameraProperty(rig.camera.shutterProperty(), &rig.camera);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    TwQuickAccessCombobox* box = widget.quickComboWidget();
    const int before = box->currentIndex();
    QVERIFY(before + 2 < box->count());
    QTest::mousePress(box, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    dragTo(box, QPoint(15, 5));
    QTest::mouseRelease(box, Qt::LeftButton, Qt::NoModifier, QPoint(15, 5));
    QCOMPARE(box->currentIndex(), before + 2);
    processDeferredDeletes();
    QCOMPARE(rig.device.properties.value(0x500D).current, rig.camera.shutterProperty()->allowedValues.at(before + 2));
}

void TestPropertyWidgets::exposureScale_data()
{
    QTest::addColumn<float>("value");
    QTest::addColumn<QPoint>("marker");       // a pixel inside the triangle
    QTest::addColumn<QPoint>("notMarker");    // a pixel just outside it, on the other side
    QTest::addColumn<int>("lineFrom");        // the dotted line on row 20 between these x; 0 for none
    QTest::addColumn<int>("lineTo");
    // W 140: centre 70, a third every 10 pixels from 10 to 130.
    QTest::newRow("0.004: up at the centre") << 0.004f << QPoint(70, 20) << QPoint(74, 19) << 0 << 0;
    QTest::newRow("-0.004: left at the centre") << -0.004f << QPoint(72, 21) << QPoint(68, 21) << 0 << 0;
    QTest::newRow("-1: left at -1") << -1.0f << QPoint(42, 21) << QPoint(38, 21) << 45 << 68;
    QTest::newRow("1.5: right at 1.5") << 1.5f << QPoint(113, 21) << QPoint(117, 21) << 72 << 110;
    QTest::newRow("3: right at the end") << 3.0f << QPoint(134, 21) << QPoint(131, 21) << 72 << 130;
    QTest::newRow("-3: left at the end") << -3.0f << QPoint(6, 21) << QPoint(9, 21) << 10 << 68;
}

void TestPropertyWidgets::exposureScale()
{
    QFETCH(float, value);
    QFETCH(QPoint, marker);
    QFETCH(QPoint, notMarker);
    QFETCH(int, lineFrom);
    QFETCH(int, lineTo);
    const QImage image = paintScale(value);
    QCOMPARE(image.size(), QSize(140, 25));
    QVERIFY2(dark(image, marker.x(), marker.y()), qPrintable(QString::number(qGray(image.pixel(marker)))));
    QVERIFY(!dark(image, notMarker.x(), notMarker.y()));
    // The scale: the thick ends and halves, long ticks at whole values, short ones at thirds.
    QVERIFY(line(image, 11, 11) && line(image, 131, 11) && dark(image, 30, 15) && dark(image, 110, 15));
    QVERIFY(line(image, 40, 11) && line(image, 100, 11) && !dark(image, 69, 11) && !dark(image, 70, 11));
    QVERIFY(line(image, 20, 13) && !line(image, 20, 11) && line(image, 120, 13) && !line(image, 120, 11));
    // The dotted line: dots and gaps between its ends, nothing beyond.
    int dots = 0;
    int gaps = 0;
    for (int x = 72; x < 130; ++x) {
        if (x >= lineFrom + 2 && x <= lineTo - 2)
            (dark(image, x, 20) ? dots : gaps) += 1;
    }
    for (int x = 12; x < 68; ++x) {
        if (x >= lineFrom + 2 && x <= lineTo - 2)
            (dark(image, x, 20) ? dots : gaps) += 1;
    }
    if (lineFrom == 0) {
        QCOMPARE(dots, 0);
        QVERIFY(!dark(image, 60, 20) && !dark(image, 80, 20));
    } else {
        QVERIFY2(dots > 3 && gaps > 3, qPrintable(QStringLiteral("%1 dots %2 gaps").arg(dots).arg(gaps)));
    }
}

void TestPropertyWidgets::exposureFollowsTheCamera()
{
    SimulatedRig rig(Personality::Nikon);
    rig.connectCamera();
    TwCameraPropertyWidgetExposureIndicator widget;
    widget.show();
    widget.setCameraProperty(nullptr, &rig.camera);
    QVERIFY(!widget.indicatorWidget()->isVisible());
    QCOMPARE(widget.valueLabelWidget()->text(), QString());
    widget.setCameraProperty(rig.camera.exposureIndicatorProperty(), &rig.camera);
    QVERIFY(widget.indicatorWidget()->isVisible());
    QCOMPARE(widget.indicatorWidget()->exposureValue(), -0.5f);
    rig.device.changeOnCamera(0xD1B1, 12);
    rig.camera.pollEvents();
    processDeferredDeletes();
    QCOMPARE(widget.indicatorWidget()->exposureValue(), 2.0f);
    QCOMPARE(widget.valueLabelWidget()->text(), QStringLiteral("2.0 EV"));
}

QTEST_MAIN(TestPropertyWidgets)
#include "tst_propertywidgets.moc"
