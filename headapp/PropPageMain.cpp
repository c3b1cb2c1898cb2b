/*
 * Controls a recording from the user's side and keeps the bus, the worker thread and the settings
 * in step. A timer begins the bus search; the device states that follow prepare the drives and
 * enable START. OnStart brings the script up to date and starts the worker, which reports back
 * through the Recording methods. Page and worker share m_state, whose wake event cuts waits short.
 * On closing, ShutdownBus either hibernates a paused recording or stops and parks the drives; the
 * worker must be joined before the page goes.
 */
#include "headapp/PropPageMain.h"

#include "devicebus/TrelixDeviceControl.h"
#include "devicebus/TrelixDeviceDrive.h"
#include "devicebus/TrelixEnclosure.h"
#include "headapp/HibernationFile.h"
#include "headapp/NumberText.h"
#include "headapp/OwnerDrawnControls.h"
#include "headapp/PowerStatus.h"
#include "headapp/PropPageRemote.h"
#include "headapp/RecordingLog.h"
#include "headapp/ReplaceFile.h"
#include "headapp/SaveAsDlg.h"
#include "headapp/SoundService.h"
#include "headapp/VantorLogging.h"
#include "headapp/VantorModularSheet.h"
#include "headapp/VantorStrings.h"
#include "platform/memory.h"
#include "platform/stream.h"
#include "vantorsettings/VantorConfig.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QSettings>
#include <QThread>
#include <QVBoxLayout>
#include <cerrno>
#include <cstring>
#include <vector>

using namespace vantormodular;

namespace {

// The clamp keeps the number within the pictures 600 to 611: index 10 gives 610, and an index of
// 15 would give 611.
QPixmap LevelIcon(int index)
{
    return QPixmap(QStringLiteral(":/vantormodular/icons/%1.png").arg(600 + qBound(0, index, 11)));
}

QPixmap PortIcon(bool busy)
{
    return QPixmap(QStringLiteral(":/vantormodular/icons/%1.png").arg(busy ? 137 : 136));
}

CUserIcon* Icon(QWidget* parent, const char* name, const QSize& size, const QString& meaning)
{
    auto* icon = new CUserIcon(parent);
    icon->setObjectName(QString::fromLatin1(name));
    icon->setAccessibleName(meaning);
    icon->setToolTip(meaning);
    icon->setFixedSize(size);
    return icon;
}

// The head model's picture by the assembly's deviceType; 0 for none.
int HeadPictureOf(int deviceType)
{
    switch (deviceType) {
    case 1: case 2: case 10: return 413;
    case 3: case 30: return 361;
    case 4: case 14: return 415;
    case 11: return 417;
    case 12: return 414;
    case 13: return 416;
    case 20: return 418;
    case 21: return 422;
    case 22: return 419;
    case 23: return 421;
    case 24: return 420;
    case 31: return 804;
    default: return 0;
    }
}

QString PathText(const std::string& path)
{
    return QString::fromUtf8(path.c_str(), static_cast<int>(path.size()));
}

// The message box's lines: texts of several lines end each of them with "\r\n".
QString BoxLines(const QString& text)
{
    QString lines = text;
    // Reduced to "\n" first, because expanding at once would turn a "\r\n" already in the text
    // into "\r\r\n".
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return lines;
}

// Counts line ends plus one, so an empty text has one line, and a text of three lines that ends
// with a line end counts as four.
int LineCount(const QString& boxText)
{
    return boxText.count(QStringLiteral("\r\n")) + 1;
}

}  // namespace

CPropPageMain::CPropPageMain(QWidget* parent)
    : CVantorPage(tr("Auto"), parent), m_worker(m_state, *this, this)
{
    InitControls();
    // Each timer fires once per start and is started again by its handler where needed, so a slow
    // handler never has a second tick waiting behind it.
    m_busStartTimer.setSingleShot(true);
    m_powerTimer.setSingleShot(true);
    m_searchRetryTimer.setSingleShot(true);
    connect(&m_busStartTimer, &QTimer::timeout, this, &CPropPageMain::OnBusStartTimer);
    connect(&m_powerTimer, &QTimer::timeout, this, &CPropPageMain::OnPowerTimer);
    connect(&m_searchRetryTimer, &QTimer::timeout, this, &CPropPageMain::OnSearchRetryTimer);
    LoadKeyMap();
}

CPropPageMain::~CPropPageMain()
{
    // The worker uses the page's state and calls it: it ends before the page goes.
    m_state.m_closing = true;
    StopWorker();
}

