#include "vantorsettings/VantorSettings.h"

void VANTORsettings_version(int* major, int* minor, int* build)
{
    if (major)
        *major = 1;
    if (minor)
        *minor = 5;
    if (build)
        *build = 0;
}
