/* A host program written in C that records a 3 x 2 panorama through nothing but the control
 * library's interface, steered line by line from standard input.
 *
 *   c_panorama <switches...>
 *       Initialises the head with the switches and puts the panorama script in place (three
 *       columns at 0, 120 and 240 degrees in two rows at +20 and -20 degrees; at every stop the
 *       moves, a wait for the bus, pre-shot, 100 ms, shot, 200 ms, release), then prints
 *       "ready". Each line on standard input is one command, answered by one line:
 *         run      VANTORcontrol_cmd_run                      -> "run <result>"
 *         break    VANTORcontrol_cmd_break, then waits for the pause
 *                                                 -> "break <result>", then "paused" or "not paused"
 *         resume   VANTORcontrol_cmd_resume                   -> "resume <result>"
 *         abort    VANTORcontrol_cmd_abort                    -> "abort <result>"
 *         wait     waits for the end of the run               -> "finished" or "still running"
 *         quit     VANTORcontrol_deinit, then ends            -> "deinitialised <result>"
 *       Waits last at most a minute. Exit code 0 when the head was initialised and shut down.
 *
 * The switches are ASCII; each byte becomes one wide character.
 */
#include "VANTORcontrol.h"
#include "c_hostsupport.h"

#include <stdio.h>
#include <string.h>
#include <time.h>

enum { WAIT_LIMIT_MS = 60000, POLL_MS = 10 };

/* The script, handed to the library as the read-only literal it is: the library must not
 * write into a host's text. Every line ends with a line end (a last line without one would
 * not be added). */
static wchar_t* const panorama =
    L"# 3 x 2 panorama\n"
    L"vmove 20\n"
    L"hmove 0\n"   L"wait idle\n" L"preshot\n" L"wait 100\n" L"shot\n" L"wait 200\n" L"release\n"
    L"hmove 120\n" L"wait idle\n" L"preshot\n" L"wait 100\n" L"shot\n" L"wait 200\n" L"release\n"
    L"hmove 240\n" L"wait idle\n" L"preshot\n" L"wait 100\n" L"shot\n" L"wait 200\n" L"release\n"
    L"vmove -20\n"
    L"hmove 0\n"   L"wait idle\n" L"preshot\n" L"wait 100\n" L"shot\n" L"wait 200\n" L"release\n"
    L"hmove 120\n" L"wait idle\n" L"preshot\n" L"wait 100\n" L"shot\n" L"wait 200\n" L"release\n"
    L"hmove 240\n" L"wait idle\n" L"preshot\n" L"wait 100\n" L"shot\n" L"wait 200\n" L"release\n";

static void sleep_ms(long ms)
{
    struct timespec pause;
    pause.tv_sec = ms / 1000;
    pause.tv_nsec = (ms % 1000) * 1000000L;
    nanosleep(&pause, NULL);
}

/* Polls the status word until (word & mask) == want; 1 when it got there within the limit. */
static int wait_for_status(VANTORcontrol_context* context, uint64_t mask, uint64_t want)
{
    long waited;
    for (waited = 0; waited < WAIT_LIMIT_MS; waited += POLL_MS) {
        uint64_t word = (uint64_t)VANTORcontrol_status(context);
        if ((word & mask) == want)
            return 1;
        sleep_ms(POLL_MS);
    }
    return 0;
}

static void answer(const char* text, int result)
{
    printf("%s %d\n", text, result);
    fflush(stdout);
}

int main(int argc, char** argv)
{
    int count = argc - 1;
    wchar_t** wide = widen_arguments(count, argv + 1);
    VANTORcontrol_context* context;
    char line[64];
    int deinit = -1;

    if (!wide)
        return 3;
    context = VANTORcontrol_init(count, wide);
    release_arguments(count, wide);
    if (!context) {
        printf("initialisation failed\n");
        return 2;
    }
    if (VANTORcontrol_scr_clear(context) != 0 || VANTORcontrol_scr_add(context, panorama) != 0) {
        printf("the script was refused\n");
        VANTORcontrol_deinit(context);
        return 1;
    }
    printf("ready\n");
    fflush(stdout);

    while (fgets(line, sizeof line, stdin)) {
        line[strcspn(line, "\r\n")] = '\0';
        if (strcmp(line, "run") == 0) {
            answer("run", VANTORcontrol_cmd_run(context));
        } else if (strcmp(line, "break") == 0) {
            int result = VANTORcontrol_cmd_break(context);
            answer("break", result);
            printf(result == 0 && wait_for_status(context, VANTORCONTROL_STATUS_INTERRUPTED,
                                                  VANTORCONTROL_STATUS_INTERRUPTED)
                       ? "paused\n"
                       : "not paused\n");
            fflush(stdout);
        } else if (strcmp(line, "resume") == 0) {
            answer("resume", VANTORcontrol_cmd_resume(context));
        } else if (strcmp(line, "abort") == 0) {
            answer("abort", VANTORcontrol_cmd_abort(context));
        } else if (strcmp(line, "wait") == 0) {
            printf(wait_for_status(context, VANTORCONTROL_STATUS_SCRIPT_RUNNING, 0) ? "finished\n"
                                                                                    : "still running\n");
            fflush(stdout);
        } else if (strcmp(line, "quit") == 0) {
            break;
        } else {
            printf("unknown command \"%s\"\n", line);
            fflush(stdout);
        }
    }
    deinit = VANTORcontrol_deinit(context);
    answer("deinitialised", deinit);
    return deinit == 0 ? 0 : 1;
}
