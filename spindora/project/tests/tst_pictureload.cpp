// A picture decoded on a thread of its own (TwPictureLoad), its decoding held in the open of its
// file by a gate that the test opens: the wait for it reports to its progress and answers a cancel
// while the decoding is held, and a cancelled or stopped decoding ends at its first rows once it
// goes on, instead of decoding the picture to its end for nobody.
#include "BuildPace.h"
#include "FileOpenGate.h"
#include "MessageCapture.h"
#include "TwChainTestSupport.h"

#include "spindora/image/TwImage.h"
#include "spindora/project/TwPictureLoad.h"

#include <QtTest>

#include <memory>

using namespace ChainTest;

namespace {

// Reports while the decoding is held, as a progress window does while it lets the events through;
// on the second such report it gives the answer of its row: a cancel, or the gate opened.
class AnsweringWhileHeld : public TwProgress {
public:
    AnsweringWhileHeld(FileOpenGate* gate, bool cancel)
        : m_gate(gate)
        , m_cancel(cancel)
    {
    }
    void setValue(int value) override
    {
        TwProgress::setValue(value);
        if (!m_gate->holdsAnOpen() || ++reportsWhileHeld < 2)
            return;
        if (m_cancel)
            setCancelled(true);
        else
            m_gate->open();
    }

    int reportsWhileHeld = 0;

private:
    FileOpenGate* m_gate;
    bool m_cancel;
};

} // namespace

class TestPictureLoad : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void heldDecoding_data();
    void heldDecoding();
};

void TestPictureLoad::initTestCase()
{
    initTestSettings(QStringLiteral("tst_pictureload"));
}

void TestPictureLoad::heldDecoding_data()
{
    QTest::addColumn<QString>("answer");
    QTest::newRow("cancelled while waited for") << QStringLiteral("cancel");
    QTest::newRow("stopped") << QStringLiteral("stop");
    QTest::newRow("let through while waited for") << QStringLiteral("open");
}

// The picture's decoding waits in the open of its file. A cancel given to the wait, or a stop,
// answers at once while it waits; once it goes on it stops at its first rows (the reader says it
// was cancelled) and nothing is handed out. A decoding let through while the wait reports hands
// out the picture. The wait gave no report and no cancel until the decoding had ended.
void TestPictureLoad::heldDecoding()
{
    QFETCH(QString, answer);

    ProjectFolder folder;
    const QString file = folder.path(QStringLiteral("held.png"));
    QVERIFY(folder.write(QStringLiteral("held.png"), picture(QStringLiteral("gradient"), 256, 1024)));
    const WarningCapture warnings;
    FileOpenGate gate(file, BuildPace::limitMs(5000));
    if (!gate.isClosed())
        QSKIP("No file lease to be had here: the decoding cannot be held");
    TwPictureSource source;
    source.file = file;
    auto load = std::make_unique<TwPictureLoad>(0, source);
    QTRY_VERIFY_WITH_TIMEOUT(gate.holdsAnOpen(), BuildPace::limitMs(5000));

    AnsweringWhileHeld progress(&gate, answer == QLatin1String("cancel"));
    if (answer == QLatin1String("stop"))
        load->stop();
    const bool waited = load->wait(&progress);
    QVERIFY2(!gate.openedByItself(), "the wait returned only once the gate had opened by itself");
    if (answer == QLatin1String("open")) {
        QVERIFY(waited);
        QVERIFY(progress.reportsWhileHeld >= 2);
        const std::unique_ptr<TwImage> taken = load->take();
        QVERIFY(taken);
        QCOMPARE(QSize(taken->width(), taken->height()), QSize(256, 1024));
        return;
    }
    QVERIFY(!waited);
    QVERIFY(gate.holdsAnOpen());
    QCOMPARE(progress.reportsWhileHeld, answer == QLatin1String("cancel") ? 2 : 0);
    QVERIFY(!load->take());
    QVERIFY(gate.holdsAnOpen());

    gate.open();
    load.reset();
    bool stopped = false;
    for (const QString& line : warnings.lines())
        stopped = stopped || (line.contains(file) && line.contains(QLatin1String("cancelled")));
    QVERIFY2(stopped, qPrintable(warnings.lines().join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestPictureLoad)
#include "tst_pictureload.moc"
