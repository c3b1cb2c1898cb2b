// The position view painted offscreen and read back at the points where its dots and the table's
// marker must lie, for the view's own cursor and for a sequence's, also one taking a watched file
// that is not whole yet; and ClickLabel's presses.
#include "spindora/capture/ClickLabel.h"
#include "spindora/capture/TwTurnTableView.h"
#include "spindora/capture/TwTurntableControl.h"
#include "spindora/capture/TwTurntableSequence.h"
#include "spindora/project/TwObjectProject.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTimer>
#include <QTemporaryDir>
#include <QtMath>
#include <QtTest>

#include <memory>

namespace {

// What the capture window gives the view.
class Window : public TwTurnTableViewSource {
public:
    TwObjectProject* currentProject() const override { return project; }
    TwTurntableSequence* currentSequence() const override { return sequence; }
    TwObjectProject* project = nullptr;
    TwTurntableSequence* sequence = nullptr;
};

enum class Dot { Green, Red, Gray, Black };

QColor colorOf(Dot dot)
{
    switch (dot) {
    case Dot::Green: return QColor(0, 255, 0);
    case Dot::Red: return QColor(255, 0, 0);
    case Dot::Gray: return QColor(128, 128, 128);
    case Dot::Black: return QColor(0, 0, 0);
    }
    return QColor();
}

// The centre of a cell on the 200 x 200 view: cx = cy = m = 100.
QPointF cellPoint(int row, int rows, int column, int columns)
{
    const double radius = (0.5 + 0.5 * double(rows - row) / rows) * 0.9 * 100;
    const double angle = column * 2 * M_PI / columns;
    return QPointF(100 + std::sin(angle) * radius, 100 - std::cos(angle) * radius);
}

bool near(QRgb pixel, const QColor& color, int tolerance)
{
    return qAbs(qRed(pixel) - color.red()) <= tolerance && qAbs(qGreen(pixel) - color.green()) <= tolerance
           && qAbs(qBlue(pixel) - color.blue()) <= tolerance;
}

QString describe(QRgb pixel)
{
    return QStringLiteral("(%1,%2,%3)").arg(qRed(pixel)).arg(qGreen(pixel)).arg(qBlue(pixel));
}

// A table that moves to any cell at once.
const QByteArray kScript = "function exStep() { return true; }\nfunction exMoveTo(c, r) { return true; }\n";

} // namespace

using Dots = QVector<Dot>;
Q_DECLARE_METATYPE(Dots)

class TestTurntableView : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void paints_data();
    void paints();
    void followsTheProjectsGrid();
    void greenOnlyOnceThePictureReadsWhole();
    void clickLabelReportsPresses();

private:
    // A script whose table steps and moves at once, written into the test's folder; its path
    // (empty when it cannot be written).
    QString tableScript();

    QTemporaryDir m_dir;
};

QString TestTurntableView::tableScript()
{
    const QString script = m_dir.filePath(QStringLiteral("table.qs"));
    QFile file(script);
    if (!file.open(QIODevice::WriteOnly) || file.write(kScript) != kScript.size())
        return QString();
    return script;
}

void TestTurntableView::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QStandardPaths::setTestModeEnabled(true);
}

void TestTurntableView::paints_data()
{
    QTest::addColumn<QList<int>>("grid");          // columns, rows of the capture
    QTest::addColumn<QList<int>>("table");         // column, row, state of the table; empty: no sequence
    QTest::addColumn<QList<int>>("pictures");      // the download position; {-1}: the run finished
    QTest::addColumn<Dots>("dots");                // row by row
    QTest::addColumn<QString>("text");

    Dots first(24, Dot::Gray);
    first[0] = Dot::Red;
    QTest::newRow("no sequence, 24 x 1 x 1") << QList<int>{24, 1} << QList<int>{} << QList<int>{} << first << "0.0 %";
    Dots half(24, Dot::Gray);
    for (int i = 0; i < 11; ++i)
        half[i] = Dot::Green;
    half[11] = Dot::Red;
    QTest::newRow("table at 12, 11 pictures in") << QList<int>{24, 1} << QList<int>{12, 0, 0} << QList<int>{11, 0, 0}
                                                 << half << "47.9 %";
    QTest::newRow("finished") << QList<int>{24, 1} << QList<int>{} << QList<int>{-1} << Dots(24, Dot::Green) << "100.0 %";
    Dots rings = Dots(8, Dot::Green) + Dots(8, Dot::Gray) + Dots(8, Dot::Black);
    for (int i = 0; i < 3; ++i)
        rings[8 + i] = Dot::Green;
    rings[11] = Dot::Red;
    QTest::newRow("second of three rows") << QList<int>{8, 3} << QList<int>{3, 1, 0} << QList<int>{3, 1, 0} << rings
                                          << QStringLiteral("%1 %").arg((11 + 11) / 0.48, 0, 'f', 1);
}

