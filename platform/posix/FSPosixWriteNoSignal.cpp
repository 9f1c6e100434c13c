#include "FSPosixWriteNoSignal.h"

#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

ssize_t FSPosixWriteNoSignal(int Fd, const void* pData, size_t Size) {
  // The signal is blocked for the call; one the write raised is taken off
  // the thread again, one that was already pending stays.
  sigset_t Pipe;
  sigset_t Previous;
  sigemptyset(&Pipe);
  sigaddset(&Pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &Pipe, &Previous);
  sigset_t Pending;
  sigemptyset(&Pending);
  sigpending(&Pending);
  const bool bWasPending = sigismember(&Pending, SIGPIPE) == 1;

  const ssize_t Written = ::write(Fd, pData, Size);
  const int Error = errno;
  if (Written < 0 && Error == EPIPE && !bWasPending) {
    const timespec NoWait = {0, 0};
    while (sigtimedwait(&Pipe, nullptr, &NoWait) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &Previous, nullptr);
  errno = Error;
  return Written;
}
