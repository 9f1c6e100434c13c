// The wheel base command set: steering range, autocentre spring, the
// multi-position switch function, clutch bite point, wheel mode,
// calibrations, firmware maintenance modes and report triggers.
#pragma once

#include <cstdint>

#include "../config/IFSCmdWheelConfig.h"

// The multi-position switch function; its values belong to the wheel base
// firmware and pass through unchanged.
typedef int32_t FS_MPS_FUNCTION;

// Commands are queued to the device (IFSCmdUsbHid::HidSendCommand) and
// reach it in the order queued; what the base reports back is read from the
// configuration store. No operation throws. The device hands the object out
// for FS_INTERFACETYPE_WHEEL; the caller ends it with Destroy.
class IFSCmdWheel {
 public:
  // Degrees: at least 90, at most the base's maximum (2520 on bases of the
  // extended range), else rounded down to a multiple of 10.
  virtual bool SetWheelAngle(int32_t Degrees) = 0;
  virtual int32_t GetWheelAngle() = 0;
  virtual bool SetAutocenter(bool bEnable) = 0;
  virtual bool IsAutocenter() = 0;
  virtual bool SetMpsFunction(FS_MPS_FUNCTION Function) = 0;
  // 3 without a configuration store.
  virtual FS_MPS_FUNCTION GetMpsFunction() = 0;
  // Restores the steering range and the switch function, then ends the
  // object.
  virtual void Destroy() = 0;
  // Value clamped to 0..100; answers 1 when sent, 0 when not.
  virtual int32_t SetClutchBitePoint(int32_t Value) = 0;
  virtual int32_t GetClutchBitePoint() = 0;
  virtual int32_t GetAnalogueClutchPaddleMode() = 0;
  virtual bool SettingEnable(FS_WHEEL_SETTING Setting, bool bEnable) = 0;
  virtual bool IsSettingEnabled(FS_WHEEL_SETTING Setting) = 0;
  virtual bool MouseSettingsSet(const uint8_t* pData, uint32_t Size) = 0;
  virtual bool MouseSettingsGet(uint8_t* pBuffer, uint32_t Size) = 0;
  virtual void SetWheelMode(uint8_t Mode) = 0;
  // Asks the base for its sub-id 1 report, then for the ordinary one.
  virtual bool ReportSubId1Trigger() = 0;
  // Sends Value + 1.
  virtual void ShifterCalibrate(uint8_t Value) = 0;
  virtual void CenterCalibrate() = 0;
  virtual void MotorSensorCalibrate() = 0;
  virtual void MotorSensorCalibrationErase() = 0;
  virtual void CDCModeSet(uint8_t Mode) = 0;
  virtual void BootloaderModeSet() = 0;
  virtual void OledPixelTest(uint8_t Value) = 0;
  // Extended reports, on bases with the extended collection.
  virtual void OperationHoursCounterReportEnable(bool bEnable) = 0;
  virtual void OperationHoursCounterReportTrigger() = 0;
  virtual void BootloaderModeExtSet() = 0;
  // Asks the base for the report of SubId (0: the ordinary report).
  virtual void UsbReportTrigger(uint8_t SubId) = 0;

 protected:
  ~IFSCmdWheel() = default;
};
