// Bus notifications from a real enclosure on a simulated head (a pseudo-terminal registered as a
// COM port), with the sheet as its host window: only pages shown so far get them, in the order the
// bus posted them, on the user-interface thread; device data reaches nobody and is freed.
#include "devicebus/TrelixEnclosure.h"
#include "headapp/PropPageMain.h"
#include "headapp/PropPageRemote.h"
#include "headapp/VantorModularSheet.h"
#include "headapp/VantorPage.h"
#include "platform/hostwindow.h"
#include "platform/portmap.h"
#include "tools/simhead/headdescription.h"
#include "tools/simhead/simulatedhead.h"

#include <QSignalSpy>
#include <QThread>
#include <QtTest>
#include <memory>
#include <thread>
#include <tuple>
#include <vector>

namespace {

constexpr unsigned char kCom = 91;
constexpr int kDeadlineMs = 60000;

using Notification = std::tuple<quint32, quint64, qint64>;

// Records what a page received, and on which thread.
struct Received {
    std::vector<Notification> messages;
    bool offThread = false;

    void Attach(CVantorPage& page)
    {
        QObject::connect(&page, &CVantorPage::busMessageReceived, &page, [this, &page](quint32 message, quint64 wParam, qint64 lParam) {
            messages.emplace_back(message, wParam, lParam);
            offThread = offThread || QThread::currentThread() != page.thread();
        });
    }
    bool Has(const Notification& wanted) const
    {
        return std::find(messages.begin(), messages.end(), wanted) != messages.end();
    }
    // The states posted for one bus id, in the order they arrived.
    std::vector<qint64> StatesOf(quint64 busId) const
    {
        std::vector<qint64> states;
        for (const auto& [message, wParam, lParam] : messages) {
            if (message == platform::WM_DEVICE_STATE && wParam == busId)
                states.push_back(lParam);
        }
        return states;
    }
};

}  // namespace

class TestBusNotifications : public QObject {
    Q_OBJECT

    simhead::SimulatedHead m_head;

private slots:
    void initTestCase()
    {
        std::string error;
        QVERIFY2(simhead::ConfigureHead(m_head, "drive on 1, control module on 5", &error), error.c_str());
        QVERIFY2(m_head.Start(&error), error.c_str());
        platform::RegisterSerialPortPath(kCom, m_head.PortPath());
    }
    void cleanupTestCase() { platform::UnregisterSerialPortPath(kCom); }

