// The simulator's device information sets: SetupAPI and the configuration
// manager as they answer for the world's HID collections.
#pragma once

#include <vector>

#include "../FSListDeviceSet.h"

class FSSimWorld;

// Each set is a snapshot of the world's collections (FSSimWorld::
// DeviceSetEntriesGet), taken by ClassDevsGet; the world's device set
// faults (FSSimWorld::DeviceSetFaultSet) make single steps fail.
class FSSimDeviceSet final : public FSListDeviceSet {
 public:
  explicit FSSimDeviceSet(FSSimWorld& World);

  // Sets not yet destroyed (the world may hold its lock).
  size_t PrivateSetsOpenCount() const { return SetsOpenCountGet(); }

 private:
  std::vector<FS_LIST_DEVICE> PrivateDevicesList() override;
  bool PrivateFaultTake(FS_LIST_DEVICESET_STEP Step, uint32_t* pError) override;

  FSSimWorld& m_World;
};
