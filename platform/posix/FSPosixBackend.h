// The POSIX backend: the facilities of the platform seam on Linux and
// other POSIX systems.
#pragma once

#include "../FSPlatform.h"
#include "FSPosixDebugOutput.h"
#include "FSPosixDeviceSet.h"
#include "FSPosixFileIo.h"
#include "FSPosixRegistryFile.h"

class FSPosixBackend final : public IFSPlatformBackend {
 public:
  // The registry file is RegistryPath (FSPosixRegistryFile::DefaultPathGet
  // for the OS backend).
  explicit FSPosixBackend(std::string RegistryPath);

  const char* Name() const override { return "posix"; }
  IFSPlatformDeviceSet& DeviceSet() override { return m_DeviceSet; }
  IFSPlatformFileIo& FileIo() override { return m_FileIo; }
  IFSPlatformRegistry& Registry() override { return m_Registry; }
  IFSPlatformDebugOutput& DebugOutput() override { return m_DebugOutput; }
  IFSPlatformClock& Clock() override { return m_Clock; }

  // The registry with its file-specific calls (LoadErrorGet, PathGet).
  FSPosixRegistryFile& RegistryFile() { return m_Registry; }

 private:
  FSPosixDeviceSet m_DeviceSet;
  FSPosixFileIo m_FileIo;
  FSPosixRegistryFile m_Registry;
  FSPosixDebugOutput m_DebugOutput;
  FSPlatformOsClock m_Clock;
};
