/*
 * Drives a wheel base by queuing short, zero-filled HID records on the device's channel, and
 * answers questions about it mainly from the device's configuration store. The constructor asks
 * the device for both interfaces; either may stay null, so the methods check the one they need
 * before using it. Simple commands run from PrivateCommand through PrivateChannelHas to
 * PrivateQueue, while setters with a result call the last two themselves. A success result means
 * that the record was queued, not that the base acted on it. Destroy puts the steering range and
 * the MPS function back before it deletes the object.
 */
#include "FSCmnCmdWheel.h"

#include <algorithm>
#include <cstring>

#include "../common/FSTrace.h"
#include "../device/FSDeviceBaseCommon.h"
#include "../discovery/FSProductCatalogue.h"
#include "../platform/FSPlatform.h"
#include "../transport/IFSCmdUsbHid.h"

namespace {

constexpr int32_t kWheelAngleMin = 90;
constexpr int32_t kWheelAngleExtendedMax = 2520;
// What GetWheelAngle answers on extended-range bases that know no better.
constexpr int32_t kWheelAngleExtendedDefault = 1080;
constexpr int32_t kClutchBitePointMax = 100;
// The base needs a moment to report the bite point before it is read.
constexpr uint32_t kClutchReportDelayMilliseconds = 5;
// The answer of GetMpsFunction when there is no configuration store to ask.
constexpr FS_MPS_FUNCTION kMpsFunctionUnknown = 3;

// Byte 0 of the extended commands; the other commands in this class leave byte 0 at zero.
constexpr uint8_t kExt = FS_HID_COMMAND_EXTENDED;

// Prints bytes 1 to 7 only. That covers the payload of the records built here, the longest of
// which is 8 bytes with byte 0.
void PrivateRawTrace(const FS_HID_COMMAND& Command) {
  const uint8_t* p = Command.u.Raw;
  FSTrace(FS_TRACE_FLOW, "Buffer.u.Raw = %02x %02x %02x %02x %02x %02x %02x\n", p[1], p[2], p[3],
          p[4], p[5], p[6], p[7]);
}

}  // namespace

FSCmnCmdWheel::FSCmnCmdWheel(FSDeviceBaseCommon* pDevice, FS_WHEELTYPE WheelType,
                             FS_WHEEL_BASETYPE BaseType)
    : m_pDevice(pDevice),
      m_WheelType(WheelType),
      m_BaseType(BaseType),
      m_bAutocenter(false),
      m_WheelAngle(0),
      m_pICmdUsbHid(nullptr),
      m_pICmdWheelConfig(nullptr) {
  // Without a device no reference is taken, and the destructor accordingly hands none back.
  if (m_pDevice == nullptr) return;
  m_pDevice->AddRef();
  if (m_pDevice->QueryInterface(FS_INTERFACETYPE_USB_HID,
                                reinterpret_cast<void**>(&m_pICmdUsbHid)) != FS_ERROR_SUCCESS) {
    // Reset explicitly, so that the null checks hold whatever the failed query left in the
    // pointer.
    m_pICmdUsbHid = nullptr;
    FSTrace(FS_TRACE_FAILURE,
            "FSCmnCmdWheel::FSCmnCmdWheel QueryInterface FS_INTERFACETYPE_USB_HID failed!\n");
  }
  if (m_pDevice->QueryInterface(FS_INTERFACETYPE_WHEEL_CONFIG,
                                reinterpret_cast<void**>(&m_pICmdWheelConfig)) !=
      FS_ERROR_SUCCESS) {
    m_pICmdWheelConfig = nullptr;
    FSTrace(FS_TRACE_FAILURE,
            "FSCmnCmdWheel::FSCmnCmdWheel QueryInterface FS_INTERFACETYPE_WHEEL_CONFIG failed!\n");
  }
}

FSCmnCmdWheel::~FSCmnCmdWheel() {
  FSTrace(FS_TRACE_FLOW, "FSCmnCmdWheel::~FSCmnCmdWheel exited.\n");
  // Last: the device may be deleted by it.
  if (m_pDevice != nullptr) m_pDevice->InterfaceRelease(FS_INTERFACETYPE_WHEEL);
}

