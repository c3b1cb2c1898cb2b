// VANTORsettings: the settings, assembly description, zoom lens and recording script of the head
// software. Include this header for the whole library.
#pragma once

#include "vantorsettings/VantorAssembly.h"
#include "vantorsettings/VantorConfig.h"
#include "vantorsettings/VantorLens.h"
#include "vantorsettings/VantorScript.h"
#include "vantorsettings/VantorSettingsExport.h"

extern "C" {
// The library's version, 1.5.0; null pointers are skipped.
VANTORSETTINGS_EXPORT void VANTORsettings_version(int* major, int* minor, int* build);
}
