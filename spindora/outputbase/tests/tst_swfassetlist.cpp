// The asset list of Flash outputs: unique names, the external flag, spreading assets over
// frames, and the files written for external assets.
#include "spindora/outputbase/SwfAssetList.h"
#include "spindora/outputbase/TwImageEncoding.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// Drives SwfAssetList through its adders, its lookup by name, its two frame operations and its
// writing of external files, and compares the results with fixed expectations. The class has no
// fields: the tests build their own lists, and those that write files use a fresh temporary
// folder, so no test depends on what another left behind. Qt Test calls initTestCase before the
// test slots. A failing check returns from its slot at once, so later lines may rely on earlier
// checks.
class TestSwfAssetList : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void addersSetKindFrameAndFlag();
    void duplicateNamesAreRefused();
    void distributeFrames();
    void distributeFramesLeavesFewAssets();
    void sortByFrameIsStable();
    void externalFiles();
    void externalNamesStayInsideTheFolder();
    void externalFileThatCannotBeWritten();
};

void TestSwfAssetList::initTestCase()
{
    // Redirects the writable QStandardPaths locations to test folders, so that code asking for
    // them during the run does not touch the user's real files.
    QStandardPaths::setTestModeEnabled(true);
}

// The external flag is a state of the list that an adder copies into the new asset. "jpeg" is
// added before setExternal(true) and stays embedded, which shows that the switch does not reach
// back to assets already in the list.
void TestSwfAssetList::addersSetKindFrameAndFlag()
{
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    SwfAssetList list;
    QVERIFY(!list.external());
    list.addJpegImage(image, QStringLiteral("jpeg"), 70, 1);
    list.setExternal(true);
    list.addLosslessImage(image, QStringLiteral("png"), 0);
    list.addJpegAlphaImage(image, QStringLiteral("alpha"), 60, 2);
    list.addBinaryData("swf", QStringLiteral("data"), 1);
    list.addJpegData("jpg", QStringLiteral("ready"), 3);
    list.addSound("mp3", QStringLiteral("sound"), 1);
    list.addFrameData(QStringLiteral("alias"), "jpeg");
    QCOMPARE(list.count(), 7);
    // One row for each adder call above, in the order of the calls. Adders that take no quality
    // leave it at 90. The alias is the special case: it stays embedded although the flag is on,
    // and gets frame 100000, far behind the others.
    const struct {
        const char* name;
        int kind;
        int frame;
        bool external;
        int quality;
    } expected[] = {{"jpeg", 1, 1, false, 70},   {"png", 2, 0, true, 90},   {"alpha", 3, 2, true, 60},
                    {"data", 5, 1, true, 90},    {"ready", 1, 3, true, 90}, {"sound", 4, 1, true, 90},
                    {"alias", 6, 100000, false, 90}};
    // The count was checked against 7 before, so the index cannot run past the rows of the table.
    for (int i = 0; i < list.count(); ++i) {
        const SwfAsset* asset = list.asset(i);
        QCOMPARE(asset->name, QString::fromLatin1(expected[i].name));
        QCOMPARE(asset->kind, expected[i].kind);
        QCOMPARE(asset->frame, expected[i].frame);
        QCOMPARE(asset->external, expected[i].external);
        QCOMPARE(asset->quality, expected[i].quality);
    }
    QCOMPARE(list.find(QStringLiteral("alias"))->aliasTarget, QByteArray("jpeg"));
    QCOMPARE(list.find(QStringLiteral("data"))->data, QByteArray("swf"));
    QVERIFY(!list.find(QStringLiteral("missing")));
}

void TestSwfAssetList::duplicateNamesAreRefused()
{
    SwfAssetList list;
    list.addBinaryData("first", QStringLiteral("a"), 1);
    QImage image(2, 2, QImage::Format_ARGB32);
    // Uses another kind than the asset already called "a", so the refusal must depend on the name
    // alone. The first asset keeps its data and kind.
    list.addLosslessImage(image, QStringLiteral("a"), 0);
    list.addBinaryData("other", QStringLiteral("A"), 1); // names compare exactly
    QCOMPARE(list.count(), 2);
    QCOMPARE(list.find(QStringLiteral("a"))->data, QByteArray("first"));
    QCOMPARE(list.find(QStringLiteral("a"))->kind, int(SwfAsset::BinaryData));
    auto* again = new SwfAsset;
    again->name = QStringLiteral("a");
    // The adders give no result here, so a refusal shows only in the count; append() reports it
    // directly by returning false.
    QVERIFY(!list.append(again));
    QCOMPARE(list.count(), 2);
}

