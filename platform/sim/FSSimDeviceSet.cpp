/*
 * Device information sets answered from the world: the entries come from its snapshot, and planned
 * step faults are taken under its mutex.
 */
#include "FSSimDeviceSet.h"

#include <mutex>

#include "FSSimWorld.h"

FSSimDeviceSet::FSSimDeviceSet(FSSimWorld& World) : m_World(World) {}

std::vector<FS_LIST_DEVICE> FSSimDeviceSet::PrivateDevicesList() {
  return m_World.DeviceSetEntriesGet();
}

bool FSSimDeviceSet::PrivateFaultTake(FS_LIST_DEVICESET_STEP Step, uint32_t* pError) {
  std::lock_guard<std::mutex> Lock(m_World.m_Mutex);
  return m_World.PrivateFaultTake(Step, pError);
}
