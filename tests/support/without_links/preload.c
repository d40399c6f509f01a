// A stand-in, preloaded into a program (LD_PRELOAD), for a file system
// without hard links and without a rename that refuses to replace (exFAT,
// vfat, many network mounts): link and linkat fail with EPERM, and renameat2
// with flags fails with EINVAL. With CORVANE_KILL_AT_RENAME set to a file
// name, the program kills itself (SIGKILL) just before it renames anything
// to that name: a kill at the worst moment of a placing.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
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
