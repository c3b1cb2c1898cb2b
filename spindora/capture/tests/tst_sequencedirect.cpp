// A capture end to end: the shipped direct turntable script (vantor_direct.qs) drives the
// simulated turntable of tools/simhead over a pseudo-terminal, the Nikon-style simulated camera
// takes the pictures through the PTP driver, and each picture shows a mark at the angle the
// simulated drive stood at. Projects are captured row by row (one run per row and state, as the
// capture window does for a table of one row); at the end every cell must point at the camera's
// picture of its own angle, which independent tools read back.
#include "SequenceTestSupport.h"
#include "SimulatedTableSupport.h"
#include "ToolTestSupport.h"

#include "platform/portmap.h"
#include "tools/simhead/drivemodule.h"
#include "tools/simhead/headdescription.h"
#include "tools/simhead/simulatedhead.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace SequenceTest;
using Sequence = TwTurntableSequence;

namespace {

constexpr unsigned comNumber = 97;
constexpr int stepsPerTurn = 4800;

} // namespace

class TestSequenceDirect : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void capturesRowByRow_data();
    void capturesRowByRow();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<SimulatedTable::Table> m_table;
    simhead::DriveModule* m_drive = nullptr;
};

void TestSequenceDirect::initTestCase()
{
    Q_INIT_RESOURCE(turntables);
    qRegisterMetaType<TwTurntableSequence::States>();
    QStandardPaths::setTestModeEnabled(true);
}

void TestSequenceDirect::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    SimulatedTable::useSettingsIn(m_dir->path());
    m_table = std::make_unique<SimulatedTable::Table>(stepsPerTurn, 9600);
    QVERIFY2(m_table->start(comNumber), m_table->error());
    m_drive = m_table->drive;
    QSettings settings;
    settings.setValue(QStringLiteral("turntable/settings/port"), QStringLiteral("COM%1").arg(comNumber));
    settings.setValue(QStringLiteral("turntable/settings/speed"), 1);
}

void TestSequenceDirect::cleanup()
{
    m_table.reset();
    QSettings().clear();
    if (QTest::currentTestFailed())
        m_dir->setAutoRemove(false);  // the pictures stay for a look
    m_dir.reset();
}

void TestSequenceDirect::capturesRowByRow_data()
{
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("states");
    QTest::addColumn<QString>("pattern");   // empty: the camera's names
    const QString pattern = QStringLiteral("'obj_' + state + '_' + row + '_' + fill(column, 2, '0') + '.jpg'");
    QTest::newRow("24 x 1 x 1") << 24 << 1 << 1 << QString();
    QTest::newRow("12 x 2 x 2") << 12 << 2 << 2 << QString();
    QTest::newRow("24 x 1 x 1, renamed") << 24 << 1 << 1 << pattern;
    QTest::newRow("12 x 2 x 2, renamed") << 12 << 2 << 2 << pattern;
}

