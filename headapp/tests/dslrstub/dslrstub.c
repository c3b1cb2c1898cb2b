/* A stand-in for the optional camera library: records its calls, one line each, in the file
 * named by DSLR_STUB_LOG, and answers "busy" (3) to the first DSLR_STUB_BUSY pings after each
 * release. */
#include <stdio.h>
#include <stdlib.h>

static int pingsSinceRelease;

static void Record(const char* line)
{
    const char* path = getenv("DSLR_STUB_LOG");
    if (!path)
        return;
    FILE* log = fopen(path, "a");
    if (!log)
        return;
    fputs(line, log);
    fputc('\n', log);
    fclose(log);
}

__attribute__((visibility("default"))) int ReleaseShutter(int a, int b, int c)
{
    char line[64];
    snprintf(line, sizeof line, "ReleaseShutter %d %d %d", a, b, c);
    Record(line);
    pingsSinceRelease = 0;
    return 0;
}

__attribute__((visibility("default"))) int PingCamera(void)
{
    const char* busy = getenv("DSLR_STUB_BUSY");
    const int busyPings = busy ? atoi(busy) : 0;
    Record("PingCamera");
    return pingsSinceRelease++ < busyPings ? 3 : 0;
}
