/*
 * Sends brake gain, calibration and bootloader commands to pedals, shifters, handbrakes and wheel
 * bases, and reads shifter state back. The constructor takes the channel and a copy of the device
 * information from the device; the model and device type in that copy decide which record layout a
 * command uses. Most commands are queued through PrivateQueue, while report triggers and the
 * records around a driver reload are written directly. The brake gain of one pedal model goes
 * through the registry and a filter driver instead of a queued command. Destroy deletes the
 * object, and its destructor hands the device reference back.
 */
#include "FSWinCmdWheelPeripheral.h"

#include <cstring>
#include <initializer_list>

#include "../common/FSTrace.h"
#include "../config/FSFilterDriver.h"
#include "../config/FSRegistrySettings.h"
#include "../device/FSDeviceBaseCommon.h"
#include "../transport/IFSCmdUsbHid.h"

namespace {

// Where the brake gain of the CSPV3 pedals is kept, as a DWORD. BrakeGainSet and BrakeGainGet must
// use the same pair.
const FS_WCHAR* const kBrakeKey = FS_WTEXT("SOFTWARE\\Raduvid Rezev AG\\ZEZ");
const FS_WCHAR* const kBrakeValue = FS_WTEXT("BrakeMultiplier");

// The top of the gain range that callers use, and the value from which the CSPV3 gain is
// subtracted.
constexpr uint32_t kBrakeGainMax = 100;
// The status byte of the state report: bit 4 set once calibrated (clear:
// calibration required), bit 5 set in sequential mode (clear: H-pattern).
constexpr uint32_t kStatusOffset = 5;
constexpr uint8_t kStatusCalibrated = 0x10;
constexpr uint8_t kStatusSequential = 0x20;

// A record holding Bytes from byte 1 on; byte 0 (the report id) and the
// rest zero.
FS_HID_COMMAND PrivateRecord(std::initializer_list<uint8_t> Bytes) {
  FS_HID_COMMAND Command;
  std::memset(&Command, 0, sizeof(Command));
  size_t i = 1;
  for (uint8_t Byte : Bytes) Command.u.Raw[i++] = Byte;
  return Command;
}

// Reads the device's next input report and hands out its status byte. Only
// the channel is used, never the object that asked: it may be destroyed
// while the read waits. The buffer is as long as any report a device
// sends, so that the read suits every collection: the 32-byte state report
// of an add-on's main collection as well as the 64-byte reports of a wheel
// base's extended collection, which a shorter buffer could not take.
bool PrivateStatusRead(IFSCmdUsbHid* pChannel, const char* pName, uint8_t* pStatus) {
  // Zeroed before the read, so no uninitialised byte can be taken for a status.
  uint8_t Report[sizeof(FS_HID_COMMAND)];
  std::memset(Report, 0, sizeof(Report));
  uint32_t Count = 0;
  if (!pChannel->Read(Report, sizeof(Report), &Count, nullptr, 0)) {
    FSTrace(FS_TRACE_FLOW, ">> [%s] m_pICmdUsbHid->Read failed!\n", pName);
    return false;
  }
  // The status byte has index 5, so a report needs at least 6 bytes. On this and the read failure
  // *pStatus is left untouched.
  if (Count <= kStatusOffset) {
    FSTrace(FS_TRACE_FLOW, ">> [%s] failed! %u == Count, no status byte\n", pName,
            static_cast<unsigned>(Count));
    return false;
  }
  *pStatus = Report[kStatusOffset];
  return true;
}

}  // namespace

FSWinCmdWheelPeripheral::FSWinCmdWheelPeripheral(FSDeviceBaseCommon* pDevice)
    : m_pDevice(pDevice), m_pICmdUsbHid(nullptr), m_CurrentBrakeGain(FS_BRAKE_GAIN_NONE) {
  // Cleared first, so that without a device the model and device type read as zero rather than as
  // random memory.
  std::memset(&m_DeviceInfo, 0, sizeof(m_DeviceInfo));
  if (m_pDevice == nullptr) return;
  // This reference keeps the device, and with it the channel, available for the object's lifetime;
  // the destructor returns it.
  m_pDevice->AddRef();
  if (m_pDevice->QueryInterface(FS_INTERFACETYPE_USB_HID,
                                reinterpret_cast<void**>(&m_pICmdUsbHid)) != FS_ERROR_SUCCESS) {
    m_pICmdUsbHid = nullptr;
    FSTrace(FS_TRACE_FAILURE,
            "FSWinCmdWheelPeripheral::FSWinCmdWheelPeripheral QueryInterface "
            "FS_INTERFACETYPE_USB_HID failed!\n");
  }
  m_pDevice->GetDeviceInfo(&m_DeviceInfo);
}

