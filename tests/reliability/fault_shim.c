/* Fails the n-th file operation under one folder, for fault-injection runs of
 * the real binaries (LD_PRELOAD).
 *
 *   NCFAULT_DIR    absolute folder whose files count (required)
 *   NCFAULT_AT     1-based number of the operation to fail; 0 counts only
 *   NCFAULT_ERRNO  errno of that failure (default ENOSPC)
 *   NCFAULT_AFTER  errno of every later operation; 0 (default) lets them pass
 *   NCFAULT_LOG    file that gets one line per counted operation
 *   NCFAULT_KILL   number of the operation before which the process kills itself
 *
 * Counted: opening a file for writing, write, fsync/fdatasync, rename, link
 * and unlink, each on a path (or an fd open on a path) under NCFAULT_DIR. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

static const char *Dir;
static size_t DirLen;
static long At, KillAt, Count;
static int FirstErr = ENOSPC, AfterErr;
static int LogFd = -1;
static int Ready;

static void Setup(void) {
  if (Ready)
    return;
  Ready = 1;
  Dir = getenv("NCFAULT_DIR");
  DirLen = Dir ? strlen(Dir) : 0;
  const char *S = getenv("NCFAULT_AT");
  At = S ? atol(S) : 0;
  S = getenv("NCFAULT_ERRNO");
  if (S)
    FirstErr = atoi(S);
  S = getenv("NCFAULT_AFTER");
  if (S)
    AfterErr = atoi(S);
  S = getenv("NCFAULT_KILL");
  KillAt = S ? atol(S) : 0;
  S = getenv("NCFAULT_LOG");
  if (S) {
    int (*RealOpen)(const char *, int, ...) = (int (*)(const char *, int, ...))dlsym(RTLD_NEXT, "open");
    LogFd = RealOpen(S, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  }
}

static int Under(const char *Path) {
  if (!Dir || !Path)
    return 0;
  char Abs[PATH_MAX];
  if (Path[0] != '/') {
    if (!getcwd(Abs, sizeof Abs))
      return 0;
    size_t L = strlen(Abs);
    snprintf(Abs + L, sizeof Abs - L, "/%s", Path);
    Path = Abs;
  }
  return strncmp(Path, Dir, DirLen) == 0 && (Path[DirLen] == '/' || Path[DirLen] == 0);
}

static int FdUnder(int Fd) {
  char Link[64], Path[PATH_MAX];
  snprintf(Link, sizeof Link, "/proc/self/fd/%d", Fd);
  ssize_t N = readlink(Link, Path, sizeof Path - 1);
  if (N <= 0)
    return 0;
  Path[N] = 0;
  return Under(Path);
}

/* Counts one operation; returns the errno to fail it with, or 0. */
static int Fault(const char *Op, const char *Path) {
  long N = ++Count;
  if (KillAt > 0 && N == KillAt)
    kill(getpid(), SIGKILL);
  int Err = 0;
  if (At > 0 && N == At)
    Err = FirstErr;
  else if (At > 0 && N > At)
    Err = AfterErr;
  if (LogFd >= 0) {
    char Line[PATH_MAX + 64];
    int L = snprintf(Line, sizeof Line, "%ld %s %s%s\n", N, Op, Path ? Path : "", Err ? " FAILED" : "");
    if (L > 0)
      (void)!write(LogFd, Line, (size_t)L < sizeof Line ? (size_t)L : sizeof Line - 1);
  }
  return Err;
}

