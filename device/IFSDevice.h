// The device interface that the enumerator hands out.
#pragma once

#include <cstdint>

#include "../discovery/FSDeviceTypes.h"
#include "FSDeviceInfo.h"
#include "FSResult.h"

// Numbering starts at 1, so a zeroed variable names no interface.
// FSDeviceBaseCommon::QueryInterface selects by these values.
enum FS_INTERFACETYPE : int32_t {
  FS_INTERFACETYPE_FFB = 1,
  FS_INTERFACETYPE_RUMBLE_MOTORS_WHEEL = 2,
  FS_INTERFACETYPE_RUMBLE_MOTORS_PEDALS = 3,
  FS_INTERFACETYPE_LED_SEVEN_SEGMENTS = 4,
  FS_INTERFACETYPE_LED_REVS_WHEEL_RIM = 5,
  FS_INTERFACETYPE_LED_FLAG_WHEEL_RIM = 6,
  FS_INTERFACETYPE_LED_REVS_WHEEL_BASE = 7,
  FS_INTERFACETYPE_LED_BUTTONS = 8,
  FS_INTERFACETYPE_LED_RING_OF_LIGHT = 9,
  FS_INTERFACETYPE_WHEEL_TUNING_MENU = 10,
  FS_INTERFACETYPE_WHEEL = 11,
  FS_INTERFACETYPE_WHEEL_PERIPHERAL = 12,
  // Success for this type comes without an object, so the caller must not use the pointer
  // afterwards.
  FS_INTERFACETYPE_USB_HID_QUERY = 13,
  FS_INTERFACETYPE_USB_HID = 14,
  FS_INTERFACETYPE_WHEEL_CONFIG = 15,
  FS_INTERFACETYPE_FFB_TRANSDUCER = 16,
  FS_INTERFACETYPE_WHEEL_ITM = 17,
};

// No virtual destructor: a device is disposed of only through Release.
class IFSDevice {
 public:
  virtual int32_t QueryInterface(FS_INTERFACETYPE InterfaceType, void** ppInterface) = 0;
  virtual bool GetDeviceInfo(FS_DEVICE_INFO* pDeviceInfo) = 0;
  virtual bool GetDeviceCaps(FS_DEVICE_CAPS* pDevCaps) = 0;
  virtual bool SubscribeDeviceSettingsChanged(FS_HANDLE hEvent) = 0;
  // Gives up the caller's reference; the caller must not use its device pointer after this call.
  virtual void Release() = 0;

 protected:
  // Protected, so deleting a device through an IFSDevice pointer does not compile and cannot
  // bypass the reference count.
  ~IFSDevice() = default;
};
