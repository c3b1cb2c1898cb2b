/* A host program written in C that uses nothing but the control library's interface.
 *
 *   c_host <switches...>
 *       Initialises the head with the switches, prints "initialised" and the status word, waits
 *       (at most a minute) for a line on standard input - the driver of this program sends one
 *       once the drives have finished their reference moves - then deinitialises the head.
 *       Exit code 0 when the head was initialised and shut down.
 *   c_host --expect-failure <switches...>
 *       The initialisation must fail (e.g. "-V"); checks what a host gets for a null context.
 *
 * The switches are ASCII; each byte becomes one wide character.
 */
#include "VANTORcontrol.h"
#include "c_hostsupport.h"

#include <poll.h>
#include <stdio.h>
#include <string.h>

enum { WAIT_FOR_GO_MS = 60000 };

static int check_null_context(void)
{
    int failures = 0;
    int major = 0, minor = 0, build = -1;
    VANTORcontrol_version(&major, &minor, &build);
    VANTORcontrol_version(NULL, NULL, NULL);
    if (major != 1 || minor != 10 || build != 0) {
        printf("version %d.%d.%d\n", major, minor, build);
        ++failures;
    }
    if (VANTORcontrol_charset() != 1)
        ++failures;
    if (VANTORcontrol_status(NULL) != -1)
        ++failures;
    if (VANTORcontrol_reload(NULL, 0, NULL) != -1)
        ++failures;
    if (VANTORcontrol_reload_LabView(NULL, NULL) != -1)
        ++failures;
    if (VANTORcontrol_init_LabView(NULL) != NULL)
        ++failures;
    if (VANTORcontrol_set_main_window(NULL, NULL) != (VANTORcontrol_HWND)(intptr_t)-1)
        ++failures;
    if (VANTORcontrol_deinit(NULL) != -1)
        ++failures;
    return failures;
}

int main(int argc, char** argv)
{
    int expect_failure = argc > 1 && strcmp(argv[1], "--expect-failure") == 0;
    int first = expect_failure ? 2 : 1;
    int count = argc - first;
    wchar_t** wide = widen_arguments(count, argv + first);
    VANTORcontrol_context* context;
    int64_t status;
    int deinit;
    char line[64];
    struct pollfd input;

    if (!wide)
        return 3;
    context = VANTORcontrol_init(count, wide);
    release_arguments(count, wide);

    if (expect_failure) {
        int failures = check_null_context();
        if (context) {
            printf("the initialisation should have failed\n");
            VANTORcontrol_deinit(context);
            return 1;
        }
        printf("initialisation failed as expected; %d wrong answers for a null context\n", failures);
        return failures == 0 ? 0 : 1;
    }

    if (!context) {
        printf("initialisation failed\n");
        return 2;
    }
    status = VANTORcontrol_status(context);
    printf("initialised, status %llx\n", (unsigned long long)status);
    fflush(stdout);

    input.fd = 0;
    input.events = POLLIN;
    input.revents = 0;
    if (poll(&input, 1, WAIT_FOR_GO_MS) > 0 && fgets(line, sizeof line, stdin))
        printf("shutting down\n");
    else
        printf("no word from the driver, shutting down anyway\n");
    fflush(stdout);

    deinit = VANTORcontrol_deinit(context);
    printf("deinitialised %d, status afterwards %lld\n", deinit, (long long)VANTORcontrol_status(context));
    return status == (int64_t)VANTORCONTROL_STATUS_INITIALISED && deinit == 0 ? 0 : 1;
}