void CPropPageMain::InitControls()
{
    m_messages = new QPlainTextEdit(this);
    m_messages->setObjectName(QStringLiteral("messages"));
    m_messages->setReadOnly(true);
    m_messages->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_start = BitmapButton(this, "start", tr("START"), tr("Start or continue the recording"), 782, 780, 0, 783);
    m_pause = BitmapButton(this, "pause", tr("Pause"), tr("Pause; while paused: back to the last resume point"), 762,
                           760, 0, 763);
    m_abort = BitmapButton(this, "abort", tr("Abort"), tr("Abort the recording"), 702, 700, 0, 703);
    m_close = BitmapButton(this, "close", tr("Close"), tr("Close the program"), 722, 720, 0, 723);
    m_browse = BitmapButton(this, "browse", tr("Browse"), tr("Load a profile from a file"), 342, 340, 341, 343);
    m_save = BitmapButton(this, "save", tr("Save"), tr("Save the script as a profile"), 322, 320, 321, 323);
    m_shot = BitmapButton(this, "shot", tr("Shot"), tr("Release the camera"), 672, 670, 0, 673);
    // START and Shot wait for the bus to report ready, Pause and Abort for a recording that has
    // started.
    for (CResizeBitmapButton* button : {m_start, m_pause, m_abort, m_shot})
        button->setEnabled(false);
    m_profiles = new QComboBox(this);
    m_profiles->setObjectName(QStringLiteral("profiles"));
    m_transmitIcon = Icon(this, "transmit", QSize(16, 16), tr("Port: sending"));
    m_receiveIcon = Icon(this, "receive", QSize(16, 16), tr("Port: receiving"));
    m_headBattery = Icon(this, "headBattery", QSize(32, 16), tr("Battery of the head"));
    m_pcPower = Icon(this, "pcPower", QSize(32, 16), tr("Power of the PC"));
    m_logo = new QLabel(this);
    m_logo->setObjectName(QStringLiteral("logo"));
    m_headPicture = new QLabel(this);
    m_headPicture->setObjectName(QStringLiteral("headPicture"));

    auto* profileGroup = new QGroupBox(tr("Profile"), this);
    profileGroup->setObjectName(QStringLiteral("profileGroup"));
    auto* profileRow = new QHBoxLayout(profileGroup);
    profileRow->addWidget(m_profiles, 1);
    profileRow->addWidget(m_browse);
    profileRow->addWidget(m_save);

    auto* icons = new QHBoxLayout;
    icons->addWidget(m_transmitIcon);
    icons->addWidget(m_receiveIcon);
    icons->addStretch(1);
    icons->addWidget(m_headBattery);
    icons->addWidget(m_pcPower);

    auto* buttons = new QGridLayout;
    buttons->addWidget(m_start, 0, 0);
    buttons->addWidget(m_pause, 0, 1);
    buttons->addWidget(m_abort, 0, 2);
    buttons->addWidget(m_shot, 1, 0);
    buttons->addWidget(m_close, 1, 2);

    auto* top = new QHBoxLayout;
    top->addWidget(m_logo);
    top->addStretch(1);
    top->addWidget(m_headPicture);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_messages, 1);
    layout->addLayout(icons);
    layout->addLayout(buttons);
    layout->addWidget(profileGroup);

    connect(m_start, &QAbstractButton::clicked, this, &CPropPageMain::OnStart);
    connect(m_pause, &QAbstractButton::clicked, this, &CPropPageMain::OnPause);
    connect(m_abort, &QAbstractButton::clicked, this, &CPropPageMain::OnAbort);
    connect(m_close, &QAbstractButton::clicked, this, &CPropPageMain::OnClose);
    connect(m_browse, &QAbstractButton::clicked, this, &CPropPageMain::OnBrowseProfile);
    connect(m_save, &QAbstractButton::clicked, this, &CPropPageMain::OnSaveProfile);
    connect(m_shot, &QAbstractButton::clicked, this, &CPropPageMain::OnShot);
    // Only a choice of the user loads a profile, not the selection the page makes itself.
    connect(m_profiles, QOverload<int>::of(&QComboBox::activated), this, [this] { OnProfileSelChange(); });
}

// Reads one key per action from the program's settings: with "F5" under keys/start, releasing F5
// acts like the START button. An empty entry leaves the action without a key, and one that is not
// understood is logged and skipped.
void CPropPageMain::LoadKeyMap()
{
    m_keyMap.clear();
    const QSettings settings(QStringLiteral("VANTORmodular"), QStringLiteral("VANTORmodular"));
    static const struct {
        const char* name;
        int key;
    } kKeys[] = {{"keys/close", kKeyClose}, {"keys/abort", kKeyAbort}, {"keys/pause", kKeyPause}, {"keys/start", kKeyStart}};
    for (const auto& entry : kKeys) {
        const QString text = settings.value(QString::fromLatin1(entry.name)).toString().trimmed();
        if (text.isEmpty())
            continue;
        const QKeySequence sequence(text, QKeySequence::PortableText);
        // A sequence of several strokes, such as "Ctrl+K, Ctrl+S", is refused, since a single
        // released key could never match it.
        if (sequence.count() == 1 && sequence[0] != 0) {
            // The modifiers are dropped because OnKeyUp looks up the bare key code; "Ctrl+P"
            // therefore reacts to P however it is pressed.
            m_keyMap.insert(sequence[0] & ~Qt::KeyboardModifierMask, entry.key);
        } else {
            qCWarning(lcVantorModular).noquote() << tr("The key \"%1\" of %2 is not understood; it is ignored.")
                                                          .arg(text, QString::fromLatin1(entry.name));
        }
    }
}

void CPropPageMain::showEvent(QShowEvent* event)
{
    CVantorPage::showEvent(event);
    if (!m_initialised)
        OnInitDialog();
}

void CPropPageMain::OnInitDialog()
{
    // Set first, so that a further show event does not fill the page and start the timers again.
    m_initialised = true;
    FillProfileList();
    m_transmitIcon->ShowIcon(PortIcon(false), true);
    m_receiveIcon->ShowIcon(PortIcon(false), true);
    UpdatePauseButtons();
    ShowHeadPicture();
    AddMessage(VantorString(223));
    m_busStartTimer.start(kBusStartDelayMs);
    m_powerTimer.start(kPowerIntervalMs);
    OnPowerTimer();  // shown at once, then every second
    setFocus();
    // The last script's entry is selected; nothing is loaded by this.
    const int last = m_profiles->findText(VantorString(204), Qt::MatchStartsWith);
    if (last >= 0)
        m_profiles->setCurrentIndex(last);
}

void CPropPageMain::ShowHeadPicture()
{
    m_logo->setPixmap(VantorBitmap(135));
    const int picture = m_config ? HeadPictureOf(m_config->assembly.deviceType) : 0;
    if (picture)
        m_headPicture->setPixmap(VantorBitmap(picture));
    else
        m_headPicture->clear();
}

// The page need not be a direct child of the sheet, so the chain of parents is climbed. Null when
// the page stands outside a sheet; callers must expect that.
CVantorModularSheet* CPropPageMain::Sheet() const
{
    for (QWidget* widget = parentWidget(); widget; widget = widget->parentWidget()) {
        if (auto* sheet = qobject_cast<CVantorModularSheet*>(widget))
            return sheet;
    }
    return nullptr;
}

// Page 1 of the sheet, and page 2 only when the assembly has a second horizontal drive. The list
// is empty without a sheet, and callers cast each entry before they use it as a remote page.
QList<CVantorPage*> CPropPageMain::ManPages() const
{
    QList<CVantorPage*> pages;
    CVantorModularSheet* sheet = Sheet();
    if (!sheet)
        return pages;
    if (CVantorPage* first = sheet->GetPage(1))
        pages << first;
    if (m_config && m_config->assembly.busIdHorizontal2 != -1) {
        if (CVantorPage* second = sheet->GetPage(2))
            pages << second;
    }
    return pages;
}