// A null pMissing makes the check silent, as SetWheelAngle and SetAutocenter use it.
bool FSCmnCmdWheel::PrivateChannelHas(const char* pMissing) const {
  if (m_pICmdUsbHid != nullptr) return true;
  if (pMissing != nullptr) FSTrace(FS_TRACE_FAILURE, "%s", pMissing);
  return false;
}

bool FSCmnCmdWheel::PrivateConfigHas(const char* pMissing) const {
  if (m_pICmdWheelConfig != nullptr) return true;
  FSTrace(FS_TRACE_FAILURE, "%s", pMissing);
  return false;
}

// The bytes are copied without a bound, so a list must not be longer than the record. The channel
// is used unchecked: callers go through PrivateChannelHas first.
bool FSCmnCmdWheel::PrivateQueue(std::initializer_list<uint8_t> Bytes) {
  FS_HID_COMMAND Command;
  std::memset(&Command, 0, sizeof(Command));
  std::memcpy(Command.u.Raw, Bytes.begin(), Bytes.size());
  if (m_pICmdUsbHid->HidSendCommand(&Command)) return true;
  PrivateRawTrace(Command);
  return false;
}

// The result of PrivateQueue is dropped here, so a refused record shows up only in the raw trace.
void FSCmnCmdWheel::PrivateCommand(const char* pMissing, std::initializer_list<uint8_t> Bytes) {
  if (PrivateChannelHas(pMissing)) PrivateQueue(Bytes);
}

int32_t FSCmnCmdWheel::MaxWheelAngleGet() const {
  if (FSUtility::IsWheelBaseExtendedRange(m_WheelType, m_BaseType)) return kWheelAngleExtendedMax;
  return FSUtility::WheelBaseMaxRotationGet(m_WheelType);
}

// Angles inside the range are rounded down to a multiple of ten: 905 becomes 900 and 899 becomes
// 890. The limits are returned as they are, so 45 gives 90, and 3000 on an extended-range base
// gives 2520.
int32_t FSCmnCmdWheel::WheelAngleClamp(int32_t Degrees) const {
  const int32_t Max = MaxWheelAngleGet();
  if (Degrees < kWheelAngleMin) return kWheelAngleMin;
  if (Degrees > Max) return Max;
  return Degrees - Degrees % 10;
}

bool FSCmnCmdWheel::SetWheelAngle(int32_t Degrees) {
  FSTrace(FS_TRACE_FLOW, "FSDeviceWheel::SetWheelAngle >>\n");
  if (!PrivateChannelHas(nullptr)) return false;
  const int32_t Angle = WheelAngleClamp(Degrees);
  // Remembered before the record is queued, so GetWheelAngle can answer with this angle even if
  // the queue refuses it.
  m_WheelAngle = Angle;
  // The angle travels low byte first: 900 is 0x0384 and goes out as 0x84, 0x03.
  const bool bSent = PrivateQueue({0x00, 0xF8, 0x81, static_cast<uint8_t>(Angle & 0xFF),
                                   static_cast<uint8_t>((Angle >> 8) & 0xFF)});
  if (!bSent) FSTrace(FS_TRACE_FAILURE, "FSDeviceWheel::SetWheelAngle HidSendCommand failed!\n");
  FSTrace(FS_TRACE_FLOW, "FSDeviceWheel::SetWheelAngle <<\n");
  return bSent;
}

// Tries three sources in order: the SEN value of the tuning menu, the angle last given to
// SetWheelAngle, and a default for the base. The first is used only for wheel types that can
// report it, and only when it is not set to auto.
int32_t FSCmnCmdWheel::GetWheelAngle() {
  const bool bExtended = FSUtility::IsWheelBaseExtendedRange(m_WheelType, m_BaseType);
  if (FSUtility::IsWheelTypeSystemReportCapable(m_WheelType) && m_pICmdWheelConfig != nullptr) {
    const int32_t Sen = m_pICmdWheelConfig->TuningMenuSenGet(bExtended ? 1 : 0);
    // SEN counts in tens of degrees, so 90 stands for 900 degrees.
    if (!FSUtility::IsTuningMenuSenAuto(Sen, m_WheelType, m_BaseType)) return Sen * 10;
  }
  // Zero is the constructor's value and means that no angle has been set through this object.
  if (m_WheelAngle != 0) return m_WheelAngle;
  return bExtended ? kWheelAngleExtendedDefault : FSUtility::WheelBaseMaxRotationGet(m_WheelType);
}

