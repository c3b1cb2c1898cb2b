// Device information, run-time settings, the laser distance meter and the measured point's
// coordinates, the laser pointer and the iris, end to end against one simulated head with drives,
// a control module, a lens, a metric module, an iris module and a slide.
//
// The head is started and the library initialised once for the tests of a run; each test reloads
// the assembly description it needs.
#include "controltest.h"

#include "tools/simhead/controlmodule.h"
#include "tools/simhead/drivemodule.h"
#include "tools/simhead/lasermodule.h"
#include "tools/simhead/lensmodule.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <future>
#include <limits>
#include <map>
#include <memory>
#include <thread>

namespace {

using namespace controltest;

constexpr unsigned kCom = 42;

constexpr int kControlId = 0;
constexpr int kHorizontalId = 1;
constexpr int kVerticalId = 2;
constexpr int kLensId = 3;
constexpr int kMetricId = 4;
constexpr int kIrisId = 5;
constexpr int kSlideId = 6;
constexpr int kSpareDriveId = 7;  // a drive that serves no axis
constexpr int kMuteDriveId = 8;   // a drive that reports no steps per round

const char* const kHead =
    "control module on 0, drive on 1, drive on 2, lens on 3, metric on 4, metric iris on 5, slide on 6, drive on 7, "
    "drive on 8";

// The head's assembly, key by key: the iris on the metric module, the third drive configured
// where no module is (9), the y slide on the control module (a module of the wrong kind).
const Keys kAssemblyKeys = {
    {"name", "\"Test head\""},
    {"busIdControl", "0"},
    {"busIdHorizontal", "1"},
    {"busIdVertical", "2"},
    {"busIdFocus", "3"},
    {"busIdLaser", "4"},
    {"busIdAperture", "4"},
    {"busIdSlideX", "6"},
    {"busIdHorizontal2", "9"},
    {"busIdSlideY", "0"},
    {"busIdTrigger", "0"},
    {"relayTrigger", "1"},
    {"busIdPreTrigger", "0"},
    {"relayPreTrigger", "0"},
};

// The assembly with some keys changed (an empty value leaves the key out). The iris table maps
// f/2 to 1024 (open) and f/32 to 0 (closed), linear in stops: f/8 is 512.
std::string Assembly(const Keys& changes = {})
{
    return KeyLines(kAssemblyKeys, changes) + "fstops {\n    2   1024\n    32  0\n}\n";
}

std::string Number(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

bool Near(double a, double b, double tolerance = 1e-6)
{
    return std::fabs(a - b) <= tolerance;
}

class Info : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_ports = new PortsOutOfReach;
        s_home = new HeadHome;
        s_home->Put("settings.cfg", SettingsFor(kCom) + "maxDeviceId = 8\n");
        s_home->Put("kelvarhead.asm", Assembly());
        s_head = new HeadOnPort(kCom, kHead);
        if (!s_head->Ok()) {
            s_failure = s_head->Error();
            return;
        }
        // What the modules report when the bus master asks at start-up.
        Module<simhead::ControlModule>(kControlId)->SetVersion(3, 16);  // supply readings in tenths of a volt
        Module<simhead::DriveModule>(kHorizontalId)->SetStepsPerRound(3600);  // 10 steps a degree
        Module<simhead::DriveModule>(kVerticalId)->SetStepsPerRound(3600);
        Module<simhead::DriveModule>(kSpareDriveId)->SetStepsPerRound(20000);
        Module<simhead::DriveModule>(kSpareDriveId)->SetMaxFrequency(4000);
        Module<simhead::DriveModule>(kMuteDriveId)->SetStepsPerRound(0);
        ClearCaptured();
        s_context = InitCaptured(Arguments(Switches()));
        if (!s_context) {
            s_failure = "initialisation failed: " + Captured();
            return;
        }
        // The reference runs of the start end with the counter zeroed ("N"); the tests set the
        // counters after that.
        for (int busId : {kHorizontalId, kVerticalId, kSlideId, kSpareDriveId}) {
            const auto* drive = Module<simhead::DriveModule>(busId);
            if (!Eventually([drive] { return Referenced(drive); }))
                s_failure = "the drive on " + std::to_string(busId) + " did not take its reference run";
        }
        // The metric and iris modules closed their irises at the start and are busy until asked;
        // while they are, the bus counts as busy and the control module's supply is not polled.
        // Asked through the busy state, they report idle.
        if (!Eventually([] { return (VANTORcontrol_device_busy_state(s_context) & ~int64_t(1)) == 0; }))
            s_failure = "the bus did not become idle";
    }

