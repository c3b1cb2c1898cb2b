// When a version of a file is known by its identity (settled): on the test's own folder, once its
// last write is older than the file system's time granularity by this machine's clock; on a share
// whose server stamps the times (played by tools/skewfs), never, however old its times look; and
// never for an identity taken by of(), which does not ask which clock stamps the times. Also
// whether a folder lies on a file system of this machine's own, and how many names a file has.
#include "spindora/core/TwFileIdentity.h"

#include "SkewedClockShare.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

// The file's last write or change lies more than 2 s (the coarsest time granularity) back, by this
// machine's clock: what its file system keeps, not what a share shows.
bool olderThanAnyGranularity(const QString& kept)
{
    const TwFileIdentity identity = TwFileIdentity::ofTarget(kept);
    return identity.exists && identity.seenNs - std::max(identity.modifiedNs, identity.changedNs) > qint64(2000000000);
}

// A folder of the test's own, or the root of a share whose server's clock is the given number of
// seconds behind ours (-1: the test's own folder). The test skips where no share can be mounted.
class TestFolder {
public:
    explicit TestFolder(int serverBehind)
    {
        if (serverBehind < 0) {
            m_path = m_dir.path();
            return;
        }
        m_share = std::make_unique<SkewedClockShare>(serverBehind);
        if (m_share->isMounted())
            m_path = m_share->path();
    }
    QString whyNot() const { return m_share ? m_share->whyNot() : QStringLiteral("no temporary folder"); }
    bool isThere() const { return !m_path.isEmpty() && m_dir.isValid(); }
    QString path(const QString& name) const { return QDir(m_path).filePath(name); }
    // Where the file is kept with this machine's times (the share's folder).
    QString kept(const QString& name) const { return m_share ? QDir(m_share->folder()).filePath(name) : path(name); }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<SkewedClockShare> m_share;
    QString m_path;
};

} // namespace

class TestFileIdentity : public QObject {
    Q_OBJECT
private slots:
    void writtenJustNow_data();
    void writtenJustNow();
    void writtenLongAgo_data();
    void writtenLongAgo();
    void localFileSystemAndNames_data();
    void localFileSystemAndNames();
};

void TestFileIdentity::writtenJustNow_data()
{
    QTest::addColumn<int>("serverBehind"); // seconds; -1: the test's own folder
    QTest::addColumn<bool>("settles");

    QTest::newRow("own folder") << -1 << true;
    QTest::newRow("share on our clock") << 0 << false;
    QTest::newRow("share 2 s behind") << 2 << false;
    QTest::newRow("share 5 s behind") << 5 << false;
}

// A version written just now is known by its identity on the test's own folder once the time
// granularity has passed; on a share it is not, not at once nor once the write is older than any
// granularity by our clock. A share whose clock is behind ours had it settled at once,
// one on our clock 2 s later.
void TestFileIdentity::writtenJustNow()
{
    QFETCH(int, serverBehind);
    QFETCH(bool, settles);
    const TestFolder folder(serverBehind);
    if (!folder.isThere())
        QSKIP(qPrintable(QStringLiteral("No share whose clock is behind ours here: %1").arg(folder.whyNot())));
    const QString picture = folder.path(QStringLiteral("picture.png"));
    QVERIFY(writeFile(picture, "first version"));
    const TwFileIdentity written = TwFileIdentity::ofTarget(picture);
    QVERIFY(written.exists);
    // On the test's own folder the version may have settled already: a clock tick is soon gone on
    // a loaded machine.
    if (!settles) {
        QVERIFY(!written.settled());
        QVERIFY(!written.sameVersion(TwFileIdentity::ofTarget(picture)));
    }

    // About 2 s.
    QTRY_VERIFY_WITH_TIMEOUT(olderThanAnyGranularity(folder.kept(QStringLiteral("picture.png"))), 10000);
    const TwFileIdentity later = TwFileIdentity::ofTarget(picture);
    QCOMPARE(later.settled(), settles);
    QCOMPARE(later.sameVersion(TwFileIdentity::ofTarget(picture)), settles);
    // Still the same file either way.
    QVERIFY(later.sameFile(written));
}

