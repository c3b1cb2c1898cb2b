// The capture widgets as the capture window arranges them (the camera settings and information
// columns, the preview in its scroll area, the turntable view with its label), bound to the
// simulated camera and a sequence, rendered offscreen to PNG files at 1280 x 800 and at 200 %.
// The files must be there and show something, and no widget may overlap another or stick out of
// its parent.
#include "spindora/camera/widgets/TwCameraPreview.h"
#include "spindora/camera/widgets/TwCameraPropertyWidget.h"
#include "spindora/camera/widgets/TwExposureIndicatorWidget.h"
#include "spindora/capture/ClickLabel.h"
#include "spindora/capture/TwTurnTableView.h"
#include "spindora/capture/TwTurntableControl.h"
#include "spindora/capture/TwTurntableSequence.h"
#include "spindora/project/TwObjectProject.h"
#include "spindora/testsupport/WindowRenderChecks.h"
#include "tools/simcamera/simulatedcameracontrol.h"

#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

using namespace WindowRenderChecks;

namespace {

// Stands in for the capture window as the source the turntable view asks for its project and
// sequence. It owns neither: renders() sets both pointers before it makes the view, and declares
// this object before the widgets, so that it outlives them.
class Window : public TwTurnTableViewSource {
public:
    TwObjectProject* currentProject() const override { return project; }
    TwTurntableSequence* currentSequence() const override { return sequence; }
    TwObjectProject* project = nullptr;
    TwTurntableSequence* sequence = nullptr;
};

// Visible siblings that overlap, and visible children that stick out of their parent.
QStringList layoutProblems(QWidget* root)
{
    QStringList problems;
    // The root comes first, then its descendants at every depth, so each widget has its own
    // children checked.
    QList<QWidget*> parents {root};
    parents += root->findChildren<QWidget*>();
    for (QWidget* parent : parents) {
        QList<QWidget*> children;
        for (QObject* object : parent->children()) {
            // Layouts are among children() too and cast to null. A child counts as visible only
            // once its window is shown, so before show() this would find no problems at all.
            auto* child = qobject_cast<QWidget*>(object);
            if (child && !child->isWindow() && child->isVisible())
                children << child;
        }
        for (int i = 0; i < children.size(); ++i) {
            // A child's geometry is in its parent's coordinates, as rect() is. What lies in a
            // scroll area's viewport may be larger than it, because it scrolls: a preview 900 wide
            // in a viewport of 600 is no problem.
            if (!parent->rect().contains(children.at(i)->geometry()) && !qobject_cast<QScrollArea*>(parent->parentWidget()))
                problems << describeWidget(children.at(i)) + QStringLiteral(" sticks out of ") + describeWidget(parent);
            // From i + 1, so that each pair is compared once. Neighbours that only touch pass: x 0
            // to 99 and x 100 to 199 share no pixel.
            for (int j = i + 1; j < children.size(); ++j)
                if (children.at(i)->geometry().intersects(children.at(j)->geometry()))
                    problems << describeWidget(children.at(i)) + QStringLiteral(" overlaps ") + describeWidget(children.at(j));
        }
    }
    return problems;
}

} // namespace

// Qt Test calls initTestCase() once, then renders() for each row of renders_data(); m_folder
// carries the output folder from the first to the others.
class TestCaptureRender : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void renders_data();
    void renders();

private:
    QString m_folder;
};

void TestCaptureRender::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    // Beside the test program rather than in a temporary folder, so the pictures stay for a look
    // after the run. mkpath() also succeeds when the folder is already there.
    m_folder = QCoreApplication::applicationDirPath() + QStringLiteral("/render");
    QVERIFY(QDir().mkpath(m_folder));
}

void TestCaptureRender::renders_data()
{
    // The scale is only the pixel ratio of the picture drawn into; the window is laid out at 1280
    // x 800 in both rows.
    QTest::addColumn<qreal>("scale");
    QTest::newRow("100 %") << qreal(1);
    QTest::newRow("200 %") << qreal(2);
}