FSWinCmdWheelPeripheral::~FSWinCmdWheelPeripheral() {
  FSDeviceBaseCommon* pDevice = m_pDevice;
  FSTrace(FS_TRACE_FLOW, "FSWinCmdWheelPeripheral::~FSWinCmdWheelPeripheral exited.\n");
  // The device may be deleted by this call: nothing follows it.
  if (pDevice != nullptr) pDevice->InterfaceRelease(FS_INTERFACETYPE_WHEEL_PERIPHERAL);
}

// The object must come from new, and the pointer is dead once this returns.
void FSWinCmdWheelPeripheral::Destroy() {
  FSTrace(FS_TRACE_FLOW, "FSWinCmdWheelPeripheral::Destroy\n");
  delete this;
}

// Takes the first four bytes of the union as the model number. Copying them avoids naming a member
// of the union.
int32_t FSWinCmdWheelPeripheral::PrivateModelGet() const {
  int32_t Model = 0;
  std::memcpy(&Model, &m_DeviceInfo.u, sizeof(Model));
  return Model;
}

int32_t FSWinCmdWheelPeripheral::PrivateDeviceTypeGet() const { return m_DeviceInfo.DeviceType; }

// A missing channel counts as a refused record, so callers get false in both cases.
bool FSWinCmdWheelPeripheral::PrivateQueue(const FS_HID_COMMAND& Command) const {
  return m_pICmdUsbHid != nullptr && m_pICmdUsbHid->HidSendCommand(&Command);
}

// Shared path of the commands that need no more than a record and a result. pFailure is traced
// only when the queue refuses the record; a missing channel returns false without it.
bool FSWinCmdWheelPeripheral::PrivateCommandRun(const char* pName, const FS_HID_COMMAND& Command,
                                                const char* pFailure) const {
  FSTrace(FS_TRACE_FLOW, ">> [%s]\n", pName);
  if (m_pICmdUsbHid == nullptr) return false;
  if (!PrivateQueue(Command)) {
    FSTrace(FS_TRACE_FAILURE, "%s", pFailure);
    return false;
  }
  FSTrace(FS_TRACE_FLOW, "<< [%s]\n", pName);
  return true;
}

// Limits Gain to 100 and converts it to the scale of the pedal model. A gain of 80 becomes 20 in
// the registry for CSPV3, level 9 for CSLEPLC and level 17 for CSLPLCK and CSLEPV2. Other models
// return false. The channel is required even for CSPV3, whose reload writes two records around the
// driver request.
bool FSWinCmdWheelPeripheral::BrakeGainSet(uint32_t Gain) {
  const char* const pName = "FSWinCmdWheelPeripheral::BrakeGainSet";
  FSTrace(FS_TRACE_FLOW, ">> [%s]\n", pName);
  if (m_pICmdUsbHid == nullptr) {
    FSTrace(FS_TRACE_FLOW, "FSWinCmdWheelPeripheral::BrakeGainSet failed! NULL == m_pICmdUsbHid");
    return false;
  }
  const uint32_t Limited = Gain > kBrakeGainMax ? kBrakeGainMax : Gain;
  const int32_t Model = PrivateModelGet();
  if (Model == FS_PEDALSTYPE_CSPV3) {
    // The stored value runs the other way: a gain of 100 is kept as 0 and a gain of 0 as 100.
    const uint32_t Value = kBrakeGainMax - Limited;
    // An unchanged value needs neither a registry write nor a driver reload.
    if (m_CurrentBrakeGain == static_cast<int32_t>(Value)) return true;
    // The device cannot be null here: the channel was obtained from it and has been checked above.
    if (!FSUtil::Windows::RegistrySettingSet(*m_pDevice->BackendGet(), kBrakeKey, kBrakeValue,
                                             &Value, sizeof(Value), FS_SYS_REG_DWORD)) {
      FSTrace(FS_TRACE_FLOW, "FSWinCmdWheelPeripheral::BrakeGainSet RegistrySettingSet failed!");
      return false;
    }
    // Updated only after the write succeeded, so a failed attempt is not skipped when the caller
    // repeats it.
    m_CurrentBrakeGain = static_cast<int32_t>(Value);
    // The outcome of the reload is traced but not returned; the result reflects the registry
    // write.
    PrivateControlDeviceRegistryReload();
    FSTrace(FS_TRACE_FLOW, "<< [%s]\n", pName);
    return true;
  }
  uint32_t Value = 0;
  if (Model == FS_PEDALSTYPE_CSLEPLC) {
    // Steps of ten give levels 1 to 11. Gains within one step share a level: 80 and 85 both give
    // 9.
    Value = Limited / 10 + 1;
  } else if (Model == FS_PEDALSTYPE_CSLPLCK || Model == FS_PEDALSTYPE_CSLEPV2) {
    // Steps of five give levels 1 to 21.
    Value = Limited / 5 + 1;
  } else {
    return false;
  }
  if (m_CurrentBrakeGain == static_cast<int32_t>(Value)) return true;
  if (!PrivateBrakeGainCommandSend(Value)) return false;
  m_CurrentBrakeGain = static_cast<int32_t>(Value);
  FSTrace(FS_TRACE_FLOW, "<< [%s]\n", pName);
  return true;
}