void TestSequenceDirect::capturesRowByRow()
{
    QFETCH(int, columns);
    QFETCH(int, rows);
    QFETCH(int, states);
    QFETCH(QString, pattern);

    std::unique_ptr<TwObjectProject> project = makeProject(columns, rows, states);
    QVERIFY(project);
    Camera camera;
    // The mark shows where the table stands: the drive counts the other way round.
    simhead::DriveModule* drive = m_drive;
    camera.device.markAngleSource = [drive] {
        const int64_t steps = ((-drive->Counter()) % stepsPerTurn + stepsPerTurn) % stepsPerTurn;
        return double(steps) * 360.0 / stepsPerTurn;
    };
    Table table;
    QSignalSpy tableErrors(&table.host, &TwTurntableControl::errorLog);
    QVERIFY(table.host.loadScript(QStringLiteral(":/resources/turntables/vantor_direct.qs")));
    QVERIFY(table.host.isConnected());
    const QString shots = m_dir->filePath(QStringLiteral("shots"));

    struct Stored {
        QByteArray data;
        QString name;
        int column, row, state;
    };
    QList<Stored> stored;
    for (int state = 0; state < states; ++state) {
        for (int row = 0; row < rows; ++row) {
            // A sequence per run, as the capture window makes them.
            Sequence sequence(project.get(), &camera.control, &table.host);
            sequence.preTriggerPause = 0;
            sequence.postTriggerPause = 0;
            sequence.downloadFolder = shots;
            sequence.renameImages = !pattern.isEmpty();
            sequence.setRenamePattern(pattern);
            sequence.setCounts(columns, 1, 1);
            sequence.setStartPosition(0, row, state);
            Recorder recorder(&sequence);
            QSignalSpy pictures(&sequence, qOverload<QByteArray, QString, int, int, int>(&Sequence::newImage));
            sequence.start();
            QVERIFY2(QTest::qWaitFor([&] { return recorder.finished > 0 || recorder.aborted > 0; }, 120000),
                     qPrintable(recorder.text()));
            QCOMPARE(recorder.finished, 1);
            QCOMPARE(recorder.aborted, 0);
            QCOMPARE(pictures.size(), columns);
            QStringList writing;
            for (const QList<QVariant>& picture : pictures) {
                Stored s {picture.at(0).toByteArray(), picture.at(1).toString(), picture.at(2).toInt(),
                          picture.at(3).toInt(), picture.at(4).toInt()};
                const TwObjectImagePtr cell = project->image(s.column, s.row, s.state);
                QVERIFY(cell);
                writing << QStringLiteral("message: Writing (%1/0) file '%2'").arg(s.column).arg(cell->fileName());
                stored << s;
            }
            // The log of the run, line by line.
            const QStringList lines = recorder.lines.filter(QRegularExpression(QStringLiteral("^message: ")));
            QCOMPARE(lines, normalRunLog(columns, [&](int column) { return writing.value(column); }));
            QVERIFY2(recorder.errors().isEmpty(), qPrintable(recorder.text()));
            // The last move turned the table back to where it began.
            QTRY_COMPARE(((-m_drive->Counter()) % stepsPerTurn + stepsPerTurn) % stepsPerTurn, int64_t(0));
        }
    }
    QVERIFY2(tableErrors.isEmpty(), qPrintable(tableErrors.value(0).value(0).toString()));

    // Every cell holds its own picture: the camera's bytes, under the expected name, with a
    // thumbnail.
    QCOMPARE(stored.size(), columns * rows * states);
    QStringList files;
    for (int index = 0; index < project->imageCount(); ++index) {
        const TwObjectImagePtr cell = project->imageAt(index);
        const Stored& s = stored.at(index);
        QCOMPARE(project->imageIndex(s.column, s.row, s.state), index);
        QCOMPARE(readFile(cell->fileName()), s.data);
        QCOMPARE(s.data, camera.picture(s.name));
        const QString expected = pattern.isEmpty() ? s.name
                                                   : QStringLiteral("obj_%1_%2_%3.jpg").arg(s.state).arg(s.row).arg(s.column, 2, 10, QLatin1Char('0'));
        QCOMPARE(cell->fileName(), shots + QLatin1Char('/') + expected);
        QVERIFY(!cell->thumbnail().isNull());
        files << cell->fileName();
    }

    // djpeg decodes each picture.
    const QString djpeg = ToolTest::find(QStringLiteral("djpeg"));
    if (djpeg.isEmpty())
        SKIP_WITHOUT_TOOL("djpeg is not installed");
    for (const QString& file : files) {
        QByteArray output;
        QCOMPARE(ToolTest::run(djpeg, {QStringLiteral("-pnm"), file}, QString(), &output), 0);
        QVERIFY2(output.startsWith("P6\n320 240\n"), qPrintable(file));
    }
    // exiftool reads each picture's mark: its own cell's angle.
    const QString exiftool = ToolTest::find(QStringLiteral("exiftool"));
    if (exiftool.isEmpty())
        SKIP_WITHOUT_TOOL("exiftool is not installed");
    QByteArray json;
    QCOMPARE(ToolTest::run(exiftool, QStringList{QStringLiteral("-j"), QStringLiteral("-ImageDescription")} + files, QString(), &json), 0);
    const QJsonArray entries = QJsonDocument::fromJson(json).array();
    QCOMPARE(entries.size(), files.size());
    for (int index = 0; index < entries.size(); ++index) {
        const QJsonObject entry = entries.at(index).toObject();
        QCOMPARE(entry.value(QStringLiteral("SourceFile")).toString(), files.at(index));
        const int column = project->imageAt(index)->column();
        const double angle = column * 360.0 / columns;
        QCOMPARE(entry.value(QStringLiteral("ImageDescription")).toString(), QStringLiteral("mark %1").arg(angle));
    }
}

QTEST_MAIN(TestSequenceDirect)
#include "tst_sequencedirect.moc"
