// Preloaded into capturerun by its tests (LD_PRELOAD): renames a file of the watched folder from
// inside the program's own call at the one moment a test needs, which no writer outside can hit,
// lets the program's opens of a file find no file for a while, or holds its first read of a file
// until the test has changed the file; preloaded into the program's
// batch export, it damages a picture once the writer has begun. The rules act once:
//   RENAME_AT_LOOK="FROM|TO|AFTER"  at the first statx() of FROM once the file AFTER exists (a look
//                                   at the folder has listed FROM and now looks at what it holds),
//                                   FROM is renamed to TO first;
//   RENAME_AT_OPEN="FROM|TO"        at the first non-blocking open() of FROM (the whole read's),
//                                   FROM is renamed to TO first;
//   REFUSE_OPEN="PATH|MS"           every non-blocking open() of PATH fails with ENOENT for MS
//                                   milliseconds from the first one, while the file stays listed
//                                   and looked at (a network mount whose cache lags); at exit
//                                   "renameatmoment: refused N opens of PATH" goes to standard error.
//   HOLD_OPEN="PATH|GATE"           the first non-blocking open() of PATH (a read of what the file
//                                   holds, or its whole read) waits until the file GATE exists, a
//                                   minute at most, so that a test can change PATH before the
//                                   program reads it; "renameatmoment: holding the open of PATH"
//                                   goes to standard error when the wait begins, and
//                                   "renameatmoment: let go the open of PATH" when the gate came
//                                   ("renameatmoment: no gate came; the open of PATH goes on"
//                                   when it did not).
//   CHANGE_AT_WRITE="FOLDER|FILE|SIZE"
//                                   at the first open() for writing in FOLDER or below (an export's
//                                   first output file, or its unnamed temporary file there), FILE
//                                   is cut to SIZE bytes first, or removed for a SIZE of -1;
//   CHANGE_AT_OPEN="FILE|N|SIZE"    at the N-th open() of FILE (from 1; the same program over the
//                                   same files opens it in the same order), FILE is cut or removed
//                                   so first; with an N of 0 the opens are only counted. At exit
//                                   "renameatmoment: N opens of FILE" goes to standard error.
// The paths are compared as given: the folder as capturerun prints it after "watching: ".
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

struct Rule {
    char from[4096];
    char to[4096];
    char after[4096];
    int active;
    atomic_int done;
};

static struct Rule atLook;
static struct Rule atOpen;
// CHANGE_AT_WRITE: from is the folder, to the file, after its new size.
static struct Rule atWrite;
// CHANGE_AT_OPEN: from is the file, to the open it acts at, after its new size.
static struct Rule atCount;
static atomic_int countedOpens;

// REFUSE_OPEN: the file, for how long, since when (-1: no open yet) and how many opens failed.
static char refusedPath[4096];
static long long refuseMs = -1;
static atomic_llong refusingSince = -1;
static atomic_int refusedOpens;

// HOLD_OPEN: from is the file, to the gate.
static struct Rule atHold;
// How long a held open waits for its gate at most: a test that never opens it fails, not hangs.
static const long long holdLimitMs = 60000;

static void take(char* into, size_t size, const char* from)
{
    size_t length = strlen(from);
    if (length >= size)
        length = size - 1;
    memcpy(into, from, length);
    into[length] = '\0';
}

static void parse(struct Rule* rule, const char* variable)
{
    const char* value = getenv(variable);
    if (!value)
        return;
    char copy[3 * 4096];
    snprintf(copy, sizeof copy, "%s", value);
    char* from = copy;
    char* to = strchr(from, '|');
    if (!to)
        return;
    *to++ = '\0';
    char* after = strchr(to, '|');
    if (after)
        *after++ = '\0';
    take(rule->from, sizeof rule->from, from);
    take(rule->to, sizeof rule->to, to);
    take(rule->after, sizeof rule->after, after ? after : "");
    rule->active = 1;
}