bool FSWinCmdWheelPeripheral::PrivateBrakeGainCommandSend(uint32_t Value) {
  const char* const pName = "FSWinCmdWheelPeripheral::PrivateBrakeGainCommandSend";
  FSTrace(FS_TRACE_FLOW, ">> [%s]\n", pName);
  bool bSent = false;
  if (m_pICmdUsbHid != nullptr && PrivateModelGet() != FS_PEDALSTYPE_CSLEP) {
    // The narrowing loses nothing, as BrakeGainSet passes 21 at most.
    const uint8_t Level = static_cast<uint8_t>(Value);
    bSent = PrivateQueue(PrivateRecord({0xF8, 0x09, 0x01, 0x16, Level, 0xFF}));
    if (!bSent)
      FSTrace(FS_TRACE_FAILURE, "FSWinCmdWheelPeripheral::PrivateBrakeGainCommandSend failed!\n");
  }
  FSTrace(FS_TRACE_FLOW, "<< [%s]\n", pName);
  return bSent;
}

// Makes the filter driver read the registry settings again. The request is enclosed by an opening
// and a closing record to the device, and neither is sent if the driver cannot be opened.
void FSWinCmdWheelPeripheral::PrivateControlDeviceRegistryReload() {
  FSTrace(FS_TRACE_FLOW, "FSWinCmdWheelPeripheral::PrivateControlDeviceRegistryReload >>\n");
  FSFilterDriver Driver(m_pDevice->BackendGet());
  if (!Driver.Open()) {
    FSTrace(FS_TRACE_FAILURE,
            "FSWinCmdWheelPeripheral::PrivateControlDeviceRegistryReload ERROR: Can't open "
            "\\\\.\\DAZovuzaZov (%d)",
            static_cast<int>(Driver.ErrorGet()));
    return;
  }
  PrivateControlDeviceObjectSet(true);
  const bool bReloaded = Driver.Request(FS_FILTER_IOCTL_PEDAL_SETTINGS_RELOAD, nullptr, 0, nullptr);
  // Fetched before the closing record and Close, so that the trace below reports the request's own
  // error.
  const uint32_t Error = Driver.ErrorGet();
  // Sent before the result is looked at, so a failed request is closed off as well.
  PrivateControlDeviceObjectSet(false);
  Driver.Close();
  if (!bReloaded) {
    FSTrace(FS_TRACE_FAILURE,
            "FSWinCmdWheelPeripheral::PrivateControlDeviceRegistryReload "
            "DeviceIoControl(..,IOCTL_FW_FILTER_USB_REGISTRY_SETTINGS_RELOAD,...) failed! %d",
            static_cast<int>(Error));
    FSTrace(FS_TRACE_FAILURE,
            "FSWinCmdWheelPeripheral::PrivateControlDeviceRegistryReload - Filter USB driver may "
            "not be installed yet.");
    return;
  }
  FSTrace(FS_TRACE_FLOW, "FSWinCmdWheelPeripheral::PrivateControlDeviceRegistryReload <<\n");
}

