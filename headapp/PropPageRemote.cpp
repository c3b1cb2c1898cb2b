/*
 * Drives a motorised head by hand: it turns and tilts two drives, zooms a lens through a third and
 * runs a series of camera releases. Clicks, keys and typed angles end in Move, Go or zoom methods
 * that command a drive and mark the direction on a pad; OnBusMessage() later clears that mark and
 * enables the buttons again when the drive reports idle. The release series runs on a worker
 * thread, started and aborted by OnShot(). Page and worker share m_abortRelease, m_seriesRunning
 * and m_wakeEvent, and the worker reaches widgets through the m_uiCalls queue, whose last call,
 * SeriesEnded(), joins the thread and unlocks the page.
 */
#include "headapp/PropPageRemote.h"

#include "devicebus/TrelixDeviceDrive.h"
#include "devicebus/TrelixEnclosure.h"
#include "headapp/CameraLibrary.h"
#include "headapp/NumberText.h"
#include "headapp/OwnerDrawnControls.h"
#include "headapp/SoundService.h"
#include "headapp/UiCallQueue.h"
#include "headapp/VantorLogging.h"
#include "platform/memory.h"
#include "vantorsettings/VantorConfig.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

using namespace vantormodular;

namespace {

// OnCommand() handles this whole set; FieldKeyCommand() yields the Left, Right and Space ids and
// the two Ctrl ids for left and right when the key is pressed inside a text field.
constexpr int kCommandLeft = 32772;
constexpr int kCommandRight = 32773;
constexpr int kCommandUp = 32774;
constexpr int kCommandDown = 32775;
constexpr int kCommandSpace = 32776;
constexpr int kCommandCtrlLeft = 32777;
constexpr int kCommandCtrlRight = 32778;
constexpr int kCommandCtrlUp = 32779;
constexpr int kCommandCtrlDown = 32780;
// Must not be 0, because the Move methods read a speed of 0 as "use the configured speed".
constexpr double kFineSpeed = 0.01;
constexpr int kRefreshMs = 500;
constexpr int kZoomRetryMs = 100;
// Longest single wait of the worker in Sleep() and SwitchRelay(). It bounds how long an abort goes
// unnoticed there, so raising it makes stopping a series and closing the page slower.
constexpr uint32_t kWakeWaitMs = 100;

// NaN and infinity are passed through unchanged, so Normalise360() is given finite angles only.
double Reduce360(double angle)
{
    if (!std::isfinite(angle))
        return angle;
    return CTrelixDeviceDrive::Normalise360(angle);
}

QString Degrees(double angle)
{
    return FormatText("%.02f°", angle);
}

// Where a move to `angle` ends: the drive stops at its limits. The drive's own target angle is
// the angle asked for (hosts count their relative moves by it); the fields show the destination.
double WithinLimits(CTrelixDeviceDrive* drive, double angle)
{
    // Each limit counts only if GetConstraint() returns true, so a drive without limits gives the
    // angle back unchanged. With an upper limit of 60, a request for 90 becomes 60.
    double limit = 0;
    if (drive->GetConstraint(CONSTRAINT_LOWER_LIMIT, &limit, sizeof limit) && angle < limit)
        angle = limit;
    if (drive->GetConstraint(CONSTRAINT_UPPER_LIMIT, &limit, sizeof limit) && angle > limit)
        angle = limit;
    return angle;
}

// The key table's commands that a text field of the page would otherwise take for editing.
int FieldKeyCommand(const QKeyEvent* key)
{
    // The keypad flag is dropped so that arrows which carry it still count as plain or Ctrl
    // arrows. A result of 0 means the key is not a command and belongs to the field.
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::NoModifier) {
        switch (key->key()) {
        case Qt::Key_Left: return kCommandLeft;
        case Qt::Key_Right: return kCommandRight;
        case Qt::Key_Space: return kCommandSpace;
        default: return 0;
        }
    }
    if (modifiers == Qt::ControlModifier) {
        switch (key->key()) {
        case Qt::Key_Left: return kCommandCtrlLeft;
        case Qt::Key_Right: return kCommandCtrlRight;
        default: return 0;
        }
    }
    return 0;
}

// A target field's angle: commas become points, the leading number counts. An empty field, or
// one whose number is not finite, gives none.
bool TypedAngle(const QLineEdit* field, double* angle)
{
    QString text = field->text();
    if (text.isEmpty())
        return false;
    // "12,5" is read as 12.5. The page itself writes angles with a degree sign into these fields,
    // and that sign after the number does no harm here.
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    // The number is stored before it is judged, so the caller may use *angle only when the result
    // is true.
    bool finite = true;
    *angle = ReadNumber(text, &finite);
    return finite;
}

QLabel* Picture(QWidget* parent, const char* name, int bitmap)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setPixmap(VantorBitmap(bitmap));
    return label;
}

}  // namespace

CPropPageRemote::CPropPageRemote(QWidget* parent)
    : CVantorPage(tr("Man"), parent), m_uiCalls(std::make_unique<vantormodular::CUiCallQueue>(this))
{
    // Sleep() makes each of its slices through this function, so it has to be set before a series
    // can start.
    m_sleep = [](uint32_t ms) { platform::SleepMs(ms); };
    InitControls();
    // Single shot, because OnBusMessage() starts these timers anew for each message from a drive
    // that is still busy. Each expiry reads the positions once, and nothing keeps polling after
    // the drive has stopped.
    m_horizontalRefresh.setSingleShot(true);
    m_verticalRefresh.setSingleShot(true);
    // Started with 0 the zoom move waits for the event loop, and starting a pending timer again
    // only restarts it, so a burst of slider changes ends in one move to the last position.
    m_zoomTimer.setSingleShot(true);
    connect(&m_horizontalRefresh, &QTimer::timeout, this, &CPropPageRemote::UpdatePositions);
    connect(&m_verticalRefresh, &QTimer::timeout, this, &CPropPageRemote::UpdatePositions);
    connect(&m_zoomTimer, &QTimer::timeout, this, &CPropPageRemote::OnZoomTimer);
}