// Either sign is enough, so the answer becomes no only when the shared thread id is cleared and
// the thread object has stopped too. The answer guards the script against being replaced and a
// second worker against being started.
bool CPropPageMain::WorkerRuns() const
{
    return m_state.m_workerThreadId.load() != 0 || m_worker.IsRunning();
}

// ---- messages ----

void CPropPageMain::AddMessage(const QString& text)
{
    // Messages queued before the closing began end here as well, because the queued call passes
    // through this method again.
    if (m_state.m_closing)
        return;
    if (QThread::currentThread() != thread()) {
        // The widgets may be touched only on the page's own thread. The queued call owns a copy of
        // the text, and the guarded pointer turns it into nothing when the page is gone by then.
        QPointer<CPropPageMain> page = this;
        QMetaObject::invokeMethod(
            this, [page, text] {
                if (page)
                    page->AddMessage(text);
            },
            Qt::QueuedConnection);
        return;
    }
    // Shown first, then logged; without settings there is no log and the text is only shown.
    ShowRecordingMessage(text);
    if (m_config)
        RecordingLog(m_config, m_enclosure).Message(text);
}

void CPropPageMain::ShowRecordingMessage(const QString& text)
{
    if (m_state.m_closing)
        return;
    // The stored text ends with a line end, so n lines count as n + 1. A one-line message that
    // arrives when kMaxMessageLines lines are stored therefore pushes out the oldest one, and the
    // number stays the same.
    const int count = LineCount(m_messageText);
    QString updated = m_messageText + BoxLines(text) + QStringLiteral("\r\n");
    if (count > kMaxMessageLines) {
        const int end = updated.indexOf(QStringLiteral("\r\n"));
        updated.remove(0, end + 2);
    }
    m_messageText = updated;
    QString shown = m_messageText;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Without its last line end the box shows no empty line at the bottom.
    if (shown.endsWith(QLatin1Char('\n')))
        shown.chop(1);
    m_messages->setPlainText(shown);
    // Setting the whole text anew loses the scroll position, so the view is moved to the newest
    // line.
    m_messages->verticalScrollBar()->setValue(m_messages->verticalScrollBar()->maximum());
}

// ---- timers ----

void CPropPageMain::OnBusStartTimer()
{
    // Hands the settings to the bus before anything is opened, then either resumes a hibernated
    // recording or starts the normal search. Without an enclosure nothing happens, and without
    // settings every port is searched at once.
    m_busStartTimer.stop();
    if (!m_enclosure)
        return;
    if (!m_config) {
        m_searchingAll = true;
        m_enclosure->AutoInit(-1);
        return;
    }
    m_enclosure->m_hNotifyWnd = Sheet();
    m_enclosure->SetMaxDeviceID(m_config->maxDeviceId);
    m_enclosure->SetSimultaneousFlag(m_config->simultaneous);
    m_enclosure->SetPacketRate(m_config->packetRate);
    {
        // Stream and level change together under the bus's log lock, so that a thread holding it
        // never sees one without the other. Both pointers lead into the settings, which must
        // therefore outlive the bus's use of them.
        platform::CriticalSectionLock lock(m_enclosure->m_csLog);
        m_enclosure->m_ppLogStream = &m_config->logStream;
        m_enclosure->m_pLogLevel = &m_config->logLevel;
    }
    // A resume that fails returns false and falls through to the normal search, so the bus is
    // started in either case.
    if (!(m_config->hibernated && !m_config->hibernationFile.empty() && ResumeFromHibernation())) {
        AddMessage(VantorString(201));
        StartBusSearch();
    }
    UpdatePauseButtons();
}

void CPropPageMain::StartBusSearch()
{
    m_searchRetryTimer.stop();
    const long port = m_config ? m_config->comPort : -1;
    // Remembers whether the running search already covers all ports: OnDeviceState widens a failed
    // search only when it does not.
    m_searchingAll = port == -1;
    m_enclosure->AutoInit(port);
}

void CPropPageMain::OnSearchRetryTimer()
{
    // The retry may be out of date when the timer fires, because the bus may have come up or the
    // page may be closing.
    if (!m_enclosure || m_state.m_closing || m_enclosure->IsReady())
        return;
    // One search at a time: a search still running is left to end first.
    if (m_enclosure->AutoInitThreadId() != 0) {
        m_searchRetryTimer.start(kSearchRetryPauseMs);
        return;
    }
    // The configured port has had its turn by now, so a repeated search goes over all ports
    // directly.
    m_searchingAll = true;
    m_enclosure->AutoInit(-1);
}

void CPropPageMain::OnPowerTimer()
{
    m_powerTimer.stop();
    // The supplies are read afresh on each tick, so a plugged or pulled mains cable shows at the
    // next one.
    m_pcPower->ShowIcon(LevelIcon(PcPowerIconIndex(ReadSystemPowerStatus(m_powerSupplyRoot))), true);
    m_powerTimer.start(kPowerIntervalMs);
}

// ---- hibernation and resume ----

bool CPropPageMain::ResumeFromHibernation()
{
    AddMessage(VantorString(225));
    const std::string& path = m_config->hibernationFile;
    MemBlockDesc block;
    uint32_t index = 0;
    QString problem;
    bool resumed = false;
    // Each step runs only when the ones before it succeeded, and the first failure leaves its
    // reason in problem. The checks on the index and the port come before Resume, so the bus is
    // not touched for a file that does not fit.
    if (!ReadHibernationFile(path, block, &index, &problem)) {
        // Nothing is changed: the file stays, and hibernated until the bus is up.
    } else if (index >= m_config->script.GetOpCnt()) {
        // Valid operations are 0 to the count minus one: with 100 operations an index of 99 passes
        // and 100 is refused.
        problem = tr("it names operation %1, but the script has %2").arg(index).arg(m_config->script.GetOpCnt());
    } else if (m_config->comPort < 0 || m_config->comPort > 255) {
        problem = tr("no port is configured");
    } else if (!m_enclosure->Resume(static_cast<unsigned char>(m_config->comPort & 0xFF), &block)) {
        problem = tr("the bus did not accept it");
    } else {
        resumed = true;
    }
    block.Delete();
    if (!resumed) {
        AddMessage(tr("The recording cannot be resumed from %1: %2.").arg(PathText(path), problem));
        // The hibernated flag stays set here; OnDeviceState clears it when the bus reports ready.
        return false;
    }
    // The resumed drives know their place from the run that hibernated them: a reference run now
    // would move the head away from the paused recording, which goes on where it stood.
    for (int busId = 0; busId < CRecordingState::kBusIds; ++busId) {
        if (DriveAt(m_enclosure, busId))
            m_state.m_referenceState[static_cast<size_t>(busId)] = 2;
    }
    m_state.m_opIndex = index;
    PlaySound(QStringLiteral("MenuPop.wav"));
    AddMessage(VantorString(216));
    // The worker starts in the paused state and goes on only when START is pressed. Flags and
    // operation index must be set before Start, because the worker reads them from its own thread.
    m_state.m_abort = false;
    m_state.m_paused = true;
    if (!m_worker.Start(m_enclosure, m_config)) {
        m_state.m_paused = false;
        AddMessage(tr("The recording worker could not be started."));
    }
    // Cleared once the bus has resumed, even if the worker did not start: OnBusStartTimer takes a
    // set flag as the order to resume from the file.
    m_config->hibernated = false;
    UpdatePauseButtons();
    return true;
}

