// Device information sets on POSIX.
//
// A set is a snapshot of the present HID interfaces, taken when it is
// built. Where they come from is the scan given to the constructor; the
// default scan finds none (a hidraw scan of sysfs is still to come).
#pragma once

#include <functional>
#include <vector>

#include "../FSListDeviceSet.h"

// The HID interfaces attached now; each path is one FileCreate opens.
typedef std::function<std::vector<FS_LIST_DEVICE>()> FS_POSIX_DEVICE_SCAN;

// SetupAPI's answers as FSListDeviceSet gives them, over the scan.
class FSPosixDeviceSet final : public FSListDeviceSet {
 public:
  explicit FSPosixDeviceSet(FS_POSIX_DEVICE_SCAN Scan = FS_POSIX_DEVICE_SCAN());

 private:
  std::vector<FS_LIST_DEVICE> PrivateDevicesList() override;

  const FS_POSIX_DEVICE_SCAN m_Scan;
};