#define REAL(Name)                                                                                     \
  static __typeof__(&Name) Real_##Name;                                                                        \
  if (!Real_##Name)                                                                                            \
  Real_##Name = (__typeof__(&Name))dlsym(RTLD_NEXT, #Name)

static int Writes(int Flags) { return (Flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0; }

static int OpenCommon(const char *Op, const char *Path, int Flags) {
  Setup();
  if (!Writes(Flags) || !Under(Path))
    return 0;
  return Fault(Op, Path);
}

static mode_t ModeOf(int Flags, va_list Ap) {
  return (Flags & (O_CREAT | O_TMPFILE)) ? (mode_t)va_arg(Ap, int) : 0;
}

int open(const char *Path, int Flags, ...) {
  va_list Ap;
  va_start(Ap, Flags);
  mode_t Mode = ModeOf(Flags, Ap);
  va_end(Ap);
  int Err = OpenCommon("open", Path, Flags);
  if (Err) {
    errno = Err;
    return -1;
  }
  REAL(open);
  return Real_open(Path, Flags, Mode);
}

int open64(const char *Path, int Flags, ...) {
  va_list Ap;
  va_start(Ap, Flags);
  mode_t Mode = ModeOf(Flags, Ap);
  va_end(Ap);
  int Err = OpenCommon("open", Path, Flags);
  if (Err) {
    errno = Err;
    return -1;
  }
  REAL(open64);
  return Real_open64(Path, Flags, Mode);
}

int openat(int DirFd, const char *Path, int Flags, ...) {
  va_list Ap;
  va_start(Ap, Flags);
  mode_t Mode = ModeOf(Flags, Ap);
  va_end(Ap);
  int Err = DirFd == AT_FDCWD || Path[0] == '/' ? OpenCommon("open", Path, Flags) : 0;
  if (Err) {
    errno = Err;
    return -1;
  }
  REAL(openat);
  return Real_openat(DirFd, Path, Flags, Mode);
}

int openat64(int DirFd, const char *Path, int Flags, ...) {
  va_list Ap;
  va_start(Ap, Flags);
  mode_t Mode = ModeOf(Flags, Ap);
  va_end(Ap);
  int Err = DirFd == AT_FDCWD || Path[0] == '/' ? OpenCommon("open", Path, Flags) : 0;
  if (Err) {
    errno = Err;
    return -1;
  }
  REAL(openat64);
  return Real_openat64(DirFd, Path, Flags, Mode);
}

ssize_t write(int Fd, const void *Buf, size_t N) {
  Setup();
  if (Fd > 2 && Fd != LogFd && FdUnder(Fd)) {
    int Err = Fault("write", NULL);
    if (Err) {
      errno = Err;
      return -1;
    }
  }
  REAL(write);
  return Real_write(Fd, Buf, N);
}

static int SyncCommon(const char *Op, int Fd) {
  Setup();
  return FdUnder(Fd) ? Fault(Op, NULL) : 0;
}

int fsync(int Fd) {
  int Err = SyncCommon("fsync", Fd);
  if (Err) {
    errno = Err;
    return -1;
  }
  REAL(fsync);
  return Real_fsync(Fd);
}

int fdatasync(int Fd) {
  int Err = SyncCommon("fdatasync", Fd);
  if (Err) {
    errno = Err;
    return -1;
  }
  REAL(fdatasync);
  return Real_fdatasync(Fd);
}

static int PathOp(const char *Op, const char *A, const char *B) {
  Setup();
  return Under(A) || Under(B) ? Fault(Op, A) : 0;
}

int rename(const char *From, const char *To) {
  int Err = PathOp("rename", From, To);
  if (Err) {
    errno = Err;
    return -1;
  }
  REAL(rename);
  return Real_rename(From, To);
}

int renameat(int Fd1, const char *From, int Fd2, const char *To) {
  int Err = PathOp("rename", From, To);
  if (Err) {
    errno = Err;
    return -1;
  }
  REAL(renameat);
  return Real_renameat(Fd1, From, Fd2, To);
}

int renameat2(int Fd1, const char *From, int Fd2, const char *To, unsigned Flags) {
  int Err = PathOp("rename", From, To);
  if (Err) {
    errno = Err;
    return -1;
  }
  REAL(renameat2);
  return Real_renameat2(Fd1, From, Fd2, To, Flags);
}

int link(const char *From, const char *To) {
  int Err = PathOp("link", From, To);
  if (Err) {
    errno = Err;
    return -1;
  }
  REAL(link);
  return Real_link(From, To);
}

int unlink(const char *Path) {
  int Err = PathOp("unlink", Path, NULL);
  if (Err) {
    errno = Err;
    return -1;
  }
  REAL(unlink);
  return Real_unlink(Path);
}

int unlinkat(int Fd, const char *Path, int Flags) {
  int Err = PathOp("unlink", Path, NULL);
  if (Err) {
    errno = Err;
    return -1;
  }
  REAL(unlinkat);
  return Real_unlinkat(Fd, Path, Flags);
}
