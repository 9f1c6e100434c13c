// Entry points of the simulator: building a simulated backend and putting
// it in use.
#pragma once

#include <memory>
#include <string>

#include "../FSPlatform.h"

class FSSimWorld;

namespace FSSimulation {

// The backend over a world: its device information sets, device I/O,
// registry, debug output and clock are the world's. The backend holds the
// world: a world lives as long as some object holds its backend.
std::shared_ptr<IFSPlatformBackend> BackendCreate(std::shared_ptr<FSSimWorld> pWorld);

// Builds the world for a value of the RADUVID_SIMULATION setting: "default"
// for the built-in rig, else the path of a JSON rig file. On failure answers
// null and says why in *pError.
std::shared_ptr<FSSimWorld> WorldFromSetting(const std::string& Value, std::string* pError);

// Puts the world in use for the whole process (FSPlatform::BackendInstall).
void Install(std::shared_ptr<FSSimWorld> pWorld);

// The world behind a backend, or null when it is not a simulated one.
std::shared_ptr<FSSimWorld> WorldOf(const std::shared_ptr<IFSPlatformBackend>& pBackend);

// The world in use, or null when the simulator is not in use.
std::shared_ptr<FSSimWorld> WorldInUse();

}  // namespace FSSimulation