void CPropPageMain::StopWorker()
{
    if (!WorkerRuns())
        return;
    if (!m_worker.StopAndWait(kWorkerStopWaitMs))
        qCWarning(lcVantorModular) << "The recording worker did not end in time; waiting for it";
    // Joined in any case: the worker uses the page, which must not go under it.
    m_worker.Join();
}

// Ends in one of three ways: without a ready bus only the worker is ended; a paused recording with
// a hibernation file is hibernated; anything else is stopped and the drives are parked.
void CPropPageMain::ShutdownBus()
{
    // Set before all else: from here on messages, bus notifications and the worker's reports
    // return early, so nothing enables the buttons again or starts another search.
    m_state.m_closing = true;
    m_busStartTimer.stop();
    m_searchRetryTimer.stop();
    for (CResizeBitmapButton* button : {m_start, m_pause, m_abort})
        button->setEnabled(false);
    if (!m_enclosure || !m_enclosure->IsReady()) {
        // Nothing to hibernate or park, but a worker never outlives the page.
        StopWorker();
        return;
    }
    if (m_config && m_state.m_paused && WorkerRuns() && !m_config->hibernationFile.empty()) {
        // Only a worker that waits at its pause point leaves the bus still: a move or a sequence
        // still running would be cut in half by the hibernation.
        const uint64_t start = platform::TickCount();
        // Polls in steps of 10 ms up to kHibernateWaitMs and gives up early when the pause is
        // lifted or the worker ends.
        while (!m_state.m_waitingAtPausePoint && m_state.m_paused && WorkerRuns()
               && platform::TickCount() - start < kHibernateWaitMs)
            platform::SleepMs(10);
        // The loop has several ways out, so what it waited for is tested again.
        if (m_state.m_waitingAtPausePoint && m_state.m_paused) {
            MemBlockDesc block;
            const bool hibernated = m_enclosure->Hibernate(&block);  // closes the bus
            // The index of the operation is added behind the bus's own data, so that the next
            // start can go on at the same place in the script.
            if (hibernated && block.Add(static_cast<uint32_t>(m_state.m_opIndex.load()))) {
                const QString problem = WriteHibernationFile(m_config->hibernationFile, block);
                // The flag is set only after the file was written; otherwise the next start would
                // try to resume from a file that is not there.
                if (problem.isEmpty())
                    m_config->hibernated = true;
                else
                    m_shutdownProblem = tr("The hibernation file %1 cannot be written: %2")
                                            .arg(PathText(m_config->hibernationFile), problem);
            }
            block.Delete();
            // Decided by the bus and not by the file: once it is closed no drive can be commanded,
            // even if writing the file failed.
            if (!m_enclosure->IsReady()) {
                StopWorker();
                return;  // the bus is closed; the drives are neither stopped nor parked
            }
            // The bus refused to hibernate and still runs: the recording is stopped and parked.
        } else {
            qCWarning(lcVantorModular) << "The recording did not reach its pause point in time; it is stopped";
        }
    }
    // The worker ends first, so that it and the parking never command the same drives at once.
    StopWorker();
    StopAndParkDrives();
}

void CPropPageMain::StopAndParkDrives()
{
    if (!m_enclosure || !m_config)
        return;
    // Each drive on the bus is stopped, whether or not it belongs to an axis. Only the configured
    // axes are then parked, one after the other, as Park waits for each.
    for (int busId = 0; busId < CRecordingState::kBusIds; ++busId) {
        if (CTrelixDeviceDrive* drive = DriveAt(m_enclosure, busId))
            drive->Stop(false, false);
    }
    Park(m_config->assembly.busIdHorizontal, true);
    Park(m_config->assembly.busIdHorizontal2, true);
    Park(m_config->assembly.busIdVertical, false);
}

// Waits at most about waits times kWakeWaitMs. The device is looked up anew in each turn, so one
// that has left the bus ends the wait instead of leaving an old pointer in use.
void CPropPageMain::WaitWhileBusy(int busId, int waits)
{
    for (int wait = 1; wait <= waits; ++wait) {
        CTrelixDevice* device = m_enclosure->GetDeviceByBusID(static_cast<unsigned long>(busId), false);
        if (!device || !device->GetStatusBusy())
            return;
        m_state.m_wakeEvent.Wait(CRecordingThread::kWakeWaitMs);
        // Every kBusyRefreshEvery turns a device that still reads busy has its status updated, so
        // the wait does not rest on an old busy flag.
        if (wait % CRecordingThread::kBusyRefreshEvery == 0 && device->GetStatusBusy())
            device->UpdateStatusBusy();
    }
}

