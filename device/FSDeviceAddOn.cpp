#include "FSDeviceAddOn.h"

#include <cstring>

#include "../common/FSTrace.h"
#include "../config/FSRegistrySettings.h"
#include "../discovery/FSDeviceIdentification.h"

FSDeviceAddOn::FSDeviceAddOn(const FS_DEVICE_CREATE_PARAMS* pParams)
    : FSDeviceBaseCommon(pParams), m_ProductId(m_CreateParams.ProductId) {}

bool FSDeviceAddOn::GetDeviceInfo(FS_DEVICE_INFO* pDeviceInfo) {
  if (pDeviceInfo == nullptr) {
    FSTrace(0x1, "FSDeviceAddOn::GetDeviceInfo Invalid Parameter");
    return false;
  }
  FS_DEVICE_INFO Info;
  std::memset(&Info, 0, sizeof(Info));
  FSUtilCommon::GetDeviceNameByPID(m_ProductId, Info.DeviceName);
  FS_DEVICE_TYPE DeviceType = FS_DEVICE_TYPE_UNKNOWN;
  FSUtil::Device::GetDeviceTypeByPID(m_ProductId, &DeviceType);
  Info.DeviceType = DeviceType;
  Info.ProductId = m_ProductId;
  if (DeviceType == FS_DEVICE_TYPE_PEDALS) {
    Info.u.Pedals.PedalsType = FSUtil::Device::GetPedalsTypeByPID(m_ProductId);
  } else if (DeviceType == FS_DEVICE_TYPE_SHIFTER) {
    FS_SHIFTERSTATE State = static_cast<FS_SHIFTERSTATE>(0);
    if (UsbShifterStateGet(&State)) Info.u.Shifter.ShifterState = State;
  }
  *pDeviceInfo = Info;
  return true;
}

bool FSDeviceAddOn::SubscribeDeviceSettingsChanged(FS_HANDLE hEvent) {
  (void)hEvent;
  return false;
}

bool FSDeviceAddOn::UsbShifterStateGet(FS_SHIFTERSTATE* pState) {
  FSTrace(0x2, ">> [%s]\n", "FSDeviceAddOn::UsbShifterStateGet");
  uint32_t Value = 0;
  if (!FSUtil::Windows::RegistrySettingGet(FS_WTEXT("SOFTWARE\\Raduvid Rezev AG\\ZAZU"),
                                           FS_WTEXT("GearshiftSQMode"), &Value, false)) {
    FSTrace(0x2, "FSDeviceAddOn::UsbShifterStateGet RegistryKeyGet Failed!");
    return false;
  }
  if (pState != nullptr) *pState = Value != 0 ? FS_SHIFTERSTATE_SQ : FS_SHIFTERSTATE_STANDARD;
  FSTrace(0x2, "<< [%s]\n", "FSDeviceAddOn::UsbShifterStateGet");
  return true;
}