void FSWinCmdWheelPeripheral::PrivateControlDeviceObjectSet(bool bOpen) {
  FSTrace(FS_TRACE_FAILURE, "FSWinCmdWheelPeripheral::PrivateControlDeviceObjectSet >>\n");
  if (m_pICmdUsbHid == nullptr) return;
  FS_HID_COMMAND Command;
  // Opening bracket: 0xFF after the report id; closing bracket: all zero.
  std::memset(&Command, bOpen ? 0xFF : 0x00, sizeof(Command));
  // Byte 0 is the report id and must stay zero, also when the fill value is 0xFF.
  Command.u.Raw[0] = 0x00;
  uint32_t Written = 0;
  // Written directly rather than through HidSendCommand, so the record does not wait in the output
  // queue while the driver request goes ahead.
  m_pICmdUsbHid->Write(&Command, sizeof(Command), &Written, nullptr);
  FSTrace(FS_TRACE_FAILURE, "FSWinCmdWheelPeripheral::PrivateControlDeviceObjectSet <<\n");
}

int32_t FSWinCmdWheelPeripheral::BrakeGainGet() {
  const char* const pName = "FSWinCmdWheelPeripheral::BrakeGainGet";
  FSTrace(FS_TRACE_FLOW, ">> [%s]\n", pName);
  if (m_pICmdUsbHid == nullptr) {
    FSTrace(FS_TRACE_FLOW, "FSWinCmdWheelPeripheral::BrakeGainGet Failed! NULL == m_pICmdUsbHid");
    return -1;
  }
  const int32_t Model = PrivateModelGet();
  if (Model == FS_PEDALSTYPE_CSPV3) {
    uint32_t Value = 0;
    if (!FSUtil::Windows::RegistrySettingGet(*m_pDevice->BackendGet(), kBrakeKey, kBrakeValue,
                                             &Value, false)) {
      FSTrace(FS_TRACE_FLOW, "FSWinCmdWheelPeripheral::BrakeGainGet RegistrySettingGet Failed!");
      return -1;
    }
    m_CurrentBrakeGain = static_cast<int32_t>(Value);
    FSTrace(FS_TRACE_FLOW, "<< [%s]\n", pName);
    return m_CurrentBrakeGain;
  }
  if (Model == FS_PEDALSTYPE_CSLEPLC || Model == FS_PEDALSTYPE_CSLPLCK ||
      Model == FS_PEDALSTYPE_CSLEPV2) {
    UsbReportTrigger();
    UsbReportTrigger();
    m_CurrentBrakeGain = 0;
    FSTrace(FS_TRACE_VALUES, ">> [%s] m_CurrentBrakeGain:%d\n", pName,
            static_cast<int>(m_CurrentBrakeGain));
    FSTrace(FS_TRACE_FLOW, "<< [%s]\n", pName);
    return Model == FS_PEDALSTYPE_CSLEPLC ? -10 : -5;
  }
  // These are the models for which BrakeGainSet returns false as well.
  return -1;
}

bool FSWinCmdWheelPeripheral::CalibrationModeSet(uint8_t Mode) {
  // The mode is an offset from 0x13: mode 0 sends 0x13 and mode 1 sends 0x14. CSLEP pedals take
  // this byte directly as byte 1, other models behind the prefix 0xF8, 0x09, 0x01.
  const uint8_t Command = static_cast<uint8_t>(Mode + 0x13);
  return PrivateCommandRun("FSWinCmdWheelPeripheral::CalibrationModeSet",
                           PrivateModelGet() == FS_PEDALSTYPE_CSLEP
                               ? PrivateRecord({Command})
                               : PrivateRecord({0xF8, 0x09, 0x01, Command}),
                           "FSWinCmdWheelPeripheral::CalibrationModeSet failed!\n");
}

bool FSWinCmdWheelPeripheral::IsAutoCalibrationMode() {
  FSTrace(FS_TRACE_FLOW, ">> [%s]\n", "FSWinCmdWheelPeripheral::IsAutoCalibrationMode");
  FSTrace(FS_TRACE_FLOW, "<< [%s]\n", "FSWinCmdWheelPeripheral::IsAutoCalibrationMode");
  return true;
}