void CPropPageMain::Park(int busId, bool horizontal)
{
    // An axis that is not fitted has the id -1. The range check comes first because the id is then
    // used as an array index.
    if (busId < 0 || busId >= CVantorConfigValues::kBusIds || !m_config->parkEnabled[busId])
        return;
    if (!DriveAt(m_enclosure, busId))
        return;
    WaitWhileBusy(busId, kParkWaitsBefore);
    // Looked up again, since the drive may have gone during the wait.
    CTrelixDeviceDrive* drive = DriveAt(m_enclosure, busId);
    if (!drive)
        return;
    // The limits are set before the move; the flag chooses both the limits and the speed of the
    // axis.
    if (horizontal)
        SetHorizontalLimits(drive, *m_config);
    else
        SetVerticalLimits(drive, *m_config);
    // A drive whose reference run has not finished does not know where its park position is.
    const double target = m_state.m_referenceState[static_cast<size_t>(busId)] == 2 ? m_config->parkPosition[busId] : 0.0;
    // With a parkPosition of 90 the target is 90 when the reference state is 2, and 0 when it is 0
    // or 1.
    drive->Goto(target, horizontal ? m_config->horizontalSpeed : m_config->verticalSpeed);
    WaitWhileBusy(busId, kParkWaitsAfter);
}

// ---- bus notifications ----

void CPropPageMain::OnBusMessage(quint32 message, quint64 wParam, qint64 lParam)
{
    CVantorPage::OnBusMessage(message, wParam, lParam);
    if (m_state.m_closing)
        return;
    switch (message) {
    case platform::WM_DEVICE_STATE:
        // Only the low byte carries the state: an lParam of 0x0102 is passed on as 0x02.
        OnDeviceState(static_cast<unsigned>(wParam), static_cast<unsigned>(lParam & 0xFF));
        break;
    case platform::WM_PORT_RECV_ON: m_receiveIcon->ShowIcon(PortIcon(true), true); break;
    case platform::WM_PORT_RECV_OFF: m_receiveIcon->ShowIcon(PortIcon(false), false); break;
    case platform::WM_PORT_TRANS_ON: m_transmitIcon->ShowIcon(PortIcon(true), true); break;
    case platform::WM_PORT_TRANS_OFF: m_transmitIcon->ShowIcon(PortIcon(false), false); break;
    default: break;
    }
}

// Handles two kinds of report: BUS_ID_ALL stands for the bus as a whole and decides about START
// and a new search, while a single id updates the battery gauge or prepares a drive.
void CPropPageMain::OnDeviceState(unsigned busId, unsigned state)
{
    if (!m_enclosure)
        return;
    if (busId == BUS_ID_ALL) {
        bool ready = m_enclosure->IsReady();
        m_shot->setEnabled(ready);
        if (ready) {
            m_searchRetryTimer.stop();
            m_searchingAll = false;
            m_lastSearchReport.clear();
            PlaySound(QStringLiteral("Alarm2.wav"));
            AddMessage(VantorString(203));
            if (m_config) {
                m_config->hibernated = false;
                // The port that answered is kept, so that the next search starts with it.
                m_config->comPort = m_enclosure->GetCOM_nr();
            }
        } else if (m_config && !m_config->hibernated && m_config->comPort != -1 && !m_searchingAll) {
            // The configured port did not answer: all ports are searched.
            AddMessage(tr("%1\nAll ports are searched.").arg(DescribeSearch(m_enclosure->LastSearch())));
            // Set before the new search, so that its failure takes the branch below and does not
            // end up here again. The early return keeps the failure quiet until all ports have
            // been tried.
            m_searchingAll = true;
            m_enclosure->AutoInit(-1);
            return;
        } else {
            PlaySound(QStringLiteral("type.wav"));
            // Which ports were tried and why each failed; a repeated search that fails the same way
            // says so in one line.
            const QString report = DescribeSearch(m_enclosure->LastSearch());
            if (report == m_lastSearchReport)
                AddMessage(tr("%1 (the ports tried failed as before)").arg(VantorString(202)));
            else
                AddMessage(VantorString(202) + QStringLiteral(":\n") + report);
            m_lastSearchReport = report;
            // With a configured port the search is repeated, after a pause and never twice at once.
            if (m_config && !m_config->hibernated && m_config->comPort != -1)
                m_searchRetryTimer.start(kSearchRetryPauseMs);
        }
        // An empty script is computed as soon as the bus is ready, and START stays off if that
        // fails. The order in the condition keeps ComputeOps from running without a bus, and a
        // running worker's script is left alone.
        if (m_config && m_config->script.GetOpCnt() == 0 && !WorkerRuns())
            ready = ready && m_config->ComputeOps(m_config->script);
        m_start->setEnabled(ready);
    }
    if (m_config && m_config->assembly.busIdSupply >= 0 && busId == static_cast<unsigned>(m_config->assembly.busIdSupply)) {
        // Without a control module at this id the value is 100: with an empty voltage of 12 and a
        // full one of 16 that is (100 - 12) / 4 = 22, which shows picture index 11.
        CTrelixDevice* supply = m_enclosure->GetDeviceByBusID(busId, false);
        const double value = supply && supply->GetDriverId() == DRIVER_ID_CONTROL
            ? static_cast<CTrelixDeviceControl*>(supply)->GetVoltage() : 100.0;
        m_headBattery->ShowIcon(LevelIcon(HeadBatteryIconIndex(value, m_config->batteryEmpty, m_config->batteryFull)), true);
    }
    // PrepareDrive uses the id as an array index, so larger ids must not reach it.
    if (busId < 32 && m_config)
        PrepareDrive(busId, state);
    // Wakes a thread that waits for the drives, so that it looks again at once and not only after
    // its time-out.
    if (!m_enclosure->IsBusy())
        m_state.m_wakeEvent.Pulse();
}

