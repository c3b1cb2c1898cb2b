// skewfs: a folder mirrored through FUSE as a network share whose server's clock is behind ours
// shows it: every time in whole seconds and the given number of seconds earlier than the folder
// keeps it, a time set through the mount kept that much later in the folder. Nothing is cached in
// the kernel (attributes, entries, written data), so every look asks the folder, as a share
// mounted without an attribute cache does. For tests of what the program makes of such times.
#define FUSE_USE_VERSION 35

#include <fuse.h>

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
};

Mirror& mirror()
{
    return *static_cast<Mirror*>(fuse_get_context()->private_data);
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

int read(const char*, char* buffer, size_t size, off_t offset, struct fuse_file_info* file)
{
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
                 "usage: skewfs [--behind SECONDS] [--end-with-stdin] FOLDER MOUNTPOINT\n"
                 "Mirrors FOLDER at MOUNTPOINT as a network share whose server's clock is behind ours:\n"
                 "every time shows in whole seconds and SECONDS earlier than FOLDER keeps it, and a\n"
                 "time set through the mount is kept that much later in FOLDER. Nothing is cached\n"
                 "(attributes, names, written data). Runs in the foreground until the mount point is\n"
                 "unmounted or on SIGINT, SIGTERM or SIGHUP, and then unmounts it.\n"
                 "  --behind SECONDS  how far the server's clock is behind ours, 0 to %ld (default 0)\n"
                 "  --end-with-stdin  unmount and stop when standard input closes, so that a mount\n"
                 "                    made for a test goes when the test does, however it ends\n"
                 "  --help            this text\n"
                 "  --version         the version\n"
                 "Exit status: 0 when unmounted, 1 when mounting failed, 2 for bad arguments.\n",
                 maximumSecondsBehind);
}

int badArguments(const char* why, const char* argument)
{
    std::fprintf(stderr, "skewfs: %s%s%s%s\n", why, argument ? " \"" : "", argument ? argument : "",
                 argument ? "\"" : "");
    printUsage(stderr);
    return 2;
}

// Stops the loop as SIGTERM does once standard input ends. The signal goes to the process with
// this thread blocking it, so that the thread waiting for the kernel's requests takes it and
// leaves that wait at once.
void endWithStandardInput()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    char buffer[256];
    while (true) {
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count == 0 || (count < 0 && errno != EINTR))
            break;
    }
    ::kill(::getpid(), SIGTERM);
}

} // namespace

int main(int argc, char** argv)
{
    Mirror state;
    bool endWithStdin = false;
    const char* folder = nullptr;
    const char* mountPoint = nullptr;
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
    if (endWithStdin)
        std::thread(endWithStandardInput).detach();
    const int result = fuse_loop(fuse);
    fuse_remove_signal_handlers(session);
    fuse_unmount(fuse);
    fuse_destroy(fuse);
    ::close(state.folder);
    return result < 0 ? 1 : 0;
}
