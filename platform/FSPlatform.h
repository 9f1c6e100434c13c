// The platform layer: one seam between the module and the operating system.
//
// A backend bundles the facilities that differ between a real machine and a
// simulated rig: device information sets, device I/O, the registry and the
// debug output. Threads, events, locks and the clock are OS primitives used
// by every backend (FSPlatformSync.h, FSPlatformLock.h, FSPlatformClock.h).
#pragma once

#include <memory>
#include <string>

#include "FSPlatformDebugOutput.h"
#include "FSPlatformDeviceSet.h"
#include "FSPlatformFileIo.h"
#include "FSPlatformRegistry.h"

class IFSPlatformBackend {
 public:
  virtual ~IFSPlatformBackend() = default;
  virtual const char* Name() const = 0;
  virtual IFSPlatformDeviceSet& DeviceSet() = 0;
  virtual IFSPlatformFileIo& FileIo() = 0;
  virtual IFSPlatformRegistry& Registry() = 0;
  virtual IFSPlatformDebugOutput& DebugOutput() = 0;
};

namespace FSPlatform {

// The backend in use. Chosen on first use: the simulator when the setting
// RADUVID_SIMULATION names a rig file (or "default" for the built-in rig),
// else the OS backend. Thread-safe.
IFSPlatformBackend& Backend();

// The OS backend (Windows or POSIX), whatever is in use.
IFSPlatformBackend& OsBackend();

// Puts a backend in use for the whole process; null goes back to the OS
// backend. Meant to be called before devices are opened (tests switch
// between worlds with no device open). A replaced backend is kept alive
// until the process ends, so that nothing left holding it dangles.
void BackendInstall(std::shared_ptr<IFSPlatformBackend> pBackend);

// Why the backend named by RADUVID_SIMULATION could not be built (empty
// when it was, or when none was named). The simulator then runs an empty
// world.
std::string BackendSelectionErrorGet();

inline IFSPlatformDeviceSet& DeviceSet() { return Backend().DeviceSet(); }
inline IFSPlatformFileIo& FileIo() { return Backend().FileIo(); }
inline IFSPlatformRegistry& Registry() { return Backend().Registry(); }
inline IFSPlatformDebugOutput& DebugOutput() { return Backend().DebugOutput(); }

}  // namespace FSPlatform

// The OS backend of this build; defined once per OS in platform/<os>/.
std::unique_ptr<IFSPlatformBackend> FSPlatformOsBackendCreate();
