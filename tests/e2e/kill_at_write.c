/* A fault injector loaded with LD_PRELOAD into a test's child process: it counts the calls that
 * change files under one folder — write, pwrite, writev, ftruncate, fsync, fdatasync, rename and
 * unlink in all their forms, together on one counter — and kills the process with SIGKILL just
 * before the k-th, so the k-th never happens, as when the power or the process dies there.
 *
 *   KIVORA_KILL_DIR   the folder whose files count (a file descriptor counts when it is that
 *                     folder or a file below it; a path when it starts with it)
 *   KIVORA_KILL_AT    k (1, 2, ...); 0 or unset only counts
 *   KIVORA_KILL_TRACE set: each counted call is told on stderr (to see what the points are)
 *
 * Nothing counts before the process calls kivora_kill_arm(1) (found with dlsym, so a process
 * without this library runs unchanged): setting up the data the operation works on is not part
 * of the operation. kivora_kill_count() gives the calls counted so far.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

static atomic_int armed;
static atomic_long counted;

static const char* folder(void) {
    static char dir[PATH_MAX];
    static atomic_int ready;
    if (!atomic_load(&ready)) {
        const char* d = getenv("KIVORA_KILL_DIR");
        /* A folder given with a symbolic link in it would never match: use the real path. */
        if (!d || !realpath(d, dir))
            dir[0] = '\0';
        atomic_store(&ready, 1);
    }
    return dir;
}

static int under(const char* path) {
    const char* dir = folder();
    const size_t n = strlen(dir);
    if (n == 0 || !path)
        return 0;
    return strncmp(path, dir, n) == 0 && (path[n] == '\0' || path[n] == '/');
}

static int pathUnder(int dirfd, const char* path) {
    if (path && path[0] == '/')
        return under(path);
    /* Relative: against the working folder or the given folder descriptor. */
    char base[PATH_MAX];
    if (dirfd == AT_FDCWD) {
        if (!getcwd(base, sizeof base))
            return 0;
    } else {
        char link[64];
        snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
        const ssize_t n = readlink(link, base, sizeof base - 1);
        if (n <= 0)
            return 0;
        base[n] = '\0';
    }
    return under(base);
}

static int fdUnder(int fd) {
    char link[64], target[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, target, sizeof target - 1);
    if (n <= 0)
        return 0;
    target[n] = '\0';
    return under(target);
}

static const char* fdName(int fd) {
    static __thread char target[PATH_MAX];
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, target, sizeof target - 1);
    target[n > 0 ? n : 0] = '\0';
    return target;
}

/* Counts one call that changes a file under the folder; dies when it is the k-th. */
static void point(int counts, const char* call, int fd, const char* path) {
    if (!counts || !atomic_load(&armed))
        return;
    const long k = atomic_fetch_add(&counted, 1) + 1;
    if (getenv("KIVORA_KILL_TRACE"))
        fprintf(stderr, "kill point %ld: %s %s\n", k, call, path ? path : fdName(fd));
    const char* at = getenv("KIVORA_KILL_AT");
    if (at && atol(at) == k)
        kill(getpid(), SIGKILL);
}

#define NEXT(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

void kivora_kill_arm(int on) {
    atomic_store(&armed, on);
}
long kivora_kill_count(void) {
    return atomic_load(&counted);
}

ssize_t write(int fd, const void* buf, size_t n) {
    point(fdUnder(fd), "write", fd, NULL);
    return NEXT(write)(fd, buf, n);
}
ssize_t pwrite(int fd, const void* buf, size_t n, off_t at) {
    point(fdUnder(fd), "pwrite", fd, NULL);
    return NEXT(pwrite)(fd, buf, n, at);
}
ssize_t pwrite64(int fd, const void* buf, size_t n, off64_t at) {
    point(fdUnder(fd), "pwrite64", fd, NULL);
    return NEXT(pwrite64)(fd, buf, n, at);
}
ssize_t writev(int fd, const struct iovec* v, int count) {
    point(fdUnder(fd), "writev", fd, NULL);
    return NEXT(writev)(fd, v, count);
}
int ftruncate(int fd, off_t size) {
    point(fdUnder(fd), "ftruncate", fd, NULL);
    return NEXT(ftruncate)(fd, size);
}
int ftruncate64(int fd, off64_t size) {
    point(fdUnder(fd), "ftruncate64", fd, NULL);
    return NEXT(ftruncate64)(fd, size);
}
int fsync(int fd) {
    point(fdUnder(fd), "fsync", fd, NULL);
    return NEXT(fsync)(fd);
}
int fdatasync(int fd) {
    point(fdUnder(fd), "fdatasync", fd, NULL);
    return NEXT(fdatasync)(fd);
}
int rename(const char* from, const char* to) {
    point(pathUnder(AT_FDCWD, from) || pathUnder(AT_FDCWD, to), "rename", -1, to);
    return NEXT(rename)(from, to);
}
int renameat(int fromDir, const char* from, int toDir, const char* to) {
    point(pathUnder(fromDir, from) || pathUnder(toDir, to), "renameat", -1, to);
    return NEXT(renameat)(fromDir, from, toDir, to);
}
int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
    point(pathUnder(fromDir, from) || pathUnder(toDir, to), "renameat2", -1, to);
    return NEXT(renameat2)(fromDir, from, toDir, to, flags);
}
int unlink(const char* path) {
    point(pathUnder(AT_FDCWD, path), "unlink", -1, path);
    return NEXT(unlink)(path);
}
int unlinkat(int dir, const char* path, int flags) {
    point(pathUnder(dir, path), "unlinkat", -1, path);
    return NEXT(unlinkat)(dir, path, flags);
}