void TestTurntableView::paints()
{
    QFETCH(QList<int>, grid);
    QFETCH(QList<int>, table);
    QFETCH(QList<int>, pictures);
    QFETCH(Dots, dots);
    QFETCH(QString, text);
    const int columns = grid.at(0);
    const int rows = grid.at(1);

    auto project = std::make_unique<TwObjectProject>();
    QCOMPARE(project->setXml(QStringLiteral("<rotavueconfig><object><input><type>images</type><columns>%1</columns>"
                                            "<rows>%2</rows></input></object></rotavueconfig>").arg(columns).arg(rows)), 0);
    Window window;
    window.project = project.get();
    TwTurnTableView view(&window);
    view.updateRowsColumns();

    TwTurntableControl host;
    QVERIFY(host.loadScript(tableScript()));
    std::unique_ptr<TwTurntableSequence> sequence;
    if (!pictures.isEmpty()) {
        sequence = std::make_unique<TwTurntableSequence>(project.get(), nullptr, &host);
        sequence->setCounts(columns, rows, 1);
        sequence->downloadFolder = m_dir.path();
        sequence->preTriggerPause = 3600 * 1000;   // the run stays where it is put
        if (pictures.first() < 0) {
            // A run to its end without pictures: the table and the pictures stand past the grid.
            sequence->imageSource = TwTurntableSequence::ImageSource::Manual;
            sequence->triggerMode = TwTurntableSequence::TriggerMode::Manual;
            sequence->preTriggerPause = 0;
            sequence->postTriggerPause = 0;
            QSignalSpy finished(sequence.get(), &TwTurntableSequence::finished);
            sequence->start();
            QVERIFY(finished.wait(30000));
        } else {
            sequence->reshoot(pictures.at(0), pictures.at(1), pictures.at(2));
            QCOMPARE(sequence->downloadPosition().column, pictures.at(0));
            host.position.set(table.at(0), table.at(1), table.at(2));
        }
        window.sequence = sequence.get();
    }
    QCOMPARE(view.progressText(), text);

    QImage image(view.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    view.render(&image);
    QCOMPARE(image.size(), QSize(200, 200));

    // The table's marker, 10 pixels wide: seen beside the dot drawn over it.
    const TwTurntablePosition& t = view.tablePosition();
    if (!t.isFinished()) {
        const QPointF marker = cellPoint(t.row, t.rows, t.column, t.columns);
        const QRgb pixel = image.pixel(int(marker.x()) + 3, int(marker.y()));
        QVERIFY2(near(pixel, colorOf(Dot::Gray), 40), qPrintable(describe(pixel)));
    }
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const Dot dot = dots.at(row * columns + column);
            const QPointF point = cellPoint(row, rows, column, columns);
            const QRgb pixel = image.pixel(int(point.x()), int(point.y()));
            QVERIFY2(near(pixel, colorOf(dot), 60),
                     qPrintable(QStringLiteral("cell %1,%2: %3").arg(column).arg(row).arg(describe(pixel))));
        }
    }
    // The red dot is the larger one: 7 pixels, its edge still red 2 pixels off its centre.
    const int red = dots.indexOf(Dot::Red);
    if (red >= 0) {
        const QPointF point = cellPoint(red / columns, rows, red % columns, columns);
        QVERIFY(near(image.pixel(int(point.x()) + 2, int(point.y())), colorOf(Dot::Red), 90));
    }
    // The text sits in the middle.
    int dark = 0;
    for (int y = 88; y < 112; ++y)
        for (int x = 60; x < 140; ++x)
            dark += qGray(image.pixel(x, y)) < 100 ? 1 : 0;
    QVERIFY2(dark > 20, qPrintable(QString::number(dark)));
}

void TestTurntableView::followsTheProjectsGrid()
{
    auto project = std::make_unique<TwObjectProject>();
    QCOMPARE(project->setXml(QStringLiteral("<rotavueconfig><object><input><type>images</type><columns>6</columns>"
                                            "<rows>2</rows><states>3</states></input></object></rotavueconfig>")), 0);
    Window window;
    TwTurnTableView view(&window);
    QCOMPARE(view.size(), QSize(200, 200));
    // Without a project nothing changes; with one its grid counts.
    view.updateRowsColumns();
    QCOMPARE(view.tablePosition().columns, 1);
    window.project = project.get();
    view.updateRowsColumns();
    QCOMPARE(view.tablePosition().columns, 6);
    QCOMPARE(view.progressPosition().rows, 2);
    QCOMPARE(view.progressPosition().states, 3);
    QCOMPARE(view.progressText(), QStringLiteral("0.0 %"));
}

