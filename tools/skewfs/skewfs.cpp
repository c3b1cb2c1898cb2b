// skewfs: a folder mirrored through FUSE as a network share whose server's clock is behind ours
// shows it: every time in whole seconds and the given number of seconds earlier than the folder
// keeps it, a time set through the mount kept that much later in the folder. Nothing is cached in
// the kernel (attributes, entries, written data), so every look asks the folder, as a share
// mounted without an attribute cache does. For tests of what the program makes of such times.
//
// The share can also play a server that answers slowly (every getattr, and so every lookup of a
// name, opendir and readdir waits a delay) and one that stops answering reads or opens of chosen
// files, both set at start and changed while mounted through a control file (control.h). Requests
// are answered on libfuse's worker threads (at most ten at once), so that a read waiting at a
// block leaves the others answering. Killing the daemon leaves its mount answering ENOTCONN, as a
// share whose server went.
#define FUSE_USE_VERSION 35

#include "control.h"

#include <fuse.h>
#include <fuse_lowlevel.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <unistd.h>

#ifndef SKEWFS_VERSION
#define SKEWFS_VERSION "unknown"
#endif

namespace {

// A day: enough for any clock gone wrong, small enough for no time to overflow.
constexpr long maximumSecondsBehind = 86400;

struct Mirror {
    int folder = -1;
    long secondsBehind = 0;
    skewfs::Control* control = nullptr;
};

Mirror& mirror()
{
    return *static_cast<Mirror*>(fuse_get_context()->private_data);
}

// As slowly as the server is set to answer; non-zero (-errno) when the daemon stops meanwhile or
// the asking process is killed.
int answerSlowly()
{
    return mirror().control->answerSlowly(fuse_get_context()->pid);
}

// Until no block holds the operation on this file (a read of a file removed while open has no
// path and is held by nothing).
int holdWhileBlocked(skewfs::Operation operation, const char* path)
{
    return path ? mirror().control->holdWhileBlocked(operation, path, fuse_get_context()->pid) : 0;
}

// The path below the backing folder: FUSE's paths begin with "/", the root is "/" itself.
const char* relative(const char* path)
{
    while (*path == '/')
        ++path;
    return *path ? path : ".";
}

int failure(int result)
{
    return result < 0 ? -errno : result;
}

// As the share's server shows a time: whole seconds, by its clock.
void asServerShows(struct timespec& time)
{
    time.tv_sec -= mirror().secondsBehind;
    time.tv_nsec = 0;
}

void asServerShows(struct stat* status)
{
    asServerShows(status->st_atim);
    asServerShows(status->st_mtim);
    asServerShows(status->st_ctim);
}

void* init(struct fuse_conn_info* connection, struct fuse_config* config)
{
    // Every look at a name or its attributes asks again, and written data goes straight through.
    config->entry_timeout = 0;
    config->negative_timeout = 0;
    config->attr_timeout = 0;
    config->ac_attr_timeout_set = 0;
    config->kernel_cache = 0;
    config->auto_cache = 0;
    // The folder's inode numbers, as a share gives the server's.
    config->use_ino = 1;
    config->readdir_ino = 1;
    // A name removed while open is gone at once, as on the folder (no hidden stand-in left).
    config->hard_remove = 1;
    connection->want &= ~FUSE_CAP_WRITEBACK_CACHE;
    return fuse_get_context()->private_data;
}

int getattr(const char* path, struct stat* status, struct fuse_file_info* file)
{
    if (const int waited = answerSlowly())
        return waited;
    const int result = file ? ::fstat(int(file->fh), status)
                            : ::fstatat(mirror().folder, relative(path), status, AT_SYMLINK_NOFOLLOW);
    if (result != 0)
        return -errno;
    asServerShows(status);
    return 0;
}

int access(const char* path, int mode)
{
    return failure(::faccessat(mirror().folder, relative(path), mode, 0));
}

int readlink(const char* path, char* buffer, size_t size)
{
    if (size == 0)
        return -EINVAL;
    const ssize_t length = ::readlinkat(mirror().folder, relative(path), buffer, size - 1);
    if (length < 0)
        return -errno;
    buffer[length] = '\0';
    return 0;
}

int mknod(const char* path, mode_t mode, dev_t device)
{
    return failure(::mknodat(mirror().folder, relative(path), mode, device));
}

int mkdir(const char* path, mode_t mode)
{
    return failure(::mkdirat(mirror().folder, relative(path), mode));
}

int unlink(const char* path)
{
    return failure(::unlinkat(mirror().folder, relative(path), 0));
}

int rmdir(const char* path)
{
    return failure(::unlinkat(mirror().folder, relative(path), AT_REMOVEDIR));
}

int symlink(const char* target, const char* path)
{
    return failure(::symlinkat(target, mirror().folder, relative(path)));
}

int rename(const char* from, const char* to, unsigned int flags)
{
    return failure(::renameat2(mirror().folder, relative(from), mirror().folder, relative(to), flags));
}

int link(const char* from, const char* to)
{
    return failure(::linkat(mirror().folder, relative(from), mirror().folder, relative(to), 0));
}

int chmod(const char* path, mode_t mode, struct fuse_file_info* file)
{
    return failure(file ? ::fchmod(int(file->fh), mode) : ::fchmodat(mirror().folder, relative(path), mode, 0));
}

int chown(const char* path, uid_t owner, gid_t group, struct fuse_file_info* file)
{
    return failure(file ? ::fchown(int(file->fh), owner, group)
                        : ::fchownat(mirror().folder, relative(path), owner, group, AT_SYMLINK_NOFOLLOW));
}

int truncate(const char* path, off_t size, struct fuse_file_info* file)
{
    if (file)
        return failure(::ftruncate(int(file->fh), size));
    const int descriptor = ::openat(mirror().folder, relative(path), O_WRONLY | O_CLOEXEC);
    if (descriptor < 0)
        return -errno;
    const int result = failure(::ftruncate(descriptor, size));
    ::close(descriptor);
    return result;
}

// A time set through the share is set by its server's clock: later by as much on the folder.
int utimens(const char* path, const struct timespec given[2], struct fuse_file_info* file)
{
    struct timespec times[2] = {given[0], given[1]};
    for (struct timespec& time : times) {
        if (time.tv_nsec != UTIME_NOW && time.tv_nsec != UTIME_OMIT)
            time.tv_sec += mirror().secondsBehind;
    }
    return failure(file ? ::futimens(int(file->fh), times)
                        : ::utimensat(mirror().folder, relative(path), times, AT_SYMLINK_NOFOLLOW));
}

int open(const char* path, struct fuse_file_info* file)
{
    if (const int held = holdWhileBlocked(skewfs::Operation::Open, path))
        return held;
    const int descriptor = ::openat(mirror().folder, relative(path), file->flags | O_CLOEXEC);
    if (descriptor < 0)
        return -errno;
    file->fh = uint64_t(descriptor);
    return 0;
}

int create(const char* path, mode_t mode, struct fuse_file_info* file)
{
    const int descriptor = ::openat(mirror().folder, relative(path), file->flags | O_CREAT | O_CLOEXEC, mode);
    if (descriptor < 0)
        return -errno;
    file->fh = uint64_t(descriptor);
    return 0;
}

int read(const char* path, char* buffer, size_t size, off_t offset, struct fuse_file_info* file)
{
    if (const int held = holdWhileBlocked(skewfs::Operation::Read, path))
        return held;
    const ssize_t count = ::pread(int(file->fh), buffer, size, offset);
    return count < 0 ? -errno : int(count);
}

int write(const char*, const char* buffer, size_t size, off_t offset, struct fuse_file_info* file)
{
    const ssize_t count = ::pwrite(int(file->fh), buffer, size, offset);
    return count < 0 ? -errno : int(count);
}

int statfs(const char*, struct statvfs* status)
{
    return failure(::fstatvfs(mirror().folder, status));
}

int release(const char*, struct fuse_file_info* file)
{
    ::close(int(file->fh));
    return 0;
}

int fsync(const char*, int dataOnly, struct fuse_file_info* file)
{
    return failure(dataOnly ? ::fdatasync(int(file->fh)) : ::fsync(int(file->fh)));
}

int fallocate(const char*, int mode, off_t offset, off_t length, struct fuse_file_info* file)
{
    return failure(::fallocate(int(file->fh), mode, offset, length));
}

int opendir(const char* path, struct fuse_file_info* file)
{
    if (const int waited = answerSlowly())
        return waited;
    const int descriptor =
        ::openat(mirror().folder, relative(path), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return -errno;
    DIR* directory = ::fdopendir(descriptor);
    if (!directory) {
        const int error = errno;
        ::close(descriptor);
        return -error;
    }
    file->fh = reinterpret_cast<uintptr_t>(directory);
    return 0;
}

int readdir(const char*, void* buffer, fuse_fill_dir_t fill, off_t, struct fuse_file_info* file,
            enum fuse_readdir_flags)
{
    if (const int waited = answerSlowly())
        return waited;
    DIR* directory = reinterpret_cast<DIR*>(uintptr_t(file->fh));
    ::rewinddir(directory);
    errno = 0;
    while (const struct dirent* entry = ::readdir(directory)) {
        struct stat status {};
        status.st_ino = entry->d_ino;
        status.st_mode = mode_t(DTTOIF(entry->d_type));
        if (fill(buffer, entry->d_name, &status, 0, fuse_fill_dir_flags(0)) != 0)
            return 0;
    }
    return -errno;
}

int releasedir(const char*, struct fuse_file_info* file)
{
    ::closedir(reinterpret_cast<DIR*>(uintptr_t(file->fh)));
    return 0;
}

struct fuse_operations operations()
{
    struct fuse_operations ops {};
    ops.init = init;
    ops.getattr = getattr;
    ops.access = access;
    ops.readlink = readlink;
    ops.mknod = mknod;
    ops.mkdir = mkdir;
    ops.unlink = unlink;
    ops.rmdir = rmdir;
    ops.symlink = symlink;
    ops.rename = rename;
    ops.link = link;
    ops.chmod = chmod;
    ops.chown = chown;
    ops.truncate = truncate;
    ops.utimens = utimens;
    ops.open = open;
    ops.create = create;
    ops.read = read;
    ops.write = write;
    ops.statfs = statfs;
    ops.release = release;
    ops.fsync = fsync;
    ops.fallocate = fallocate;
    ops.opendir = opendir;
    ops.readdir = readdir;
    ops.releasedir = releasedir;
    return ops;
}

void printUsage(std::FILE* to)
{
    std::fprintf(to,
                 "usage: skewfs [--behind SECONDS] [--delay MS] [--control FILE] [--end-with-stdin] FOLDER MOUNTPOINT\n"
                 "Mirrors FOLDER at MOUNTPOINT as a network share whose server's clock is behind ours:\n"
                 "every time shows in whole seconds and SECONDS earlier than FOLDER keeps it, and a\n"
                 "time set through the mount is kept that much later in FOLDER. Nothing is cached\n"
                 "(attributes, names, written data). Runs in the foreground until the mount point is\n"
                 "unmounted or on SIGINT, SIGTERM or SIGHUP, and then unmounts it. Killed (SIGKILL), it\n"
                 "leaves MOUNTPOINT answering \"Transport endpoint is not connected\" until it is\n"
                 "unmounted (fusermount3 -u), as a share whose server went.\n"
                 "  --behind SECONDS  how far the server's clock is behind ours, 0 to %ld (default 0)\n"
                 "  --delay MS        every getattr (and so every lookup of a name), opendir and\n"
                 "                    readdir waits MS milliseconds before it answers, as a slow\n"
                 "                    server's do, 0 to %ld (default 0)\n"
                 "  --control FILE    settings changed while mounted: FILE, outside FOLDER and\n"
                 "                    MOUNTPOINT, is read whenever it is written anew (and at start),\n"
                 "                    one setting a line, \"#\" beginning a comment:\n"
                 "                      delay MS            as --delay; left out, the delay of --delay\n"
                 "                      block PATTERN       a read of a file PATTERN names waits\n"
                 "                                          until no such line is left\n"
                 "                      block-open PATTERN  an open of such a file waits alike\n"
                 "                      serial N            a number the answer repeats\n"
                 "                    PATTERN (fnmatch) without \"/\" matches a file's name, with \"/\"\n"
                 "                    its path below MOUNTPOINT. A file with a bad line changes\n"
                 "                    nothing. The answer, FILE.answer, is replaced after each reading\n"
                 "                    and whenever an operation begins or ends waiting at a block:\n"
                 "                    \"taken N\" or \"refused N: why\", then \"held read PATH\" or\n"
                 "                    \"held open PATH\" for each operation waiting now.\n"
                 "  --end-with-stdin  unmount and stop when standard input closes, so that a mount\n"
                 "                    made for a test goes when the test does, however it ends\n"
                 "  --help            this text\n"
                 "  --version         the version\n"
                 "At most ten requests are answered at once: a read held at a block takes one.\n"
                 "Exit status: 0 when unmounted, 1 when mounting or watching FILE failed, 2 for bad\n"
                 "arguments (a bad FILE at start among them).\n",
                 maximumSecondsBehind, skewfs::maximumDelayMs);
}

int badArguments(const char* why, const char* argument)
{
    std::fprintf(stderr, "skewfs: %s%s%s%s\n", why, argument ? " \"" : "", argument ? argument : "",
                 argument ? "\"" : "");
    printUsage(stderr);
    return 2;
}

// The signals that stop the loop (libfuse's handlers): blocked in every thread but the one that
// runs the loop, so that a signal wakes that thread, which then lets the workers go.
sigset_t stopSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&signals, signal);
    return signals;
}

