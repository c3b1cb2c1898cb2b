// The camera driver interface's own behaviour: announcement, the download queue, the poll timer.
#include "spindora/camera/TwCameraControl.h"

#include <QtTest>

namespace {

// A driver that stores one picture per identifier; identifier 9 stands for an empty object.
class PictureCamera : public TwCameraControl
{
public:
    // Identifiers in the order the base class asked for them, which is how the queue test sees the
    // download order.
    QList<quint64> fetched;
    int polls = 0;
    QByteArray imageData(quint64 objectId) override
    {
        fetched << objectId;
        return objectId == 9 ? QByteArray() : QByteArray("picture ") + QByteArray::number(objectId);
    }
    QString fileName(quint64 objectId) override { return QStringLiteral("IMG_%1.JPG").arg(objectId); }
    // Nothing in the tests calls this directly; the count grows only through the base class's
    // timer.
    void pollEvents() override { ++polls; }
};

} // namespace

class TestCameraControl : public QObject
{
    Q_OBJECT
private slots:
    void defaults();
    void announcement_data();
    void announcement();
    void queueKeepsOrder();
    void emptyImageOnlyNotifies();
    void pollsWithoutSession();
};

// Uses the base class itself, so these are the values a driver has when it overrides nothing.
void TestCameraControl::defaults()
{
    TwCameraControl camera;
    QVERIFY(!camera.updating && !camera.downloadQueueEnabled && !camera.shootToRamEnabled);
    QCOMPARE(camera.takePicture(), 1);
    QCOMPARE(camera.fileName(1), QStringLiteral("unknown.jpg"));
    QCOMPARE(camera.driverName(), QStringLiteral("Generic"));
    QCOMPARE(camera.pollInterval(), 100);
    QVERIFY(camera.clearQueue());
    // False because there is nothing in the queue to download.
    QVERIFY(!camera.downloadQueuedImage());
    QVERIFY(camera.setShootToRam(true));
    QVERIFY(camera.shootToRam());
    QSignalSpy errors(&camera, &TwCameraControl::errorLog);
    camera.reportError(QStringLiteral("broken"));
    // value() yields an empty QVariant when the signal was not emitted, so that case fails the
    // comparison instead of asserting inside the list.
    QCOMPARE(errors.value(0).value(0).toString(), QStringLiteral("broken"));
}

// Identifier 0 must neither download nor queue, whatever the queue setting; 5 does exactly one of
// the two.
void TestCameraControl::announcement_data()
{
    QTest::addColumn<quint64>("objectId");
    QTest::addColumn<bool>("queued");
    QTest::addColumn<int>("downloads");
    QTest::addColumn<int>("queueLength");
    QTest::newRow("zero ignored") << quint64(0) << false << 0 << 0;
    QTest::newRow("zero ignored when queued") << quint64(0) << true << 0 << 0;
    QTest::newRow("downloaded at once") << quint64(5) << false << 1 << 0;
    QTest::newRow("queued") << quint64(5) << true << 0 << 1;
}

void TestCameraControl::announcement()
{
    QFETCH(quint64, objectId);
    QFETCH(bool, queued);
    QFETCH(int, downloads);
    QFETCH(int, queueLength);
    PictureCamera camera;
    camera.setQueueDownloads(queued);
    QSignalSpy images(&camera, &TwCameraControl::newImage);
    // No event loop runs before the checks, so an immediate download has to emit newImage before
    // imageAdded returns.
    camera.imageAdded(objectId);
    QCOMPARE(images.count(), downloads);
    QCOMPARE(camera.downloadQueue.size(), queueLength);
    // Guards at(0), which needs an entry. The literals hold for identifier 5, the only one that a
    // row expects to be downloaded.
    if (downloads) {
        QCOMPARE(images.at(0).at(0).toByteArray(), QByteArray("picture 5"));
        QCOMPARE(images.at(0).at(1).toString(), QStringLiteral("IMG_5.JPG"));
    }
}

void TestCameraControl::queueKeepsOrder()
{
    PictureCamera camera;
    camera.setQueueDownloads(true);
    QSignalSpy images(&camera, &TwCameraControl::newImage);
    // Deliberately unsorted: a queue ordered by identifier, or a last-in-first-out one, would not
    // give back 3, 1, 2.
    for (const quint64 id : {3, 1, 2})
        camera.imageAdded(id);
    QVERIFY(images.isEmpty());
    for (int i = 0; i < 3; ++i)
        QVERIFY(camera.downloadQueuedImage());
    // A fourth call finds the queue empty and must report it without fetching again, as the
    // fetched list shows next.
    QVERIFY(!camera.downloadQueuedImage());
    QCOMPARE(camera.fetched, (QList<quint64>{3, 1, 2}));
    QCOMPARE(images.count(), 3);
}

void TestCameraControl::emptyImageOnlyNotifies()
{
    PictureCamera camera;
    QSignalSpy notified(&camera, &TwCameraControl::newImageNotify);
    QSignalSpy images(&camera, &TwCameraControl::newImage);
    camera.downloadImage(9);
    QCOMPARE(notified.count(), 1);
    QCOMPARE(images.count(), 0);
}

void TestCameraControl::pollsWithoutSession()
{
    PictureCamera camera;
    // The macro runs the event loop while it waits, which the timer needs. Two polls show that it
    // repeats, and that it does so though no session was opened.
    QTRY_VERIFY_WITH_TIMEOUT(camera.polls >= 2, 10000);
}

// Creates a QCoreApplication, enough for timers and signals without a display.
QTEST_GUILESS_MAIN(TestCameraControl)
#include "tst_cameracontrol.moc"
