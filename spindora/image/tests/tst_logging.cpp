// The image engine's messages: loading and saving pictures writes no debug message unless the
// rules turn on the category "spindora.image"; then they come, all in that category. Warnings
// about a damaged file come either way.
#include "TwImageFileTestSupport.h"

#include "spindora/image/TwImage.h"

#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>

using namespace TwImageTest;

namespace {

// Puts a message handler of its own in place of QtTest's, saves and loads small pictures, and
// checks how many debug messages, warnings and messages of other categories came. A plain handler
// function carries no state, so MessageCounter points the file-wide counts at its own member while
// it lives. There is one such pointer, so two counters must not be alive at once. The tallies are
// atomic because Qt calls the handler on whichever thread writes a message.
struct Counts {
    std::atomic<int> debug {0};
    std::atomic<int> warning {0};
    std::atomic<int> outsideCategory {0};
};
Counts* counts = nullptr;

void countMessage(QtMsgType type, const QMessageLogContext& context, const QString&)
{
    if (type == QtDebugMsg)
        ++counts->debug;
    else if (type == QtWarningMsg)
        ++counts->warning;
    // Messages of every type are held to the category, not just the two tallied above. qstrcmp
    // takes a null category too, which then counts as outside.
    if (qstrcmp(context.category, "spindora.image") != 0)
        ++counts->outsideCategory;
}

// Counts the messages written while it lives, in place of the test's own handler.
class MessageCounter {
public:
    MessageCounter()
    {
        // The pointer is set before the handler goes in, as countMessage uses it without a null
        // check; the destructor goes the other way round.
        counts = &m_counts;
        m_previous = qInstallMessageHandler(countMessage);
    }
    ~MessageCounter()
    {
        qInstallMessageHandler(m_previous);
        counts = nullptr;
    }
    MessageCounter(const MessageCounter&) = delete;
    MessageCounter& operator=(const MessageCounter&) = delete;

    int debug() const { return m_counts.debug; }
    int warning() const { return m_counts.warning; }
    int outsideCategory() const { return m_counts.outsideCategory; }

private:
    Counts m_counts;
    QtMessageHandler m_previous = nullptr;
};

} // namespace

class TestLogging : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void loadWritesNoDebugMessages_data();
    void loadWritesNoDebugMessages();
    void damagedFileWarns();
};

void TestLogging::cleanup()
{
    // Filter rules hold for the whole process. QtTest calls this after each data row, also a
    // failed one, so the debug rule cannot reach the next row, which starts by expecting silence.
    QLoggingCategory::setFilterRules(QString());
}

void TestLogging::loadWritesNoDebugMessages_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::newRow("PSD") << "psd";
    QTest::newRow("TIFF") << "tif";
    QTest::newRow("JPEG") << "jpg";
    QTest::newRow("PNG") << "png";
}

void TestLogging::loadWritesNoDebugMessages()
{
    QFETCH(QString, suffix);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("picture.") + suffix);
    TwImage written;
    fillPattern(written, 40, 30, 1, false);

    {
        // The block ends this counter before the next one is made: an inner destructor would clear
        // counts while the outer handler was back in place.
        MessageCounter counter;
        QVERIFY2(written.save(path, nullptr), qPrintable(written.errorString()));
        TwImage read;
        QVERIFY2(read.load(path, nullptr), qPrintable(read.errorString()));
        QCOMPARE(counter.debug(), 0);
        QCOMPARE(counter.warning(), 0);
    }

    QLoggingCategory::setFilterRules(QStringLiteral("spindora.image.debug=true"));
    MessageCounter counter;
    TwImage read;
    QVERIFY2(read.load(path, nullptr), qPrintable(read.errorString()));
    QVERIFY(counter.debug() > 0);
    QCOMPARE(counter.outsideCategory(), 0);
}

void TestLogging::damagedFileWarns()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("damaged.psd"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The signature is right, but 0xFF in each of the next 40 bytes gives a version of 65535,
    // which the format does not have.
    file.write("8BPS" + QByteArray(40, '\xff'));
    file.close();

    MessageCounter counter;
    TwImage image;
    QVERIFY(!image.load(path, nullptr));
    QVERIFY(counter.warning() > 0);
    QCOMPARE(counter.debug(), 0);
    QCOMPARE(counter.outsideCategory(), 0);
}

QTEST_GUILESS_MAIN(TestLogging)
#include "tst_logging.moc"