bool FSCmnCmdWheel::SetAutocenter(bool bEnable) {
  FSTrace(FS_TRACE_FLOW, "FSDeviceWheel::SetAutocenter >>\n");
  if (!PrivateChannelHas(nullptr)) return false;
  m_bAutocenter = bEnable;
  const bool bSent = PrivateQueue({0x00, static_cast<uint8_t>(bEnable ? 0xF4 : 0xF5)});
  if (!bSent) FSTrace(FS_TRACE_FAILURE, "FSDeviceWheel::SetWheelAngle SetAutocenter failed!\n");
  // The store is updated whether or not the record was queued, because IsAutocenter reads the
  // store and not the member. The return value speaks for the record alone.
  if (m_pICmdWheelConfig != nullptr) m_pICmdWheelConfig->SettingAutoCenterSet(bEnable);
  FSTrace(FS_TRACE_FLOW, "FSDeviceWheel::SetAutocenter <<\n");
  return bSent;
}

bool FSCmnCmdWheel::IsAutocenter() {
  if (!PrivateConfigHas("FSCmnCmdWheel::IsAutocenter NULL == m_pICmdWheelConfig!\n"))
    return false;
  m_bAutocenter = m_pICmdWheelConfig->SettingAutoCenterGet();
  return m_bAutocenter;
}

bool FSCmnCmdWheel::SetMpsFunction(FS_MPS_FUNCTION Function) {
  if (!PrivateChannelHas("FSCmnCmdWheel::SetMpsFunction NULL == m_pICmdWheelConfig!\n"))
    return false;
  if (PrivateQueue({0x00, 0xF8, 0x09, 0x01, 0x16, static_cast<uint8_t>(Function)})) return true;
  FSTrace(FS_TRACE_FAILURE, "FSDeviceWheel::SetMpsFunction HidSendCommand failed!\n");
  return false;
}

FS_MPS_FUNCTION FSCmnCmdWheel::GetMpsFunction() {
  if (!PrivateConfigHas("FSCmnCmdWheel::SetMpsFunction NULL == m_pICmdWheelConfig!\n"))
    return kMpsFunctionUnknown;
  return m_pICmdWheelConfig->SettingMpsFunctionGet();
}

// Must be the last call on the object, which has to come from new because it deletes itself. The
// restoring records are queued first, while the device reference is still held; the destructor
// gives that reference back.
void FSCmnCmdWheel::Destroy() {
  FSTrace(FS_TRACE_FLOW, "FSCmnCmdWheel::Destroy\n");
  if (m_pICmdWheelConfig != nullptr) {
    if (FSUtility::IsWheelTypeSystemReportCapable(m_WheelType)) {
      // SetWheelAngle clamps this request too, so 1080 on a base that is not extended-range and
      // has a maximum of 900 goes out as 900.
      const bool b900 = FSUtility::WheelBaseMaxRotationGet(m_WheelType) == 900 && m_BaseType == 2;
      SetWheelAngle(b900 ? 900 : kWheelAngleExtendedDefault);
    } else {
      const int32_t Initial = m_pICmdWheelConfig->SettingWheelRotationInitialGet();
      // A stored initial rotation of zero leaves the current range alone.
      if (Initial != 0) SetWheelAngle(Initial);
    }
  }
  SetMpsFunction(0);
  delete this;
}

// Values outside 0 to 100 are pulled to the nearer limit: 130 is sent as 100 and -5 as 0. The
// result is 1 once the record is queued and 0 otherwise; the report requested afterwards does not
// affect it.
int32_t FSCmnCmdWheel::SetClutchBitePoint(int32_t Value) {
  if (!PrivateChannelHas("FSCmnCmdWheel::SetClutchBitePoint NULL == m_pICmdWheelConfig!\n"))
    return 0;
  const int32_t Clamped = std::min(std::max(Value, 0), kClutchBitePointMax);
  if (!PrivateQueue({0x00, 0xF8, 0x09, 0x01, 0x17, 0x01, static_cast<uint8_t>(Clamped)})) return 0;
  PrivateReport0SubIdReportTrigger(2);
  return 1;
}

