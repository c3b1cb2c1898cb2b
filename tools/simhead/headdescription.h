// A head described in words: "drive on 1, drive on 2, control module on 5, lens on 7".
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace simhead {

class Module;
class SimulatedHead;

using ModuleCreator = std::function<std::unique_ptr<Module>(int busId)>;

// The module kinds a description may name, by lower-case name (words separated by one blank).
// The one place a new kind of simulated module is made known.
const std::map<std::string, ModuleCreator>& ModuleKinds();
// Their names, comma-separated, for messages.
std::string ModuleKindNames();

// Adds the modules of a description to the head: comma-separated items "<kind> on <bus id>",
// case-insensitive, blanks anywhere between words; bus ids 0..31. A blank description is an
// empty bus. On any error (empty item, unknown kind, bad or repeated bus id) the head is left
// unchanged and *error (when given) says which item is wrong and why.
bool ConfigureHead(SimulatedHead& head, const std::string& description, std::string* error);

// A turntable: the control module that releases the camera on 0, the table's drive on 1. Its
// assembly description for the head control library is turntable.asm beside this file.
constexpr const char* kTurntableDescription = "control module on 0, drive on 1";
// Turns on DeviceModule::SetStatusAfterReset for every device module of the head.
void ReportStatusAfterReset(SimulatedHead& head);
// The head as the turntable the direct turntable script drives: the modules of
// kTurntableDescription, no loopback (the table's serial adapter does not return the sent
// bytes), every module reporting its status after a reset. Fails as ConfigureHead does.
bool ConfigureTurntable(SimulatedHead& head, std::string* error);

}  // namespace simhead
