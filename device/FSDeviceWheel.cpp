/*
 * Fills a wheel base's information record from its configuration store and queues short commands
 * on its HID channel. Construction obtains both interfaces first, then reads the wheel type, base
 * type and firmware versions; GetDeviceInfo later joins the kept types with values read afresh. A
 * missing interface does not stop construction, so the methods test its pointer before use and
 * fail with a trace. The two public command methods share PrivateCommandQueue, which lays out the
 * record and hands it to the channel.
 */
#include "FSDeviceWheel.h"

#include <cstring>
#include <utility>

#include "../common/FSTrace.h"
#include "../config/IFSCmdWheelConfig.h"
#include "../discovery/FSDeviceIdentification.h"
#include "../discovery/FSProductCatalogue.h"
#include "../transport/IFSCmdUsbHid.h"

namespace {

// EnableButtonIllumination does nothing for any other product id.
constexpr uint16_t kButtonIlluminationProductId = 0x0197;

}  // namespace

// The base constructor runs first and opens the channel, so the interfaces can be queried from
// this body. The settings are zeroed before anything is read, which gives them defined values even
// when there is no configuration store.
FSDeviceWheel::FSDeviceWheel(const FS_DEVICE_CREATE_PARAMS* pParams,
                             std::shared_ptr<IFSPlatformBackend> pBackend)
    : FSDeviceBaseCommon(pParams, std::move(pBackend)),
      m_ProductId(0),
      m_WheelType(FS_WHEELTYPE_UNINITIALIZED),
      m_BaseType(0),
      m_SystemConfig(0),
      m_pICmdUsbHid(nullptr),
      m_pICmdWheelConfig(nullptr) {
  std::memset(&m_FirmwareVersion, 0, sizeof(m_FirmwareVersion));
  m_FirmwareVersionMotor = m_FirmwareVersion;
  m_FirmwareVersionWqr = m_FirmwareVersion;
  m_FirmwareVersionRim = m_FirmwareVersion;
  m_FirmwareVersionModule = m_FirmwareVersion;
  FSTrace(0x2, "FSDeviceWheel::FSDeviceWheel ProductId: 0x%04x Constructor >>",
          static_cast<unsigned>(m_CreateParams.ProductId));
  m_ProductId = m_CreateParams.ProductId;
  // Has to come before the settings are read, since it sets m_pICmdWheelConfig. Virtual calls made
  // during construction do not reach an override in a class derived from this one.
  InternalInterfaceQuery();
  if (m_pICmdWheelConfig != nullptr) {
    // A failure is traced and construction goes on. The base type is fetched here first because
    // the firmware query below takes it as an argument.
    if (!m_pICmdWheelConfig->SettingsGet(&m_WheelType, &m_BaseType, &m_FirmwareVersion.Major,
                                         &m_SystemConfig))
      FSTrace(0x2, "[%s] SettingsGet! %d\n", "FSDeviceWheel::FSDeviceWheel",
              static_cast<int>(m_ProductId));
    m_pICmdWheelConfig->SettingFirmwareVersionsGet(m_BaseType, &m_FirmwareVersion,
                                                   &m_FirmwareVersionMotor, &m_FirmwareVersionWqr,
                                                   &m_FirmwareVersionRim, &m_FirmwareVersionModule);
  }
  FSTrace(0x2, "FSDeviceWheel::FSDeviceWheel Constructor <<");
}

// Releases neither interface: both pointers are copies, and the objects belong to the base class,
// whose teardown destroys the store and then the channel.
FSDeviceWheel::~FSDeviceWheel() { FSTrace(0x2, "FSDeviceWheel::~FSDeviceWheel"); }

// The two queries are independent, so one can fail and the other still succeed. QueryInterface
// demands a null target, which the constructor's initialisers provide; a repeated call would be
// refused for a pointer already set.
void FSDeviceWheel::InternalInterfaceQuery() {
  if (QueryInterface(FS_INTERFACETYPE_USB_HID, reinterpret_cast<void**>(&m_pICmdUsbHid)) !=
      FS_ERROR_SUCCESS)
    FSTrace(0x1, "FSDeviceWheel::InternalInterfaceQuery QueryInterface FS_INTERFACETYPE_USB_HID "
                 "failed!");
  if (QueryInterface(FS_INTERFACETYPE_WHEEL_CONFIG,
                     reinterpret_cast<void**>(&m_pICmdWheelConfig)) != FS_ERROR_SUCCESS)
    FSTrace(0x1, "FSDeviceWheel::InternalInterfaceQuery QueryInterface "
                 "FS_INTERFACETYPE_WHEEL_CONFIG failed!");
}

