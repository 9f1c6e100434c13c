// The device handles of the C entry points (raduvid.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "../../device/IFSDevice.h"
#include "raduvid.h"

// A handle is a number from a counter that never goes back, not the
// device's address, so a released handle stays unknown for ever, even when
// a new device is built where the old one lived. A call holds its device
// (Acquire) for as long as it runs: a release on another thread takes the
// handle out at once and gives the device back when the last call holding
// it ends, on that call's thread. Thread-safe.
class FSHostDeviceTable {
 public:
  FSHostDeviceTable() = default;
  FSHostDeviceTable(const FSHostDeviceTable&) = delete;
  FSHostDeviceTable& operator=(const FSHostDeviceTable&) = delete;

  // The table of the entry points. Never destroyed: a host may release its
  // devices while the process ends.
  static FSHostDeviceTable& Instance();

  // Takes over the caller's reference on pDevice and answers its new
  // handle. Null when no handle is left (after 2^64 handles, 2^32 in a
  // 32-bit process): the device is given back then, as it is before
  // std::bad_alloc leaves when the table cannot grow.
  FS_HOST_DEVICE* Add(IFSDevice* pDevice);
  // The device of a held handle, kept alive while the answer lives; empty
  // for null, released and made-up handles.
  std::shared_ptr<IFSDevice> Acquire(FS_HOST_DEVICE* hDevice) const;
  // Takes the handle out; false when it is not held.
  bool Remove(FS_HOST_DEVICE* hDevice);
  // Handles held (handed out and not removed).
  int32_t CountGet() const;
  // Runs Body under the table's lock when no handle is held, so that none is
  // added meanwhile; answers whether it ran.
  bool WhenEmpty(const std::function<void()>& Body);

 private:
  mutable std::mutex m_Mutex;
  std::unordered_map<uintptr_t, std::shared_ptr<IFSDevice>> m_Devices;
  uintptr_t m_HandleLast = 0;
};