CPropPageRemote::~CPropPageRemote()
{
    // A running series is asked to stop, woken and joined (its waits are bounded and it checks
    // the abort flag between them), so that it never leaves a relay on or a bus lock held; then
    // both relays are switched off.
    if (m_seriesRunning.load() || m_workerThread.IsRunning()) {
        // Set before the first wake-up below: a worker woken without the flag would simply go on
        // waiting for its relay.
        m_abortRelease = true;
        const uint64_t start = platform::TickCount();
        while (m_workerThread.IsRunning() && platform::TickCount() - start < kWorkerJoinMs) {
            // Set on each pass, not once, so that a worker which enters another wait after an
            // earlier wake-up is woken again.
            m_wakeEvent.Set();
            platform::SleepMs(5);
        }
        if (m_workerThread.IsRunning())
            qCWarning(lcVantorModular) << "The release series did not end in time; waiting for it";
        // Joined in any case: the worker uses the page's members, which go with the page.
        m_workerThread.Join();
        // Comes after Join(), so the worker cannot switch a relay on again behind these calls.
        // Unset, negative bus or relay numbers need no test here, as SwitchRelay() ignores them.
        if (m_config) {
            SwitchRelay(m_config->assembly.busIdPreTrigger, m_config->assembly.relayPreTrigger, false);
            SwitchRelay(m_config->assembly.busIdTrigger, m_config->assembly.relayTrigger, false);
        }
    }
}

// Called once, from the constructor. The widgets get the page as their parent, so Qt deletes them
// and the member pointers own nothing. m_autoShotButton is not made here, which is why its users
// test it for null.
void CPropPageRemote::InitControls()
{
    m_header = BitmapButton(this, "header", QStringLiteral("VANTORmodular"), QStringLiteral("VANTORmodular"), 135, 0, 0, 0);
    m_header->setEnabled(false);
    m_header->setFocusPolicy(Qt::NoFocus);
    m_horizontalIcon = Picture(this, "horizontalIcon", 366);
    m_verticalIcon = Picture(this, "verticalIcon", 365);
    auto field = [this](const char* name, bool readOnly) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setReadOnly(readOnly);
        // Read-only fields are filtered too, since they can hold the focus and would otherwise
        // keep the arrow keys to themselves.
        edit->installEventFilter(this);
        return edit;
    };
    m_horizontalPosition = field("horizontalPosition", true);
    m_verticalPosition = field("verticalPosition", true);
    m_horizontalTarget = field("horizontalTarget", false);
    m_verticalTarget = field("verticalTarget", false);
    m_goHorizontal = BitmapButton(this, "goHorizontal", tr("Go horizontal"),
                                  tr("Move the horizontal drive to the target angle"), 372, 370, 371, 373);
    m_goVertical = BitmapButton(this, "goVertical", tr("Go vertical"), tr("Move the vertical drive to the target angle"),
                                372, 370, 371, 373);
    m_zero = BitmapButton(this, "zero", tr("Zero"), tr("Make the current horizontal position the zero"), 682, 680, 681,
                          683);
    m_shot = BitmapButton(this, "shot", tr("Shot"), tr("Release the camera at this position; pressed again: stop"), 662,
                          660, 661, 663);
    // A button used as a lamp: it stays disabled, and the same bitmap is given for all four images
    // so that it does not change with the button's state. SetTrafficLight() keeps to this.
    m_trafficLight = BitmapButton(this, "trafficLight", tr("Release series"),
                                  tr("Phase of the release series: waiting, pre-shot, release"), 640, 640, 640, 640);
    m_trafficLight->setEnabled(false);
    m_turntablePad = new CTTButton(this);
    m_turntablePad->setObjectName(QStringLiteral("turntablePad"));
    m_turntablePad->setAccessibleName(tr("Turntable pad"));
    m_turntablePad->setToolTip(tr("Turn left, stop, turn right (also the Left and Right keys)"));
    m_panoramaPad = new CVRButton(this);
    m_panoramaPad->setObjectName(QStringLiteral("panoramaPad"));
    m_panoramaPad->setAccessibleName(tr("Direction pad"));
    m_panoramaPad->setToolTip(tr("Turn left or right, tilt up or down, stop in the middle (also the arrow keys)"));
    for (CDirectionPad* pad : {static_cast<CDirectionPad*>(m_turntablePad), static_cast<CDirectionPad*>(m_panoramaPad)}) {
        pad->m_owner = this;
        // The pads are pictures: clicks go to the page, which hands them on in pad coordinates.
        pad->setAttribute(Qt::WA_TransparentForMouseEvents);
        pad->setFixedSize(pad->ShownIcon().size());
    }
    m_zoomSlider = new QSlider(Qt::Vertical, this);
    m_zoomSlider->setObjectName(QStringLiteral("zoom"));
    m_focalLength = new QLabel(this);
    m_focalLength->setObjectName(QStringLiteral("focalLength"));
    m_zoomIn = BitmapButton(this, "zoomIn", tr("Zoom in"), tr("One millimetre longer focal length"), 399, 397, 398, 400);
    m_zoomOut = BitmapButton(this, "zoomOut", tr("Zoom out"), tr("One millimetre shorter focal length"), 403, 401, 402,
                             404);
    m_scaleTele = Picture(this, "scaleTele", 395);
    m_scaleWide = Picture(this, "scaleWide", 396);
    // Invisible default buttons: QDialog-style default handling without a dialog.
    auto defaultButton = [this](const char* name) {
        auto* button = new QPushButton(this);
        button->setObjectName(QString::fromLatin1(name));
        button->setFixedSize(0, 0);
        button->setFocusPolicy(Qt::NoFocus);
        return button;
    };
    m_defaultGoHorizontal = defaultButton("defaultGoHorizontal");
    m_defaultGoVertical = defaultButton("defaultGoVertical");
    m_defaultShot = defaultButton("defaultShot");

    // Row 0 belongs to the horizontal drive and row 1 to the vertical one. Turntable mode hides
    // everything in row 1, so a new control for the vertical drive needs the same treatment in
    // showEvent().
    auto* grid = new QGridLayout;
    grid->addWidget(m_horizontalIcon, 0, 0);
    grid->addWidget(m_horizontalPosition, 0, 1);
    grid->addWidget(m_horizontalTarget, 0, 2);
    grid->addWidget(m_goHorizontal, 0, 3);
    grid->addWidget(m_zero, 0, 4);
    grid->addWidget(m_verticalIcon, 1, 0);
    grid->addWidget(m_verticalPosition, 1, 1);
    grid->addWidget(m_verticalTarget, 1, 2);
    grid->addWidget(m_goVertical, 1, 3);
    auto* pads = new QHBoxLayout;
    pads->addWidget(m_turntablePad, 0, Qt::AlignTop);
    pads->addWidget(m_panoramaPad, 0, Qt::AlignTop);
    pads->addStretch(1);
    auto* zoom = new QGridLayout;
    zoom->addWidget(m_zoomIn, 0, 0, 1, 2);
    zoom->addWidget(m_scaleTele, 1, 0);
    zoom->addWidget(m_zoomSlider, 1, 1, 2, 1);
    zoom->addWidget(m_scaleWide, 2, 0);
    zoom->addWidget(m_zoomOut, 3, 0, 1, 2);
    zoom->addWidget(m_focalLength, 4, 0, 1, 2);
    pads->addLayout(zoom);
    auto* shots = new QHBoxLayout;
    shots->addWidget(m_shot);
    shots->addWidget(m_trafficLight);
    shots->addStretch(1);
    shots->addWidget(m_defaultGoHorizontal);
    shots->addWidget(m_defaultGoVertical);
    shots->addWidget(m_defaultShot);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_header);
    layout->addLayout(grid);
    layout->addLayout(pads);
    layout->addLayout(shots);
    layout->addStretch(1);

    connect(m_shot, &QAbstractButton::clicked, this, &CPropPageRemote::OnShot);
    connect(m_goHorizontal, &QAbstractButton::clicked, this, &CPropPageRemote::OnGoHorizontal);
    connect(m_goVertical, &QAbstractButton::clicked, this, &CPropPageRemote::OnGoVertical);
    connect(m_zero, &QAbstractButton::clicked, this, &CPropPageRemote::OnZero);
    connect(m_zoomIn, &QAbstractButton::clicked, this, &CPropPageRemote::OnZoomIn);
    connect(m_zoomOut, &QAbstractButton::clicked, this, &CPropPageRemote::OnZoomOut);
    connect(m_defaultGoHorizontal, &QAbstractButton::clicked, this, &CPropPageRemote::OnGoHorizontal);
    connect(m_defaultGoVertical, &QAbstractButton::clicked, this, &CPropPageRemote::OnGoVertical);
    connect(m_defaultShot, &QAbstractButton::clicked, this, &CPropPageRemote::OnShot);
    connect(m_horizontalTarget, &QLineEdit::returnPressed, this, &CPropPageRemote::OnGoHorizontal);
    connect(m_verticalTarget, &QLineEdit::returnPressed, this, &CPropPageRemote::OnGoVertical);
    // Qt emits actionTriggered for the user's actions and not for setValue(). OnSetActive() can
    // therefore place the slider without moving the lens, while ZoomTo() has to start the timer
    // itself.
    connect(m_zoomSlider, &QSlider::actionTriggered, this, [this] {
        // The slider's position follows the action after this call.
        QTimer::singleShot(0, this, [this] {
            ShowZoomText();
            m_zoomTimer.start(0);
        });
    });
    connect(m_zoomSlider, &QSlider::sliderReleased, this, [this] {
        ShowZoomText();
        m_zoomTimer.start(0);
    });
    SetDefaultButton(m_defaultGoHorizontal);
}

