// When a version of a file is known by its identity (settled): on the test's own folder, once its
// last write is older than the file system's time granularity by this machine's clock; on a share
// whose server stamps the times (played by tools/skewfs), never, however old its times look; and
// never for an identity taken by of(), which does not ask which clock stamps the times. Also
// whether a folder lies on a file system of this machine's own (an overlay only where every layer
// beneath it is one, told by the mount table), and how many names a file has.
#include "spindora/core/TwFileIdentity.h"
#include "spindora/core/TwMountInfo.h"

#include "OverlayMount.h"
#include "SkewedClockShare.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <vector>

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
    void overlayLayersFromTheMountTable_data();
    void overlayLayersFromTheMountTable();
    void overlayIsLocalWhereEveryLayerIs_data();
    void overlayIsLocalWhereEveryLayerIs();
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

void TestFileIdentity::overlayLayersFromTheMountTable_data()
{
    QTest::addColumn<QByteArray>("table");  // as /proc/self/mountinfo
    QTest::addColumn<QString>("device");    // major:minor of the folder asked about
    QTest::addColumn<QByteArrayList>("layers");

    const QByteArray mounts = "22 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw,discard\n"
                              "30 22 0:52 / /mnt/share rw,nosuid,nodev,relatime shared:40 - fuse.skewfs skewfs "
                              "rw,user_id=0,group_id=0\n"
                              "31 22 0:53 / /mnt/nfs rw,relatime shared:41 - nfs4 server:/export "
                              "rw,vers=4.2,rsize=1048576,addr=10.0.0.2\n"
                              "32 22 0:54 / /tmp rw,nosuid,nodev shared:42 - tmpfs tmpfs rw,size=8388608k\n";
    const auto overlay = [](const QByteArray& options) {
        return "70 22 0:60 / /merged rw,relatime shared:50 - overlay overlay rw," + options + "\n";
    };
    const QByteArray local = overlay("lowerdir=/tmp/lower,upperdir=/tmp/upper,workdir=/tmp/work");

    QTest::newRow("local layers") << mounts + local << "0:60" << QByteArrayList {"/tmp/upper", "/tmp/lower"};
    QTest::newRow("lower folder on FUSE")
        << mounts + overlay("lowerdir=/mnt/share/pictures,upperdir=/tmp/upper,workdir=/tmp/work") << "0:60"
        << QByteArrayList {"/tmp/upper", "/mnt/share/pictures"};
    QTest::newRow("read only, lower folders on NFS")
        << mounts + overlay("lowerdir=/mnt/nfs/a:/mnt/nfs/b") << "0:60" << QByteArrayList {"/mnt/nfs/a", "/mnt/nfs/b"};
    QTest::newRow("several lower folders")
        << mounts + overlay("lowerdir=/l1:/l2:/l3:/l4,upperdir=/u,workdir=/w,index=on") << "0:60"
        << QByteArrayList {"/u", "/l1", "/l2", "/l3", "/l4"};
    // A space, a comma, a tab, a newline and a backslash of a name are octal in the table.
    QTest::newRow("octal escapes")
        << mounts + "70 22 0:60 / /tmp/my\\040view rw - overlay my\\040overlay "
                    "rw,lowerdir=/tmp/a\\040b\\054c\\011d,upperdir=/tmp/up\\012per,workdir=/tmp/w\\134ork\n"
        << "0:60" << QByteArrayList {"/tmp/up\nper", "/tmp/a b,c\td"};
    // The mount was given lowerdir=/tmp/a\:b:/tmp/c\\d:/tmp/e\f,upperdir=/tmp/u\:p\,q: overlay's
    // backslashes are the table's "\134", its comma "\054".
    QTest::newRow("escaped colons and backslashes")
        << mounts
               + overlay("lowerdir=/tmp/a\\134:b:/tmp/c\\134\\134d:/tmp/e\\134f,upperdir=/tmp/u\\134:p\\134\\054q,"
                         "workdir=/tmp/w")
        << "0:60" << QByteArrayList {"/tmp/u:p,q", "/tmp/a:b", "/tmp/c\\d", "/tmp/ef"};
    QTest::newRow("layers added one by one")
        << mounts + overlay("lowerdir+=/l1,lowerdir+=/l2:x\\134y,datadir+=/d1,upperdir=/u,workdir=/w,metacopy=on")
        << "0:60" << QByteArrayList {"/u", "/l1", "/l2:x\\y", "/d1"};
    QTest::newRow("data-only layers after double colons")
        << mounts + overlay("lowerdir=/l1:/l2::/d1::/d2,redirect_dir=on,metacopy=on") << "0:60"
        << QByteArrayList {"/l1", "/l2", "/d1", "/d2"};
    const QByteArray nested = mounts
                              + "70 22 0:60 / /outer/merged rw - overlay overlay "
                                "rw,lowerdir=/inner/merged,upperdir=/outer/upper,workdir=/outer/work\n"
                                "71 22 0:61 / /inner/merged rw - overlay overlay "
                                "rw,lowerdir=/mnt/share,upperdir=/inner/upper,workdir=/inner/work\n";
    QTest::newRow("nested overlay, the outer one")
        << nested << "0:60" << QByteArrayList {"/outer/upper", "/inner/merged"};
    QTest::newRow("nested overlay, the inner one") << nested << "0:61" << QByteArrayList {"/inner/upper", "/mnt/share"};
    // A container sees its folder of the overlay bound where it watches, not the overlay's root.
    QTest::newRow("bind mount of a folder of it, optional fields")
        << mounts
               + "80 22 0:60 /incoming /watched rw,relatime shared:5 master:3 propagate_from:2 - overlay overlay "
                 "rw,lowerdir=/l,upperdir=/u,workdir=/w\n"
        << "0:60" << QByteArrayList {"/u", "/l"};
    QTest::newRow("no source") << mounts + "70 22 0:60 / /merged rw - overlay  rw,lowerdir=/l\n" << "0:60"
                               << QByteArrayList {"/l"};
    QTest::newRow("large device numbers")
        << mounts + "70 22 259:1048577 / /merged rw - overlay overlay rw,lowerdir=/l\n" << "259:1048577"
        << QByteArrayList {"/l"};

    QTest::newRow("no line of the device") << mounts + local << "0:61" << QByteArrayList {};
    QTest::newRow("a device that only begins alike")
        << mounts + "70 22 0:600 / /merged rw - overlay overlay rw,lowerdir=/l\n" << "0:60" << QByteArrayList {};
    QTest::newRow("the device of a share") << mounts + local << "0:52" << QByteArrayList {};
    QTest::newRow("layers hidden") << mounts + overlay("uuid=on") << "0:60" << QByteArrayList {};
    QTest::newRow("no lower folder shown") << mounts + overlay("upperdir=/u,workdir=/w") << "0:60" << QByteArrayList {};
    QTest::newRow("relative lower folder") << mounts + overlay("lowerdir=lower,upperdir=/u,workdir=/w") << "0:60"
                                           << QByteArrayList {};
    QTest::newRow("relative upper folder") << mounts + overlay("lowerdir=/l,upperdir=u,workdir=w") << "0:60"
                                           << QByteArrayList {};
    QTest::newRow("line cut short") << mounts + "70 22 0:60 / /merged rw,relatime - overlay" << "0:60"
                                    << QByteArrayList {};
    QTest::newRow("empty table") << QByteArray() << "0:60" << QByteArrayList {};
}