// A watched file whose header reads but whose data is cut short (a writer that closed it after
// its first part) is no picture in: its cell stays the red one the run waits for, not green,
// until the rest of the picture is there.
void TestTurntableView::greenOnlyOnceThePictureReadsWhole()
{
    auto project = std::make_unique<TwObjectProject>();
    QCOMPARE(project->setXml(QStringLiteral("<rotavueconfig><object><input><type>images</type><columns>2</columns>"
                                            "<rows>1</rows></input></object></rotavueconfig>")), 0);
    Window window;
    window.project = project.get();
    TwTurnTableView view(&window);
    view.updateRowsColumns();
    TwTurntableControl host;
    QVERIFY(host.loadScript(tableScript()));
    const QString watched = m_dir.filePath(QStringLiteral("incoming"));
    QVERIFY(QDir().mkpath(watched));
    TwTurntableSequence sequence(project.get(), nullptr, &host);
    sequence.setCounts(2, 1, 1);
    sequence.imageSource = TwTurntableSequence::ImageSource::WatchedFolder;
    sequence.triggerMode = TwTurntableSequence::TriggerMode::Manual;
    sequence.preTriggerPause = 0;
    sequence.postTriggerPause = 0;
    sequence.fileTick = 20;
    sequence.setWatchedFolder(watched);
    window.sequence = &sequence;
    sequence.start();
    QTRY_COMPARE(sequence.state(), TwTurntableSequence::DownloadImage);

    QImage gradient(320, 240, QImage::Format_RGB32);
    for (int y = 0; y < gradient.height(); ++y)
        for (int x = 0; x < gradient.width(); ++x)
            gradient.setPixel(x, y, qRgb(x * 255 / 320, y * 255 / 240, 90));
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        QVERIFY(buffer.open(QIODevice::WriteOnly) && gradient.save(&buffer, "JPG"));
    }
    const auto dot = [&view](int column) {
        QImage image(view.size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        view.render(&image);
        const QPointF point = cellPoint(0, 1, column, 2);
        return image.pixel(int(point.x()), int(point.y()));
    };
    const QString path = watched + QStringLiteral("/shot.jpg");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(jpeg.left(jpeg.size() / 3)), qint64(jpeg.size() / 3));
    file.close();
    auto* tick = sequence.findChild<QTimer*>(QStringLiteral("fileTick"));
    QVERIFY(tick);
    QSignalSpy checks(tick, &QTimer::timeout);
    QVERIFY(QTest::qWaitFor([&] { return checks.size() >= 5 || sequence.downloadPosition().column > 0; }, 30000));
    QVERIFY2(near(dot(0), colorOf(Dot::Red), 60), qPrintable(describe(dot(0))));

    QVERIFY(file.open(QIODevice::Append));
    QCOMPARE(file.write(jpeg.mid(jpeg.size() / 3)), qint64(jpeg.size() - jpeg.size() / 3));
    file.close();
    QTRY_COMPARE_WITH_TIMEOUT(sequence.downloadPosition().column, 1, 30000);
    QVERIFY2(near(dot(0), colorOf(Dot::Green), 60), qPrintable(describe(dot(0))));
    QVERIFY2(near(dot(1), colorOf(Dot::Red), 60), qPrintable(describe(dot(1))));
    window.sequence = nullptr;
}

void TestTurntableView::clickLabelReportsPresses()
{
    // The press stays with the label: its parent never sees it.
    class Parent : public QWidget {
    public:
        int presses = 0;

    protected:
        void mousePressEvent(QMouseEvent*) override { ++presses; }
    } parent;
    auto* label = new ClickLabel(QStringLiteral("More Options"));
    QVERIFY(!label->parent());
    label->setParent(&parent);
    QCOMPARE(label->text(), QStringLiteral("More Options"));
    QSignalSpy pressed(label, &ClickLabel::pressed);
    QTest::mousePress(label, Qt::LeftButton);
    QTest::mousePress(label, Qt::RightButton);
    QCOMPARE(pressed.size(), 2);
    QCOMPARE(parent.presses, 0);
}

QTEST_MAIN(TestTurntableView)
#include "tst_turntableview.moc"
