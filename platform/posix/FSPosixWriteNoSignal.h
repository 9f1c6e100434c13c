// write(2) that never raises SIGPIPE.
#pragma once

#include <sys/types.h>

#include <cstddef>

// Like write(), but a pipe or socket with no reader answers -1 with EPIPE
// instead of raising SIGPIPE, whatever the process does with that signal: a
// library must not end its host for a closed pipe. Keeps errno of the write.
ssize_t FSPosixWriteNoSignal(int Fd, const void* pData, size_t Size);
