/*
 * Hands out references to the backend's own member facilities, so a reference stays valid only
 * while the backend that the factory returned in a unique_ptr is alive.
 */
#include "FSWinBackend.h"

const char* FSWinBackend::Name() const { return "win32"; }

IFSPlatformDeviceSet& FSWinBackend::DeviceSet() { return m_DeviceSet; }

IFSPlatformFileIo& FSWinBackend::FileIo() { return m_FileIo; }

IFSPlatformRegistry& FSWinBackend::Registry() { return m_Registry; }

IFSPlatformDebugOutput& FSWinBackend::DebugOutput() { return m_DebugOutput; }

IFSPlatformClock& FSWinBackend::Clock() { return m_Clock; }

std::unique_ptr<IFSPlatformBackend> FSPlatformOsBackendCreate() {
  return std::unique_ptr<IFSPlatformBackend>(new FSWinBackend());
}