void TestSwfAssetList::distributeFrames()
{
    SwfAssetList list;
    // Added in reverse frame order, with one asset in the first frame and one external asset.
    for (int frame = 120; frame >= 1; --frame)
        list.addBinaryData(QByteArray::number(frame), QString::number(frame), frame);
    list.addBinaryData("first", QStringLiteral("first"), 0);
    list.setExternal(true);
    list.addBinaryData("file", QStringLiteral("file"), 7);
    // The argument is the number of frames to spread over. 120 embedded assets outside frame 0
    // exceed 50, so they get new frames, while the frame-0 asset and the external one keep theirs.
    list.distributeFrames(50);

    QCOMPARE(list.count(), 122);
    // Stably sorted by the former frames: the frame-0 asset first, then 1 ... 120 with the
    // external asset after the old frame 6.
    QCOMPARE(list.asset(0)->name, QStringLiteral("first"));
    QCOMPARE(list.asset(0)->frame, 0);
    QCOMPARE(list.find(QStringLiteral("file"))->frame, 7);
    int i = 0;
    for (int old = 1; old <= 120; ++old) {
        const SwfAsset* asset = list.find(QString::number(old));
        // Integer division shares 120 assets among frames 1 to 50, with i counting only the assets
        // that move. Index 2 gives 1 + 100 / 120 = 1, index 3 gives 1 + 150 / 120 = 2, and index
        // 119 gives 1 + 5950 / 120 = 50, so the last frame is reached but not passed.
        QCOMPARE(asset->frame, 1 + 50 * i / 120);
        ++i;
    }
    QCOMPARE(list.find(QStringLiteral("1"))->frame, 1);
    QCOMPARE(list.find(QStringLiteral("3"))->frame, 1);
    QCOMPARE(list.find(QStringLiteral("4"))->frame, 2);
    QCOMPARE(list.find(QStringLiteral("120"))->frame, 50);
}

void TestSwfAssetList::distributeFramesLeavesFewAssets()
{
    SwfAssetList list;
    // Exactly as many assets as frames is still few enough to change nothing. The frames 150, 147
    // ... 3 go beyond 50 and run backwards, so the check below would notice both a renumbering and
    // a sort.
    for (int frame = 50; frame >= 1; --frame)
        list.addBinaryData("x", QString::number(frame), frame * 3);
    list.distributeFrames(50);
    for (int i = 0; i < list.count(); ++i)
        QCOMPARE(list.asset(i)->frame, (50 - i) * 3);
}

void TestSwfAssetList::sortByFrameIsStable()
{
    SwfAssetList list;
    // The names are the indexes into this array. Frame 3 occurs at 0, 3 and 6 and frame 0 at 1 and
    // 4; these groups must keep their order of adding. The external asset is sorted along with the
    // rest, by its frame 2.
    const int frames[] = {3, 0, 1000, 3, 0, 1, 3};
    for (int i = 0; i < 7; ++i)
        list.addBinaryData("x", QString::number(i), frames[i]);
    list.setExternal(true);
    list.addBinaryData("x", QStringLiteral("external"), 2);
    list.sortByFrame();
    QStringList order;
    for (int i = 0; i < list.count(); ++i)
        order << list.asset(i)->name;
    QCOMPARE(order, QStringList({"1", "4", "5", "external", "0", "3", "6", "2"}));
    QCOMPARE(list.asset(7)->frame, 1000);
}

