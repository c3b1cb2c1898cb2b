/* Prints the version the loaded control library reports; exit code 0 when it is the version of
 * the CMake package the host was built against. */
#include "VANTORcontrol.h"

#include <stdio.h>
#include <string.h>

int main(void)
{
    int major = -1, minor = -1, build = -1;
    char reported[64];
    VANTORcontrol_version(&major, &minor, &build);
    snprintf(reported, sizeof reported, "%d.%d.%d", major, minor, build);
    printf("VANTORcontrol %s, package %s\n", reported, PACKAGE_VERSION);
    if (strcmp(reported, PACKAGE_VERSION) != 0 || VANTORcontrol_charset() != 1)
        return 1;
    /* The initialisation with "-V" prints the versions and fails: no context, no crash. */
    {
        wchar_t version[] = L"-V";
        wchar_t* argv[] = {version, NULL};
        if (VANTORcontrol_init(1, argv) != NULL)
            return 1;
    }
    return 0;
}
