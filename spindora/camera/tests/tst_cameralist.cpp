// The camera list's rules, run through fake enumerations at the seam the transports plug into.
#include "spindora/core/TwSettingsStore.h"
#include "spindora/camera/TwCameraList.h"
#include "spindora/camera/TwPtpCameraControl.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A portable device as the device manager lists it: a PTP camera with a device identifier.
class FakePtpCamera : public TwPtpCameraControl
{
public:
    FakePtpCamera(const QString& id, const QString& name)
        : deviceId(id)
        , name(name)
    {
    }
    // The name reaches model() only through this call, so an enumeration has to make it before the
    // list can compare models.
    void getDeviceInfo() override
    {
        ++deviceInfoReads;
        model_ = name;
    }
    // The key by which update() recognises a device it has already created a camera for.
    QString deviceId;
    QString name;
    int deviceInfoReads = 0;
};

// Derives from the plain driver interface and not from the PTP driver, so the two fakes share only
// TwCameraControl as a base.
class FakeCanonCamera : public TwCameraControl
{
public:
    FakeCanonCamera(int reference, const QString& name)
        : reference(reference)
        , name(name)
    {
    }
    void getDeviceInfo() override
    {
        ++deviceInfoReads;
        model_ = name;
    }
    QString driverName() override { return QStringLiteral("Canon"); }
    // Stays the same when a camera goes away and comes back, so the existing object is found
    // again.
    int reference;
    QString name;
    int deviceInfoReads = 0;
};

// Compares as the base class: a camera of the other kind is never cast to this one.
template <typename Camera>
bool owns(const QList<Camera*>& created, TwCameraControl* camera)
{
    // Compares addresses only and never looks into the camera.
    for (Camera* c : created)
        if (static_cast<TwCameraControl*>(c) == camera)
            return true;
    return false;
}

// Marks, creates and removes as the portable-device enumeration does.
class FakePortableDevices : public TwCameraEnumeration
{
public:
    QList<QPair<QString, QString>> devices;   // identifier, name
    // Cameras still alive. There is no destructor to free them, so a test that leaves some
    // attached deletes them itself.
    QList<FakePtpCamera*> created;
    int deleted = 0;

    // Works in three passes: mark the known cameras absent, mark or create one for each attached
    // device, then delete those still marked absent.
    void update(TwCameraList* list) override
    {
        // Skips cameras of the other enumeration, whose present flag is not this one's to clear.
        for (TwCameraControl* c : qAsConst(list->allCameras))
            if (ownsCamera(c))
                c->present = false;
        for (const auto& device : qAsConst(devices)) {
            FakePtpCamera* found = nullptr;
            // ownsCamera must come first: only then is the cast to FakePtpCamera valid.
            for (TwCameraControl* c : qAsConst(list->allCameras))
                if (ownsCamera(c) && static_cast<FakePtpCamera*>(c)->deviceId == device.first)
                    found = static_cast<FakePtpCamera*>(c);
            // A known device is not asked for its information again, unlike in the Canon fake.
            if (found) {
                found->present = true;
                continue;
            }
            auto* camera = new FakePtpCamera(device.first, device.second);
            created << camera;
            camera->present = true;
            camera->getDeviceInfo();
            list->addCamera(camera);
        }
        // Iterates over a copy, because removeCamera takes entries out of allCameras during the
        // loop.
        for (TwCameraControl* c : QList<TwCameraControl*>(list->allCameras))
            if (ownsCamera(c) && !c->present) {
                // The list has to drop the pointer before the object is deleted, or it would keep
                // a dangling one.
                list->removeCamera(c);
                created.removeOne(static_cast<FakePtpCamera*>(c));
                delete c;
                ++deleted;
            }
    }
    bool ownsCamera(TwCameraControl* camera) const override { return owns(created, camera); }
};

// Marks, creates and hides as the Canon enumeration does.
class FakeCanonSdk : public TwCameraEnumeration
{
public:
    QList<QPair<int, QString>> cameras;   // reference, name
    QList<FakeCanonCamera*> created;