// Runs on each state report of a drive and does whatever has become possible by then: power and
// acceleration when the driver loads, calibration, then one reference run. It must therefore stand
// being called again and again.
void CPropPageMain::PrepareDrive(unsigned busId, unsigned state)
{
    CTrelixDeviceDrive* drive = DriveAt(m_enclosure, static_cast<int>(busId));
    if (!drive)
        return;
    if (state == DEVICE_STATE_DRIVER_LOADED) {
        // The settings hold percent and milliseconds, while the drive takes fractions and seconds:
        // 50 becomes 0.5, and an acceleration time of 500 becomes 0.5 s. A time of 0 is not sent.
        drive->SetupSleepPower(m_config->sleepPower[busId] / 100.0);
        drive->SetupWorkPower(m_config->workPower[busId] / 100.0);
        if (m_config->accelerationTime[busId] > 0)
            drive->SetupAccelerationTime(m_config->accelerationTime[busId] / 1000.0);
        LoadCalibration(busId);
    }
    // Tried again on later reports as long as the drive knows its steps per round but has no
    // calibration.
    if (drive->GetStepsPerRound() != 0 && !drive->IsCalibrated())
        LoadCalibration(busId);
    // The states are 0 for not started, 1 for running and 2 for done. Park uses the configured
    // position only at 2, and ResumeFromHibernation sets 2 beforehand so that no run is started
    // here.
    std::atomic<int>& reference = m_state.m_referenceState[busId];
    if (reference == 0 && drive->GetMaxStepFreq() != 0) {
        const CVantorAssembly& assembly = m_config->assembly;
        const int id = static_cast<int>(busId);
        // Full speed for a drive that is none of the configured axes.
        double speed = 1.0;
        if ((assembly.busIdHorizontal >= 0 && id == assembly.busIdHorizontal)
            || (assembly.busIdHorizontal2 >= 0 && id == assembly.busIdHorizontal2))
            speed = m_config->horizontalSpeed;
        else if (assembly.busIdVertical >= 0 && id == assembly.busIdVertical)
            speed = m_config->verticalSpeed;
        drive->GotoReference(speed);
        reference = 1;
    }
    if (!drive->GetStatusBusy() && reference == 1)
        reference = 2;
}

void CPropPageMain::LoadCalibration(unsigned busId)
{
    const auto id = static_cast<unsigned short>(busId);
    // Called without buffers to learn the number of points; the second call then fills arrays of
    // that size.
    const unsigned long count = m_config->assembly.DriveCalibrationTable(id, nullptr, nullptr, 0);
    if (count == 0)
        return;
    std::vector<int32_t> x(count), y(count);
    const unsigned long filled = m_config->assembly.DriveCalibrationTable(id, x.data(), y.data(), count);
    if (filled == 0)
        return;
    // The smaller of the two counts is used, so the drive never gets points that were not filled
    // or that lie beyond the arrays.
    if (CTrelixDeviceDrive* drive = DriveAt(m_enclosure, static_cast<int>(busId)))
        drive->SetCalibration(x.data(), y.data(), std::min(count, filled), true);
}

QString CPropPageMain::DescribeSearch(const std::vector<TrelixPortAttempt>& attempts)
{
    // At most this many ports are named; the box keeps only 50 lines.
    constexpr size_t kNamed = 8;
    if (attempts.empty())
        return tr("No serial port from COM1 to COM99 could be opened.");
    QStringList lines;
    for (size_t i = 0; i < attempts.size() && i < kNamed; ++i) {
        const TrelixPortAttempt& attempt = attempts[i];
        // The device path is added when it is known, as in "COM3 (/dev/ttyUSB0)".
        const QString port = attempt.path.empty()
            ? QStringLiteral("COM%1").arg(attempt.port)
            : QStringLiteral("COM%1 (%2)").arg(attempt.port).arg(PathText(attempt.path));
        switch (attempt.outcome) {
        case TrelixPortAttempt::Outcome::NoLine:
            lines << tr("%1: no serial port").arg(port);
            break;
        case TrelixPortAttempt::Outcome::CannotOpen:
            lines << tr("%1: cannot be opened (%2)").arg(port, QString::fromLocal8Bit(attempt.detail.c_str()));
            break;
        case TrelixPortAttempt::Outcome::NoAnswer:
            lines << tr("%1: no module answered").arg(port);
            break;
        case TrelixPortAttempt::Outcome::Cancelled:
            lines << tr("%1: the search was cut short").arg(port);
            break;
        case TrelixPortAttempt::Outcome::Ready:
            lines << tr("%1: the head answered").arg(port);
            break;
        }
    }
    // Of 11 attempts the first 8 are named and the last line speaks of 3 more.
    if (attempts.size() > kNamed)
        lines << tr("and %n more port(s)", nullptr, static_cast<int>(attempts.size() - kNamed));
    return lines.join(QLatin1Char('\n'));
}

// ---- buttons ----

void CPropPageMain::UpdatePauseButtons()
{
    // The pictures follow m_paused alone, so callers change the flag first and then call this.
    if (m_state.m_paused) {
        m_close->LoadBitmaps(742, 740, 0, 743);
        m_pause->LoadBitmaps(822, 820, 0, 823);
    } else {
        m_close->LoadBitmaps(722, 720, 0, 723);
        m_pause->LoadBitmaps(762, 760, 0, 763);
    }
    update();
    m_pause->update();
}

// True means that a script is ready to run. It is kept when it has operations and no setting was
// changed; otherwise it is computed anew, and a failure is reported in the message box.
bool CPropPageMain::ComputeScriptIfStale()
{
    if (m_config->script.GetOpCnt() != 0 && !m_config->changed)
        return true;
    m_continueAfterLoss = false;  // a new script starts from its beginning
    AddMessage(VantorString(221));
    if (m_config->ComputeOps(m_config->script))
        return true;
    AddMessage(tr("The script cannot be computed from the settings: %1").arg(QString::fromUtf8(m_config->LastError())));
    return false;
}

// Has two roles: it releases a paused worker, or it starts a new one when none runs. While a
// recording runs without a pause it does nothing but play the sound and refresh the buttons.
void CPropPageMain::OnStart()
{
    PlaySound(QStringLiteral("MenuPop.wav"));
    if (m_state.m_paused && WorkerRuns()) {
        // Cleared before the pulse, or the woken worker would find itself still paused and wait
        // on.
        m_state.m_paused = false;
        m_state.m_wakeEvent.Pulse();
    } else if (m_config && m_enclosure && !WorkerRuns()) {
        if (ComputeScriptIfStale()) {
            // A recording the lost head stopped goes on from its last passed resume point.
            if (!(m_continueAfterLoss && ContinueAfterLoss()))
                m_state.m_opIndex = 0;
            m_continueAfterLoss = false;
            // An earlier abort leaves its flag set, so both flags are cleared before the new
            // worker can read them.
            m_state.m_abort = false;
            m_state.m_paused = false;
            if (!m_worker.Start(m_enclosure, m_config))
                AddMessage(tr("The recording worker could not be started."));
        }
    }
    UpdatePauseButtons();
}

