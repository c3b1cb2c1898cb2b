// The page "Auto": starts the device bus (the configured port, a search of all ports, or the
// resume of a hibernated recording), prepares every drive that appears (powers, acceleration,
// calibration table, one reference run per program run), and runs the recording: START starts
// the recording worker (RecordingThread.h), Pause pauses it and, while paused, sends it back to
// the last passed resume point, Abort stops it, Close ends the program (asking first while a
// recording runs). A recording whose head was lost keeps its place: the page starts the bus
// again, and START continues from the last passed resume point. A paused recording is
// hibernated when the program closes (ShutdownBus) and resumed, paused, at the next start. The
// page keeps a message box of at most 50 lines, shows the port activity and the batteries of the
// PC and of the head, and loads and saves scripts as profiles in the profile folder.
//
// Threads. Everything here runs on the user-interface thread except the worker, which shares
// m_state with the page and calls the page only through CRecordingHost (queued, never once
// closing). The page waits for the worker only in ShutdownBus and its destructor, with bounds.
// It waits for drives only when closing: for the worker's pause point (kHibernateWaitMs) and
// for the parking moves (kParkWaitsBefore, kParkWaitsAfter).
#pragma once

#include "devicebus/TrelixEnclosure.h"
#include "headapp/RecordingThread.h"
#include "headapp/VantorPage.h"

#include <QHash>
#include <QTimer>
#include <functional>
#include <vector>

class CResizeBitmapButton;
class CSaveAs;
class CTrelixEnclosure;
class CUserIcon;
class CVantorModularSheet;
class QComboBox;
class QLabel;
class QPlainTextEdit;

class CPropPageMain : public CVantorPage, public vantormodular::CRecordingHost {
    Q_OBJECT

public:
    // The message box drops its first line once it holds more than this many.
    static constexpr int kMaxMessageLines = 50;
    // Timer 1 (the bus start) after the page is first shown, and timer 3 (the PC's power).
    static constexpr int kBusStartDelayMs = 100;
    static constexpr int kPowerIntervalMs = 1000;
    // A search of all ports that found no head is repeated after this pause, never back to back.
    static constexpr int kSearchRetryPauseMs = 10000;
    // How long closing waits for a paused worker to reach its pause point before it hibernates;
    // a worker that does not get there in time is stopped and the drives are parked instead.
    static constexpr uint32_t kHibernateWaitMs = 15000;
    // How long closing waits for the worker to end after it was told to stop. Its own waits are
    // bounded (CRecordingThread), so it is joined in any case afterwards.
    static constexpr uint32_t kWorkerStopWaitMs = vantormodular::CRecordingThread::kLongestEndMs;
    // Parking: at most 50 waits of 100 ms before the move, 100 after it.
    static constexpr int kParkWaitsBefore = 50;
    static constexpr int kParkWaitsAfter = 100;

    // The virtual keys of a remote control that Linux never sends; OnKeyUp maps the keys chosen
    // in the program's settings ("keys/close", "keys/abort", "keys/pause", "keys/start") onto them.
    enum RemoteKey { kKeyClose = 193, kKeyAbort = 194, kKeyPause = 195, kKeyStart = 196 };

    explicit CPropPageMain(QWidget* parent = nullptr);
    ~CPropPageMain() override;

    CTrelixEnclosure* m_enclosure = nullptr;
    CVantorConfig* m_config = nullptr;
    QString m_profileFolder;
    // Where the PC's power supplies are read; tests put in a tree of their own.
    QString m_powerSupplyRoot = QStringLiteral("/sys/class/power_supply");

    // Shared with the recording worker.
    vantormodular::CRecordingState m_state;
    vantormodular::CRecordingThread& Worker() { return m_worker; }

    // ---- operations of the page ----
    // A line for the message box and the message log; ignored while closing. From any thread.
    void AddMessage(const QString& text);
    void FillProfileList();
    void ShowHeadPicture();
    // Hibernates a paused recording, or stops the worker, stops every drive and parks the
    // horizontal and vertical drives. Called when the program closes; a second call after a
    // hibernation does nothing, after a park it stops and parks again.
    void ShutdownBus();
    // What went wrong in ShutdownBus (a hibernation file that could not be written), for the
    // program to report; empty when nothing did.
    QString ShutdownProblem() const { return m_shutdownProblem; }

