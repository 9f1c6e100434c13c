// Result codes of every interface operation that answers a code.
#pragma once

#include <cstdint>

enum : int32_t {
  FS_ERROR_SUCCESS = 0,
  FS_ERROR_INVALID_PARAMETER = -1,
  FS_ERROR_NOT_SUPPORTED = -3,
  FS_ERROR_OUT_OF_MEMORY = -5,
  FS_ERROR_FAILED = -6,
  FS_ERROR_INVALID_HANDLE = -7,
  FS_ERROR_UNKNOWN_COMMAND = -8,
  FS_ERROR_NOT_AVAILABLE = -9,
  FS_ERROR_OUT_OF_RANGE = -100,
};
