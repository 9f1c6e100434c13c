// Rig files come from users: any text must give a world or a reason, never
// a crash. A world that loads must describe itself as a rig that loads again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/sim/FSSimRig.h"
#include "platform/sim/FSSimWorld.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t Size) {
  const std::string Text(reinterpret_cast<const char*>(pData), Size);
  std::string Error;
  std::shared_ptr<FSSimWorld> pWorld = FSSimRig::WorldFromText(Text, &Error);
  if (!pWorld) {
    if (Error.empty()) std::abort();  // a refusal always says why
    return 0;
  }
  const std::string Again = FSSimRig::RigTextFromWorld(*pWorld);
  std::shared_ptr<FSSimWorld> pCopy = FSSimRig::WorldFromText(Again, &Error);
  if (!pCopy || pCopy->DeviceCountGet() != pWorld->DeviceCountGet()) std::abort();
  return 0;
}
