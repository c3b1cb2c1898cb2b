// LabVIEW string arrays as command lines.
#pragma once

#include "headcontrol/VANTORcontrol.h"

#include <string>
#include <vector>

namespace headcontrol {

// The strings of a LabVIEW string array (UTF-8 bytes) as wide arguments. A null block counts as
// an empty array, a null string handle as an empty string. False with *error saying why for a
// negative or too large count or length and for bytes that are not UTF-8; out is then untouched.
// The caller has checked the outer handle for null.
bool ArgumentsOfLabViewArray(VANTORcontrol_LStrArrayHandle array, std::vector<std::wstring>& out, std::string& error);

}  // namespace headcontrol