    static void TearDownTestSuite()
    {
        if (s_context)
            VANTORcontrol_deinit(s_context);
        s_context = nullptr;
        delete s_head;
        s_head = nullptr;
        delete s_ports;
        s_ports = nullptr;
        delete s_home;
        s_home = nullptr;
    }

    void SetUp() override
    {
        ASSERT_NE(s_context, nullptr) << s_failure;
        ASSERT_EQ(s_failure, "");
        ASSERT_EQ(Reload(Assembly()), 0) << Captured();
        ClearCaptured();
    }

    // Verbose, so that the progress lines reach the output; no moves at shutdown.
    static std::vector<std::wstring> Switches() { return {L"-v", L"-n"}; }

    template <class Kind>
    static Kind* Module(int busId)
    {
        return s_head->Head().FindModuleAs<Kind>(busId);
    }

    // Replaces the assembly description and reloads it, with settings overrides.
    static int Reload(const std::string& assembly, const std::vector<std::wstring>& overrides = {})
    {
        s_home->Put("kelvarhead.asm", assembly);
        std::vector<std::wstring> switches = Switches();
        for (const std::wstring& override : overrides) {
            switches.push_back(L"-o");
            switches.push_back(override);
        }
        Arguments arguments(switches);
        return VANTORcontrol_reload(s_context, arguments.argc(), arguments.argv());
    }

    // The device-list lock is free: another thread gets through a lookup. A path that kept the
    // lock it was lent would block it (the thread is left behind then, not waited for).
    static bool DeviceListFree()
    {
        auto done = std::make_shared<std::promise<void>>();
        std::future<void> finished = done->get_future();
        std::thread([done] {
            VANTORcontrol_device_busy_state(s_context);
            done->set_value();
        }).detach();
        return finished.wait_for(std::chrono::milliseconds(kDeadlineMs)) == std::future_status::ready;
    }

    // The drives' counters so that the library reads these angles.
    static bool PointHeadAt(double horizontal, double vertical)
    {
        Module<simhead::DriveModule>(kHorizontalId)->SetCounter(std::llround(-horizontal * 10));
        Module<simhead::DriveModule>(kVerticalId)->SetCounter(std::llround(-vertical * 10));
        return Eventually([&] {
            return Near(VANTORcontrol_h_pos(s_context), horizontal) && Near(VANTORcontrol_v_pos(s_context), vertical);
        });
    }

    static PortsOutOfReach* s_ports;
    static HeadHome* s_home;
    static HeadOnPort* s_head;
    static VANTORcontrol_context* s_context;
    static std::string s_failure;
};

PortsOutOfReach* Info::s_ports = nullptr;
HeadHome* Info::s_home = nullptr;
HeadOnPort* Info::s_head = nullptr;
VANTORcontrol_context* Info::s_context = nullptr;
std::string Info::s_failure;

