// The driver of a stepper-motor axis of the head, a rotation axis measured in degrees.
//
// It turns absolute and relative moves into the module's commands, keeps the axis' position in
// steps, applies the host's limits and the endless-axis rule, sends power and acceleration
// settings before the next move, polls the position every 500 ms and decides from the positions
// when a move has ended. Every operation only queues commands and returns at once; the position
// and the busy state follow as the module answers.
//
// Angles are degrees; speeds are fractions of the module's maximum step frequency (1.0 = full
// speed). Operations refuse angles, deltas, speeds and limits that are not finite numbers:
// they return false and queue nothing.
#pragma once

#include "devicebus/TrelixCalibration.h"
#include "devicebus/TrelixDevice.h"
#include "devicebus/TrelixExport.h"
#include "devicebus/TrelixPollThread.h"
#include "platform/sync.h"

#include <atomic>
#include <cstdint>
#include <mutex>

class TRELIX_EXPORT CTrelixDeviceDrive : public CTrelixDevice {
public:
    // The step position while it is not known.
    static constexpr int64_t kPositionUnknown = INT64_MIN + 1;
    static constexpr int kHistorySize = 20;
    static constexpr uint32_t kPollPeriodMs = 500;

    CTrelixDeviceDrive();
    explicit CTrelixDeviceDrive(const unsigned char* identity);
    // Stops and joins the position poll first.
    ~CTrelixDeviceDrive() override;

    // Whether a module reporting this identity is a drive: the identity must equal one of the
    // drive article numbers exactly.
    static bool CompatibleDevice(const unsigned char* identity);
    // An angle brought into 0 to 360 as repeated subtraction and addition of 360 would bring it:
    // 0 and 360 stay, positive whole turns land on 360 (720 becomes 360), at once for any size.
    static double Normalise360(double angle);

    uint64_t GetDriverId() override;
    // Writes the drive's state (56 bytes) for a later Resume; the drive then leaves the bus
    // (unregistered) and refuses further commands.
    bool Hibernate(MemBlockDesc* block) override;
    // Takes the state back (missing values read as defaults): the stored step position becomes
    // the step offset, so that with the module's counter zeroed ("N") the axis stands where it
    // stood; then asks for the properties and the position.
    bool Resume(MemBlockDesc* block) override;
    // Asks the module for its properties and position, forgets the old position and starts
    // the position poll.
    bool Init() override;
    // Drops the queued commands from the newest back to the last zero point ("N"), which stays
    // with what was queued before it, and queues a stop behind them. The stop waits its turn
    // like any command that is not immediate.
    bool Abort() override;
    bool UpdateProperties() override;
    bool GetStatusBusy() override;
    bool UpdateStatusBusy() override;
    // Accepts the two limits (a finite double each) and the endless-axis mark; refuses the rest.
    bool SetConstraint(uint64_t id, const void* value, unsigned long length) override;

    // Absolute move; with CONSTRAINT_ENDLESS the axis takes the shorter way round that the
    // limits allow, and may end beyond 360 or below 0 degrees.
    virtual bool Goto(double angle, double speed);
    // Reference run; afterwards the axis stands at 0 degrees.
    virtual bool GotoReference(double speed);
    // Relative move, cut at the limits. The target angle grows by the requested delta (not the
    // cut one), as hosts count their relative moves.
    virtual bool Go(double delta, double speed);
    virtual bool Stop(bool first, bool second);
    // The module's counter becomes 0; the next position answer makes the current position 0.
    virtual bool SetZeroPoint(bool keepQueues);

    // Fractions of full power, 0 to 0.9, and seconds; sent before the next move.
    virtual bool SetupSleepPower(double fraction);
    virtual bool SetupWorkPower(double fraction);
    virtual bool SetupAccelerationTime(double seconds);

    // Pins (firmware 2.00 and later).
    virtual bool GPIO_OutputSteps(unsigned char pin);
    virtual bool GPIO_Go(unsigned char pin, double delta, double speed);
    virtual bool GPIO_Goto(unsigned char pin, double angle, double speed);