// Exactly one of the three buttons is the default at a time, so that Enter acts on the field in
// use, or releases the camera when no target field has the focus.
void CPropPageRemote::SetDefaultButton(QPushButton* button)
{
    for (QPushButton* candidate : {m_defaultGoHorizontal, m_defaultGoVertical, m_defaultShot})
        candidate->setDefault(candidate == button);
}

bool CPropPageRemote::eventFilter(QObject* watched, QEvent* event)
{
    const bool field = watched == m_horizontalTarget || watched == m_verticalTarget || watched == m_horizontalPosition
        || watched == m_verticalPosition;
    if (field && event->type() == QEvent::KeyPress) {
        // The key table drives the head wherever the focus is on this page, as the accelerators
        // of the original did: the page opens with the focus in the target field, where Left,
        // Right and Space would otherwise only move the cursor.
        if (const int command = FieldKeyCommand(static_cast<QKeyEvent*>(event))) {
            OnCommand(command);
            return true;
        }
    }
    // Focus events are watched but not consumed. When the focus goes from one target field to the
    // other, Qt sends FocusOut before FocusIn, so the shot button is the default for a moment and
    // the new field's button wins.
    if (event->type() == QEvent::FocusIn) {
        if (watched == m_horizontalTarget)
            SetDefaultButton(m_defaultGoHorizontal);
        else if (watched == m_verticalTarget)
            SetDefaultButton(m_defaultGoVertical);
    } else if (event->type() == QEvent::FocusOut && (watched == m_horizontalTarget || watched == m_verticalTarget)) {
        SetDefaultButton(m_defaultShot);
    }
    return CVantorPage::eventFilter(watched, event);
}

// The drive is looked up for each use instead of being kept. Callers must take null as "no such
// drive" and skip the move.
CTrelixDeviceDrive* CPropPageRemote::Drive(int busId) const
{
    return DriveAt(m_enclosure, busId);
}

