// Debug output on POSIX: standard error.
#pragma once

#include "../FSPlatformDebugOutput.h"

class FSPosixDebugOutput final : public IFSPlatformDebugOutput {
 public:
  // The text in UTF-8, in one write where the system allows, so that lines
  // of different threads do not mix.
  void DebugStringWrite(const FS_WCHAR* pText) override;
};
