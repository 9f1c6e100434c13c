// The wheel base command set over the device's HID channel and its
// configuration store.
//
// Lifetime: the device creates the object on the first query for
// FS_INTERFACETYPE_WHEEL; it holds one device reference, handed back by the
// destructor through InterfaceRelease as its very last step. No lock: the
// plain fields are written by the last caller.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "../device/FSDeviceInfo.h"
#include "IFSCmdWheel.h"

class FSDeviceBaseCommon;
class IFSCmdUsbHid;

class FSCmnCmdWheel : public IFSCmdWheel {
 public:
  // An add-on passes its first record field as the wheel type and 0 as the
  // base type. A null device leaves both pointers null.
  FSCmnCmdWheel(FSDeviceBaseCommon* pDevice, FS_WHEELTYPE WheelType, FS_WHEEL_BASETYPE BaseType);

  bool SetWheelAngle(int32_t Degrees) override;
  int32_t GetWheelAngle() override;
  bool SetAutocenter(bool bEnable) override;
  bool IsAutocenter() override;
  bool SetMpsFunction(FS_MPS_FUNCTION Function) override;
  FS_MPS_FUNCTION GetMpsFunction() override;
  void Destroy() override;
  int32_t SetClutchBitePoint(int32_t Value) override;
  int32_t GetClutchBitePoint() override;
  int32_t GetAnalogueClutchPaddleMode() override;
  bool SettingEnable(FS_WHEEL_SETTING Setting, bool bEnable) override;
  bool IsSettingEnabled(FS_WHEEL_SETTING Setting) override;
  bool MouseSettingsSet(const uint8_t* pData, uint32_t Size) override;
  bool MouseSettingsGet(uint8_t* pBuffer, uint32_t Size) override;
  void SetWheelMode(uint8_t Mode) override;
  bool ReportSubId1Trigger() override;
  void ShifterCalibrate(uint8_t Value) override;
  void CenterCalibrate() override;
  void MotorSensorCalibrate() override;
  void MotorSensorCalibrationErase() override;
  void CDCModeSet(uint8_t Mode) override;
  void BootloaderModeSet() override;
  void OledPixelTest(uint8_t Value) override;
  void OperationHoursCounterReportEnable(bool bEnable) override;
  void OperationHoursCounterReportTrigger() override;
  void BootloaderModeExtSet() override;
  void UsbReportTrigger(uint8_t SubId) override;

  virtual ~FSCmnCmdWheel();

  // The largest steering range the base takes, in degrees, and what
  // SetWheelAngle makes of Degrees.
  int32_t MaxWheelAngleGet() const;
  int32_t WheelAngleClamp(int32_t Degrees) const;

 private:
  FSCmnCmdWheel(const FSCmnCmdWheel&) = delete;
  FSCmnCmdWheel& operator=(const FSCmnCmdWheel&) = delete;

  bool PrivateReport0SubIdReportTrigger(uint8_t SubId);
  void PrivateRevStripeEnable(bool bEnable);
  // Whether the channel exists; traces pMissing when it does not.
  bool PrivateChannelHas(const char* pMissing) const;
  // Whether the configuration store exists; traces pMissing when it does not.
  bool PrivateConfigHas(const char* pMissing) const;
  // Queues a zeroed record that starts with Bytes (byte 0 first); a refused
  // record is traced as its raw bytes. Needs the channel.
  bool PrivateQueue(std::initializer_list<uint8_t> Bytes);
  // A command with no answer: queued when the channel exists.
  void PrivateCommand(const char* pMissing, std::initializer_list<uint8_t> Bytes);

  FSDeviceBaseCommon* m_pDevice;
  FS_WHEELTYPE m_WheelType;
  FS_WHEEL_BASETYPE m_BaseType;
  bool m_bAutocenter;
  int32_t m_WheelAngle;
  IFSCmdUsbHid* m_pICmdUsbHid;
  IFSCmdWheelConfig* m_pICmdWheelConfig;
};