void TestCaptureRender::renders()
{
    QFETCH(qreal, scale);

    // The order of these locals matters: they go in reverse, so the window and its widgets are
    // destroyed before the sequence, the project, the camera and the device they refer to.
    SimulatedCamera device(SimulatedCamera::Personality::Nikon);
    SimulatedCameraControl camera(&device);
    camera.openSession();
    camera.getDeviceInfo();
    camera.updateProperties();
    auto project = std::make_unique<TwObjectProject>();
    QCOMPARE(project->setXml(QStringLiteral("<rotavueconfig><object><input><type>images</type><columns>24</columns>"
                                            "<rows>2</rows></input></object></rotavueconfig>")), 0);
    TwTurntableControl host;
    TwTurntableSequence sequence(project.get(), &camera, &host);
    Window source;
    source.project = project.get();
    source.sequence = &sequence;

    QWidget window;
    window.resize(1280, 800);
    // The layouts hand the widgets added to them to the window, which deletes them; that is why
    // nothing made with new below is deleted here.
    auto* columns = new QHBoxLayout(&window);

    auto* settingsBox = new QGroupBox(QStringLiteral("Camera Settings"));
    auto* settings = new QGridLayout(settingsBox);
    auto* mode = new TwCameraPropertyWidgetProgramMode;
    auto* aperture = new TwCameraPropertyWidgetQuickCombobox;
    auto* shutter = new TwCameraPropertyWidgetQuickCombobox;
    auto* iso = new TwCameraPropertyWidgetQuickCombobox;
    auto* whiteBalance = new TwCameraPropertyWidgetWB(true);
    auto* format = new TwCameraPropertyWidget(true);
    auto* compression = new TwCameraPropertyWidget(true);
    settings->addWidget(new QLabel(QStringLiteral("Exposure Program:")), 0, 0);
    settings->addWidget(mode, 0, 1);
    settings->addWidget(new QLabel(QStringLiteral("F-Number:")), 1, 0);
    settings->addWidget(aperture, 1, 1);
    settings->addWidget(new QLabel(QStringLiteral("Shutter:")), 2, 0);
    settings->addWidget(shutter, 2, 1);
    settings->addWidget(new QLabel(QStringLiteral("ISO:")), 3, 0);
    settings->addWidget(iso, 3, 1);
    settings->addWidget(new QLabel(QStringLiteral("White Balance:")), 1, 2);
    settings->addWidget(whiteBalance, 1, 3);
    settings->addWidget(new QLabel(QStringLiteral("Image Format:")), 2, 2);
    settings->addWidget(format, 2, 3);
    settings->addWidget(new QLabel(QStringLiteral("Compression:")), 3, 2);
    settings->addWidget(compression, 3, 3);
    // The unused row 4 and column 4 take the spare room, so the fields in rows and columns 0 to 3
    // stay together at the top left.
    settings->setRowStretch(4, 1);
    settings->setColumnStretch(4, 1);

    auto* informationBox = new QGroupBox(QStringLiteral("Information"));
    informationBox->setMinimumWidth(150);
    auto* information = new QVBoxLayout(informationBox);
    auto* battery = new TwCameraPropertyWidgetBattery;
    auto* focal = new TwCameraPropertyWidgetFocalLength;
    auto* exposure = new TwCameraPropertyWidgetExposureIndicator;
    information->addWidget(battery);
    information->addWidget(focal);
    information->addWidget(exposure);
    information->addStretch();

    auto* left = new QVBoxLayout;
    left->addWidget(settingsBox);
    left->addWidget(informationBox);
    columns->addLayout(left);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    auto* preview = new TwCameraPreview;
    scroll->setWidget(preview);
    // The only stretch among the three columns: extra width goes to the preview.
    columns->addWidget(scroll, 1);

    auto* tableBox = new QGroupBox(QStringLiteral("Turntable"));
    auto* table = new QVBoxLayout(tableBox);
    auto* view = new TwTurnTableView(&source);
    table->addWidget(view);
    table->addWidget(new ClickLabel(QStringLiteral("More Options")));
    table->addStretch();
    columns->addWidget(tableBox);

    mode->setCameraProperty(camera.programModeProperty(), &camera);
    aperture->setCameraProperty(camera.apertureProperty(), &camera);
    shutter->setCameraProperty(camera.shutterProperty(), &camera);
    iso->setCameraProperty(camera.isoProperty(), &camera);
    whiteBalance->setCameraProperty(camera.whiteBalanceProperty(), &camera);
    format->setCameraProperty(camera.imageFormatProperty(), &camera);
    compression->setCameraProperty(camera.compressionProperty(), &camera);
    battery->setCameraProperty(camera.batteryProperty(), &camera);
    focal->setCameraProperty(camera.focalLengthProperty(), &camera);
    exposure->setCameraProperty(camera.exposureIndicatorProperty(), &camera);
    preview->setImage(QImage::fromData(device.makePicture(40, 640, 480)), 0, 0, 0);
    view->updateRowsColumns();

    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // A layout that needs more room than this makes the window grow past the size asked for, which
    // fails here.
    QCOMPARE(window.size(), QSize(1280, 800));

    // At 200 % the image has 2560 x 1600 pixels and a ratio of 2, so the window still paints in
    // its own 1280 x 800 coordinates. Without the ratio it would fill only the top left quarter.
    QImage image(window.size() * scale, QImage::Format_ARGB32);
    image.setDevicePixelRatio(scale);
    // A new QImage holds undefined pixels, which could count as colours where nothing was painted.
    image.fill(Qt::transparent);
    window.render(&image);
    const QString path = m_folder + QStringLiteral("/capture_widgets_%1.png").arg(int(scale * 100));
    QFile::remove(path);
    QVERIFY(image.save(path));

    // Read back from the disk, so that the checks cover the saved file; one that cannot be decoded
    // gives a null image and fails the size comparison.
    const QImage written(path);
    QVERIFY(QFileInfo(path).size() > 0);
    QCOMPARE(written.size(), QSize(int(1280 * scale), int(800 * scale)));
    QVERIFY2(distinctColours(written) > 50, qPrintable(QString::number(distinctColours(written))));
    // Every part drew something where it lies.
    for (QWidget* part : QList<QWidget*>{preview, view, exposure->indicatorWidget(), aperture}) {
        // From the window's coordinates to the file's pixels: a part at 10,20 of 100 x 30 is
        // looked for at 20,40 with 200 x 60 at 200 %.
        const QRect area(part->mapTo(&window, QPoint(0, 0)) * scale, part->size() * scale);
        // A flat background with a border of one colour makes two colours, so a part needs a third
        // to pass.
        QVERIFY2(distinctColours(written.copy(area)) > 2, qPrintable(describeWidget(part)));
    }
    // Checked last, when the picture is already saved and can show what the message names.
    const QStringList problems = layoutProblems(&window);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestCaptureRender)
#include "tst_capturerender.moc"
