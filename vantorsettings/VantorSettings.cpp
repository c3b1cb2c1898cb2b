/*
 * Hands out the library's three version numbers, each through a pointer the caller may leave null.
 */
#include "vantorsettings/VantorSettings.h"
#include "vantorsettings/VantorSettingsVersion.h"

void VANTORsettings_version(int* major, int* minor, int* build)
{
    if (major)
        *major = VANTORSETTINGS_VERSION_MAJOR;
    if (minor)
        *minor = VANTORSETTINGS_VERSION_MINOR;
    if (build)
        *build = VANTORSETTINGS_VERSION_PATCH;
}