bool CPropPageRemote::Ready() const
{
    return m_enclosure && m_enclosure->IsReady();
}

CDirectionPad* CPropPageRemote::VisiblePad() const
{
    if (m_turntableMode)
        return m_turntablePad;
    return m_panoramaPad;
}

void CPropPageRemote::DecideMode()
{
    // Turntable mode needs a horizontal drive and no vertical one. Horizontal 3 with vertical -1
    // gives true; 3 with 4 gives false, and so does -1 with -1, which leaves the direction pad
    // showing.
    m_turntableMode = !(m_verticalBusId != -1 || m_horizontalBusId == -1);
}

void CPropPageRemote::SetReadyControls(bool ready)
{
    for (QWidget* widget : {static_cast<QWidget*>(m_shot), static_cast<QWidget*>(m_goHorizontal),
                            static_cast<QWidget*>(m_goVertical), static_cast<QWidget*>(m_zero)})
        widget->setEnabled(ready);
}

void CPropPageRemote::showEvent(QShowEvent* event)
{
    // Asked before the base class handles the event, so that the answer concerns earlier showings.
    // The set-up below must run once only, or it would undo later changes to visibility and locks.
    const bool first = !WasShown();
    CVantorPage::showEvent(event);
    if (!first || !m_config)
        return;
    // The first showing stands for the dialog's initialisation.
    const bool zoom = m_config->assembly.busIdZoom != -1;
    for (QWidget* widget : {static_cast<QWidget*>(m_focalLength), static_cast<QWidget*>(m_zoomSlider),
                            static_cast<QWidget*>(m_scaleWide), static_cast<QWidget*>(m_zoomIn),
                            static_cast<QWidget*>(m_scaleTele), static_cast<QWidget*>(m_zoomOut)})
        widget->setVisible(zoom);
    DecideMode();
    const bool ready = Ready();
    m_turntablePad->setVisible(m_turntableMode);
    m_panoramaPad->setVisible(!m_turntableMode);
    m_verticalIcon->setVisible(!m_turntableMode);
    m_verticalPosition->setVisible(!m_turntableMode);
    m_verticalTarget->setVisible(!m_turntableMode);
    m_goVertical->setVisible(!m_turntableMode);
    // The pad starts locked when the enclosure is not ready; a later message to all bus ids in
    // OnBusMessage() updates the lock.
    VisiblePad()->m_locked = !ready;
    VisiblePad()->UpdateImage();
    SetReadyControls(ready);
    m_horizontalTarget->setFocus();
    SetDefaultButton(m_defaultGoHorizontal);
}

bool CPropPageRemote::OnSetActive()
{
    // The slider counts hundredths of a millimetre and runs against the focal length: position =
    // (min + max) * 100 - f * 100. For a lens of 18 to 55 mm the range is 1800 to 5500; 18 mm is
    // at 5500 and 55 mm at 1800. ShowZoomText() and OnZoomTimer() invert the same formula, so the
    // three must change together.
    if (m_config) {
        const auto& lens = m_config->zoomDrive;
        const double min = lens.GetFocalLengthMin(), max = lens.GetFocalLengthMax();
        const int low = TruncateToInt(std::floor(min * 100)), high = TruncateToInt(std::floor(max * 100));
        // A lens whose table gives no range leaves the slider at one position.
        m_zoomSlider->setRange(std::min(low, high), std::max(low, high));
        if (CTrelixDeviceDrive* zoom = Drive(m_config->assembly.busIdZoom)) {
            const double f = lens.GetFocalLength(zoom->GetCurrentPosition());
            // A drive position for which the lens gives no finite focal length leaves the slider
            // where it was, since such a value has no meaningful integer.
            if (std::isfinite(f))
                m_zoomSlider->setValue(TruncateToInt((max + min) * 100 - f * 100));
            ShowZoomText();
        }
    }
    m_horizontalTarget->setFocus();
    SetDefaultButton(m_defaultGoHorizontal);
    return CVantorPage::OnSetActive();
}

// Reads both drives and stores what they report. The horizontal angle is reduced for display only
// and m_horizontalPositionValue keeps the raw value; a drive that is not found keeps its last
// text.
void CPropPageRemote::UpdatePositions()
{
    if (!Ready())
        return;
    // The sign is tested first because -1 cast to unsigned long would be looked up as a very large
    // bus id.
    CTrelixDevice* horizontal = m_horizontalBusId < 0
        ? nullptr : m_enclosure->GetDeviceByBusID(static_cast<unsigned long>(m_horizontalBusId), false);
    // The static_cast below is valid only for a drive, so both tests have to come before it.
    if (horizontal && CMemoryItem::IsLiveItem(horizontal) && IsDrive(horizontal)) {
        m_horizontalPositionValue = static_cast<CTrelixDeviceDrive*>(horizontal)->GetCurrentPosition();
        m_horizontalPosition->setText(Degrees(Reduce360(m_horizontalPositionValue)));
    }
    if (CTrelixDeviceDrive* vertical = Drive(m_verticalBusId)) {
        m_verticalPositionValue = vertical->GetCurrentPosition();
        m_verticalPosition->setText(Degrees(m_verticalPositionValue));
    }
}

void CPropPageRemote::SetHorizontalConstraints(CTrelixDeviceDrive* drive)
{
    if (!m_config)
        return;
    // Set up anew before each move, so a changed twist limit counts from the next move on. The old
    // limits are cleared first; otherwise they would survive a change to -1, which means no limit.
    drive->SetConstraint(CONSTRAINT_ENDLESS, nullptr, 0);
    drive->ClearConstraint(CONSTRAINT_LOWER_LIMIT);
    drive->ClearConstraint(CONSTRAINT_UPPER_LIMIT);
    if (m_config->twistLimit != -1) {
        const double lower = m_config->twistLowerLimit, upper = m_config->twistLimit;
        drive->SetConstraint(CONSTRAINT_LOWER_LIMIT, &lower, sizeof lower);
        drive->SetConstraint(CONSTRAINT_UPPER_LIMIT, &upper, sizeof upper);
    }
}

