// errno values of device nodes as the system error codes the platform
// layer answers.
#pragma once

#include "../FSPlatformTypes.h"

// Windows codes the POSIX backend answers that the module has no name for.
enum : uint32_t {
  FS_POSIX_ERROR_TOO_MANY_OPEN_FILES = 4,
  FS_POSIX_ERROR_NOT_FOUND = 1168,
};

// The closest system error code for an errno value; 0 gives success and
// anything unknown FS_SYS_ERROR_GEN_FAILURE.
uint32_t FSPosixErrorFromErrno(int Error);
