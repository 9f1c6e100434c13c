// Debug output on OutputDebugStringW. Private to platform/win32/.
#pragma once

#include "../FSPlatformDebugOutput.h"

class FSWinDebugOutput final : public IFSPlatformDebugOutput {
 public:
  void DebugStringWrite(const FS_WCHAR* pText) override;
};