void CPropPageMain::OnPause()
{
    // After an abort the recording is already ending, and a pause would hold it up.
    if (m_state.m_abort)
        return;
    if (!m_state.m_paused) {
        PlaySound(QStringLiteral("MenuPop.wav"));
        AddMessage(VantorString(216));
        m_state.m_paused = true;
        m_pause->setEnabled(true);
        // START stays off until the worker has reached its pause point and reports it through
        // RecordingPausePoint, which enables it again.
        m_start->setEnabled(false);
        m_state.m_wakeEvent.Pulse();
    } else if (m_state.m_opIndex > 0 && WorkerRuns()) {
        // Go back: the worker moves the head at its pause point, on its own thread; the page
        // never waits for a drive. At the first operation there is nothing to go back to.
        m_state.RequestGoBack();
    }
    UpdatePauseButtons();
}

void CPropPageMain::OnAbort()
{
    PlaySound(QStringLiteral("MenuPop.wav"));
    AddMessage(VantorString(217));
    // Set before the pause is lifted, so that a worker released from its pause point already finds
    // the abort and does not start another operation.
    m_state.m_abort = true;
    m_state.m_paused = false;
    m_state.m_wakeEvent.Pulse();
    // The buttons stay off until RecordingFinished decides which of them may be used again.
    for (CResizeBitmapButton* button : {m_pause, m_abort, m_start})
        button->setEnabled(false);
    UpdatePauseButtons();
}

void CPropPageMain::OnClose()
{
    if (CVantorModularSheet* sheet = Sheet())
        sheet->done(0);
}

// True lets the program close. Nothing is asked when no worker runs or the closing has already
// begun.
bool CPropPageMain::OnQueryClose()
{
    if (m_state.m_closing || !WorkerRuns())
        return true;
    // Follows the conditions under which ShutdownBus tries to hibernate, so that the question
    // tells the user what will happen to the recording.
    const bool hibernates = m_state.m_paused && m_config && !m_config->hibernationFile.empty();
    const QString question = hibernates
        ? tr("A recording is paused. Close the program? The recording is kept and continues where it stands at "
             "the next start.")
        : tr("A recording is running. Close the program? The recording is stopped and the drives are parked.");
    // A function set here answers in place of the message box.
    if (m_askClose)
        return m_askClose(question);
    return QMessageBox::question(this, QStringLiteral("VANTORmodular"), question, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No)
        == QMessageBox::Yes;
}

// Page 1 of the sheet releases the camera; without a sheet, or with another kind of page there,
// the click has no effect.
void CPropPageMain::OnShot()
{
    CVantorModularSheet* sheet = Sheet();
    if (auto* man = sheet ? qobject_cast<CPropPageRemote*>(sheet->GetPage(1)) : nullptr)
        man->OnShot();
}

void CPropPageMain::OnKeyUp(int key)
{
    CVantorPage::OnKeyUp(key);
    const auto found = m_keyMap.constFind(key);
    if (found != m_keyMap.constEnd())
        OnRemoteKey(found.value());
}

// Keys obey the same rules as the buttons: an action whose button is disabled is ignored. Close
// has no such test.
void CPropPageMain::OnRemoteKey(int key)
{
    switch (key) {
    case kKeyClose: OnClose(); break;
    case kKeyAbort:
        if (m_abort->isEnabled())
            OnAbort();
        break;
    case kKeyPause:
        if (m_pause->isEnabled())
            OnPause();
        break;
    case kKeyStart:
        if (m_start->isEnabled())
            OnStart();
        break;
    default: break;
    }
}

// ---- the worker's calls ----

void CPropPageMain::RecordingStarted()
{
    // The worker may still report while the page shuts down; the controls must then stay as
    // ShutdownBus left them.
    if (m_state.m_closing)
        return;
    m_start->setEnabled(false);
    m_profiles->setEnabled(false);
    m_browse->setEnabled(false);
    m_pause->setEnabled(true);
    m_abort->setEnabled(true);
    // The manual controls are hidden while the script moves the head, so that the user cannot
    // command the same drives.
    for (CVantorPage* page : ManPages()) {
        if (auto* man = qobject_cast<CPropPageRemote*>(page))
            man->HideManualControls();
    }
}

void CPropPageMain::RecordingPausePoint(bool waiting)
{
    if (m_state.m_closing)
        return;
    // While the worker waits, START continues the recording and the manual controls are back for
    // moving the head by hand; when it goes on, both are taken away again.
    m_start->setEnabled(waiting);
    for (CVantorPage* page : ManPages()) {
        if (auto* man = qobject_cast<CPropPageRemote*>(page)) {
            if (waiting)
                man->RestoreManualControls();
            else
                man->HideManualControls();
        }
    }
}

// Covers the time between the end of the script and RecordingFinished, when none of these buttons
// could still act on the recording.
void CPropPageMain::RecordingEnding()
{
    if (m_state.m_closing)
        return;
    for (CResizeBitmapButton* button : {m_start, m_pause, m_abort})
        button->setEnabled(false);
}

void CPropPageMain::RecordingFinished()
{
    if (m_state.m_closing)
        return;
    const bool lost = m_state.m_end == RecordingEnd::HeadLost;
    // After a lost head START waits for the bus to come back; it then continues the recording.
    m_continueAfterLoss = lost;
    m_start->setEnabled(!lost);
    m_profiles->setEnabled(true);
    m_browse->setEnabled(true);
    m_pause->setEnabled(false);
    m_abort->setEnabled(false);
    for (CVantorPage* page : ManPages()) {
        if (auto* man = qobject_cast<CPropPageRemote*>(page))
            man->RestoreManualControls();
    }
    // Joined only when the thread has already stopped, since joining a running one would block the
    // user interface.
    if (!m_worker.IsRunning())
        m_worker.Join();
    UpdatePauseButtons();
    if (lost && m_enclosure) {
        // The bus is started again as at the program's start: the configured port, then every port.
        m_shot->setEnabled(false);
        AddMessage(VantorString(201));
        StartBusSearch();
    }
}

