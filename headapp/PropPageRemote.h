// The page "Man": drives the head by hand. The pads, the arrow keys and Ctrl+arrows (1 % speed)
// run the page's horizontal and vertical drive, typed angles set targets, "zero" makes the
// current horizontal position the zero, a slider zooms the lens, and "shot" (or Space) runs a
// release series through the trigger relays and the optional camera library.
//
// Threads: everything runs on the user-interface thread except the release series, which runs on
// m_workerThread. The worker reads the settings, switches relays through the bus library and
// reaches the widgets only through m_uiCalls, never blocking (the page's destructor waits for the
// worker on the user-interface thread), and handing nothing of the widgets to its thread. Devices are looked up at every use; the page
// never holds the device-list lock.
#pragma once

#include "headapp/VantorPage.h"
#include "platform/sync.h"

#include <QTimer>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class CTrelixDevice;
class CTrelixDeviceDrive;
class CTrelixEnclosure;
class CResizeBitmapButton;
class CTTButton;
class CVRButton;
class CDirectionPad;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

namespace vantormodular {
class CUiCallQueue;
}

class CPropPageRemote : public CVantorPage {
    Q_OBJECT

public:
    // How long the page waits for a running release series to end when it goes; the worker
    // checks its abort flag at least every 100 ms plus one bounded camera poll.
    static constexpr uint32_t kWorkerJoinMs = 10000;
    // How often the worker asks a busy camera before it gives up on it (100 ms apart).
    static constexpr int kCameraPollLimit = 300;

    explicit CPropPageRemote(QWidget* parent = nullptr);
    ~CPropPageRemote() override;

    bool OnSetActive() override;
    void OnCommand(int command) override;
    void OnBusMessage(quint32 message, quint64 wParam, qint64 lParam) override;

    // Speed as a fraction of full speed; 0 is the configured speed of the axis.
    void MoveLeft(double speed);
    void MoveRight(double speed);
    void MoveUp(double speed);
    void MoveDown(double speed);
    void StopAll();
    void UpdatePositions();
    void OnGoHorizontal();
    void OnGoVertical();
    void OnZero();
    void OnZoomIn();
    void OnZoomOut();
    // Starts the release series, or aborts a running one.
    void OnShot();
    bool SeriesRunning() const { return m_seriesRunning.load(); }

    // The recording worker hides the controls that would move the head while it records.
    void HideManualControls();
    void RestoreManualControls();

    // The Auto page's shot button, enabled and disabled with the series; set by start-up.
    QWidget* m_autoShotButton = nullptr;

    CTrelixEnclosure* m_enclosure = nullptr;
    CVantorConfig* m_config = nullptr;
    int m_horizontalBusId = -1;
    int m_verticalBusId = -1;
    bool m_turntableMode = false;

    // The worker's sleep; tests put in one that advances the platform tick instead of waiting.
    std::function<void(uint32_t ms)> m_sleep;
    // Where the camera library is looked for: the program's folder unless set.
    QString m_cameraLibraryFolder;

    CTTButton* TurntablePad() const { return m_turntablePad; }
    CVRButton* PanoramaPad() const { return m_panoramaPad; }
    CDirectionPad* VisiblePad() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void InitControls();
    void DecideMode();
    void SetReadyControls(bool ready);
    void SetHorizontalConstraints(CTrelixDeviceDrive* drive);
    // The vertical limits as drive constraints: ordered and kept within -90 ... 90.
    void SetVerticalConstraints(CTrelixDeviceDrive* drive);
    void MoveHorizontal(double speed, double sign, uint8_t state);
    void MoveVertical(double speed, double angle, uint8_t state);
    CTrelixDeviceDrive* Drive(int busId) const;
    bool Ready() const;
    void ShowZoomText();
    void ZoomTo(int position);
    void OnZoomTimer();
    void SetDefaultButton(QPushButton* button);

    // The release series (worker thread).
    void ReleaseSeriesThread();
    bool Aborted() const { return m_abortRelease.load(); }
    void Sleep(uint32_t ms);
    // Switches a relay and waits until the module is idle or the series is aborted.
    void SwitchRelay(int busId, int relay, bool on);
    void ReleaseCamera();
    void SetTrafficLight(int bitmap);
    void SeriesEnded();

    CResizeBitmapButton* m_header = nullptr;
    QLabel* m_horizontalIcon = nullptr;
    QLabel* m_verticalIcon = nullptr;
    QLineEdit* m_horizontalPosition = nullptr;  // 1012
    QLineEdit* m_verticalPosition = nullptr;    // 1040
    QLineEdit* m_horizontalTarget = nullptr;    // 1014
    QLineEdit* m_verticalTarget = nullptr;      // 1043
    CResizeBitmapButton* m_goHorizontal = nullptr;  // 1046
    CResizeBitmapButton* m_goVertical = nullptr;    // 1047
    CResizeBitmapButton* m_zero = nullptr;          // 1048
    CResizeBitmapButton* m_shot = nullptr;          // 1045
    CResizeBitmapButton* m_trafficLight = nullptr;  // 1049
    CTTButton* m_turntablePad = nullptr;            // 1037
    CVRButton* m_panoramaPad = nullptr;             // 1038
    QSlider* m_zoomSlider = nullptr;                // 1053
    QLabel* m_focalLength = nullptr;                // 1055
    CResizeBitmapButton* m_zoomIn = nullptr;        // 1050
    CResizeBitmapButton* m_zoomOut = nullptr;       // 1051
    QLabel* m_scaleTele = nullptr;                  // 1054
    QLabel* m_scaleWide = nullptr;                  // 1056
    // Enter starts the "go" of the focused target field, elsewhere "shot": these invisible
    // default buttons carry the choice.
    QPushButton* m_defaultGoHorizontal = nullptr;
    QPushButton* m_defaultGoVertical = nullptr;
    QPushButton* m_defaultShot = nullptr;

    double m_horizontalPositionValue = 0;
    double m_verticalPositionValue = 0;
    double m_horizontalTargetValue = 0;
    double m_verticalTargetValue = 0;

    QTimer m_horizontalRefresh;  // timer 1
    QTimer m_verticalRefresh;    // timer 2
    QTimer m_zoomTimer;          // timer 3

    // The series' calls to the widgets (UiCallQueue.h); it goes with the page, after the worker.
    std::unique_ptr<vantormodular::CUiCallQueue> m_uiCalls;
    platform::Thread m_workerThread;
    std::atomic<bool> m_seriesRunning{false};
    std::atomic<bool> m_abortRelease{false};
    platform::Event m_wakeEvent{platform::Event::AutoReset};
    // The tick at which the last release ended; no release yet means no recover wait.
    std::atomic<bool> m_released{false};
    std::atomic<uint64_t> m_lastReleaseTick{0};
};