// Picks one of four layouts by device type and, for pedals, by model.
bool FSWinCmdWheelPeripheral::AxisCalibrate(uint8_t Axis, uint8_t Value) {
  FS_HID_COMMAND Command;
  const int32_t DeviceType = PrivateDeviceTypeGet();
  if (DeviceType == FS_DEVICE_TYPE_PEDALS && PrivateModelGet() == FS_PEDALSTYPE_CSLEP) {
    // This form has no place for the axis, and Value is reduced to a choice between 0x20 for zero
    // and 0x21 for anything else.
    Command = PrivateRecord({0x15, static_cast<uint8_t>(Value != 0 ? 0x21 : 0x20)});
  } else if (DeviceType == FS_DEVICE_TYPE_PEDALS) {
    Command = PrivateRecord({0xF8, 0x09, 0x01, 0x15, Axis, Value});
  } else if (DeviceType == FS_DEVICE_TYPE_WHEELBASE) {
    // Wheel bases take an additional 0x01 ahead of the axis, which moves Axis to byte 6 and Value
    // to byte 7.
    Command = PrivateRecord({0xF8, 0x09, 0x01, 0x15, 0x01, Axis, Value});
  } else {
    Command = PrivateRecord({0xF8, 0x09, 0x01, 0x15});
  }
  return PrivateCommandRun("FSWinCmdWheelPeripheral::AxisCalibrate", Command,
                           "FSWinCmdWheelPeripheral::AxisCalibrate failed!\n");
}

// Gear is sent unchanged as byte 2, so the caller supplies the code the device expects.
bool FSWinCmdWheelPeripheral::GearCalibrate(uint8_t Gear) {
  return PrivateCommandRun("FSWinCmdWheelPeripheral::GearCalibrate", PrivateRecord({0xF8, Gear}),
                           "FSWinCmdWheelPeripheral::GearCalibrate failed!\n");
}

void FSWinCmdWheelPeripheral::BootloaderModeSet() {
  const int32_t DeviceType = PrivateDeviceTypeGet();
  // CSLEP pedals, shifters and handbrakes take the two-byte form, other devices the longer one.
  const bool bShort = PrivateModelGet() == FS_PEDALSTYPE_CSLEP ||
                      DeviceType == FS_DEVICE_TYPE_SHIFTER ||
                      DeviceType == FS_DEVICE_TYPE_HANDBRAKE;
  PrivateCommandRun("FSWinCmdWheelPeripheral::BootloaderModeSet",
                    bShort ? PrivateRecord({0xFA, 0x5F}) : PrivateRecord({0xF8, 0x09, 0x01, 0xFF}),
                    "FSWinCmdWheelPeripheral::BootloaderModeSet HidSendCommand failed!\n");
}

bool FSWinCmdWheelPeripheral::IsShifterModeH(bool* pbModeH) {
  const char* const pName = "FSWinCmdWheelPeripheral::IsShifterModeH";
  // A local copy, because the object may be gone when the read returns; no member may be used
  // after that. A null pbModeH is rejected before the read, so no report is consumed for it, and
  // the target is written only on success. A status of 0x30 gives false, 0x10 gives true.
  IFSCmdUsbHid* const pChannel = m_pICmdUsbHid;
  uint8_t Status = 0;
  if (pChannel == nullptr || pbModeH == nullptr || !PrivateStatusRead(pChannel, pName, &Status))
    return false;
  *pbModeH = (Status & kStatusSequential) == 0;
  return true;
}

// Follows the same rules as IsShifterModeH, including no use of members after the read. The answer
// is the inverse of the calibrated bit: a status of 0x20 gives true and 0x30 gives false.
bool FSWinCmdWheelPeripheral::IsShifterCalibrationRequired(bool* pbCalibrationRequired) {
  const char* const pName = "FSWinCmdWheelPeripheral::IsShifterCalibrationRequired";
  IFSCmdUsbHid* const pChannel = m_pICmdUsbHid;
  uint8_t Status = 0;
  if (pChannel == nullptr || pbCalibrationRequired == nullptr ||
      !PrivateStatusRead(pChannel, pName, &Status))
    return false;
  *pbCalibrationRequired = (Status & kStatusCalibrated) == 0;
  return true;
}

// Writes the request straight to the channel instead of queuing it. Nothing is returned, so a
// failure is only traced.
void FSWinCmdWheelPeripheral::UsbReportTrigger() {
  if (m_pICmdUsbHid == nullptr) return;
  FS_HID_COMMAND Command = PrivateRecord({0xF8, 0x09, 0x01, 0x06});
  uint32_t Written = 0;
  if (!m_pICmdUsbHid->Write(&Command, sizeof(Command), &Written, nullptr))
    FSTrace(FS_TRACE_FAILURE, "FSDeviceAddOn::UsbReportTrigger HidSendCommand failed!\n");
}