    // Differs from the portable devices in two ways: a camera that went away is hidden but kept
    // alive, and one that is found again has its information read once more.
    void update(TwCameraList* list) override
    {
        for (FakeCanonCamera* c : qAsConst(created))
            c->present = false;
        for (const auto& entry : qAsConst(cameras)) {
            FakeCanonCamera* found = nullptr;
            for (FakeCanonCamera* c : qAsConst(created))
                if (c->reference == entry.first)
                    found = c;
            // A returning camera is only marked present. It does not go through addCamera again,
            // so a hidden one is not shown.
            if (found) {
                found->present = true;
                found->getDeviceInfo();
                continue;
            }
            auto* camera = new FakeCanonCamera(entry.first, entry.second);
            created << camera;
            camera->present = true;
            camera->getDeviceInfo();
            list->addCamera(camera);
        }
        // The contains test keeps an absent camera from being hidden anew at every refresh, which
        // would announce a change each time. No copy is needed, since hiding does not alter
        // created.
        for (FakeCanonCamera* c : qAsConst(created))
            if (!c->present && list->shownCameras.contains(c))
                list->hideCamera(c);
    }
    bool ownsCamera(TwCameraControl* camera) const override { return owns(created, camera); }
    ~FakeCanonSdk() override { qDeleteAll(created); }
};

// At namespace scope because a Qt message handler is a plain function and cannot capture a test's
// locals.
QStringList debugLines;

void collect(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    // QByteArray compares the text, not the pointer, and copes with a null category.
    if (QByteArray(context.category) == "spindora.camera")
        debugLines << message;
}

QStringList shownModels(const TwCameraList& list)
{
    QStringList models;
    for (TwCameraControl* c : list.shownCameras)
        models << c->model();
    return models;
}

} // namespace

class TestCameraList : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void oneListPerProcess();
    void addHideRemove();
    void refresh_data();
    void refresh();
    void hiddenStaysHidden();
    void secondRefreshIsQuiet();
    void nothingAttached();
    void noEnumerations();
    void debugLinesListTheShownCameras();

private:
    // A member, so the folder with the settings exists until the last test has run.
    QTemporaryDir settingsDir;
};

void TestCameraList::initTestCase()
{
    useSettingsFormat();
    // Sends the user's ini files into the temporary folder, keeping the tests apart from real
    // settings.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    QCoreApplication::setOrganizationName(QStringLiteral("spindora-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_cameralist"));
}

void TestCameraList::init()
{
    // Runs before every test and data row, so a value that refresh() stored does not leak into the
    // next one.
    QSettings().remove(QStringLiteral("capture/showdebuglog"));
}

void TestCameraList::oneListPerProcess()
{
    TwCameraList* list = TwCameraList::instance();
    QVERIFY(list);
    QCOMPARE(TwCameraList::instance(), list);
}

void TestCameraList::addHideRemove()
{
    TwCameraList list;
    // Cameras on the stack work here because the list holds pointers without deleting them.
    FakePtpCamera a(QStringLiteral("a"), QStringLiteral("A"));
    FakePtpCamera b(QStringLiteral("b"), QStringLiteral("B"));
    QSignalSpy updated(&list, &TwCameraList::listUpdated);
    list.addCamera(&a);
    list.addCamera(&b);
    QCOMPARE(list.allCameras, (QList<TwCameraControl*>{&a, &b}));
    QCOMPARE(list.shownCameras, (QList<TwCameraControl*>{&a, &b}));
    list.hideCamera(&a);
    // Hiding takes a camera out of shownCameras only, whereas removing takes it out of both lists.
    QCOMPARE(list.allCameras.size(), 2);
    QCOMPARE(list.shownCameras, QList<TwCameraControl*>{&b});
    list.removeCamera(&b);
    QCOMPARE(list.allCameras, QList<TwCameraControl*>{&a});
    QVERIFY(list.shownCameras.isEmpty());
    // One signal per change: two additions, one hiding and one removal.
    QCOMPARE(updated.count(), 4);
}

