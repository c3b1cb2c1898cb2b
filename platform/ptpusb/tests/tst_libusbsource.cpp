// The libusb device source on whatever bus this machine has: it lists without opening anything
// for good, names every still-image interface "usb:<bus>-<port path>", and its hotplug events are
// handled without waiting. Skipped where libusb cannot start (no USB in the sandbox).
#include "platform/ptpusb/libusbsource.h"

#include <gtest/gtest.h>

#include <chrono>
#include <poll.h>
#include <regex>

using namespace platform;

TEST(LibusbSource, ListsStillImageInterfacesByPort)
{
    LibusbDeviceSource source;
    if (!source.IsValid())
        GTEST_SKIP() << source.InitError();
    std::vector<PtpUsbDevice> devices;
    std::string error;
    ASSERT_TRUE(source.ListDevices(&devices, &error)) << error;
    const std::regex id("usb:[0-9]+-[0-9]+(\\.[0-9]+)*(#[0-9]+)?");
    for (const PtpUsbDevice& d : devices)
        EXPECT_TRUE(std::regex_match(d.id, id)) << d.id;
    // A second listing names the same devices the same way.
    std::vector<PtpUsbDevice> again;
    ASSERT_TRUE(source.ListDevices(&again, &error));
    ASSERT_EQ(again.size(), devices.size());
    for (size_t i = 0; i < devices.size(); ++i)
        EXPECT_EQ(again[i].id, devices[i].id);
}

TEST(LibusbSource, UnknownDeviceIsNotOpened)
{
    LibusbDeviceSource source;
    if (!source.IsValid())
        GTEST_SKIP() << source.InitError();
    PtpStatus status = PtpStatus::Ok;
    std::string why;
    EXPECT_EQ(source.Open("usb:999-9.9.9", &status, &why), nullptr);
    EXPECT_EQ(status, PtpStatus::NoDevice);
    EXPECT_FALSE(why.empty());
}

TEST(LibusbSource, HotplugEventsAreHandledWithoutWaiting)
{
    LibusbDeviceSource source;
    if (!source.IsValid())
        GTEST_SKIP() << source.InitError();
    int changes = 0;
    if (!source.WatchDevices([&changes] { ++changes; }))
        GTEST_SKIP() << "no hotplug support here";
    bool readable = false;
    for (const auto& fd : source.PollFds())
        readable = readable || (fd.events & POLLIN);
    EXPECT_TRUE(readable);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 10; ++i)
        source.HandleEvents();
    // Ten rounds with nothing to do: far below one second even on a loaded machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}
