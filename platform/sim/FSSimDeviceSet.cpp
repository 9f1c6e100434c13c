#include "FSSimDeviceSet.h"

#include <mutex>

#include "FSSimWorld.h"

// The world names the steps of its faults in the emulation's order.
static_assert(static_cast<int>(FS_SIM_DEVICESET_STEP_CLASS_DEVS_GET) ==
                      FS_LIST_DEVICESET_STEP_CLASS_DEVS_GET &&
                  static_cast<int>(FS_SIM_DEVICESET_STEP_DEVICE_INFO_ENUM) ==
                      FS_LIST_DEVICESET_STEP_DEVICE_INFO_ENUM &&
                  static_cast<int>(FS_SIM_DEVICESET_STEP_DEVICE_ID_SIZE_GET) ==
                      FS_LIST_DEVICESET_STEP_DEVICE_ID_SIZE_GET &&
                  static_cast<int>(FS_SIM_DEVICESET_STEP_DEVICE_ID_GET) ==
                      FS_LIST_DEVICESET_STEP_DEVICE_ID_GET &&
                  static_cast<int>(FS_SIM_DEVICESET_STEP_DEVICE_INTERFACES_ENUM) ==
                      FS_LIST_DEVICESET_STEP_DEVICE_INTERFACES_ENUM &&
                  static_cast<int>(FS_SIM_DEVICESET_STEP_INTERFACE_DETAIL_SIZE) ==
                      FS_LIST_DEVICESET_STEP_INTERFACE_DETAIL_SIZE &&
                  static_cast<int>(FS_SIM_DEVICESET_STEP_INTERFACE_DETAIL) ==
                      FS_LIST_DEVICESET_STEP_INTERFACE_DETAIL &&
                  static_cast<int>(FS_SIM_DEVICESET_STEP_DEVICE_INFO_LIST_DESTROY) ==
                      FS_LIST_DEVICESET_STEP_DEVICE_INFO_LIST_DESTROY &&
                  static_cast<int>(FS_SIM_DEVICESET_STEP_COUNT) == FS_LIST_DEVICESET_STEP_COUNT,
              "device set steps");

FSSimDeviceSet::FSSimDeviceSet(FSSimWorld& World) : m_World(World) {}

std::vector<FS_LIST_DEVICE> FSSimDeviceSet::PrivateDevicesList() {
  return m_World.DeviceSetEntriesGet();
}

bool FSSimDeviceSet::PrivateFaultTake(FS_LIST_DEVICESET_STEP Step, uint32_t* pError) {
  std::lock_guard<std::mutex> Lock(m_World.m_Mutex);
  return m_World.PrivateFaultTake(static_cast<FS_SIM_DEVICESET_STEP>(Step), pError);
}