    // ---- handlers ----
    void OnStart();
    void OnPause();
    void OnAbort();
    void OnClose();
    void OnShot();
    void OnProfileSelChange();
    void OnBrowseProfile();
    void OnSaveProfile();
    void OnKeyUp(int key) override;
    // While a recording runs or waits paused, asks the user whether to close (m_askClose).
    bool OnQueryClose() override;
    // A key of the remote control (193 to 196); others are ignored.
    void OnRemoteKey(int key);
    void OnBusMessage(quint32 message, quint64 wParam, qint64 lParam) override;

    // ---- CRecordingHost ----
    void ShowRecordingMessage(const QString& text) override;
    void UpdatePauseButtons() override;
    void RecordingStarted() override;
    void RecordingPausePoint(bool waiting) override;
    void RecordingEnding() override;
    void RecordingFinished() override;

    // ---- seams for tests: every dialog and box ----
    // The open-file dialog of Browse: the chosen path, or an empty text for Cancel.
    std::function<QString(const QString& filter)> m_chooseProfileFile;
    // The save-as dialog: its result (QDialog::Accepted or not).
    std::function<int(CSaveAs&)> m_runSaveAs;
    // The question of string 219: true for Yes.
    std::function<bool(const QString&)> m_askOverwrite;
    // An error box (string 220, a failed save).
    std::function<void(const QString&)> m_showError;
    // The question before the program closes during a recording: true to close.
    std::function<bool(const QString&)> m_askClose;

    // ---- for tests ----
    QString MessageText() const { return m_messageText; }
    CResizeBitmapButton* ShotButton() const { return m_shot; }
    // Reads the keys of the program's settings again (tests change them).
    void LoadKeyMap();

    // The ports a search tried and why each failed, one line each (translated).
    static QString DescribeSearch(const std::vector<TrelixPortAttempt>& attempts);

    // The texts of the Qt key filter: the open-file dialog's filter from string 222
    // ("Profilefile (*.txt)|*.txt||" becomes "Profilefile (*.txt)").
    static QString FileDialogFilter(const QString& windowsFilter);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void InitControls();
    void OnInitDialog();
    void OnBusStartTimer();
    void OnPowerTimer();
    void OnSearchRetryTimer();
    void OnDeviceState(unsigned busId, unsigned state);
    void PrepareDrive(unsigned busId, unsigned state);
    void LoadCalibration(unsigned busId);
    bool ResumeFromHibernation();
    void StartBusSearch();
    void StopWorker();
    void StopAndParkDrives();
    void Park(int busId, bool horizontal);
    void WaitWhileBusy(int busId, int waits);
    void LoadProfile(const QString& path, const QString& title);
    // An empty script, or one whose settings changed, is computed from the settings anew, with
    // message 221 (and the reason when that fails); false when it could not be.
    bool ComputeScriptIfStale();
    // After a lost head: m_opIndex becomes the last passed resume point before it (true), or
    // nothing is found (false). Clears m_continueAfterLoss.
    bool ContinueAfterLoss();
    void ShowError(const QString& text);
    CVantorModularSheet* Sheet() const;
    QList<CVantorPage*> ManPages() const;
    bool WorkerRuns() const;

    vantormodular::CRecordingThread m_worker;
    bool m_initialised = false;
    bool m_searchingAll = false;  // the running search is one of all ports
    // The last recording stopped with the head lost, and the script is still the one it ran:
    // START continues from its last passed resume point.
    bool m_continueAfterLoss = false;
    QString m_lastSearchReport;  // the ports of the last failed search, as told
    QString m_messageText;        // the box's text, lines ended by "\r\n"
    QString m_shutdownProblem;
    QHash<int, int> m_keyMap;     // Qt key -> remote key

    QTimer m_busStartTimer;    // timer 1
    QTimer m_powerTimer;       // timer 3
    QTimer m_searchRetryTimer;

    QPlainTextEdit* m_messages = nullptr;  // 1003
    CResizeBitmapButton* m_start = nullptr;   // 1004
    CResizeBitmapButton* m_pause = nullptr;   // 1005
    CResizeBitmapButton* m_abort = nullptr;   // 1006
    CResizeBitmapButton* m_close = nullptr;   // 1007
    QComboBox* m_profiles = nullptr;          // 1008
    CResizeBitmapButton* m_browse = nullptr;  // 1009
    CResizeBitmapButton* m_save = nullptr;    // 1011
    CResizeBitmapButton* m_shot = nullptr;    // 1045
    CUserIcon* m_transmitIcon = nullptr;      // 1030
    CUserIcon* m_receiveIcon = nullptr;       // 1032
    CUserIcon* m_headBattery = nullptr;       // 1010
    CUserIcon* m_pcPower = nullptr;           // 1013
    QLabel* m_logo = nullptr;                 // 1062
    QLabel* m_headPicture = nullptr;          // 1036
};