    // Continuous runs (firmware 2.00 and later) until Stop.
    virtual bool SERVO_GoDown(double speed);
    virtual bool SERVO_GoUp(double speed);
    virtual bool SERVO_SetSpeed(double speed);
    virtual double SERVO_GetSpeed();
    virtual int SERVO_GetDir();

    // A position request, unless a request of another property is queued (its answer comes
    // first). The poll calls it every 500 ms; a move has ended once the positions answered
    // since it began have stayed the same for a second, and every such answer while idle
    // reports the busy state again.
    virtual bool UpdateCurrentPosition();
    // Degrees, whole turns kept; 0 while the steps per round or the position are unknown.
    virtual double GetCurrentPosition();
    virtual unsigned long GetStepsPerRound();
    virtual unsigned long GetMaxStepFreq();
    virtual long GetCurrentStepFreq();

    // Installs a calibration table of count point pairs (32-bit values, as the assembly
    // description stores them); count 0 removes it. A periodic table needs the steps per round
    // and is ignored while they are unknown. Where the table has fewer than 3 entries or does
    // not reach, angles and steps convert linearly.
    virtual void SetCalibration(const int32_t* x, const int32_t* y, unsigned long count, bool periodic);
    virtual bool IsCalibrated();

    // What the drive holds, for hosts and tests.
    int64_t GetStepPosition();
    double GetTargetAngle();
    int GetSleepPower();
    int GetWorkPower();
    int64_t GetAccelerationTime();
    bool IsPositionPollRunning() const;

protected:
    void SetBusy() override;
    bool ProcessInput(TrelixPacket* packet) override;
    // Functions 3, 4 and 10 to 22 make the pin an output, 51 to 53 an input; the module learns
    // the function, the pin table does not (clearing the pin sends nothing). The rest go to the
    // base.
    bool GPIO_set_function(unsigned char pin, GPIO_function function, ...) override;

    virtual bool PrepareGo(double delta, double speed);
    virtual bool PrepareGoto(double angle, double speed);
    virtual bool SetupNewPosition(double angle);
    virtual bool SetupNewSpeed(double speed);
    // The relative move behind PrepareGo, cut at the limits, for an axis with stepScale steps
    // per unit (0 or less while unknown: asks for "u" and refuses). Takes the queue lock.
    bool PrepareRelativeMove(double delta, double speed, int64_t stepScale);
    // Sends the target step position ("S", offset taken out) of a new position and expects the
    // axis there; refuses step counts too large to convert. The caller holds the queue lock.
    bool SendTargetSteps(double steps);

    // 0.75 for firmware 1.x, 0.92 for 2.x, else 1: the share of the maximum frequency that the
    // older firmware can really step.
    double FirmwareFactor();
    // Angle of a step position through the calibration table (linear without one); the caller
    // knows the steps per round.
    double AngleOfStepPosition(int64_t steps);
    // Starts the position poll unless it runs.
    void StartPositionPoll();
    // Stops and joins the position poll. Classes derived from the drive call it first in their
    // destructors, so that the poll never calls into a half-destroyed object.
    void StopPositionPoll();

    // Drive state, guarded by the queue lock (LockQ): host threads, the input thread and the
    // poll thread all touch it, and the queue lock is the one lock every path already takes in
    // the right order.
    double m_dReportedAcceleration = 0;
    int64_t m_nMaxStepFreq = 0;
    int64_t m_nStepPosition = kPositionUnknown;
    struct PositionSample {
        int64_t tick = 0;
        int64_t position = 0;
    };
    PositionSample m_history[kHistorySize];
    int64_t m_nStepOffset = 0;
    int64_t m_nStepsPerRound = 0;
    double m_dTargetAngle = 0;
    int32_t m_nCurrentStepFreq = 0;
    int32_t m_nDirection = 0;
    int64_t m_nAccelerationTime = 10;
    bool m_bSendAcceleration = true;
    int32_t m_nSleepPower = 9;
    bool m_bSendSleepPower = true;
    int32_t m_nWorkPower = 9;
    bool m_bSendWorkPower = true;
    CCalibrationTable m_calibration;

    // Sleep power, work power and acceleration, each when it changed since it was last sent.
    bool SendPendingSettings();

private:
    bool RunContinuously(int32_t direction, double speed);
    void PositionPoll();

    CTrelixPollThread m_poll;
};