// The expected models are in list order, portable devices before Canon cameras. showTwins is the
// value written to the debug log setting.
void TestCameraList::refresh_data()
{
    QTest::addColumn<QStringList>("portable");
    QTest::addColumn<QStringList>("canon");
    QTest::addColumn<bool>("showTwins");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("one portable device") << QStringList{"Nikon D750"} << QStringList{} << false << QStringList{"Nikon D750"};
    // The same model comes from both enumerations, and one entry has to remain.
    QTest::newRow("twin shown once, as Canon") << QStringList{"Canon EOS 80D"} << QStringList{"Canon EOS 80D"} << false
                                               << QStringList{"Canon EOS 80D"};
    QTest::newRow("twins with the debug setting") << QStringList{"Canon EOS 80D"} << QStringList{"Canon EOS 80D"} << true
                                                  << QStringList{"Canon EOS 80D", "Canon EOS 80D"};
    // Differing only in case, the names do not count as twins, so both cameras are shown.
    QTest::newRow("model names compared exactly") << QStringList{"canon eos 80d"} << QStringList{"Canon EOS 80D"} << false
                                                  << QStringList{"canon eos 80d", "Canon EOS 80D"};
    // The literal is three characters: letter, colon and one backslash.
    QTest::newRow("drive letter hidden") << QStringList{"E:\\", "Nikon D750"} << QStringList{} << false << QStringList{"Nikon D750"};
    // The setting brings back twins, but not drive letters.
    QTest::newRow("drive letter hidden with the setting") << QStringList{"F:\\"} << QStringList{} << true << QStringList{};
    // A name that merely ends like a drive is an ordinary model.
    QTest::newRow("longer name kept") << QStringList{"Card E:\\"} << QStringList{} << false << QStringList{"Card E:\\"};
}

void TestCameraList::refresh()
{
    QFETCH(QStringList, portable);
    QFETCH(QStringList, canon);
    QFETCH(bool, showTwins);
    QFETCH(QStringList, shown);
    QSettings().setValue(QStringLiteral("capture/showdebuglog"), showTwins);
    TwCameraList list;
    FakePortableDevices devices;
    FakeCanonSdk sdk;
    // The index serves as identifier, which keeps devices distinct whatever their names.
    for (int i = 0; i < portable.size(); ++i)
        devices.devices << qMakePair(QString::number(i), portable.at(i));
    for (int i = 0; i < canon.size(); ++i)
        sdk.cameras << qMakePair(i, canon.at(i));
    list.setPortableDeviceEnumeration(&devices);
    list.setCanonEnumeration(&sdk);
    list.refresh();
    QCOMPARE(shownModels(list), shown);
    // Twins and drive letters are hidden, not dropped: in the twin row 1 + 1 cameras are known
    // while one is shown.
    QCOMPARE(list.allCameras.size(), portable.size() + canon.size());
    // Twins have equal model names, so the comparison above cannot tell which one was kept; the
    // driver name can.
    for (TwCameraControl* c : list.shownCameras)
        if (sdk.ownsCamera(c))
            QCOMPARE(c->driverName(), QStringLiteral("Canon"));
    for (FakePtpCamera* c : devices.created)
        QCOMPARE(c->deviceInfoReads, 1);
    list.setPortableDeviceEnumeration(nullptr);
    // The fake frees only cameras that were unplugged, so the ones still attached are freed here.
    qDeleteAll(devices.created);
}

void TestCameraList::hiddenStaysHidden()
{
    TwCameraList list;
    FakePortableDevices devices;
    FakeCanonSdk sdk;
    list.setPortableDeviceEnumeration(&devices);
    list.setCanonEnumeration(&sdk);
    sdk.cameras = {{7, QStringLiteral("EOS R")}};
    devices.devices = {{QStringLiteral("usb1"), QStringLiteral("EOS R")}};
    list.refresh();
    QCOMPARE(shownModels(list), QStringList{"EOS R"});
    // Kept to check that later refreshes reuse this very object.
    FakeCanonCamera* canonCamera = sdk.created.first();
    // The Canon camera goes away: hidden, kept. The hidden PTP twin stays hidden too.
    sdk.cameras.clear();
    // The PTP twin is still attached and now has no Canon counterpart, yet it was hidden by the
    // first refresh and nothing shows it again.
    list.refresh();
    QVERIFY(list.shownCameras.isEmpty());
    QVERIFY(list.allCameras.contains(canonCamera));
    // It comes back under the same reference: present again, still hidden, its information read.
    sdk.cameras = {{7, QStringLiteral("EOS R")}};
    list.refresh();
    QVERIFY(list.shownCameras.isEmpty());
    QVERIFY(canonCamera->present);
    // One read on creation and one on return; the refresh in between found no camera to ask.
    QCOMPARE(canonCamera->deviceInfoReads, 2);
    QCOMPARE(sdk.created.size(), 1);
    // The PTP twin unplugged is deleted, and a new device object would be shown again.
    devices.devices.clear();
    list.refresh();
    QCOMPARE(devices.deleted, 1);
    QCOMPARE(list.allCameras, QList<TwCameraControl*>{canonCamera});
    list.setPortableDeviceEnumeration(nullptr);
}