// Asks the base for a fresh report, waits, then reads what the store holds. The caller is blocked
// for the delay. Without a channel the request has no effect and the stored value is returned as
// it stands.
int32_t FSCmnCmdWheel::GetClutchBitePoint() {
  if (!PrivateConfigHas("FSCmnCmdWheel::GetClutchBitePoint NULL == m_pICmdWheelConfig!\n"))
    return 0;
  PrivateReport0SubIdReportTrigger(2);
  if (m_pDevice != nullptr)
    m_pDevice->BackendGet()->Clock().Sleep(kClutchReportDelayMilliseconds);
  else
    SleepMilliseconds(kClutchReportDelayMilliseconds);
  return m_pICmdWheelConfig->SettingClutchBitePointGet();
}

int32_t FSCmnCmdWheel::GetAnalogueClutchPaddleMode() {
  if (!PrivateConfigHas("FSCmnCmdWheel::GetAnalogueClutchPaddleMode NULL == m_pICmdWheelConfig!\n"))
    return 0;
  return m_pICmdWheelConfig->SettingAnalogueClutchPaddleModeGet();
}

bool FSCmnCmdWheel::SettingEnable(FS_WHEEL_SETTING Setting, bool bEnable) {
  if (!PrivateConfigHas("FSCmnCmdWheel::SettingEnable NULL == m_pICmdWheelConfig!\n"))
    return false;
  // This setting also needs a record to the base, sent before the store is updated. The result is
  // the store's alone.
  if (Setting == FS_WHEEL_SETTING_LED_STRIPE_STEERING_WHEEL) PrivateRevStripeEnable(bEnable);
  return m_pICmdWheelConfig->SettingEnable(Setting, bEnable, m_WheelType, m_BaseType);
}

bool FSCmnCmdWheel::IsSettingEnabled(FS_WHEEL_SETTING Setting) {
  if (!PrivateConfigHas("FSCmnCmdWheel::IsSettingEnabled NULL == m_pICmdWheelConfig!\n"))
    return false;
  return m_pICmdWheelConfig->IsSettingEnabled(Setting, m_WheelType, m_BaseType);
}

bool FSCmnCmdWheel::MouseSettingsSet(const uint8_t* pData, uint32_t Size) {
  if (!PrivateConfigHas("FSCmnCmdWheel::MouseSettingsSet NULL == m_pICmdWheelConfig!\n"))
    return false;
  return m_pICmdWheelConfig->SettingMouseSet(pData, Size);
}

bool FSCmnCmdWheel::MouseSettingsGet(uint8_t* pBuffer, uint32_t Size) {
  if (!PrivateConfigHas("FSCmnCmdWheel::MouseSettingsGet NULL == m_pICmdWheelConfig!\n"))
    return false;
  return m_pICmdWheelConfig->SettingMouseGet(pBuffer, Size);
}

void FSCmnCmdWheel::SetWheelMode(uint8_t Mode) {
  PrivateCommand("FSCmnCmdWheel::SetWheelMode NULL == m_pICmdWheelConfig!\n",
                 {0x00, 0xF8, 0x09, 0x05, Mode});
}

bool FSCmnCmdWheel::ReportSubId1Trigger() { return PrivateReport0SubIdReportTrigger(1); }

// The record carries Value plus one, so 0 is sent as 0x01 and 1 as 0x02.
void FSCmnCmdWheel::ShifterCalibrate(uint8_t Value) {
  PrivateCommand("FSCmnCmdWheel::ShifterCalibrate NULL == m_pICmdWheelConfig!\n",
                 {0x00, 0xF8, 0x09, 0x01, 0x19, static_cast<uint8_t>(Value + 1)});
}

void FSCmnCmdWheel::CenterCalibrate() {
  PrivateCommand("FSCmnCmdWheel::CenterCalibrate NULL == m_pICmdWheelConfig!\n",
                 {0x00, 0xF9, 0x05});
}

void FSCmnCmdWheel::MotorSensorCalibrate() {
  PrivateCommand("FSCmnCmdWheel::MotorSensorCalibrate NULL == m_pICmdWheelConfig!\n",
                 {0x00, 0xF9, 0x04, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA});
}

