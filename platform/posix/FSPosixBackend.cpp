/*
 * Builds the POSIX backend on a given registry path, or the default one for the OS.
 */
#include "FSPosixBackend.h"

FSPosixBackend::FSPosixBackend(std::string RegistryPath) : m_Registry(std::move(RegistryPath)) {}

std::unique_ptr<IFSPlatformBackend> FSPlatformOsBackendCreate() {
  return std::unique_ptr<IFSPlatformBackend>(
      new FSPosixBackend(FSPosixRegistryFile::DefaultPathGet()));
}
