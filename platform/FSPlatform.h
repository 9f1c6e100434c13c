// The platform layer: one seam between the module and the operating system.
//
// A backend bundles the facilities that differ between a real machine and a
// simulated rig: device information sets, device I/O, the registry, the
// debug output and the clock. Threads, events and locks are OS primitives
// shared by every backend (FSPlatformSync.h, FSPlatformLock.h); a backend's
// clock creates the threads and measures the timed waits
// (FSPlatformClock.h).
//
// Backends are shared: every object that holds a handle of a backend (a
// device, its HID channel, its configuration store, a filter driver request,
// a device information set) holds the backend itself from
// FSPlatform::BackendGet for its whole life, so that installing another
// backend never redirects its calls. A replaced backend lives as long as
// some object holds it.
#pragma once

#include <memory>
#include <string>

#include "FSPlatformClock.h"
#include "FSPlatformDebugOutput.h"
#include "FSPlatformDeviceSet.h"
#include "FSPlatformFileIo.h"
#include "FSPlatformRegistry.h"

// Every facility may be used from any thread, for as long as the backend
// lives.
class IFSPlatformBackend {
 public:
  virtual ~IFSPlatformBackend() = default;
  virtual const char* Name() const = 0;
  virtual IFSPlatformDeviceSet& DeviceSet() = 0;
  virtual IFSPlatformFileIo& FileIo() = 0;
  virtual IFSPlatformRegistry& Registry() = 0;
  virtual IFSPlatformDebugOutput& DebugOutput() = 0;
  virtual IFSPlatformClock& Clock() = 0;
};

namespace FSPlatform {

// The backend in use, shared with the caller; never null. Chosen on first
// use: the simulator when the setting RADUVID_SIMULATION names a rig file
// (or "default" for the built-in rig), else the OS backend. Any thread; it
// blocks only while another thread chooses or installs a backend. A caller
// holds the answer for as long as it uses the backend, a single call
// included (FSPlatform::BackendGet()->FileIo().FileClose(h) holds it for
// the call).
std::shared_ptr<IFSPlatformBackend> BackendGet();

// The OS backend (Windows or POSIX), whatever is in use. It lives until the
// process ends.
IFSPlatformBackend& OsBackend();

// Puts a backend in use for the whole process; null goes back to the OS
// backend. Objects built before keep the backend they hold; the process
// gives up its own share of the replaced one. Any thread.
void BackendInstall(std::shared_ptr<IFSPlatformBackend> pBackend);

// Why the backend named by RADUVID_SIMULATION could not be built (empty
// when it was, or when none was named). The simulator then runs an empty
// world.
std::string BackendSelectionErrorGet();

}  // namespace FSPlatform

// The OS backend of this build; defined once per OS in platform/<os>/.
std::unique_ptr<IFSPlatformBackend> FSPlatformOsBackendCreate();
