// Debug output: where the trace goes.
#pragma once

#include "FSPlatformTypes.h"

class IFSPlatformDebugOutput {
 public:
  // OutputDebugStringW: writes one terminated UTF-16 string as it is, with
  // nothing added. Any thread; never blocks for long.
  virtual void DebugStringWrite(const FS_WCHAR* pText) = 0;

 protected:
  ~IFSPlatformDebugOutput() = default;
};