void CPropPageRemote::SetVerticalConstraints(CTrelixDeviceDrive* drive)
{
    if (m_config)
        SetVerticalLimits(drive, *m_config);
}

// Shared by both directions: `sign` is -1 for left and 1 for right, and `state` is the pad bit
// that goes with it. A speed of 0 takes the configured one.
void CPropPageRemote::MoveHorizontal(double speed, double sign, uint8_t state)
{
    CTrelixDeviceDrive* drive = Drive(m_horizontalBusId);
    if (drive) {
        if (speed == 0 && m_config)
            speed = m_config->horizontalSpeed;
        // This branch leaves the pad and the buttons alone. They are put right by OnBusMessage()
        // once the drive reports that it is idle.
        if (drive->GetStatusBusy()) {
            // A second press stops the run.
            drive->Purge();
            drive->Stop(false, false);
        } else {
            SetHorizontalConstraints(drive);
            // Go() takes a distance, not a position. Without a twist limit a move left is Go(-360,
            // speed); with a limit of 400 it is Go(-400, speed), long enough to reach the drive's
            // limit, which is then shown as the target.
            const double turn = (m_config && m_config->twistLimit != -1) ? m_config->twistLimit : 360.0;
            if (drive->Go(sign * turn, speed)) {
                m_horizontalTargetValue = Reduce360(WithinLimits(drive, drive->GetTargetAngle()));
                m_horizontalTarget->setText(Degrees(m_horizontalTargetValue));
                UpdatePositions();
                CDirectionPad* pad = VisiblePad();
                // Replaces the horizontal bits and drops the stopping mark but keeps the vertical
                // bits, since both drives may be moving at once.
                pad->m_state = static_cast<uint8_t>((pad->m_state & ~kPadHorizontalMask & ~kPadStopping) | state);
                // The disabled shot button is also a state: OnShot() takes it for a running move
                // and stops that instead of starting a series. The vertical button stays as it is,
                // so the other axis can still be started.
                m_shot->setEnabled(false);
                m_goHorizontal->setEnabled(false);
                m_zero->setEnabled(false);
            }
        }
    }
    VisiblePad()->UpdateImage();
}

void CPropPageRemote::MoveLeft(double speed)
{
    MoveHorizontal(speed, -1, kPadLeft);
}

void CPropPageRemote::MoveRight(double speed)
{
    MoveHorizontal(speed, 1, kPadRight);
}

// Unlike the horizontal move this one goes to an absolute angle, 90 for up and -90 for down, and
// the limits cut it short: with an upper limit of 60 the target field shows 60. It always marks
// m_panoramaPad, the pad used when there is a vertical drive.
void CPropPageRemote::MoveVertical(double speed, double angle, uint8_t state)
{
    CTrelixDeviceDrive* drive = Drive(m_verticalBusId);
    if (drive) {
        if (speed == 0 && m_config)
            speed = m_config->verticalSpeed;
        if (drive->GetStatusBusy()) {
            drive->Purge();
            drive->Stop(false, false);
        } else {
            SetVerticalConstraints(drive);
            if (drive->Goto(angle, speed)) {
                m_verticalTargetValue = WithinLimits(drive, drive->GetTargetAngle());
                m_verticalTarget->setText(Degrees(m_verticalTargetValue));
                UpdatePositions();
                m_panoramaPad->m_state =
                    static_cast<uint8_t>((m_panoramaPad->m_state & ~kPadVerticalMask & ~kPadStopping) | state);
                m_shot->setEnabled(false);
                m_goVertical->setEnabled(false);
            }
        }
    }
    m_panoramaPad->UpdateImage();
}

void CPropPageRemote::MoveUp(double speed)
{
    MoveVertical(speed, 90, kPadUp);
}

void CPropPageRemote::MoveDown(double speed)
{
    MoveVertical(speed, -90, kPadDown);
}

void CPropPageRemote::StopAll()
{
    if (m_enclosure) {
        for (int busId : {m_horizontalBusId, m_verticalBusId}) {
            if (CTrelixDeviceDrive* drive = Drive(busId)) {
                drive->Purge();
                drive->Stop(false, true);
            }
        }
    }
    // Overwrites the direction bits as well. The drives' idle messages clear the mark in
    // OnBusMessage(), which then enables the controls disabled here.
    VisiblePad()->m_state = kPadStopping;
    SetReadyControls(false);
    VisiblePad()->UpdateImage();
}

void CPropPageRemote::OnGoHorizontal()
{
    // An empty or non-finite entry leaves the drive, the pad and the buttons untouched.
    double angle = 0;
    if (!TypedAngle(m_horizontalTarget, &angle))
        return;
    CTrelixDeviceDrive* drive = Drive(m_horizontalBusId);
    if (drive && m_config) {
        SetHorizontalConstraints(drive);
        if (drive->Goto(angle, m_config->horizontalSpeed)) {
            m_horizontalTargetValue = Reduce360(drive->GetTargetAngle());
            m_horizontalTarget->setText(Degrees(m_horizontalTargetValue));
            CDirectionPad* pad = VisiblePad();
            const uint8_t direction = m_horizontalTargetValue > m_horizontalPositionValue ? kPadRight : kPadLeft;
            pad->m_state = static_cast<uint8_t>((pad->m_state & ~kPadHorizontalMask & ~kPadStopping) | direction);
            UpdatePositions();
            m_shot->setEnabled(false);
            m_goHorizontal->setEnabled(false);
            m_zero->setEnabled(false);
        }
    }
    VisiblePad()->UpdateImage();
}