// Covers a plain camera, a twin and a drive letter together: having hidden the last two once, the
// list must not hide or announce them again.
void TestCameraList::secondRefreshIsQuiet()
{
    TwCameraList list;
    FakePortableDevices devices;
    FakeCanonSdk sdk;
    list.setPortableDeviceEnumeration(&devices);
    list.setCanonEnumeration(&sdk);
    devices.devices = {{QStringLiteral("a"), QStringLiteral("Nikon D750")}, {QStringLiteral("b"), QStringLiteral("EOS 6D")},
                       {QStringLiteral("c"), QStringLiteral("G:\\")}};
    sdk.cameras = {{1, QStringLiteral("EOS 6D")}};
    list.refresh();
    const QList<TwCameraControl*> all = list.allCameras;
    const QList<TwCameraControl*> shown = list.shownCameras;
    // Created after the first refresh, so it counts only what the second one emits.
    QSignalSpy updated(&list, &TwCameraList::listUpdated);
    list.refresh();
    QCOMPARE(updated.count(), 0);
    QCOMPARE(list.allCameras, all);
    QCOMPARE(list.shownCameras, shown);
    QCOMPARE(devices.created.size(), 3);
    // Three portable devices and one Canon camera are known; the drive letter and the PTP twin of
    // the EOS 6D are the two left out.
    QCOMPARE(shownModels(list), (QStringList{"Nikon D750", "EOS 6D"}));
    list.setPortableDeviceEnumeration(nullptr);
    qDeleteAll(devices.created);
}

// Unplugging everything shows the two lifetimes side by side: the portable camera is deleted,
// while the Canon camera stays in allCameras, hidden, which is the one entry counted at the end.
void TestCameraList::nothingAttached()
{
    TwCameraList list;
    FakePortableDevices devices;
    FakeCanonSdk sdk;
    list.setPortableDeviceEnumeration(&devices);
    list.setCanonEnumeration(&sdk);
    devices.devices = {{QStringLiteral("a"), QStringLiteral("Nikon D750")}};
    sdk.cameras = {{1, QStringLiteral("EOS 6D")}};
    list.refresh();
    devices.devices.clear();
    sdk.cameras.clear();
    list.refresh();
    QCOMPARE(devices.deleted, 1);
    QVERIFY(list.shownCameras.isEmpty());
    QCOMPARE(list.allCameras.size(), 1);
}

// A list without enumerations must accept a refresh and announce nothing.
void TestCameraList::noEnumerations()
{
    TwCameraList list;
    QSignalSpy updated(&list, &TwCameraList::listUpdated);
    list.refresh();
    QCOMPARE(updated.count(), 0);
    QVERIFY(list.allCameras.isEmpty());
}

void TestCameraList::debugLinesListTheShownCameras()
{
    QLoggingCategory::setFilterRules(QStringLiteral("spindora.camera.debug=true"));
    const QtMessageHandler previous = qInstallMessageHandler(collect);
    debugLines.clear();
    {
        TwCameraList list;
        FakePortableDevices devices;
        FakeCanonSdk sdk;
        list.setPortableDeviceEnumeration(&devices);
        list.setCanonEnumeration(&sdk);
        devices.devices = {{QStringLiteral("a"), QStringLiteral("D750")}};
        sdk.cameras = {{1, QStringLiteral("EOS 6D")}};
        list.refresh();
        // A copy, since debugLines is cleared before the second refresh.
        const QStringList withCameras = debugLines;
        devices.devices.clear();
        sdk.cameras.clear();
        debugLines.clear();
        list.refresh();
        const QStringList empty = debugLines;
        // Handler and filter are restored before the comparisons, because a failing QCOMPARE
        // returns at once and would leave them in place for whatever runs next.
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());
        QCOMPARE(withCameras, (QStringList{"******** new camera list *********", "D750,  : PTP, #", "EOS 6D,  : Canon, #"}));
        // The heading is written even with nothing to list. The Canon camera, still in allCameras
        // but hidden, gets no line.
        QCOMPARE(empty, QStringList{"******** new camera list *********"});
    }
}

QTEST_GUILESS_MAIN(TestCameraList)
#include "tst_cameralist.moc"