// Differs from MotorSensorCalibrate only in the five fill bytes, 0xBB instead of 0xAA, so the two
// patterns must not be mixed up.
void FSCmnCmdWheel::MotorSensorCalibrationErase() {
  PrivateCommand("FSCmnCmdWheel::MotorSensorCalibrationErase NULL == m_pICmdWheelConfig!\n",
                 {0x00, 0xF9, 0x04, 0xBB, 0xBB, 0xBB, 0xBB, 0xBB});
}

void FSCmnCmdWheel::CDCModeSet(uint8_t Mode) {
  PrivateCommand("FSCmnCmdWheel::CDCModeSet NULL == m_pICmdWheelConfig!\n",
                 {0x00, 0xF8, 0x09, 0x01, 0xFE, Mode});
}

void FSCmnCmdWheel::BootloaderModeSet() {
  PrivateCommand("FSCmnCmdWheel::BootloaderModeSet NULL == m_pICmdWheelConfig!\n",
                 {0x00, 0xF8, 0x09, 0x01, 0xFF});
}

void FSCmnCmdWheel::OledPixelTest(uint8_t Value) {
  PrivateCommand("FSCmnCmdWheel::OledPixelTest NULL == m_pICmdWheelConfig!\n",
                 {0x00, 0xF8, 0x09, 0x01, 0x50, Value});
}

void FSCmnCmdWheel::OperationHoursCounterReportEnable(bool bEnable) {
  PrivateCommand("FSCmnCmdWheel::OperationHoursCounterReportEnable NULL == m_pICmdWheelConfig!\n",
                 {kExt, 0x07, 0x01, static_cast<uint8_t>(bEnable ? 0xFF : 0x00)});
}

void FSCmnCmdWheel::OperationHoursCounterReportTrigger() {
  PrivateCommand("FSCmnCmdWheel::OperationHoursCounterReportTrigger NULL == m_pICmdWheelConfig!\n",
                 {kExt, 0x07, 0x02});
}

void FSCmnCmdWheel::BootloaderModeExtSet() {
  PrivateCommand("FSCmnCmdWheel::BootloaderModeSet NULL == m_pICmdWheelConfig!\n",
                 {kExt, 0x08, 0x02});
}

// Byte 5 tells whether a report is wanted and byte 6 which one: SubId 2 ends in 0xFF, 0x02, and
// SubId 0 ends in 0x00, 0x00.
void FSCmnCmdWheel::UsbReportTrigger(uint8_t SubId) {
  if (!PrivateChannelHas("FSCmnCmdWheel::UsbReportTrigger NULL == m_pICmdWheelConfig!\n")) return;
  FSTrace(FS_TRACE_FLOW, "FSCmnCmdWheel::UsbReportTrigger >>\n");
  if (!PrivateQueue({0x00, 0xF8, 0x09, 0x01, 0x06, static_cast<uint8_t>(SubId != 0 ? 0xFF : 0x00),
                     SubId}))
    FSTrace(FS_TRACE_FAILURE, "FSWinCmdWheelConfig::UsbReportTrigger HidSendCommand failed!\n");
  FSTrace(FS_TRACE_FLOW, "FSCmnCmdWheel::UsbReportTrigger <<\n");
}

// Requests the report, then sends the SubId 0 form right behind it, so the order of the two calls
// matters. The result is true even when a record was refused; failures are only traced.
bool FSCmnCmdWheel::PrivateReport0SubIdReportTrigger(uint8_t SubId) {
  FSTrace(FS_TRACE_FLOW, "FSCmnCmdWheel::PrivateReport0SubIdReportTrigger >> SubId: %d\n",
          static_cast<int>(SubId));
  UsbReportTrigger(SubId);
  UsbReportTrigger(0);
  FSTrace(FS_TRACE_FLOW, "FSCmnCmdWheel::PrivateReport0SubIdReportTrigger <<\n");
  return true;
}

// The byte is inverted: 0x00 switches the stripe on and 0x01 switches it off.
void FSCmnCmdWheel::PrivateRevStripeEnable(bool bEnable) {
  PrivateCommand("FSCmnCmdWheel::PrivateRevStripeEnable NULL == m_pICmdWheelConfig!\n",
                 {0x00, 0xF8, 0x09, 0x06, static_cast<uint8_t>(bEnable ? 0x00 : 0x01)});
}