// Which folders an overlay is made of, as the mount table tells them, decoded as the kernel reads
// them; none where the table does not tell them all.
void TestFileIdentity::overlayLayersFromTheMountTable()
{
    QFETCH(QByteArray, table);
    QFETCH(QString, device);
    QFETCH(QByteArrayList, layers);
    const QStringList numbers = device.split(QLatin1Char(':'));
    QCOMPARE(numbers.size(), 2);
    QCOMPARE(overlayLayers(table, numbers.at(0).toUInt(), numbers.at(1).toUInt()), layers);
}

void TestFileIdentity::overlayIsLocalWhereEveryLayerIs_data()
{
    // Each lower folder from the top down: "local", "local named oddly" (a space, a comma, a colon
    // and a backslash, also in the upper folder's name), "share" (tools/skewfs), or an overlay of
    // one of them.
    QTest::addColumn<QStringList>("lower");
    QTest::addColumn<bool>("local");

    QTest::newRow("of a local folder") << QStringList {QStringLiteral("local")} << true;
    QTest::newRow("of local folders named oddly")
        << QStringList {QStringLiteral("local named oddly"), QStringLiteral("local")} << true;
    QTest::newRow("of a share") << QStringList {QStringLiteral("share")} << false;
    QTest::newRow("of a local folder over a share")
        << QStringList {QStringLiteral("local"), QStringLiteral("share")} << false;
    QTest::newRow("of a local folder named oddly over a share")
        << QStringList {QStringLiteral("local named oddly"), QStringLiteral("share")} << false;
    QTest::newRow("of an overlay of a local folder") << QStringList {QStringLiteral("overlay of local")} << true;
    QTest::newRow("of an overlay of a share") << QStringList {QStringLiteral("overlay of share")} << false;
}