TEST_F(Info, FeaturesNameTheirBusIdsAndWhetherAFittingModuleIsThere)
{
    struct Row {
        const char* name;
        unsigned feature;
        int busId;
        int present;
    };
    const Row rows[] = {
        {"horizontal drive", VANTORCONTROL_FEATURE_H_DRIVE, kHorizontalId, 0},
        {"vertical drive", VANTORCONTROL_FEATURE_V_DRIVE, kVerticalId, 0},
        {"third drive configured, no module there", VANTORCONTROL_FEATURE_AUX_DRIVE, 9, -1},
        {"control module", VANTORCONTROL_FEATURE_CONTROL, kControlId, 0},
        {"laser on the metric module", VANTORCONTROL_FEATURE_LASER, kMetricId, 0},
        {"iris on the metric module", VANTORCONTROL_FEATURE_IRIS, kMetricId, 0},
        {"lens", VANTORCONTROL_FEATURE_LENS, kLensId, 0},
        {"x slide", VANTORCONTROL_FEATURE_X_SLIDE, kSlideId, 0},
        {"y slide on a control module", VANTORCONTROL_FEATURE_Y_SLIDE, kControlId, -1},
        {"z slide not configured", VANTORCONTROL_FEATURE_Z_SLIDE, -1, -1},
        {"unknown code", 0x12345, -1, -1},
        {"code without its low word", 0x10000, -1, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(VANTORcontrol_device_feature(s_context, row.feature), row.busId);
        EXPECT_EQ(VANTORcontrol_device_feature_present(s_context, row.feature), row.present);
    }

    // The iris of the other kinds.
    const std::pair<const char*, int> irises[] = {{"5", 0}, {"3", 0}, {"6", -1}};
    for (const auto& [busId, present] : irises) {
        SCOPED_TRACE(std::string("iris on ") + busId);
        ASSERT_EQ(Reload(Assembly({{"busIdAperture", busId}})), 0);
        EXPECT_EQ(VANTORcontrol_device_feature_present(s_context, VANTORCONTROL_FEATURE_IRIS), present);
    }
    EXPECT_TRUE(DeviceListFree());
}

TEST_F(Info, DeviceInformationCopiesOnlyWhatFits)
{
    constexpr unsigned char kUntouched = 0xEE;
    constexpr unsigned kHeadItself = 0x80000000u;
    struct Row {
        const char* name;
        unsigned busId;
        unsigned type;
        unsigned size;  // of the buffer handed over
        bool nullBuffer;
        int answer;
        std::vector<unsigned char> written;  // the buffer's first bytes afterwards; empty = untouched
    };
    const auto text = [](const char* value) {
        return std::vector<unsigned char>(value, value + std::strlen(value) + 1);
    };
    const std::vector<Row> rows = {
        {"alias into 4 bytes", kHorizontalId, 1, 4, false, 12, {}},
        {"alias one byte short", kHorizontalId, 1, 11, false, 12, {}},
        {"alias that just fits", kHorizontalId, 1, 12, false, 0, text("61.740-1000")},
        {"alias with a null buffer", kHorizontalId, 1, 64, true, 12, {}},
        {"alias of the metric module", kMetricId, 1, 64, false, 0, text("61.740-3000")},
        {"firmware 3.16", kControlId, 2, 64, false, 2, {3, 16}},
        {"firmware 3.12", kHorizontalId, 2, 2, false, 2, {3, 12}},
        {"firmware into 1 byte", kControlId, 2, 1, false, 2, {}},
        {"firmware with a null buffer", kControlId, 2, 64, true, 2, {}},
        {"manufacturer", kControlId, 3, 64, false, 0, text("HALDOR")},
        {"manufacturer too long", kControlId, 3, 3, false, 7, {}},
        {"step size into 4 bytes", kSpareDriveId, 0x10001, 4, false, 8, {}},
        {"step size of a metric module", kMetricId, 0x10001, 64, false, -1, {}},
        {"step size of a drive without steps", kMuteDriveId, 0x10001, 64, false, -1, {}},
        {"step frequency of a lens", kLensId, 0x10002, 64, false, -1, {}},
        {"unknown type", kHorizontalId, 4, 64, false, -1, {}},
        {"head name", kHeadItself, 1, 64, false, 0, text("Test head")},
        {"head name, low bits ignored", kHeadItself | 5, 1, 64, false, 0, text("Test head")},
        {"head name too long", kHeadItself, 1, 9, false, 10, {}},
        {"head firmware", kHeadItself, 2, 64, false, -1, {}},
        {"no module at the bus id", 9, 1, 64, false, -1, {}},
        {"bus id beyond the bus", 40, 1, 64, false, -1, {}},
        {"bus id far beyond the bus", 0x7FFFFFFF, 1, 64, false, -1, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<unsigned char> buffer(64, kUntouched);
        EXPECT_EQ(VANTORcontrol_device_info(s_context, row.busId, row.type, row.nullBuffer ? nullptr : buffer.data(),
                                            row.size),
                  row.answer);
        std::vector<unsigned char> expected = row.written;
        expected.resize(buffer.size(), kUntouched);
        EXPECT_EQ(buffer, expected);
    }

    struct Value {
        const char* name;
        int busId;
        unsigned type;
        double value;
    };
    const Value values[] = {
        {"degrees per step of a drive of 20000 steps", kSpareDriveId, 0x10001, 0.018},
        {"millimetres per step of a slide of 20000 steps a metre", kSlideId, 0x10001, 0.05},
        // The reference run at start-up set the spare drive to full speed, the slide to the x
        // axis' speed factor 1.
        {"step frequency of a drive", kSpareDriveId, 0x10002, 4000},
        {"step frequency of a slide", kSlideId, 0x10002, 5000},
    };
    for (const Value& row : values) {
        SCOPED_TRACE(row.name);
        double value = 0;
        EXPECT_EQ(VANTORcontrol_device_info(s_context, static_cast<unsigned>(row.busId), row.type, &value,
                                            sizeof value),
                  0);
        EXPECT_DOUBLE_EQ(value, row.value);
    }

    // A head without a name has none to give.
    ASSERT_EQ(Reload(Assembly({{"name", ""}})), 0);
    char name[64] = {};
    EXPECT_EQ(VANTORcontrol_device_info(s_context, kHeadItself, 1, name, sizeof name), -1);
    EXPECT_TRUE(DeviceListFree());
}

TEST_F(Info, BusyStateShowsTheModulesAtWork)
{
    // The control module is busy for a moment whenever its supply poll asks: bit 0 is left out.
    const auto busyBesidesControl = [] { return VANTORcontrol_device_busy_state(s_context) & ~int64_t(1); };
    // Idle before the move.
    ASSERT_TRUE(Eventually([&] { return busyBesidesControl() == 0; })) << std::hex << busyBesidesControl();

    auto* vertical = Module<simhead::DriveModule>(kVerticalId);
    VANTORcontrol_set_v_speed(s_context, 0.01);  // 50 steps a second: 9 seconds for 45 degrees
    ASSERT_EQ(VANTORcontrol_op_v_angle(s_context, 45), 0) << Captured();
    ASSERT_TRUE(Eventually([&] { return vertical->IsMoving(); }));
    EXPECT_EQ(busyBesidesControl(), int64_t(1) << kVerticalId);

    // Stopped by hand where it stands: the drive is idle again, and so is the bus.
    vertical->SetCounter(vertical->Counter());
    EXPECT_TRUE(Eventually([&] { return busyBesidesControl() == 0; })) << std::hex << busyBesidesControl();
    VANTORcontrol_set_v_speed(s_context, 1.0);
    vertical->SetCounter(0);
}

TEST_F(Info, BatteryChargeBetweenTheSupplyLimits)
{
    auto* control = Module<simhead::ControlModule>(kControlId);
    // Firmware 3.16 reports the supply in tenths of a volt. The bus master reads at most 10 volts,
    // so the limits of 10 and 14 volts with a reading of 15 are tried a tenth of that.
    struct Row {
        const char* name;
        const wchar_t* empty;
        const wchar_t* full;
        int64_t reading;
        int percent;
    };
    const Row rows[] = {
        {"above full", L"batteryEmpty=1.0", L"batteryFull=1.4", 15, 125},
        {"between, truncated", L"batteryEmpty=1.0", L"batteryFull=1.3", 12, 66},
        {"below empty", L"batteryEmpty=1.0", L"batteryFull=1.4", 8, 0},
        {"limits equal", L"batteryEmpty=1.2", L"batteryFull=1.2", 5, 100},
        {"10 volts, twice the span above empty", L"batteryEmpty=6", L"batteryFull=8", 100, 200},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(Reload(Assembly(), {row.empty, row.full}), 0);
        control->SetSupplyReading(row.reading);
        // The module is polled once a second; a reading is there once it was asked for it again.
        const int asked = control->SupplyRequests();
        ASSERT_TRUE(Eventually([&] { return control->SupplyRequests() > asked + 1; }));
        EXPECT_EQ(VANTORcontrol_battery_state(s_context), row.percent);
    }
    control->SetSupplyReading(simhead::ControlModule::kDefaultSupplyReading);
}

TEST_F(Info, SettersAnswerThePreviousValueAndTheMovesUseIt)
{
    struct Row {
        const char* name;
        double (*set)(VANTORcontrol_context*, double);
        double initial;  // milliseconds or factor, as the setter speaks
    };
    const Row rows[] = {
        {"recover time", VANTORcontrol_set_time_recover, 1000},
        {"pre-shot time", VANTORcontrol_set_time_preshot, 500},
        {"exposure time", VANTORcontrol_set_time_exposure, 1000},
        {"global speed", VANTORcontrol_set_global_speed, 1},
        {"horizontal speed", VANTORcontrol_set_h_speed, 1},
        {"vertical speed", VANTORcontrol_set_v_speed, 1},
        {"x speed", VANTORcontrol_set_x_speed, 1},
        {"y speed", VANTORcontrol_set_y_speed, 1},
        {"z speed", VANTORcontrol_set_z_speed, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_DOUBLE_EQ(row.set(s_context, 250), row.initial);
        EXPECT_DOUBLE_EQ(row.set(s_context, 0.5), 250);
        // Not a number: refused, the value stays.
        EXPECT_DOUBLE_EQ(row.set(s_context, std::numeric_limits<double>::quiet_NaN()), 0.5);
        EXPECT_DOUBLE_EQ(row.set(s_context, std::numeric_limits<double>::infinity()), 0.5);
        EXPECT_DOUBLE_EQ(row.set(s_context, row.initial), 0.5);
    }

    // Times are kept in seconds and come back to the waits in milliseconds.
    VANTORcontrol_set_time_recover(s_context, 0);
    VANTORcontrol_set_time_preshot(s_context, 250);
    VANTORcontrol_set_time_exposure(s_context, 120);
    EXPECT_EQ(VANTORcontrol_acquire(s_context), 0) << Captured();
    EXPECT_NE(Captured().find("Waiting...250ms\n"), std::string::npos) << Captured();
    EXPECT_NE(Captured().find("Waiting...120ms\n"), std::string::npos) << Captured();

    // Speed factors reach the drive: 0.5 x 0.4 of 5000 steps a second.
    VANTORcontrol_set_global_speed(s_context, 0.5);
    VANTORcontrol_set_h_speed(s_context, 0.4);
    EXPECT_EQ(VANTORcontrol_op_h_angle(s_context, 10), 0) << Captured();
    auto* horizontal = Module<simhead::DriveModule>(kHorizontalId);
    EXPECT_TRUE(Eventually([&] { return horizontal->Frequency() == 1000; })) << horizontal->Frequency();

    for (const Row& row : rows)
        row.set(s_context, row.initial);
    EXPECT_TRUE(Eventually([&] { return !horizontal->IsMoving(); }));
    horizontal->SetCounter(0);
}

TEST_F(Info, DistanceIsTheMeterReading)
{
    auto* metric = Module<simhead::MetricModule>(kMetricId);
    metric->SetDistance(2.5);
    const int before = metric->Measurements();
    EXPECT_DOUBLE_EQ(VANTORcontrol_distance(s_context), 250.0);
    EXPECT_EQ(metric->Measurements(), before + 1);
    EXPECT_NE(Captured().find("Remote Control: get distance (250.000000 mm)\n"), std::string::npos) << Captured();

    // A meter that takes its time is waited for; each call waits for its own reading.
    metric->SetAnswerDelay(450);
    metric->SetDistance(12.5);
    EXPECT_DOUBLE_EQ(VANTORcontrol_distance(s_context), 1250.0);
    metric->SetAnswerDelay(0);
    metric->SetDistance(3.0);
    EXPECT_DOUBLE_EQ(VANTORcontrol_distance(s_context), 300.0);
    EXPECT_EQ(VANTORcontrol_status(s_context) & int64_t(VANTORCONTROL_STATUS_BUSY), 0) << "busy cleared";
}

TEST_F(Info, MeasuredPointSeenFromTheHeadsCentre)
{
    struct Geometry {
        double orientationH = 0, orientationV = 0, lateral = 0, vertical = 0, radial = 0, divisor = 1;
    };
    struct Row {
        const char* name;
        Geometry geometry;
        double horizontal, vertical;  // where the head points, degrees
        double metres;                // the meter's reading; the library reads centimetres (x 100)
        double azimuth, elevation, distance;
    };
    // atan(100 / 1000) = 5.710593137 degrees; sqrt(1000^2 + 100^2) = 1004.987562112.
    constexpr double kOffsetAngle = 5.710593137499643;
    constexpr double kOffsetDistance = 1004.987562112089;
    const Row rows[] = {
        {"level, turned 90 degrees", {}, 90, 0, 10, 90, 0, 1000},
        {"beyond the zenith looks back", {}, 10, 120, 10, 190, 60, 1000},
        {"beyond the nadir looks back", {}, 10, -120, 10, 190, -60, 1000},
        {"straight up", {}, 0, 90, 10, 0, 90, 1000},
        {"west of the axis", {}, 270, 0, 10, 270, 0, 1000},
        {"south-west, raised", {}, 225, 30, 10, 225, 30, 1000},
        {"whole turn kept by the drive", {}, 370, 0, 10, 10, 0, 1000},
        {"orientation offsets", {10, 5}, 80, -5, 10, 90, 0, 1000},
        {"divisor and radial offset", {0, 0, 0, 0, 50, 10}, 0, 0, 10, 0, 0, 150},
        {"vertical offset", {0, 0, 0, 100}, 0, 0, 10, 0, kOffsetAngle, kOffsetDistance},
        // The lateral offset points to the left of the beam and turns with the head.
        {"lateral offset, ahead", {0, 0, 100}, 0, 0, 10, kOffsetAngle, 0, kOffsetDistance},
        {"lateral offset, turned 90 degrees", {0, 0, 100}, 90, 0, 10, 90 + kOffsetAngle, 0, kOffsetDistance},
        {"lateral offset, turned 180 degrees", {0, 0, 100}, 180, 0, 10, 180 + kOffsetAngle, 0, kOffsetDistance},
        // Point (1000 / sqrt 2, 100, 1000 / sqrt 2): azimuth atan(100 sqrt 2 / 1000),
        // elevation asin(707.1068 / 1004.9876).
        {"lateral offset, raised 45 degrees", {0, 0, 100}, 0, 45, 10, 8.049466975528397, 44.71635289273192,
         kOffsetDistance},
    };
    auto* metric = Module<simhead::MetricModule>(kMetricId);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Geometry& g = row.geometry;
        ASSERT_EQ(Reload(Assembly({{"pointerOrientationH", Number(g.orientationH)},
                                   {"pointerOrientationV", Number(g.orientationV)},
                                   {"pointerOffsetLateral", Number(g.lateral)},
                                   {"pointerOffsetVertical", Number(g.vertical)},
                                   {"pointerOffsetRadial", Number(g.radial)},
                                   {"pointerDistanceDivisor", Number(g.divisor)}})),
                  0)
            << Captured();
        ASSERT_TRUE(PointHeadAt(row.horizontal, row.vertical));
        metric->SetDistance(row.metres);
        double azimuth = -1, elevation = -1, distance = -1;
        ASSERT_EQ(VANTORcontrol_distance_coord(s_context, &azimuth, &elevation, &distance), 0) << Captured();
        EXPECT_NEAR(azimuth, row.azimuth, 1e-6);
        EXPECT_NEAR(elevation, row.elevation, 1e-6);
        EXPECT_NEAR(distance, row.distance, 1e-6);
        // Null pointers are skipped.
        EXPECT_EQ(VANTORcontrol_distance_coord(s_context, nullptr, nullptr, nullptr), 0);
        ClearCaptured();
    }

    double horizontal = 0, vertical = 0;
    EXPECT_EQ(VANTORcontrol_pointer_orientation(s_context, &horizontal, &vertical), 0);
    EXPECT_DOUBLE_EQ(horizontal, 0);
    ASSERT_EQ(Reload(Assembly({{"pointerOrientationH", "12.5"}, {"pointerOrientationV", "-3"}})), 0);
    EXPECT_EQ(VANTORcontrol_pointer_orientation(s_context, &horizontal, &vertical), 0);
    EXPECT_DOUBLE_EQ(horizontal, 12.5);
    EXPECT_DOUBLE_EQ(vertical, -3);
    EXPECT_EQ(VANTORcontrol_pointer_orientation(s_context, nullptr, nullptr), 0);
    ASSERT_TRUE(PointHeadAt(0, 0));
}

TEST_F(Info, MeterErrorGivesNoDistanceAndNoPoint)
{
    auto* metric = Module<simhead::MetricModule>(kMetricId);
    metric->SetMeasureError(15);
    EXPECT_EQ(VANTORcontrol_distance(s_context), 0.0);
    EXPECT_NE(Captured().find("Remote Control: get distance (error)\n"), std::string::npos) << Captured();
    double azimuth = -7, elevation = -7, distance = -7;
    EXPECT_EQ(VANTORcontrol_distance_coord(s_context, &azimuth, &elevation, &distance), -1);
    EXPECT_EQ(azimuth, -7);
    EXPECT_EQ(elevation, -7);
    EXPECT_EQ(distance, -7);

    // A reading of 0 is no distance either.
    metric->SetMeasureError(0);
    metric->SetDistance(0);
    EXPECT_EQ(VANTORcontrol_distance(s_context), 0.0);
    metric->SetDistance(2);
}

TEST_F(Info, PointerSwitchesTheLaser)
{
    auto* metric = Module<simhead::MetricModule>(kMetricId);
    EXPECT_EQ(VANTORcontrol_pointer_enabled(s_context), -1) << "off after the start";
    EXPECT_EQ(VANTORcontrol_pointer_enable(s_context, true), 0);
    EXPECT_EQ(VANTORcontrol_pointer_enabled(s_context), 0) << "0 is on";
    EXPECT_TRUE(Eventually([&] { return metric->LaserOn(); }));
    EXPECT_EQ(VANTORcontrol_pointer_enable(s_context, false), 0);
    EXPECT_EQ(VANTORcontrol_pointer_enabled(s_context), -1);
    EXPECT_TRUE(Eventually([&] { return !metric->LaserOn(); }));
    const std::string output = Captured();
    EXPECT_NE(output.find("Remote Control: enable pointer \n"), std::string::npos) << output;
    EXPECT_NE(output.find("Remote Control: disable pointer \n"), std::string::npos) << output;
}

TEST_F(Info, IrisClosesSetsAndReadsOnEachKindOfModule)
{
    auto* metric = Module<simhead::MetricModule>(kMetricId);
    auto* iris = Module<simhead::MetricModule>(kIrisId);
    auto* lens = Module<simhead::LensModule>(kLensId);
    struct Row {
        const char* name;
        int busId;
        std::function<int()> position;  // where the module's iris stands
        int closed;
        double fNumber;
        int opened;
        double closedFNumber, setFNumber;  // what the library reads back
    };
    const Row rows[] = {
        // The f-stop table: 0 is f/32, 512 is f/8.
        {"metric module", kMetricId, [&] { return metric->IrisPosition(); }, 0, 8, 512, 32, 8},
        {"iris module", kIrisId, [&] { return iris->IrisPosition(); }, 0, 8, 512, 32, 8},
        // The lens (f/4 to f/32 in 24 eighths of a stop) closes to step 24, f/32; f/5.6 is step 4,
        // which reads back as 2^(20 / 8).
        {"lens", kLensId, [&] { return lens->ApertureStep(); }, 24, 5.6, 4, 32, 5.656854249492381},
    };
    iris->SetIrisMoveTime(300);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(Reload(Assembly({{"busIdAperture", std::to_string(row.busId)}})), 0);
        if (row.busId == kLensId) {
            ASSERT_TRUE(Eventually([] { return VANTORcontrol_iris_get(s_context) > 0; })) << "the lens was detected";
        }
        ASSERT_EQ(VANTORcontrol_iris_close(s_context), 0) << Captured();
        EXPECT_EQ(row.position(), row.closed);
        EXPECT_NEAR(VANTORcontrol_iris_get(s_context), row.closedFNumber, 1e-9);

        // Bounded: the call must come back even when the module never says it is done.
        auto set = std::async(std::launch::async, [&] { return VANTORcontrol_iris_set(s_context, row.fNumber); });
        const bool returned = set.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        EXPECT_TRUE(returned) << "setting the iris waits for a module that is never asked whether it is done";
        while (set.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
            VANTORcontrol_device_busy_state(s_context);  // asks the busy module, which ends the wait
        EXPECT_EQ(set.get(), 0) << Captured();
        EXPECT_EQ(row.position(), row.opened);
        EXPECT_NEAR(VANTORcontrol_iris_get(s_context), row.setFNumber, 1e-9);
        EXPECT_EQ(VANTORcontrol_status(s_context) & int64_t(VANTORCONTROL_STATUS_BUSY), 0) << "busy cleared";
    }
    iris->SetIrisMoveTime(0);
}

// Modules that are not configured, or of the wrong kind, give the failure answers and the lines
// that say so, and every lookup gives its lock back.
TEST_F(Info, MissingOrWrongModulesFail)
{
    struct Row {
        const char* name;
        std::function<double()> call;
        double answer;
        const char* line;  // in the output, or null
    };
    const std::vector<Row> rows = {
        {"distance", [] { return VANTORcontrol_distance(s_context); }, 0, "Remote Control: get distance (error)\n"},
        {"point", [] { return double(VANTORcontrol_distance_coord(s_context, nullptr, nullptr, nullptr)); }, -1,
         nullptr},
        {"pointer on", [] { return double(VANTORcontrol_pointer_enable(s_context, true)); }, -1,
         "Remote Control: enable pointer (failed)\n"},
        {"pointer state", [] { return double(VANTORcontrol_pointer_enabled(s_context)); }, -1, nullptr},
        {"battery", [] { return double(VANTORcontrol_battery_state(s_context)); }, -1, nullptr},
        {"iris close", [] { return double(VANTORcontrol_iris_close(s_context)); }, -1, nullptr},
        {"iris set", [] { return double(VANTORcontrol_iris_set(s_context, 8)); }, -1, nullptr},
        {"iris get", [] { return VANTORcontrol_iris_get(s_context); }, -1, nullptr},
        {"laser present",
         [] { return double(VANTORcontrol_device_feature_present(s_context, VANTORCONTROL_FEATURE_LASER)); }, -1,
         nullptr},
    };
    const std::pair<const char*, Keys> heads[] = {
        // laser on the lens, iris and control module on a drive
        {"wrong kinds", {{"busIdControl", "1"}, {"busIdLaser", "3"}, {"busIdAperture", "1"}}},
        {"not configured", {{"busIdControl", "-1"}, {"busIdLaser", "-1"}, {"busIdAperture", "-1"}}},
        {"configured, no module there", {{"busIdControl", "12"}, {"busIdLaser", "13"}, {"busIdAperture", "14"}}},
    };
    for (const auto& [head, keys] : heads) {
        ASSERT_EQ(Reload(Assembly(keys)), 0) << Captured();
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(head) + ", " + row.name);
            ClearCaptured();
            EXPECT_EQ(row.call(), row.answer);
            if (row.line) {
                EXPECT_NE(Captured().find(row.line), std::string::npos) << Captured();
            }
        }
        EXPECT_TRUE(DeviceListFree()) << head;
    }
}

}  // namespace