void CPropPageRemote::OnGoVertical()
{
    double angle = 0;
    if (!TypedAngle(m_verticalTarget, &angle))
        return;
    CTrelixDeviceDrive* drive = Drive(m_verticalBusId);
    if (drive && m_config) {
        SetVerticalConstraints(drive);
        if (drive->Goto(angle, m_config->verticalSpeed)) {
            m_verticalTargetValue = WithinLimits(drive, drive->GetTargetAngle());
            m_verticalTarget->setText(Degrees(m_verticalTargetValue));
            // Compares with the position UpdatePositions() stored last: from 10 to 30 marks up,
            // from 30 to 10 marks down, and an equal angle marks up.
            const uint8_t direction = m_verticalPositionValue > m_verticalTargetValue ? kPadDown : kPadUp;
            m_panoramaPad->m_state =
                static_cast<uint8_t>((m_panoramaPad->m_state & ~kPadVerticalMask & ~kPadStopping) | direction);
            UpdatePositions();
            m_shot->setEnabled(false);
            m_goVertical->setEnabled(false);
        }
    }
    m_panoramaPad->UpdateImage();
}

void CPropPageRemote::OnZero()
{
    if (CTrelixDeviceDrive* drive = Drive(m_horizontalBusId)) {
        drive->SetZeroPoint(false);
        // The same place now has another angle, so the shown position is read again at once. The
        // target field keeps its number.
        UpdatePositions();
    }
}

void CPropPageRemote::ShowZoomText()
{
    if (!m_config)
        return;
    const double min = m_config->zoomDrive.GetFocalLengthMin(), max = m_config->zoomDrive.GetFocalLengthMax();
    // Turns the slider position back into millimetres: for 18 to 55 mm, position 5500 gives (1800
    // + 5500 - 5500) / 100 = 18.00.
    m_focalLength->setText(FormatText("%.02f", (min * 100 + max * 100 - m_zoomSlider->value()) / 100));
}

void CPropPageRemote::ZoomTo(int position)
{
    m_zoomSlider->setValue(position);  // kept inside the range
    ShowZoomText();
    m_zoomTimer.start(0);
}

void CPropPageRemote::OnZoomIn()
{
    // Zooming in lowers the position. ((p % 100) + 100) % 100 is the remainder made non-negative,
    // since % keeps the sign in C++. 3050 goes to 3000 and 3000 to 2900; -50 has the remainder 50
    // and goes to -100.
    const int position = m_zoomSlider->value();
    // Whole millimetres: a position between them goes to the one below, else one further.
    ZoomTo(position % 100 != 0 ? position - ((position % 100) + 100) % 100 : position - 100);
}

void CPropPageRemote::OnZoomOut()
{
    const int position = m_zoomSlider->value();
    // The next hundred at or below the position, also for negative ones. From 3050 it is 3000, so
    // the button goes to 3100; from 3000 it goes to 3100 as well.
    const int below = position - ((position % 100) + 100) % 100;
    ZoomTo(position % 100 != 0 ? below + 100 : position + 100);
}

void CPropPageRemote::OnZoomTimer()
{
    m_zoomTimer.stop();
    if (!m_config)
        return;
    const auto& lens = m_config->zoomDrive;
    // Read when the timer fires, not when it was started, so a move put off by a busy drive uses
    // the slider's newest position.
    const double f = (lens.GetFocalLengthMin() * 100 + lens.GetFocalLengthMax() * 100 - m_zoomSlider->value()) / 100;
    CTrelixDeviceDrive* zoom = Drive(m_config->assembly.busIdZoom);
    if (!zoom)
        return;
    if (zoom->GetStatusBusy()) {
        m_zoomTimer.start(kZoomRetryMs);  // the move starts once the drive is idle
        return;
    }
    zoom->SetupAccelerationTime(0.1);
    // A lens has two ends, so the drive must not turn endlessly. The limits come from the lens
    // data and are set before each move, so that Goto() cannot run past them.
    zoom->ClearConstraint(CONSTRAINT_ENDLESS);
    const double lower = lens.GetDriveAngleMin(), upper = lens.GetDriveAngleMax();
    zoom->SetConstraint(CONSTRAINT_LOWER_LIMIT, &lower, sizeof lower);
    zoom->SetConstraint(CONSTRAINT_UPPER_LIMIT, &upper, sizeof upper);
    const double angle = lens.GetDriveAngle(f);
    // When the lens gives no finite angle for this focal length, the drive stays where it is.
    if (std::isfinite(angle))
        zoom->Goto(angle, 1.0);
}

// Plain arrows go to the visible pad, while the Ctrl arrows call the Move methods directly with
// the fine speed. Plain Up and Down are dropped in turntable mode, which has no vertical drive.
void CPropPageRemote::OnCommand(int command)
{
    CVantorPage::OnCommand(command);
    switch (command) {
    case kCommandLeft: VisiblePad()->OnLeftKey(); break;
    case kCommandRight: VisiblePad()->OnRightKey(); break;
    case kCommandUp:
        if (!m_turntableMode)
            m_panoramaPad->OnUpKey();
        break;
    case kCommandDown:
        if (!m_turntableMode)
            m_panoramaPad->OnDownKey();
        break;
    case kCommandSpace: OnShot(); break;
    case kCommandCtrlLeft: MoveLeft(kFineSpeed); break;
    case kCommandCtrlRight: MoveRight(kFineSpeed); break;
    case kCommandCtrlUp: MoveUp(kFineSpeed); break;
    case kCommandCtrlDown: MoveDown(kFineSpeed); break;
    default: break;
    }
}