void TestSwfAssetList::externalFiles()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QImage image(8, 6, QImage::Format_ARGB32);
    image.fill(qRgba(10, 200, 30, 128));
    SwfAssetList list;
    list.addJpegImage(image, QStringLiteral("embedded.jpg"), 90, 1);
    list.setExternal(true);
    list.addJpegAlphaImage(image, QStringLiteral("images/alpha.jpg"), 80, 1);
    // Neither "images" nor "images/sub" exists yet, so writing has to create nested folders from
    // the asset name.
    list.addLosslessImage(image, QStringLiteral("images/sub/lossless.png"), 1);
    list.addBinaryData("FWS data", QStringLiteral("movie.swf"), 0);
    // These bytes are no real JPEG: ready data must reach the file unchanged, without being
    // decoded or encoded again.
    list.addJpegData("ready jpeg bytes", QStringLiteral("ready.jpg"), 0);
    QString error;
    QVERIFY(list.writeExternalFiles(QDir(folder.path()), &error));
    QCOMPARE(error, QString());

    QVERIFY(!QFile::exists(folder.filePath(QStringLiteral("embedded.jpg"))));
    QFile alpha(folder.filePath(QStringLiteral("images/alpha.jpg")));
    QVERIFY(alpha.open(QIODevice::ReadOnly));
    const QByteArray jpeg = alpha.readAll();
    // FF D8 is the marker that starts a JPEG stream. The half-transparent source is written as a
    // plain JPEG, so the decoded file keeps the 8 x 6 size but has no alpha channel.
    QVERIFY(jpeg.startsWith("\xff\xd8"));
    QCOMPARE(imageFromData(jpeg).size(), image.size());
    QVERIFY(!imageFromData(jpeg).hasAlphaChannel());
    QFile lossless(folder.filePath(QStringLiteral("images/sub/lossless.png")));
    QVERIFY(lossless.open(QIODevice::ReadOnly));
    // Comparing bytes ties the file to imageToPngData(): external lossless images must come from
    // the same encoding.
    QCOMPARE(lossless.readAll(), imageToPngData(image));
    QFile swf(folder.filePath(QStringLiteral("movie.swf")));
    QVERIFY(swf.open(QIODevice::ReadOnly));
    QCOMPARE(swf.readAll(), QByteArray("FWS data"));
    QFile ready(folder.filePath(QStringLiteral("ready.jpg")));
    QVERIFY(ready.open(QIODevice::ReadOnly));
    QCOMPARE(ready.readAll(), QByteArray("ready jpeg bytes"));
}

// Asset names come from project and skin files: a name with ".." or an absolute name writes
// nothing, inside or outside the folder.
void TestSwfAssetList::externalNamesStayInsideTheFolder()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    // The folders exist beforehand, so "images/../../escaped.bin" would really resolve to the
    // root, one level above "out". A missing folder must not be what stops the write.
    QDir(root.path()).mkpath(QStringLiteral("out/images"));
    const QString outside = root.filePath(QStringLiteral("escaped.bin"));
    SwfAssetList list;
    list.setExternal(true);
    list.addBinaryData("x", QStringLiteral("../escaped.bin"), 0);
    list.addBinaryData("x", QStringLiteral("images/../../escaped.bin"), 0);
    list.addBinaryData("x", outside, 0);
    list.addBinaryData("x", QStringLiteral("..\\escaped.bin"), 0);
    list.addBinaryData("inside", QStringLiteral("images/inside.bin"), 0);
    QString error;
    // The result is false as soon as some names are refused, yet the valid "images/inside.bin" at
    // the end of the list is still written.
    QVERIFY(!list.writeExternalFiles(QDir(root.filePath(QStringLiteral("out"))), &error));
    QVERIFY2(error.contains(QLatin1String("../escaped.bin")), qPrintable(error));
    QVERIFY(!QFile::exists(outside));
    // Looks for any file directly in the root, which also catches one written there under a
    // changed name. "out" is a folder and is not listed.
    QCOMPARE(QDir(root.path()).entryList(QDir::Files), QStringList());
    QVERIFY(QFile::exists(root.filePath(QStringLiteral("out/images/inside.bin"))));
}

// A file that cannot be written (its folder is blocked by a file) is reported, and the others
// are still written.
void TestSwfAssetList::externalFileThatCannotBeWritten()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    // An empty file takes the name "images", so no folder of that name can be created for
    // "images/blocked.bin". This fails without relying on access rights.
    QFile blocker(root.filePath(QStringLiteral("images")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SwfAssetList list;
    list.setExternal(true);
    // The blocked asset comes first, so finding "beside.bin" afterwards proves that writing went
    // on after the failure.
    list.addBinaryData("x", QStringLiteral("images/blocked.bin"), 0);
    list.addBinaryData("y", QStringLiteral("beside.bin"), 0);
    QString error;
    QVERIFY(!list.writeExternalFiles(QDir(root.path()), &error));
    QVERIFY2(error.contains(QLatin1String("blocked.bin")), qPrintable(error));
    QVERIFY(QFile::exists(root.filePath(QStringLiteral("beside.bin"))));
}

// Runs with a QCoreApplication, so no display is needed; QImage works without a GUI application.
QTEST_GUILESS_MAIN(TestSwfAssetList)
#include "tst_swfassetlist.moc"
