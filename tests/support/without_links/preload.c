// A stand-in, preloaded into a program (LD_PRELOAD), for a file system
// without hard links and without a rename that refuses to replace (exFAT,
// vfat, many network mounts): link and linkat fail with EPERM, and renameat2
// with flags fails with EINVAL. With CORVANE_KILL_AT_RENAME set to a file
// name, the program kills itself (SIGKILL) just before it renames anything
// to that name: a kill at the worst moment of a placing. With
// CORVANE_KILL_AFTER_CLAIM set to a file name, it kills itself just after it
// has made a new file of that name (an open with O_CREAT and O_EXCL): a
// kill between claiming a name and telling the claim.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static void killBeforeRenameTo(const char* path) {
  const char* chosen = getenv("CORVANE_KILL_AT_RENAME");
  if (!chosen || !*chosen || !path) return;
  const char* slash = strrchr(path, '/');
  if (strcmp(slash ? slash + 1 : path, chosen) == 0) raise(SIGKILL);
}

int link(const char* from, const char* to) {
  (void)from;
  (void)to;
  errno = EPERM;
  return -1;
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
  (void)fromDir;
  (void)from;
  (void)toDir;
  (void)to;
  (void)flags;
  errno = EPERM;
  return -1;
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) {
  if (flags != 0) {
    errno = EINVAL;
    return -1;
  }
  killBeforeRenameTo(to);
  int (*real)(int, const char*, int, const char*) =
      (int (*)(int, const char*, int, const char*))dlsym(RTLD_NEXT, "renameat");
  return real(fromDir, from, toDir, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
  killBeforeRenameTo(to);
  int (*real)(int, const char*, int, const char*) =
      (int (*)(int, const char*, int, const char*))dlsym(RTLD_NEXT, "renameat");
  return real(fromDir, from, toDir, to);
}

int rename(const char* from, const char* to) {
  killBeforeRenameTo(to);
  int (*real)(const char*, const char*) = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
  return real(from, to);
}

static int killAfterClaim(const char* path, int flags, int fd) {
  const char* chosen = getenv("CORVANE_KILL_AFTER_CLAIM");
  if (fd < 0 || !chosen || !*chosen || !path || (flags & (O_CREAT | O_EXCL)) != (O_CREAT | O_EXCL))
    return fd;
  const char* slash = strrchr(path, '/');
  if (strcmp(slash ? slash + 1 : path, chosen) == 0) raise(SIGKILL);
  return fd;
}

static mode_t modeOf(int flags, va_list args) {
  return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(args, int) : 0;
}

#define OPEN_AS(name)                                                                    \
  int name(const char* path, int flags, ...) {                                                 \
    va_list args;                                                                              \
    va_start(args, flags);                                                                     \
    const mode_t mode = modeOf(flags, args);                                                   \
    va_end(args);                                                                              \
    int (*real)(const char*, int, ...) = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, #name); \
    return killAfterClaim(path, flags, real(path, flags, mode));                               \
  }
OPEN_AS(open)
OPEN_AS(open64)

#define OPENAT_AS(name)                                                                          \
  int name(int dir, const char* path, int flags, ...) {                                          \
    va_list args;                                                                                \
    va_start(args, flags);                                                                       \
    const mode_t mode = modeOf(flags, args);                                                     \
    va_end(args);                                                                                \
    int (*real)(int, const char*, int, ...) = (int (*)(int, const char*, int, ...))dlsym(RTLD_NEXT, #name); \
    return killAfterClaim(path, flags, real(dir, path, flags, mode));                            \
  }
OPENAT_AS(openat)
OPENAT_AS(openat64)
