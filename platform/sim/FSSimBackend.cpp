// The simulator behind the platform seam.
#include <memory>
#include <string>

#include "../FSPlatform.h"
#include "FSSimRig.h"
#include "FSSimWorld.h"
#include "FSSimulation.h"

namespace {

class FSSimBackend : public IFSPlatformBackend {
 public:
  // pWorld must not be null, since the accessors below dereference it unchecked; BackendCreate
  // turns a null world away before it gets here.
  explicit FSSimBackend(std::shared_ptr<FSSimWorld> pWorld) : m_pWorld(std::move(pWorld)) {}

  const char* Name() const override { return "simulator"; }
  IFSPlatformDeviceSet& DeviceSet() override { return m_pWorld->DeviceSet(); }
  IFSPlatformFileIo& FileIo() override { return m_pWorld->FileIo(); }
  IFSPlatformRegistry& Registry() override { return m_pWorld->Registry(); }
  IFSPlatformDebugOutput& DebugOutput() override { return m_pWorld->DebugOutput(); }
  IFSPlatformClock& Clock() override { return m_pWorld->Clock(); }

  const std::shared_ptr<FSSimWorld>& World() const { return m_pWorld; }

 private:
  // Shared ownership keeps the world alive as long as the backend, even after the creator has let
  // go of it.
  std::shared_ptr<FSSimWorld> m_pWorld;
};

}  // namespace

namespace FSSimulation {

std::shared_ptr<IFSPlatformBackend> BackendCreate(std::shared_ptr<FSSimWorld> pWorld) {
  if (!pWorld) return nullptr;
  return std::make_shared<FSSimBackend>(std::move(pWorld));
}

// The exact word "default" picks the built-in rig, and any other non-empty value is taken as a
// path, so a rig file of that name needs a form such as "./default".
std::shared_ptr<FSSimWorld> WorldFromSetting(const std::string& Value, std::string* pError) {
  if (Value == "default") return FSSimRig::DefaultWorldCreate();
  if (Value.empty()) {
    if (pError) *pError = "no rig named (\"default\" or the path of a rig file)";
    return nullptr;
  }
  return FSSimRig::WorldFromFile(Value, pError);
}

// A null world is passed on to BackendInstall as a null backend.
void Install(std::shared_ptr<FSSimWorld> pWorld) {
  FSPlatform::BackendInstall(BackendCreate(std::move(pWorld)));
}

std::shared_ptr<FSSimWorld> WorldOf(const std::shared_ptr<IFSPlatformBackend>& pBackend) {
  // The cast gives null both for a null backend and for one of another type, so either ends as a
  // null world.
  auto* pSimBackend = dynamic_cast<FSSimBackend*>(pBackend.get());
  return pSimBackend ? pSimBackend->World() : nullptr;
}

std::shared_ptr<FSSimWorld> WorldInUse() { return WorldOf(FSPlatform::BackendGet()); }

}  // namespace FSSimulation
