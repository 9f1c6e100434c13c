#include "FSPlatform.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "sim/FSSimWorld.h"
#include "sim/FSSimulation.h"

namespace {

struct FSPlatformState {
  std::mutex Mutex;
  std::unique_ptr<IFSPlatformBackend> pOsBackend;
  // Every backend ever installed stays alive: a device or handle opened on
  // it may outlive the switch.
  std::vector<std::shared_ptr<IFSPlatformBackend>> Installed;
  std::atomic<IFSPlatformBackend*> pInUse{nullptr};
  std::string SelectionError;
};

FSPlatformState& PrivateState() {
  static FSPlatformState* pState = new FSPlatformState();  // never destroyed: used by late traces
  return *pState;
}

IFSPlatformBackend& PrivateOsBackendLocked(FSPlatformState& State) {
  if (!State.pOsBackend) State.pOsBackend = FSPlatformOsBackendCreate();
  return *State.pOsBackend;
}

}  // namespace

namespace FSPlatform {

IFSPlatformBackend& Backend() {
  FSPlatformState& State = PrivateState();
  if (IFSPlatformBackend* pBackend = State.pInUse.load(std::memory_order_acquire)) return *pBackend;

  std::lock_guard<std::mutex> Lock(State.Mutex);
  if (IFSPlatformBackend* pBackend = State.pInUse.load(std::memory_order_acquire)) return *pBackend;

  IFSPlatformBackend* pChosen = nullptr;
  const char* pSetting = std::getenv("RADUVID_SIMULATION");
  if (pSetting != nullptr && *pSetting != '\0') {
    std::string Error;
    std::shared_ptr<FSSimWorld> pWorld = FSSimulation::WorldFromSetting(pSetting, &Error);
    if (!pWorld) {
      State.SelectionError = "RADUVID_SIMULATION: " + Error;
      pWorld = std::make_shared<FSSimWorld>();
    }
    State.Installed.push_back(FSSimulation::BackendCreate(pWorld));
    pChosen = State.Installed.back().get();
  } else {
    pChosen = &PrivateOsBackendLocked(State);
  }
  State.pInUse.store(pChosen, std::memory_order_release);
  return *pChosen;
}

IFSPlatformBackend& OsBackend() {
  FSPlatformState& State = PrivateState();
  std::lock_guard<std::mutex> Lock(State.Mutex);
  return PrivateOsBackendLocked(State);
}

void BackendInstall(std::shared_ptr<IFSPlatformBackend> pBackend) {
  FSPlatformState& State = PrivateState();
  std::lock_guard<std::mutex> Lock(State.Mutex);
  IFSPlatformBackend* pChosen = nullptr;
  if (pBackend) {
    State.Installed.push_back(std::move(pBackend));
    pChosen = State.Installed.back().get();
  } else {
    pChosen = &PrivateOsBackendLocked(State);
  }
  State.pInUse.store(pChosen, std::memory_order_release);
}

std::string BackendSelectionErrorGet() {
  FSPlatformState& State = PrivateState();
  std::lock_guard<std::mutex> Lock(State.Mutex);
  return State.SelectionError;
}

}  // namespace FSPlatform
