#include "FSPlatform.h"

#include <cstdlib>
#include <mutex>

#include "sim/FSSimWorld.h"
#include "sim/FSSimulation.h"

namespace {

struct FSPlatformState {
  std::mutex Mutex;
  // Created on first use, kept until the process ends.
  std::shared_ptr<IFSPlatformBackend> pOsBackend;
  // The process's share of the backend in use; null until chosen.
  std::shared_ptr<IFSPlatformBackend> pInUse;
  std::string SelectionError;
};

FSPlatformState& PrivateState() {
  static FSPlatformState* pState = new FSPlatformState();  // never destroyed: used by late traces
  return *pState;
}

const std::shared_ptr<IFSPlatformBackend>& PrivateOsBackendLocked(FSPlatformState& State) {
  if (!State.pOsBackend) State.pOsBackend = FSPlatformOsBackendCreate();
  return State.pOsBackend;
}

// Lock held: the backend RADUVID_SIMULATION asks for, else the OS backend.
std::shared_ptr<IFSPlatformBackend> PrivateBackendChooseLocked(FSPlatformState& State) {
  const char* pSetting = std::getenv("RADUVID_SIMULATION");
  if (pSetting == nullptr || *pSetting == '\0') return PrivateOsBackendLocked(State);
  std::string Error;
  std::shared_ptr<FSSimWorld> pWorld = FSSimulation::WorldFromSetting(pSetting, &Error);
  if (!pWorld) {
    State.SelectionError = "RADUVID_SIMULATION: " + Error;
    pWorld = std::make_shared<FSSimWorld>();
  }
  return FSSimulation::BackendCreate(pWorld);
}

}  // namespace

namespace FSPlatform {

std::shared_ptr<IFSPlatformBackend> BackendGet() {
  FSPlatformState& State = PrivateState();
  std::lock_guard<std::mutex> Lock(State.Mutex);
  if (!State.pInUse) State.pInUse = PrivateBackendChooseLocked(State);
  return State.pInUse;
}

IFSPlatformBackend& OsBackend() {
  FSPlatformState& State = PrivateState();
  std::lock_guard<std::mutex> Lock(State.Mutex);
  return *PrivateOsBackendLocked(State);
}

void BackendInstall(std::shared_ptr<IFSPlatformBackend> pBackend) {
  FSPlatformState& State = PrivateState();
  std::shared_ptr<IFSPlatformBackend> pReplaced;
  {
    std::lock_guard<std::mutex> Lock(State.Mutex);
    pReplaced = std::move(State.pInUse);
    State.pInUse = pBackend ? std::move(pBackend) : PrivateOsBackendLocked(State);
  }
  // A backend nobody else holds ends here, outside the lock: its end may
  // trace, and tracing asks for the backend in use.
  pReplaced.reset();
}

std::string BackendSelectionErrorGet() {
  FSPlatformState& State = PrivateState();
  std::lock_guard<std::mutex> Lock(State.Mutex);
  return State.SelectionError;
}

}  // namespace FSPlatform