// wParam holds the bus id concerned, or BUS_ID_ALL, and lParam the device state. This is where a
// finished move is noticed: the Move and Go methods return as soon as the drive has taken the
// command.
void CPropPageRemote::OnBusMessage(quint32 message, quint64 wParam, qint64 lParam)
{
    CVantorPage::OnBusMessage(message, wParam, lParam);
    if (message != platform::WM_DEVICE_STATE || !m_enclosure || lParam == DEVICE_STATE_DRIVER_LOADED)
        return;
    if (wParam == BUS_ID_ALL) {
        const bool ready = Ready();
        // During a series the pad stays locked, as OnShot() set it, even if the enclosure becomes
        // ready again; SeriesEnded() unlocks it.
        if (!m_seriesRunning)
            VisiblePad()->m_locked = !ready;
        m_turntablePad->UpdateImage();
        m_panoramaPad->UpdateImage();
        SetReadyControls(ready && !m_seriesRunning);
    }
    // An unset id of -1 is ruled out first, because the cast would turn it into a very large
    // number that could match a special wParam.
    if (m_horizontalBusId >= 0 && wParam == static_cast<quint64>(m_horizontalBusId)) {
        CTrelixDeviceDrive* drive = Drive(m_horizontalBusId);
        if (drive && drive->GetStatusBusy()) {
            m_horizontalRefresh.start(kRefreshMs);
        } else {
            // The horizontal drive is idle, so its bits and the stopping mark go while the
            // vertical bits stay. Both pads are cleared, so that the hidden one holds no stale
            // direction when the mode changes.
            for (CDirectionPad* pad : {static_cast<CDirectionPad*>(m_turntablePad), static_cast<CDirectionPad*>(m_panoramaPad)}) {
                pad->m_state = static_cast<uint8_t>(pad->m_state & kPadVerticalMask);
                pad->UpdateImage();
            }
        }
    }
    if (m_verticalBusId >= 0 && wParam == static_cast<quint64>(m_verticalBusId)) {
        CTrelixDeviceDrive* drive = Drive(m_verticalBusId);
        if (drive && drive->GetStatusBusy()) {
            m_verticalRefresh.start(kRefreshMs);
        } else {
            m_panoramaPad->m_state = static_cast<uint8_t>(m_panoramaPad->m_state & kPadHorizontalMask);
            m_panoramaPad->UpdateImage();
        }
    }
    // The buttons return once no direction is left. If both drives were moving and the horizontal
    // one stops first, the vertical bit keeps the state above 0, and the buttons wait for the
    // vertical drive's message.
    if (!VisiblePad()->m_locked && VisiblePad()->m_state == 0 && !m_seriesRunning)
        SetReadyControls(true);
    UpdatePositions();
    // Wakes a worker that waits in SwitchRelay() for its module. A pulse sent while the worker is
    // not waiting may be lost; this costs at most one bounded wait.
    if (!m_enclosure->IsBusy())
        m_wakeEvent.Pulse();
}

void CPropPageRemote::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        CDirectionPad* pad = VisiblePad();
        // Each left click on the page itself is handed on, so the coordinates can lie outside the
        // pad or be negative, and OnLButtonDown() has to sort those out.
        pad->OnLButtonDown(pad->mapFrom(this, event->pos()));
    }
    CVantorPage::mousePressEvent(event);
}

// Counterpart of RestoreManualControls(). The position fields stay visible, so the angles can
// still be followed.
void CPropPageRemote::HideManualControls()
{
    for (QWidget* widget : {static_cast<QWidget*>(m_shot), static_cast<QWidget*>(m_goHorizontal),
                            static_cast<QWidget*>(m_goVertical), static_cast<QWidget*>(m_zero),
                            static_cast<QWidget*>(m_turntablePad), static_cast<QWidget*>(m_panoramaPad),
                            static_cast<QWidget*>(m_horizontalTarget), static_cast<QWidget*>(m_verticalTarget)})
        widget->hide();
    if (m_autoShotButton)
        m_autoShotButton->setEnabled(false);
}

void CPropPageRemote::RestoreManualControls()
{
    // Decided anew before anything is shown, because the visibility below depends on the mode and
    // the bus ids may have changed in the meantime.
    DecideMode();
    m_turntablePad->setVisible(m_turntableMode);
    m_panoramaPad->setVisible(!m_turntableMode);
    m_horizontalTarget->show();
    m_verticalTarget->setVisible(!m_turntableMode);
    m_goVertical->setVisible(!m_turntableMode);
    m_goHorizontal->show();
    m_zero->show();
    m_shot->show();
    if (m_autoShotButton)
        m_autoShotButton->setEnabled(true);
}

// ---- the release series ----

void CPropPageRemote::OnShot()
{
    // Only asks the worker to stop. The page stays locked until the worker has switched its relays
    // off and SeriesEnded() has run.
    if (m_seriesRunning) {
        m_abortRelease = true;
        m_wakeEvent.Set();
        return;
    }
    if (WasShown() && !m_shot->isEnabled()) {
        // A move is running: the press stops it.
        VisiblePad()->OnStopKey();
        return;
    }
    // The shot button is left enabled with other bitmaps, since it now serves to stop the series.
    // A page that was never shown skips this and can still run one.
    if (WasShown()) {
        VisiblePad()->m_locked = true;
        VisiblePad()->UpdateImage();
        m_goHorizontal->setEnabled(false);
        m_goVertical->setEnabled(false);
        m_zero->setEnabled(false);
        m_shot->LoadBitmaps(666, 664, 665, 667);
    }
    if (m_autoShotButton)
        m_autoShotButton->setEnabled(false);
    if (!m_config)
        return;
    m_workerThread.Join();  // the last series has ended; its thread is joined here
    // The flags are set after the old thread is joined and before the new one starts. Set later,
    // `true` could overwrite the `false` of a series that had already ended, and the page would
    // take it as running for good.
    m_abortRelease = false;
    m_seriesRunning = true;
    if (!m_workerThread.Start([this] { ReleaseSeriesThread(); })) {
        // Cleared before the call, as SeriesEnded() does nothing while the flag is set.
        m_seriesRunning = false;
        SeriesEnded();
    }
}

void CPropPageRemote::Sleep(uint32_t ms)
{
    // In slices, so that an abort (or the page going) ends a long pre-shot or exposure time.
    while (ms > 0 && !Aborted()) {
        // 250 ms becomes slices of 100, 100 and 50, with the abort flag tested before each.
        const uint32_t slice = std::min<uint32_t>(ms, kWakeWaitMs);
        m_sleep(slice);
        ms -= slice;
    }
}

