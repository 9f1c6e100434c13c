/*
 * Describes an add-on device by turning its product id into an information record and adding the
 * details that belong to its type. Construction borrows the HID channel that the base class has
 * already opened, then sends one report request through it. Later information queries fill a local
 * record and copy it out whole, and only shifters need a registry lookup, made through the backend
 * shared with the base class.
 */
#include "FSDeviceAddOn.h"

#include <cstring>
#include <utility>

#include "../common/FSTrace.h"
#include "../config/FSRegistrySettings.h"
#include "../discovery/FSDeviceIdentification.h"
#include "../transport/IFSCmdUsbHid.h"

FSDeviceAddOn::FSDeviceAddOn(const FS_DEVICE_CREATE_PARAMS* pParams,
                             std::shared_ptr<IFSPlatformBackend> pBackend)
    : FSDeviceBaseCommon(pParams, std::move(pBackend)),
      m_ProductId(m_CreateParams.ProductId),
      m_pICmdUsbHid(nullptr) {
  // QueryInterface refuses an out pointer that is already set, so the member must be null here.
  // The base constructor has cached the channel, so a successful call returns that same object,
  // which the base teardown destroys; never free it through this pointer.
  if (QueryInterface(FS_INTERFACETYPE_USB_HID, reinterpret_cast<void**>(&m_pICmdUsbHid)) !=
      FS_ERROR_SUCCESS)
    FSTrace(0x1, "FSDeviceAddOn::FSDeviceAddOn QueryInterface FS_INTERFACETYPE_USB_HID failed!");
  UsbReportTrigger();
}

void FSDeviceAddOn::UsbReportTrigger() {
  // The constructor calls this even after its query failed.
  if (m_pICmdUsbHid == nullptr) return;
  FS_HID_COMMAND Command;
  std::memset(&Command, 0, sizeof(Command));
  // Byte 0 keeps the zero from the memset, so the command starts at index 1.
  Command.u.Raw[1] = 0xF8;
  Command.u.Raw[2] = 0x09;
  Command.u.Raw[3] = 0x01;
  Command.u.Raw[4] = 0x06;
  uint32_t Written = 0;
  if (!m_pICmdUsbHid->Write(&Command, sizeof(Command), &Written, nullptr))
    FSTrace(0x1, "FSDeviceAddOn::UsbReportTrigger HidSendCommand failed!");
}

bool FSDeviceAddOn::GetDeviceInfo(FS_DEVICE_INFO* pDeviceInfo) {
  if (pDeviceInfo == nullptr) {
    FSTrace(0x1, "FSDeviceAddOn::GetDeviceInfo Invalid Parameter");
    return false;
  }
  FS_DEVICE_INFO Info = PrivateDeviceInfoStart(m_ProductId);
  const FS_DEVICE_TYPE DeviceType = static_cast<FS_DEVICE_TYPE>(Info.DeviceType);
  switch (DeviceType) {
    case FS_DEVICE_TYPE_PEDALS: {
      const FS_PEDALSTYPE PedalsType = FSUtil::Device::GetPedalsTypeByPID(m_ProductId);
      Info.u.Pedals.PedalsType = PedalsType;
      if (PedalsType >= FS_PEDALSTYPE_CSPV3 && PedalsType <= FS_PEDALSTYPE_CSLEPV2)
        FirmwareVersionGet(DeviceType, &Info.FirmwareVersion.Major, &Info.FirmwareVersion.Minor);
      break;
    }
    case FS_DEVICE_TYPE_SHIFTER: {
      FirmwareVersionGet(FS_DEVICE_TYPE_SHIFTER, &Info.FirmwareVersion.Major,
                         &Info.FirmwareVersion.Minor);
      // A failed registry read leaves State untouched, so this zero is what the record then
      // reports; the query still succeeds.
      FS_SHIFTERSTATE State = static_cast<FS_SHIFTERSTATE>(0);
      UsbShifterStateGet(&State);
      Info.u.Shifter.ShifterState = State;
      break;
    }
    case FS_DEVICE_TYPE_HANDBRAKE:
      FirmwareVersionGet(FS_DEVICE_TYPE_HANDBRAKE, &Info.FirmwareVersion.Major,
                         &Info.FirmwareVersion.Minor);
      break;
    // Other types keep just the name, type and product id set by PrivateDeviceInfoStart.
    default:
      break;
  }
  *pDeviceInfo = Info;
  return true;
}

bool FSDeviceAddOn::SubscribeDeviceSettingsChanged(FS_HANDLE hEvent) {
  (void)hEvent;
  return false;
}

bool FSDeviceAddOn::FirmwareVersionGet(FS_DEVICE_TYPE DeviceType, uint16_t* pMajor,
                                       uint16_t* pMinor) {
  (void)DeviceType;
  (void)pMajor;
  (void)pMinor;
  FSTrace(0x2, ">> [%s]\n", "FSDeviceAddOn::FirmwareVersionGet");
  if (m_pICmdUsbHid == nullptr) return false;
  FSTrace(0x2, "<< [%s]\n", "FSDeviceAddOn::FirmwareVersionGet");
  return true;
}

bool FSDeviceAddOn::UsbShifterStateGet(FS_SHIFTERSTATE* pState) {
  FSTrace(0x2, ">> [%s]\n", "FSDeviceAddOn::UsbShifterStateGet");
  uint32_t Value = 0;
  if (!FSUtil::Windows::RegistrySettingGet(*m_pBackend,
                                           FS_WTEXT("SOFTWARE\\Raduvid Rezev AG\\ZAZU"),
                                           FS_WTEXT("GearshiftSQMode"), &Value, false)) {
    FSTrace(0x2, "FSDeviceAddOn::UsbShifterStateGet RegistryKeyGet Failed!");
    return false;
  }
  // Any nonzero value selects SQ: 0 gives STANDARD, while 1 and 2 both give SQ.
  if (pState != nullptr) *pState = Value != 0 ? FS_SHIFTERSTATE_SQ : FS_SHIFTERSTATE_STANDARD;
  FSTrace(0x2, "<< [%s]\n", "FSDeviceAddOn::UsbShifterStateGet");
  return true;
}
