// A simulated module that answers the requests every module of the head answers, as the device
// base of the bus master expects them: the echo of every command (while echo is on), then
//   "w"   -> "w<identity>"
//   "v"   -> "v<version>", "vXY.ZW" (firmware 3.12 answers "v03.12")
//   "m"   -> "m<manufacturer>"
//   "b"   -> "b0" idle, "b1" busy, "b9" error
//   "e"   -> "e0" / "e1", whether echo is on
//   "E0" / "E1"  echo off / on; the command itself is echoed under the new setting, so "E0" goes
//         unanswered and "E1" is echoed
//   "R"   reset (echoed; OnReset); with SetStatusAfterReset the status follows the echo
//   "P..", "Q.."  pin direction and function (echoed, recorded by the base module)
// Any other command is echoed and nothing more.
//
// Module kinds with more behaviour (drives, control modules) derive from it, override OnCommand
// for their own commands and hand everything else to DeviceModule::OnCommand, or build their
// answers with WithEcho and BaseAnswers.
#pragma once

#include "tools/simhead/module.h"

#include <mutex>
#include <string>
#include <vector>

namespace simhead {

class DeviceModule : public Module {
public:
    // An identity no driver class claims: the bus master keeps a generic device for it.
    static constexpr const char* kDefaultIdentity = "00.000-0000";
    static constexpr const char* kDefaultVersion = "03.12";
    static constexpr const char* kDefaultManufacturer = "HALDOR";

    explicit DeviceModule(int busId, std::string identity = kDefaultIdentity);

    std::vector<std::string> OnCommand(const std::string& payload) override;

    // Knobs; safe from any thread while the head runs.
    void SetIdentity(const std::string& identity);
    std::string Identity() const;
    // The text after "v" in the version answer, as is ("03.12"; a malformed "2.5" for tests).
    void SetVersionText(const std::string& text);
    // major.minor with two digits each: SetVersion(3, 12) answers "v03.12".
    void SetVersion(int major, int minor);
    std::string VersionText() const;
    void SetManufacturer(const std::string& manufacturer);
    std::string Manufacturer() const;
    // What "b" reports: busy (unless IsBusy is overridden) and the error state, which wins.
    void SetBusy(bool busy);
    void SetError(bool error);
    bool HasError() const;
    // Whether commands are echoed; "E0" and "E1" change it too.
    void SetEcho(bool on);
    bool EchoOn() const;
    // How many "R" commands the module has taken.
    int ResetCount() const;
    // A module reports its status after a reset: the echo of "R" (and of a drive's "N", which
    // resets its step counter) is followed by the answer "b" gives ("b0", "b1" or "b9"). Off by
    // default, where the bus master's tests expect the echo alone; the turntable set-up of the
    // simulated head turns it on, since the direct turntable script reads that second packet.
    void SetStatusAfterReset(bool on);
    bool StatusAfterReset() const;

protected:
    // The payloads to send for a command: its echo first while echo is on, then the answers.
    std::vector<std::string> WithEcho(const std::string& payload, std::vector<std::string> answers) const;
    // The answers (without the echo) to the requests every module knows; empty for any other
    // command. Applies "E0", "E1" and "R".
    std::vector<std::string> BaseAnswers(const std::string& payload);
    // What "b" answers: "b9" on error, else "b1" while busy, else "b0". Takes IsBusy's lock, so
    // a subclass calls it without holding its own.
    std::string StatusAnswer() const;
    // What "b" reports as busy; a drive reports whether it moves.
    virtual bool IsBusy() const;
    // Called for "R", outside the module's lock.
    virtual void OnReset() {}

private:
    mutable std::mutex m_mutex;  // guards everything below
    std::string m_identity;
    std::string m_version = kDefaultVersion;
    std::string m_manufacturer = kDefaultManufacturer;
    bool m_busy = false;
    bool m_error = false;
    bool m_echo = true;
    int m_resets = 0;
    bool m_statusAfterReset = false;
};

}  // namespace simhead