// Stops the loop as SIGTERM does once standard input ends. The thread is made with the stop
// signals blocked, so that the thread waiting for the kernel's requests takes the signal and
// leaves that wait at once.
void endWithStandardInput()
{
    char buffer[256];
    while (true) {
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count == 0 || (count < 0 && errno != EINTR))
            break;
    }
    ::kill(::getpid(), SIGTERM);
}

// Whether path is folder or lies below it (both real paths).
bool within(const std::string& path, const std::string& folder)
{
    if (folder.empty())
        return false;
    return path == folder || folder == "/" || path.rfind(folder + "/", 0) == 0;
}

std::string realPath(const char* path)
{
    char resolved[PATH_MAX];
    return ::realpath(path, resolved) ? std::string(resolved) : std::string();
}

// The control file's path made absolute through its real folder, which must exist and lie outside
// the mirrored folder and the mount point: the daemon writing into its own mount would wait for
// itself, and the folder's listing must not show it. Empty, with why, where it is no such file.
std::string controlFilePath(const char* given, const char* folder, const char* mountPoint, std::string& why)
{
    std::string path = given;
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (name.empty() || name == "." || name == "..") {
        why = "the control file is no file:";
        return std::string();
    }
    const std::string realParent = realPath(parent.c_str());
    if (realParent.empty()) {
        why = std::string("the control file's folder cannot be found (") + std::strerror(errno) + "):";
        return std::string();
    }
    if (within(realParent, realPath(folder)) || within(realParent, realPath(mountPoint))) {
        why = "the control file must be outside the folder and the mount point:";
        return std::string();
    }
    path = (realParent == "/" ? std::string() : realParent) + "/" + name;
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        why = "the control file is a folder:";
        return std::string();
    }
    return path;
}

} // namespace

