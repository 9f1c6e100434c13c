// The Windows backend: the real device sets, device I/O, registry, debug
// output and clock. Private to platform/win32/.
#pragma once

#include "../FSPlatform.h"
#include "FSWinDebugOutput.h"
#include "FSWinDeviceSet.h"
#include "FSWinFileIo.h"
#include "FSWinRegistry.h"

// The facilities hold no state of their own: every handle they give out is
// a Windows handle, valid with any instance of the backend.
class FSWinBackend final : public IFSPlatformBackend {
 public:
  const char* Name() const override;
  IFSPlatformDeviceSet& DeviceSet() override;
  IFSPlatformFileIo& FileIo() override;
  IFSPlatformRegistry& Registry() override;
  IFSPlatformDebugOutput& DebugOutput() override;
  IFSPlatformClock& Clock() override;

 private:
  FSWinDeviceSet m_DeviceSet;
  FSWinFileIo m_FileIo;
  FSWinRegistry m_Registry;
  FSWinDebugOutput m_DebugOutput;
  FSPlatformOsClock m_Clock;
};
