/*
 * Lists devices by running the stored scan; without one, the list is empty.
 */
#include "FSPosixDeviceSet.h"

#include <utility>

FSPosixDeviceSet::FSPosixDeviceSet(FS_POSIX_DEVICE_SCAN Scan) : m_Scan(std::move(Scan)) {}

std::vector<FS_LIST_DEVICE> FSPosixDeviceSet::PrivateDevicesList() {
  return m_Scan ? m_Scan() : std::vector<FS_LIST_DEVICE>();
}