int main(int argc, char** argv)
{
    Mirror state;
    skewfs::Settings start;
    bool endWithStdin = false;
    const char* folder = nullptr;
    const char* mountPoint = nullptr;
    const char* controlFile = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            printUsage(stdout);
            return 0;
        }
        if (argument == "--version") {
            std::printf("skewfs %s (libfuse %s)\n", SKEWFS_VERSION, fuse_pkgversion());
            return 0;
        }
        if (argument == "--behind") {
            if (++i == argc)
                return badArguments("--behind needs a number of seconds", nullptr);
            char* end = nullptr;
            errno = 0;
            const long seconds = std::strtol(argv[i], &end, 10);
            if (errno != 0 || end == argv[i] || *end != '\0' || seconds < 0 || seconds > maximumSecondsBehind)
                return badArguments("not a number of seconds from 0 to 86400:", argv[i]);
            state.secondsBehind = seconds;
        } else if (argument == "--delay") {
            if (++i == argc)
                return badArguments("--delay needs a number of milliseconds", nullptr);
            if (!skewfs::parseMilliseconds(argv[i], start.delayMs)) {
                const std::string why =
                    "not a number of milliseconds from 0 to " + std::to_string(skewfs::maximumDelayMs) + ":";
                return badArguments(why.c_str(), argv[i]);
            }
        } else if (argument == "--control") {
            if (++i == argc)
                return badArguments("--control needs a file", nullptr);
            controlFile = argv[i];
        } else if (argument == "--end-with-stdin") {
            endWithStdin = true;
        } else if (argument.rfind("-", 0) == 0 && argument != "-") {
            return badArguments("unknown option", argv[i]);
        } else if (!folder) {
            folder = argv[i];
        } else if (!mountPoint) {
            mountPoint = argv[i];
        } else {
            return badArguments("one argument too many:", argv[i]);
        }
    }
    if (!mountPoint)
        return badArguments(folder ? "no mount point given" : "no folder and no mount point given", nullptr);
    state.folder = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (state.folder < 0) {
        const std::string why = std::string("cannot open the folder (") + std::strerror(errno) + "):";
        return badArguments(why.c_str(), folder);
    }
    struct stat point {};
    if (::stat(mountPoint, &point) != 0 || !S_ISDIR(point.st_mode))
        return badArguments("the mount point is no folder:", mountPoint);
    std::string controlPath;
    if (controlFile) {
        std::string why;
        controlPath = controlFilePath(controlFile, folder, mountPoint, why);
        if (controlPath.empty())
            return badArguments(why.c_str(), controlFile);
    }
    skewfs::Control control(start, controlPath);
    {
        std::string why;
        const int status = control.begin(why);
        if (status == 2)
            return badArguments(("the control file cannot be taken (" + why + "):").c_str(), controlFile);
        if (status != 0) {
            std::fprintf(stderr, "skewfs: %s\n", why.c_str());
            return status;
        }
    }
    state.control = &control;

    // The options libfuse reads itself: a name to tell the mount by in the mount table, and no
    // permission checks of its own beyond those of the folder.
    struct fuse_args arguments = FUSE_ARGS_INIT(0, nullptr);
    if (fuse_opt_add_arg(&arguments, "skewfs") != 0 || fuse_opt_add_arg(&arguments, "-o") != 0
        || fuse_opt_add_arg(&arguments, "fsname=skewfs,subtype=skewfs") != 0) {
        std::fprintf(stderr, "skewfs: out of memory\n");
        return 1;
    }
    const struct fuse_operations ops = operations();
    struct fuse* fuse = fuse_new(&arguments, &ops, sizeof ops, &state);
    fuse_opt_free_args(&arguments);
    if (!fuse) {
        std::fprintf(stderr, "skewfs: cannot set up FUSE\n");
        return 1;
    }
    if (fuse_mount(fuse, mountPoint) != 0) {
        std::fprintf(stderr, "skewfs: cannot mount at %s\n", mountPoint);
        fuse_destroy(fuse);
        return 1;
    }
    struct fuse_session* session = fuse_get_session(fuse);
    if (fuse_set_signal_handlers(session) != 0) {
        std::fprintf(stderr, "skewfs: cannot take signals\n");
        fuse_unmount(fuse);
        fuse_destroy(fuse);
        return 1;
    }
    // A request waiting at a block or a delay lets its worker go once the loop is told to end;
    // the loop joins its workers before it returns.
    control.setStopping([session] { return fuse_session_exited(session) != 0; });
    const sigset_t signals = stopSignals();
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &signals, &previous);
    control.startWatching();
    if (endWithStdin)
        std::thread(endWithStandardInput).detach();
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    struct fuse_loop_config loop {};
    loop.clone_fd = 0;
    loop.max_idle_threads = 10;
    const int result = fuse_loop_mt(fuse, &loop);
    fuse_remove_signal_handlers(session);
    fuse_unmount(fuse);
    fuse_destroy(fuse);
    ::close(state.folder);
    return result < 0 ? 1 : 0;
}