// The record is built in a local copy and handed over at the end, so a call that returns false
// leaves the caller's record untouched.
bool FSDeviceWheel::GetDeviceInfo(FS_DEVICE_INFO* pDeviceInfo) {
  if (pDeviceInfo == nullptr) {
    FSTrace(0x1, "FSDeviceWheel::GetDeviceInfo Invalid Parameter");
    return false;
  }
  if (m_pICmdWheelConfig == nullptr) {
    FSTrace(0x1, "FSDeviceWheel::GetDeviceInfo NULL == m_pICmdWheelConfig");
    return false;
  }
  FS_DEVICE_INFO Info = PrivateDeviceInfoStart(m_ProductId);
  FS_DEVICE_INFO_WHEEL& Wheel = Info.u.Wheel;
  Wheel.WheelType = m_WheelType;

  // Refreshes the five version members in place, using the base type read at construction. No lock
  // is taken here.
  m_pICmdWheelConfig->SettingFirmwareVersionsGet(m_BaseType, &m_FirmwareVersion,
                                                 &m_FirmwareVersionMotor, &m_FirmwareVersionWqr,
                                                 &m_FirmwareVersionRim, &m_FirmwareVersionModule);
  Info.FirmwareVersion = m_FirmwareVersion;
  Wheel.FirmwareVersionMotor = m_FirmwareVersionMotor;
  Wheel.FirmwareVersionWqr = m_FirmwareVersionWqr;
  Wheel.FirmwareVersionRim = m_FirmwareVersionRim;
  Wheel.FirmwareVersionModule = m_FirmwareVersionModule;

  // Must be read before PedalsTypeGet and the bit 7 test below, which both work on this fresh
  // value.
  m_SystemConfig = static_cast<uint32_t>(m_pICmdWheelConfig->DeviceConfigGet());
  Wheel.BaseType = m_BaseType;

  // Read once and kept, so that the button module, the rev LED and the extended configuration
  // queries below all judge the same rim even if it is changed meanwhile.
  const FS_WHEEL_SWTYPE Rim = m_pICmdWheelConfig->RimTypeGet(m_WheelType);
  Wheel.SteeringWheelType = Rim;
  Wheel.PedalsType = m_pICmdWheelConfig->PedalsTypeGet(m_SystemConfig);
  Wheel.ShifterState = m_pICmdWheelConfig->ShifterStateGet();
  Wheel.StateFlag = m_pICmdWheelConfig->StateFlagGet() ? 1 : 0;
  // Reduces one bit to 0 or 1: 0xC5 & 0x80 is 0x80 and gives 1, while 0x45 & 0x80 is 0 and gives
  // 0.
  Wheel.SystemConfigBit7 = (m_SystemConfig & 0x80) != 0 ? 1 : 0;
  Wheel.IsButtonModuleConnected = m_pICmdWheelConfig->IsButtonModuleConnected(Rim) ? 1 : 0;
  // Depends on the button module flag stored just above, so the order of these two matters.
  Wheel.HasRevLedsRGB =
      FSUtility::SteeringWheelHasRevLedsRGB(Rim, Wheel.IsButtonModuleConnected) ? 1 : 0;
  Wheel.IsBoostKitConnected = m_pICmdWheelConfig->IsBoostKitConnected(m_BaseType) ? 1 : 0;
  Wheel.TorqueLevel = static_cast<uint16_t>(m_pICmdWheelConfig->TorqueLevelGet());
  Wheel.DeviceConfigExt = m_pICmdWheelConfig->DeviceConfigExtGet(m_WheelType, Rim);

  *pDeviceInfo = Info;
  return true;
}

bool FSDeviceWheel::SubscribeDeviceSettingsChanged(FS_HANDLE hEvent) {
  if (m_pICmdWheelConfig == nullptr) {
    FSTrace(0x1, "FSDeviceWheel::SubscribeDeviceSettingsChanged NULL == m_pICmdWheelConfig");
    return false;
  }
  if (m_pICmdWheelConfig->RegistryHardwareNotifySubscribe(hEvent)) return true;
  FSTrace(0x1,
          "FSDeviceWheel::SubscribeDeviceSettingsChanged RegistryHardwareNotifySubscribe failed!");
  return false;
}

// The reference to an array of five keeps sizeof(Bytes) at 5, where a pointer parameter would give
// the size of a pointer. A longer list does not compile; a shorter one is filled up with zeroes.
bool FSDeviceWheel::PrivateCommandQueue(const uint8_t (&Bytes)[5]) {
  FS_HID_COMMAND Command;
  std::memset(&Command, 0, sizeof(Command));
  // Byte 0 stays zero and the command starts at byte 1. A hello with Value 1 thus fills bytes 1 to
  // 7 with F8 09 01 A0 01 00 00.
  std::memcpy(&Command.u.Raw[1], Bytes, sizeof(Bytes));
  if (m_pICmdUsbHid != nullptr && m_pICmdUsbHid->HidSendCommand(&Command)) return true;
  const uint8_t* pRaw = Command.u.Raw;
  FSTrace(0x2, "Buffer.u.Raw = %02x %02x %02x %02x %02x %02x %02x", pRaw[1], pRaw[2], pRaw[3],
          pRaw[4], pRaw[5], pRaw[6], pRaw[7]);
  return false;
}

// Returns nothing, so a command that could not be queued shows up in the trace alone.
void FSDeviceWheel::HostHelloMessageSend(uint8_t Value) {
  FSTrace(0x2, "FSDeviceWheel::HostHelloMessageSend >>");
  if (!PrivateCommandQueue({0xF8, 0x09, 0x01, 0xA0, Value}))
    FSTrace(0x1, "FSDeviceWheel::HostHelloMessageSend HidSendCommand failed!");
  FSTrace(0x2, "FSDeviceWheel::HostHelloMessageSend <<");
}

void FSDeviceWheel::EnableButtonIllumination(bool bEnable, uint16_t ProductId) {
  // Tests the id passed by the caller, not the device's own m_ProductId.
  if (ProductId != kButtonIlluminationProductId) return;
  FSTrace(0x2, "FSDeviceWheel::EnableButtonIllumination >>");
  // The state byte is inverted with respect to bEnable: zero switches the light on.
  const uint8_t State = bEnable ? 0x00 : 0x02;
  if (!PrivateCommandQueue({0xF8, 0x09, 0x01, 0x06, State}))
    FSTrace(0x1, "FSDeviceWheel::EnableButtonIllumination SetAutocenter failed!");
  FSTrace(0x2, "FSDeviceWheel::EnableButtonIllumination <<");
}
