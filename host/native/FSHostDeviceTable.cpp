#include "FSHostDeviceTable.h"

#include <limits>
#include <utility>

FSHostDeviceTable& FSHostDeviceTable::Instance() {
  static FSHostDeviceTable* pTable = new FSHostDeviceTable();
  return *pTable;
}

FS_HOST_DEVICE* FSHostDeviceTable::Add(IFSDevice* pDevice) {
  // Made first, so that the device is given back whatever fails below.
  std::shared_ptr<IFSDevice> pHeld(pDevice, [](IFSDevice* pObject) { pObject->Release(); });
  std::lock_guard<std::mutex> Lock(m_Mutex);
  // A counter that wrapped would hand out old handles again.
  if (m_HandleLast == std::numeric_limits<uintptr_t>::max()) return nullptr;
  const uintptr_t Handle = m_HandleLast + 1;
  m_Devices.emplace(Handle, std::move(pHeld));
  m_HandleLast = Handle;
  return reinterpret_cast<FS_HOST_DEVICE*>(Handle);
}

std::shared_ptr<IFSDevice> FSHostDeviceTable::Acquire(FS_HOST_DEVICE* hDevice) const {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  const auto Found = m_Devices.find(reinterpret_cast<uintptr_t>(hDevice));
  return Found != m_Devices.end() ? Found->second : nullptr;
}

bool FSHostDeviceTable::Remove(FS_HOST_DEVICE* hDevice) {
  std::shared_ptr<IFSDevice> pHeld;
  {
    std::lock_guard<std::mutex> Lock(m_Mutex);
    const auto Found = m_Devices.find(reinterpret_cast<uintptr_t>(hDevice));
    if (Found == m_Devices.end()) return false;
    pHeld = std::move(Found->second);
    m_Devices.erase(Found);
  }
  // The device's own release stops its threads: never under the lock.
  pHeld.reset();
  return true;
}

int32_t FSHostDeviceTable::CountGet() const {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  return static_cast<int32_t>(m_Devices.size());
}

bool FSHostDeviceTable::WhenEmpty(const std::function<void()>& Body) {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  if (!m_Devices.empty()) return false;
  Body();
  return true;
}
