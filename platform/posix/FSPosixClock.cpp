// The clock and sleep on POSIX.
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "../FSPlatformClock.h"
#include "../FSPlatformTypes.h"

uint64_t FSPlatformTickCountGet() {
  // The clock the waits' time-outs run on; it never goes back.
  timespec Now;
  clock_gettime(CLOCK_MONOTONIC, &Now);
  return static_cast<uint64_t>(Now.tv_sec) * 1000u + static_cast<uint64_t>(Now.tv_nsec) / 1000000u;
}

void FSPlatformSleep(uint32_t Milliseconds) {
  if (Milliseconds == 0) {
    sched_yield();  // gives up the rest of the time slice, as Sleep(0) does
    return;
  }
  if (Milliseconds == FS_SYS_INFINITE) {
    for (;;) pause();
  }
  // An absolute deadline, so that signals neither shorten nor stretch it.
  timespec Deadline;
  clock_gettime(CLOCK_MONOTONIC, &Deadline);
  Deadline.tv_sec += static_cast<time_t>(Milliseconds / 1000u);
  Deadline.tv_nsec += static_cast<long>(Milliseconds % 1000u) * 1000000L;
  if (Deadline.tv_nsec >= 1000000000L) {
    Deadline.tv_sec += 1;
    Deadline.tv_nsec -= 1000000000L;
  }
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &Deadline, nullptr) == EINTR) {
  }
}