void TestFileIdentity::writtenLongAgo_data()
{
    QTest::addColumn<int>("serverBehind"); // seconds; -1: the test's own folder
    QTest::addColumn<bool>("ofTarget");    // else of()
    QTest::addColumn<bool>("settled");

    QTest::newRow("own folder, of the target") << -1 << true << true;
    QTest::newRow("own folder, of the entry") << -1 << false << false;
    QTest::newRow("share on our clock, of the target") << 0 << true << false;
    QTest::newRow("share 2 s behind, of the target") << 2 << true << false;
    QTest::newRow("share 5 s behind, of the entry") << 5 << false << false;
}

// A file whose times lie an hour back, as a camera card's do: settled where its file system
// stamps by our clock and the file system was asked, as ofTarget() asks; never on a share, nor by
// of(). Where it is settled, the next look is the same version.
void TestFileIdentity::writtenLongAgo()
{
    QFETCH(int, serverBehind);
    QFETCH(bool, ofTarget);
    QFETCH(bool, settled);
    const TestFolder folder(serverBehind);
    if (!folder.isThere())
        QSKIP(qPrintable(QStringLiteral("No share whose clock is behind ours here: %1").arg(folder.whyNot())));
    const QString picture = folder.path(QStringLiteral("picture.png"));
    QVERIFY(writeFile(picture, "from the card"));
    const time_t hourAgo = time(nullptr) - 3600;
    const struct timespec times[2] = {{hourAgo, 0}, {hourAgo, 0}};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(picture).constData(), times, 0), 0);
    // Setting the times is the inode's last change, which has to be old enough too.
    QTRY_VERIFY_WITH_TIMEOUT(olderThanAnyGranularity(folder.kept(QStringLiteral("picture.png"))), 10000);

    const auto look = [&] { return ofTarget ? TwFileIdentity::ofTarget(picture) : TwFileIdentity::of(picture); };
    const TwFileIdentity first = look();
    QVERIFY(first.exists);
    QCOMPARE(first.modifiedNs, qint64(hourAgo) * 1000000000);
    QCOMPARE(first.settled(), settled);
    QCOMPARE(first.sameVersion(look()), settled);
    QVERIFY(first.sameInode(look()));
}

QTEST_GUILESS_MAIN(TestFileIdentity)
void TestFileIdentity::localFileSystemAndNames_data()
{
    QTest::addColumn<int>("serverBehind"); // seconds; -1: the test's own folder
    QTest::addColumn<bool>("local");

    QTest::newRow("own folder") << -1 << true;
    QTest::newRow("share on our clock") << 0 << false;
}

// Whether a folder is this machine's own (its events hear every change of it) is told by its file
// system, not by its clock: a share on our clock is no local folder. A file's names are counted
// wherever they are, one more for a hard link in another folder, one less once it is removed.
void TestFileIdentity::localFileSystemAndNames()
{
    QFETCH(int, serverBehind);
    QFETCH(bool, local);
    const TestFolder folder(serverBehind);
    if (!folder.isThere())
        QSKIP(qPrintable(QStringLiteral("No share here: %1").arg(folder.whyNot())));
    QCOMPARE(TwFileIdentity::onLocalFileSystem(folder.path(QStringLiteral("."))), local);
    QVERIFY(!TwFileIdentity::onLocalFileSystem(folder.path(QStringLiteral("missing/folder"))));

    const QString picture = folder.path(QStringLiteral("picture.png"));
    QVERIFY(writeFile(picture, "picture"));
    QCOMPARE(TwFileIdentity::of(picture).links, quint64(1));
    QVERIFY(QDir().mkpath(folder.path(QStringLiteral("other"))));
    const QString other = folder.path(QStringLiteral("other/picture.png"));
    QCOMPARE(::link(QFile::encodeName(picture).constData(), QFile::encodeName(other).constData()), 0);
    QCOMPARE(TwFileIdentity::of(picture).links, quint64(2));
    QVERIFY(QFile::remove(other));
    QCOMPARE(TwFileIdentity::of(picture).links, quint64(1));
}

#include "tst_fileidentity.moc"