// A watched folder on an overlay whose lower folder is a share (a diskless client's root, a
// container's view of a share) shows what the server writes, of which no event of the folder
// tells: it is no folder of this machine's own. An overlay of local folders is one, also through
// an overlay beneath it and with names the mount options escape. Unmounted whatever the outcome.
void TestFileIdentity::overlayIsLocalWhereEveryLayerIs()
{
    QFETCH(QStringList, lower);
    QFETCH(bool, local);
    QTemporaryDir folders;
    QVERIFY(folders.isValid());
    const QString oddly = QStringLiteral("named a b,c:d\\e");
    // Declared in the order they are mounted, so that each is unmounted before what it lies over.
    std::vector<std::unique_ptr<SkewedClockShare>> shares;
    std::vector<std::unique_ptr<OverlayMount>> beneath;
    QStringList lowerFolders;
    for (const QString& kind : qAsConst(lower)) {
        QString folder;
        if (kind.endsWith(QLatin1String("share"))) {
            shares.push_back(std::make_unique<SkewedClockShare>(0));
            if (!shares.back()->isMounted())
                QSKIP(qPrintable(QStringLiteral("No share here: %1").arg(shares.back()->whyNot())));
            const QString served = QDir(shares.back()->folder()).filePath(QStringLiteral("from the server.png"));
            QVERIFY(writeFile(served, "picture"));
            folder = shares.back()->path();
        } else {
            folder = folders.filePath(QStringLiteral("lower %1").arg(lowerFolders.size())
                                      + (kind.endsWith(QLatin1String("oddly")) ? QLatin1Char(' ') + oddly : QString()));
            QVERIFY(QDir().mkpath(folder));
        }
        if (kind.startsWith(QLatin1String("overlay"))) {
            beneath.push_back(std::make_unique<OverlayMount>(QStringList {folder}));
            if (!beneath.back()->isMounted())
                QSKIP(qPrintable(QStringLiteral("No overlay here: %1").arg(beneath.back()->whyNot())));
            folder = beneath.back()->path();
        }
        lowerFolders << folder;
    }
    const bool named = lower.first().endsWith(QLatin1String("oddly"));
    const OverlayMount overlay(lowerFolders, QStringLiteral("upper") + (named ? QLatin1Char(' ') + oddly : QString()));
    if (!overlay.isMounted())
        QSKIP(qPrintable(QStringLiteral("No overlay here: %1").arg(overlay.whyNot())));
    // The view lists the server's files.
    QCOMPARE(QFileInfo::exists(QDir(overlay.path()).filePath(QStringLiteral("from the server.png"))), !shares.empty());

    QCOMPARE(TwFileIdentity::onLocalFileSystem(overlay.path()), local);
    // A folder made through the overlay lies in its upper folder, and the view is the overlay still.
    const QString incoming = QDir(overlay.path()).filePath(QStringLiteral("incoming"));
    QVERIFY(QDir().mkpath(incoming));
    QVERIFY(QFileInfo(QDir(overlay.upper()).filePath(QStringLiteral("incoming"))).isDir());
    QCOMPARE(TwFileIdentity::onLocalFileSystem(incoming), local);
    const QString link = folders.filePath(QStringLiteral("link to incoming"));
    QVERIFY(QFile::link(incoming, link));
    QCOMPARE(TwFileIdentity::onLocalFileSystem(link), local);
}

#include "tst_fileidentity.moc"