    void onlyPagesShownSoFarGetThemInOrder()
    {
        CPropPageMain autoPage;
        CPropPageRemote manPage;
        CPropPageRemote otherPage;
        Received autoGot, manGot, otherGot;
        autoGot.Attach(autoPage);
        manGot.Attach(manPage);
        otherGot.Attach(otherPage);

        auto sheet = std::make_unique<CVantorModularSheet>(QStringLiteral("VANTORmodular"), nullptr, 0);
        sheet->AddPage(&autoPage);
        sheet->AddPage(&manPage);
        sheet->AddPage(&otherPage);
        sheet->show();
        QVERIFY(QTest::qWaitForWindowExposed(sheet.get()));
        QVERIFY(autoPage.WasShown());
        QVERIFY(!manPage.WasShown());

        {
            CTrelixEnclosure enclosure;
            enclosure.m_hNotifyWnd = sheet.get();
            QVERIFY(enclosure.SetMaxDeviceID(5));  // the head's modules sit on 1 and 5
            QVERIFY(enclosure.AutoInit(kCom));
            // The search ends with 32769 for the whole bus; the drive gets its driver class.
            QTRY_VERIFY_WITH_TIMEOUT(autoGot.Has(Notification(platform::WM_DEVICE_STATE, 255, 0)), kDeadlineMs);
            QTRY_VERIFY_WITH_TIMEOUT(autoGot.Has(Notification(platform::WM_DEVICE_STATE, 1, 76)), kDeadlineMs);
            QVERIFY(enclosure.IsReady());
            QVERIFY(manGot.messages.empty());

            // The Man page is shown now: it gets what comes from here on, the other page nothing.
            sheet->SetActivePage(1);
            QVERIFY(manPage.WasShown());
            const size_t autoBefore = autoGot.StatesOf(20).size();
            QCOMPARE(autoBefore, size_t(0));
            std::thread poster([&enclosure] {
                for (int state = 0; state < 200; ++state)
                    enclosure.NotifyDeviceState(20, static_cast<unsigned char>(state));
            });
            poster.join();
            QTRY_COMPARE_WITH_TIMEOUT(manGot.StatesOf(20).size(), size_t(200), kDeadlineMs);
            QTRY_COMPARE_WITH_TIMEOUT(autoGot.StatesOf(20).size(), size_t(200), kDeadlineMs);
            std::vector<qint64> inOrder;
            for (int state = 0; state < 200; ++state)
                inOrder.push_back(state);
            QVERIFY(manGot.StatesOf(20) == inOrder);
            QVERIFY(autoGot.StatesOf(20) == inOrder);
            // Nothing the Man page got came before it was shown.
            QVERIFY(!manGot.Has(Notification(platform::WM_DEVICE_STATE, 255, 0)));
            enclosure.m_hNotifyWnd = nullptr;
        }
        QVERIFY(otherGot.messages.empty());
        QVERIFY(!autoGot.offThread);
        QVERIFY(!manGot.offThread);
        sheet.reset();
    }

    // Device data has no receiver: its bytes go with the event, handled or still queued when the
    // sheet goes (the address sanitizer's leak check watches this).
    void deviceDataReachesNobodyAndIsFreed()
    {
        CPropPageMain autoPage;
        Received got;
        got.Attach(autoPage);
        auto sheet = std::make_unique<CVantorModularSheet>(QStringLiteral("VANTORmodular"), nullptr, 0);
        sheet->AddPage(&autoPage);
        sheet->show();
        QVERIFY(QTest::qWaitForWindowExposed(sheet.get()));

        CTrelixEnclosure enclosure;
        enclosure.m_hNotifyWnd = sheet.get();
        const std::vector<unsigned char> bytes(4096, 0xA5);
        std::thread poster([&] {
            for (int i = 0; i < 50; ++i)
                enclosure.NotifyDeviceData(3, bytes.data(), static_cast<unsigned long>(bytes.size()));
            enclosure.NotifyDeviceState(3, 0);
        });
        poster.join();
        QTRY_VERIFY_WITH_TIMEOUT(got.Has(Notification(platform::WM_DEVICE_STATE, 3, 0)), kDeadlineMs);
        for (const auto& message : got.messages)
            QVERIFY(std::get<0>(message) != platform::WM_DEVICE_DATA);

        // Still queued when the sheet goes.
        for (int i = 0; i < 50; ++i)
            enclosure.NotifyDeviceData(3, bytes.data(), static_cast<unsigned long>(bytes.size()));
        enclosure.m_hNotifyWnd = nullptr;
        sheet.reset();
        QCoreApplication::processEvents();
    }

    // A retired sheet takes no more messages from the platform's post.
    void aDestroyedSheetIsNoLongerAHostWindow()
    {
        auto sheet = std::make_unique<CVantorModularSheet>(QStringLiteral("VANTORmodular"), nullptr, 0);
        platform::HostWindow* window = sheet.get();
        QVERIFY(platform::IsHostWindow(window));
        QVERIFY(platform::PostToHostWindow(window, platform::WM_DEVICE_STATE, 1, 0));
        sheet.reset();
        QVERIFY(!platform::IsHostWindow(window));
        QVERIFY(!platform::PostToHostWindow(window, platform::WM_DEVICE_STATE, 1, 0));
    }
};

QTEST_MAIN(TestBusNotifications)
#include "tst_busnotify.moc"