// Moves the operation index back to the last passed resume point. False means that there is none,
// and OnStart then begins with operation 0.
bool CPropPageMain::ContinueAfterLoss()
{
    m_continueAfterLoss = false;
    const CVantorScript& script = m_config->script;
    const uint32_t index = m_state.m_opIndex;
    // At 0 nothing was run yet, and an index beyond the script does not belong to it.
    if (index == 0 || index > script.GetOpCnt())
        return false;
    // Counts down without going below zero in the unsigned type: an index of 5 looks at operations
    // 4, 3, 2, 1 and 0, not at 5 itself.
    for (uint32_t at = index; at-- > 0;) {
        const CVantorScript::op* point = script.GetOp(at);
        if (point->code != CVantorScript::OpResumePointPassed)
            continue;
        // The worker runs the passed resume point first: it moves the head back there and opens
        // the later resume points again, as after a go-back.
        AddMessage(VantorString(226) + FormatText(" %.02f° | %.02f°", point->value1.real, point->value2.real));
        m_state.m_opIndex = at;
        return true;
    }
    return false;
}

// ---- profiles ----

QString CPropPageMain::FileDialogFilter(const QString& windowsFilter)
{
    // "Name (*.txt)|*.txt||": pairs of a text and its patterns; Qt's filter takes the texts,
    // which name their patterns in brackets.
    const QStringList parts = windowsFilter.split(QLatin1Char('|'));
    QStringList filters;
    // "Text (*.txt)|*.txt||" splits into four parts; the second pair has an empty text and ends
    // the loop.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty())
            break;
        QString text = parts[i];
        // A text that does not name its patterns gets them added: "Text|*.txt;*.log" becomes "Text
        // (*.txt *.log)".
        if (!text.contains(QLatin1Char('(')))
            text += QStringLiteral(" (%1)").arg(QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' ')));
        filters << text;
    }
    return filters.join(QStringLiteral(";;"));
}

void CPropPageMain::FillProfileList()
{
    m_profiles->clear();
    if (m_profileFolder.isEmpty())
        return;
    const QString extension = QLatin1Char('.') + VantorString(218);
    const QDir folder(m_profileFolder);
    // The extension is cut off for display, and OnProfileSelChange adds it again to build the
    // path.
    for (const QString& name : folder.entryList({QLatin1Char('*') + extension}, QDir::Files, QDir::Name))
        m_profiles->addItem(name.left(name.size() - extension.size()));
}

void CPropPageMain::ShowError(const QString& text)
{
    if (m_showError)
        m_showError(text);
    else
        QMessageBox::critical(this, QStringLiteral("VANTORmodular"), text);
}

void CPropPageMain::LoadProfile(const QString& path, const QString& title)
{
    // A running worker still reads the script, so it must not be replaced then.
    if (!m_config || WorkerRuns())
        return;
    DynStream* stream = dyn_fopen(path.toUtf8().constData(), "r");
    if (!stream) {
        ShowError(VantorString(220));
        return;
    }
    // Loaded into a copy, which replaces the script only when the whole file was good.
    CVantorScript loaded;
    const bool ok = loaded.Load(stream);
    dyn_fclose(stream);
    const QByteArray name = title.toUtf8();
    if (ok) {
        m_config->script = std::move(loaded);
        // Without this ComputeScriptIfStale would take the loaded script for outdated and compute
        // another one over it.
        m_config->changed = false;
        // The place where a lost recording stopped belongs to the old script and means nothing in
        // the new one.
        m_continueAfterLoss = false;
        AddMessage(FormatText(VantorFormat(245).constData(), name.constData()));
    } else {
        AddMessage(FormatText(VantorFormat(246).constData(), name.constData()));
        AddMessage(QString::fromUtf8(loaded.LastError()));
    }
}

void CPropPageMain::OnProfileSelChange()
{
    const QString name = m_profiles->currentText();
    if (name.isEmpty())
        return;
    LoadProfile(m_profileFolder + QLatin1Char('/') + name + QLatin1Char('.') + VantorString(218), name);
}

void CPropPageMain::OnBrowseProfile()
{
    const QString filter = FileDialogFilter(VantorString(222));
    QString path;
    if (m_chooseProfileFile) {
        path = m_chooseProfileFile(filter);
    } else {
        QFileDialog dialog(this, QString(), m_profileFolder, filter);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setDefaultSuffix(VantorString(218));
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            path = dialog.selectedFiles().first();
    }
    if (path.isEmpty())
        return;
    // Only the last suffix is cut off, so a file "hall.2.txt" is reported as "hall.2".
    LoadProfile(path, QFileInfo(path).completeBaseName());
}

void CPropPageMain::OnSaveProfile()
{
    if (!m_config)
        return;
    ComputeScriptIfStale();
    CSaveAs dialog(this);
    dialog.m_name = m_profiles->currentText();
    QString path;
    QString name;
    // Asks until the name is free or overwriting is confirmed. Declining opens the dialog again,
    // and only cancelling it leaves without saving.
    for (;;) {
        const int result = m_runSaveAs ? m_runSaveAs(dialog) : dialog.exec();
        if (result != QDialog::Accepted)
            return;
        name = dialog.m_name;
        path = m_profileFolder + QLatin1Char('/') + name + QLatin1Char('.') + VantorString(218);
        if (!QFileInfo::exists(path))
            break;
        const bool overwrite = m_askOverwrite
            ? m_askOverwrite(VantorString(219))
            : QMessageBox::warning(this, QStringLiteral("VANTORmodular"), VantorString(219),
                                   QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
        if (overwrite)
            break;
    }
    // The callback writes the script into the stream it is given and passes its error text on; an
    // empty result means that the file was saved.
    const QString problem = ReplaceFile(
        path.toStdString(),
        [this](DynStream* stream, QString* why) {
            if (m_config->script.Save(stream))
                return true;
            *why = QString::fromUtf8(m_config->script.LastError());
            return false;
        },
        false);
    if (!problem.isEmpty()) {
        const QString text = tr("The profile \"%1\" was not saved. %2").arg(name, problem);
        AddMessage(text);
        ShowError(text);
        return;
    }
    // Read again so that a new profile appears in the list. Selecting it by code does not load it,
    // as only a choice of the user does.
    FillProfileList();
    m_profiles->setCurrentIndex(m_profiles->findText(name, Qt::MatchExactly));
}