// Does nothing for a negative bus id or a relay outside 0 to 9, so callers pass the configured
// numbers unchecked. It blocks while the module is busy.
void CPropPageRemote::SwitchRelay(int busId, int relay, bool on)
{
    // A negative relay names a pin of the module, which the relay command cannot switch.
    if (!m_enclosure || busId < 0 || relay < 0 || relay > 9)
        return;
    CTrelixDevice* device = m_enclosure->GetDeviceByBusID(static_cast<unsigned long>(busId), false);
    if (!device)
        return;
    // Sent even after an abort, which only skips the wait below. The clean-up at the end of an
    // aborted series depends on this to switch the relays off.
    if (!SetRelayState(device, static_cast<unsigned char>(relay), on))
        return;
    // Wait for the module to take it, in bounded waits that an abort ends.
    while (!Aborted()) {
        // Looked up again on each pass: the device may have gone from the enclosure during the
        // wait, and a pointer kept from before would then be stale.
        device = m_enclosure->GetDeviceByBusID(static_cast<unsigned long>(busId), false);
        if (!device || !device->GetStatusBusy())
            break;
        m_wakeEvent.Wait(kWakeWaitMs);
    }
}

// Hands over Aborted() and Sleep(), so waits made through them end on an abort just like the
// page's own.
void CPropPageRemote::ReleaseCamera()
{
    ReleaseCameraLibrary(m_cameraLibraryFolder, kCameraPollLimit, [this] { return Aborted(); },
                         [this](uint32_t ms) { Sleep(ms); });
}

void CPropPageRemote::SetTrafficLight(int bitmap)
{
    // Queued: the page's destructor waits for the worker on the user-interface thread, and the
    // queue goes with the page, so a call that has not run by then never runs.
    m_uiCalls->Post([this, bitmap] { m_trafficLight->LoadBitmaps(bitmap, bitmap, bitmap, bitmap); });
}

// Worker thread. Each break leads to the code after the loop, which switches both relays off, so a
// new step may leave the same way but must not return. *m_config is used without a test because
// OnShot() starts no series without one; it has to stay valid until the thread is joined.
void CPropPageRemote::ReleaseSeriesThread()
{
    const CVantorConfig& config = *m_config;
    const auto& assembly = config.assembly;
    // A bracketing of 0 or less still makes one release.
    const int releases = std::max(1, config.bracketing);
    for (int done = 0; done < releases; ++done) {
        if (Aborted())
            break;
        // 641 shows while the camera recovers, 642 during the pre-shot time, 643 during the
        // release and 640 at rest.
        SetTrafficLight(641);
        // A negative recover time (single step) asks for no wait before a manual release.
        if (config.recoverTime > 0 && m_released) {
            const uint64_t recover = static_cast<uint64_t>(config.recoverTime * 1000);
            // Only the rest of the recover time is waited for: with 2 seconds set and 800 ms
            // passed, 1200 ms remain. The test below also keeps the unsigned subtraction from
            // wrapping when more time than that has passed.
            const uint64_t passed = platform::TickCount() - m_lastReleaseTick;
            if (passed < recover)
                Sleep(static_cast<uint32_t>(std::min<uint64_t>(recover - passed, UINT32_MAX)));
        }
        if (Aborted())
            break;
        SetTrafficLight(642);
        // Stays on through the pre-shot time and the exposure, and goes off together with the
        // trigger relay.
        SwitchRelay(assembly.busIdPreTrigger, assembly.relayPreTrigger, true);
        if (Aborted())
            break;
        if (config.preShotTime > 0)
            Sleep(static_cast<uint32_t>(config.preShotTime * 1000));
        if (Aborted())
            break;
        vantormodular::PlaySound(QStringLiteral("RecEnd.wav"));
        SetTrafficLight(643);
        // The camera library and the trigger relay are both used for each release, and the
        // exposure time starts after both. With no relay configured the second call returns at
        // once.
        ReleaseCamera();
        SwitchRelay(assembly.busIdTrigger, assembly.relayTrigger, true);
        if (Aborted())
            break;
        if (config.exposureTime > 0)
            Sleep(static_cast<uint32_t>(config.exposureTime * 1000));
        if (Aborted())
            break;
        // Taken at the end of the exposure and before the relays are switched off, so the time
        // that takes already counts as recovery.
        m_lastReleaseTick = platform::TickCount();
        m_released = true;
        SwitchRelay(assembly.busIdPreTrigger, assembly.relayPreTrigger, false);
        SwitchRelay(assembly.busIdTrigger, assembly.relayTrigger, false);
    }
    SetTrafficLight(640);
    // An aborted series sets this too, so the next one keeps the recover time even if no release
    // was completed.
    m_lastReleaseTick = platform::TickCount();
    m_released = true;
    // Needed after an abort, which can leave the loop with one or both relays on.
    SwitchRelay(assembly.busIdPreTrigger, assembly.relayPreTrigger, false);
    SwitchRelay(assembly.busIdTrigger, assembly.relayTrigger, false);
    // Cleared after the relays are off and before the call is posted, since SeriesEnded() returns
    // without unlocking the page if it finds the flag set.
    m_seriesRunning = false;
    m_uiCalls->Post([this] { SeriesEnded(); });
}

void CPropPageRemote::SeriesEnded()
{
    // A new series may have been started before this queued call ran. Going on would block the
    // user interface in Join() until that series ended, and would then unlock the page on its
    // behalf.
    if (m_seriesRunning)
        return;
    m_workerThread.Join();
    VisiblePad()->m_locked = false;
    VisiblePad()->UpdateImage();
    m_shot->LoadBitmaps(662, 660, 661, 663);
    m_goHorizontal->setEnabled(true);
    m_goVertical->setEnabled(true);
    m_zero->setEnabled(true);
    if (m_autoShotButton)
        m_autoShotButton->setEnabled(true);
}