static long long nowMs(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

__attribute__((constructor)) static void readRules(void)
{
    parse(&atLook, "RENAME_AT_LOOK");
    parse(&atOpen, "RENAME_AT_OPEN");
    parse(&atWrite, "CHANGE_AT_WRITE");
    parse(&atCount, "CHANGE_AT_OPEN");
    parse(&atHold, "HOLD_OPEN");
    const char* refuse = getenv("REFUSE_OPEN");
    const char* bar = refuse ? strrchr(refuse, '|') : NULL;
    if (bar && (size_t)(bar - refuse) < sizeof refusedPath) {
        memcpy(refusedPath, refuse, (size_t)(bar - refuse));
        refusedPath[bar - refuse] = '\0';
        refuseMs = atoll(bar + 1);
    }
}

__attribute__((destructor)) static void sayRefused(void)
{
    if (refuseMs >= 0)
        fprintf(stderr, "renameatmoment: refused %d opens of %s\n", atomic_load(&refusedOpens), refusedPath);
    if (atCount.active)
        fprintf(stderr, "renameatmoment: %d opens of %s\n", atomic_load(&countedOpens), atCount.from);
}

// Whether an open of path is to find no file now; counts those that are.
static int refused(const char* path)
{
    if (refuseMs < 0 || !path || strcmp(path, refusedPath) != 0)
        return 0;
    const long long now = nowMs();
    long long since = -1;
    atomic_compare_exchange_strong(&refusingSince, &since, now);
    if (now - atomic_load(&refusingSince) >= refuseMs)
        return 0;
    atomic_fetch_add(&refusedOpens, 1);
    return 1;
}

// Renames when path is the rule's file and its condition holds, once.
static void act(struct Rule* rule, const char* path)
{
    if (!rule->active || !path || atomic_load(&rule->done) || strcmp(path, rule->from) != 0)
        return;
    if (rule->after[0] && access(rule->after, F_OK) != 0)
        return;
    if (atomic_exchange(&rule->done, 1))
        return;
    if (rename(rule->from, rule->to) != 0)
        perror("renameatmoment");
}

// Cuts file to size bytes, or removes it for a size below 0.
static void cutOrRemove(const char* file, const char* size)
{
    const long long bytes = atoll(size);
    if ((bytes < 0 ? unlink(file) : truncate(file, (off_t)bytes)) != 0)
        perror("renameatmoment");
}

// CHANGE_AT_WRITE: the rule's file at the first write into its folder.
static void changeAtWrite(struct Rule* rule, const char* path, int flags)
{
    if (!rule->active || !path || atomic_load(&rule->done) || (flags & O_ACCMODE) == O_RDONLY)
        return;
    const size_t length = strlen(rule->from);
    if (strncmp(path, rule->from, length) != 0 || (path[length] != '/' && path[length] != '\0'))
        return;
    if (!atomic_exchange(&rule->done, 1))
        cutOrRemove(rule->to, rule->after);
}

// CHANGE_AT_OPEN: the rule's file at its N-th open.
static void changeAtOpen(struct Rule* rule, const char* path)
{
    if (!rule->active || !path || strcmp(path, rule->from) != 0)
        return;
    const int count = atomic_fetch_add(&countedOpens, 1) + 1;
    if (count == atoi(rule->to))
        cutOrRemove(rule->from, rule->after);
}

int statx(int directory, const char* path, int flags, unsigned int mask, struct statx* status)
{
    static int (*real)(int, const char*, int, unsigned int, struct statx*);
    if (!real)
        real = (int (*)(int, const char*, int, unsigned int, struct statx*))dlsym(RTLD_NEXT, "statx");
    act(&atLook, path);
    return real(directory, path, flags, mask, status);
}

// HOLD_OPEN: the first open of the rule's file waits for its gate.
static void holdAtOpen(struct Rule* rule, const char* path)
{
    if (!rule->active || !path || atomic_load(&rule->done) || strcmp(path, rule->from) != 0)
        return;
    if (atomic_exchange(&rule->done, 1))
        return;
    fprintf(stderr, "renameatmoment: holding the open of %s\n", path);
    const long long since = nowMs();
    const struct timespec pause = {0, 10 * 1000 * 1000};
    while (access(rule->to, F_OK) != 0) {
        if (nowMs() - since >= holdLimitMs) {
            fprintf(stderr, "renameatmoment: no gate came; the open of %s goes on\n", path);
            return;
        }
        nanosleep(&pause, NULL);
    }
    fprintf(stderr, "renameatmoment: let go the open of %s\n", path);
}

static int openAt(const char* symbol, const char* path, int flags, mode_t mode)
{
    int (*real)(const char*, int, ...) = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, symbol);
    changeAtWrite(&atWrite, path, flags);
    changeAtOpen(&atCount, path);
    if (flags & O_NONBLOCK) {
        holdAtOpen(&atHold, path);
        act(&atOpen, path);
        if (refused(path)) {
            errno = ENOENT;
            return -1;
        }
    }
    return real(path, flags, mode);
}

int open(const char* path, int flags, ...)
{
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list arguments;
        va_start(arguments, flags);
        mode = va_arg(arguments, mode_t);
        va_end(arguments);
    }
    return openAt("open", path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list arguments;
        va_start(arguments, flags);
        mode = va_arg(arguments, mode_t);
        va_end(arguments);
    }
    return openAt("open64", path, flags, mode);
}
