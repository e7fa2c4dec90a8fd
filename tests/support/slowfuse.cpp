// A FUSE file system for tests: it shows a source folder as it is, except that, once armed, the
// nth open or read of one chosen file waits a given time before it is answered, as a network
// share or a disk spinning up does. Other requests are answered meanwhile.
//
//     slowfuse <source> <mount point> <file name> open|read <nth> <milliseconds> <report fd>
//
// It runs in the foreground until it is stopped (SIGTERM, or its parent's death) and then
// unmounts. On the report descriptor it writes one byte per event: 'R' once mounted, 'B' when
// the slow request begins to wait and 'E' when it is answered. Looking up the name ".arm" in the
// root arms it (the lookup itself fails), so that what reads the file before a test is ready
// does not use the wait up.

#define FUSE_USE_VERSION 35
#include <fuse.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>

namespace {

int g_source = -1;
int g_report = -1;
std::string g_slowName;
bool g_slowOpen = false;
int g_delayMs = 0;
std::atomic<bool> g_armed{false};
int g_nth = 1;
std::atomic<int> g_seen{0};

void report(char event)
{
    if (g_report >= 0 && ::write(g_report, &event, 1) != 1)
        std::perror("slowfuse: report");
}

// FUSE paths start with "/"; the *at calls take them relative to the source folder.
std::string relative(const char* path)
{
    return path[1] ? path + 1 : ".";
}

int err(int result)
{
    return result < 0 ? -errno : result;
}

void waitIfSlow(const char* path)
{
    if (!g_armed || path + 1 != g_slowName || ++g_seen != g_nth)
        return;
    std::printf("slowfuse: %s of %s by thread %d waits %d ms\n", g_slowOpen ? "open" : "read",
                g_slowName.c_str(), int(fuse_get_context()->pid), g_delayMs);
    std::fflush(stdout);
    report('B');
    std::this_thread::sleep_for(std::chrono::milliseconds(g_delayMs));
    report('E');
}

void* fsInit(fuse_conn_info*, fuse_config* config)
{
    // Every open reaches this server, and every read of a file not held in the page cache.
    config->use_ino = 1;
    config->entry_timeout = 0;
    config->attr_timeout = 0;
    config->negative_timeout = 0;
    report('R');
    return nullptr;
}

int fsGetattr(const char* path, struct stat* st, fuse_file_info* fi)
{
    if (std::strcmp(path, "/.arm") == 0) {
        g_armed = true;
        return -ENOENT;
    }
    if (fi)
        return err(::fstat(int(fi->fh), st));
    return err(::fstatat(g_source, relative(path).c_str(), st, AT_SYMLINK_NOFOLLOW));
}

int fsReaddir(const char* path, void* buf, fuse_fill_dir_t fill, off_t, fuse_file_info*,
              fuse_readdir_flags)
{
    const int fd =
        ::openat(g_source, relative(path).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -errno;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return -ENOMEM;
    }
    while (const dirent* entry = ::readdir(dir)) {
        struct stat st {};
        st.st_ino = entry->d_ino;
        st.st_mode = mode_t(DTTOIF(entry->d_type));
        if (fill(buf, entry->d_name, &st, 0, fuse_fill_dir_flags(0)))
            break;
    }
    ::closedir(dir);
    return 0;
}

int fsOpen(const char* path, fuse_file_info* fi)
{
    if (g_slowOpen)
        waitIfSlow(path);
    const int fd = ::openat(g_source, relative(path).c_str(), fi->flags | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -errno;
    fi->fh = uint64_t(fd);
    return 0;
}

int fsCreate(const char* path, mode_t mode, fuse_file_info* fi)
{
    const int fd =
        ::openat(g_source, relative(path).c_str(), fi->flags | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        return -errno;
    fi->fh = uint64_t(fd);
    return 0;
}

int fsRead(const char* path, char* buf, size_t size, off_t offset, fuse_file_info* fi)
{
    if (!g_slowOpen)
        waitIfSlow(path);
    const ssize_t n = ::pread(int(fi->fh), buf, size, offset);
    return n < 0 ? -errno : int(n);
}

int fsWrite(const char*, const char* buf, size_t size, off_t offset, fuse_file_info* fi)
{
    const ssize_t n = ::pwrite(int(fi->fh), buf, size, offset);
    return n < 0 ? -errno : int(n);
}

int fsRelease(const char*, fuse_file_info* fi)
{
    return err(::close(int(fi->fh)));
}

int fsFsync(const char*, int dataOnly, fuse_file_info* fi)
{
    return err(dataOnly ? ::fdatasync(int(fi->fh)) : ::fsync(int(fi->fh)));
}

int fsMkdir(const char* path, mode_t mode)
{
    return err(::mkdirat(g_source, relative(path).c_str(), mode));
}

int fsUnlink(const char* path)
{
    return err(::unlinkat(g_source, relative(path).c_str(), 0));
}

int fsRmdir(const char* path)
{
    return err(::unlinkat(g_source, relative(path).c_str(), AT_REMOVEDIR));
}

int fsRename(const char* from, const char* to, unsigned int flags)
{
    return err(
        ::renameat2(g_source, relative(from).c_str(), g_source, relative(to).c_str(), flags));
}

int fsChmod(const char* path, mode_t mode, fuse_file_info* fi)
{
    if (fi)
        return err(::fchmod(int(fi->fh), mode));
    return err(::fchmodat(g_source, relative(path).c_str(), mode, 0));
}

int fsTruncate(const char* path, off_t size, fuse_file_info* fi)
{
    if (fi)
        return err(::ftruncate(int(fi->fh), size));
    const int fd = ::openat(g_source, relative(path).c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -errno;
    const int result = err(::ftruncate(fd, size));
    ::close(fd);
    return result;
}

int fsUtimens(const char* path, const timespec times[2], fuse_file_info* fi)
{
    if (fi)
        return err(::futimens(int(fi->fh), times));
    return err(::utimensat(g_source, relative(path).c_str(), times, AT_SYMLINK_NOFOLLOW));
}

int fsStatfs(const char*, struct statvfs* st)
{
    return err(::fstatvfs(g_source, st));
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 8) {
        std::fprintf(stderr, "usage: slowfuse <source> <mount point> <file name> open|read <nth> "
                             "<milliseconds> <report fd>\n");
        return 2;
    }
    // Never outlive the test: its mount would stay behind.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() == 1)
        return 1;
    g_source = ::open(argv[1], O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (g_source < 0) {
        std::perror("slowfuse: source");
        return 1;
    }
    g_slowName = argv[3];
    g_slowOpen = std::strcmp(argv[4], "open") == 0;
    g_nth = std::atoi(argv[5]);
    g_delayMs = std::atoi(argv[6]);
    g_report = std::atoi(argv[7]);

    fuse_operations ops{};
    ops.init = fsInit;
    ops.getattr = fsGetattr;
    ops.readdir = fsReaddir;
    ops.open = fsOpen;
    ops.create = fsCreate;
    ops.read = fsRead;
    ops.write = fsWrite;
    ops.release = fsRelease;
    ops.fsync = fsFsync;
    ops.mkdir = fsMkdir;
    ops.unlink = fsUnlink;
    ops.rmdir = fsRmdir;
    ops.rename = fsRename;
    ops.chmod = fsChmod;
    ops.truncate = fsTruncate;
    ops.utimens = fsUtimens;
    ops.statfs = fsStatfs;

    // Foreground, several threads (so that the slow request holds up no other).
    char name[] = "slowfuse";
    char foreground[] = "-f";
    char options[] = "-o";
    char optionList[] = "fsname=slowfuse,subtype=slowfuse";
    char* fuseArgv[] = {name, foreground, options, optionList, argv[2], nullptr};
    return fuse_main(5, fuseArgv, &ops, nullptr);
}
