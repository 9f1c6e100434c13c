// The pedal and peripheral commands of one device (IFSCmdWheelPeripheral).
//
// The layout of each command follows the device's kind and model, taken
// from a copy of its information record made once, at construction: the
// kind at 0x404 and the model field at 0x414, which holds the pedal model
// of pedals and the wheel type of a wheel base (so wheel types 3 to 7 take
// the paths of the pedal models with those numbers). Queued commands go
// through the device's HID channel in order; the report trigger and the
// filter driver's bracketing reports are written at once.
//
// Brake force: model 3 keeps it in the registry ("BrakeMultiplier" = 100
// minus the gain, under "SOFTWARE\Raduvid Rezev AG\ZEZ"), after which the
// filter driver is asked to reload the pedal settings; models 4, 5 and 7
// take a command. A value equal to the last one stored or sent is not
// stored or sent again; one that could not be stored or sent is not
// remembered, so that asking again tries again.
//
// No lock: calls come from one thread at a time. A shifter read touches
// nothing of the object once its read has begun, so the object may be
// destroyed (and the device released, closing the channel) while a read
// waits on another thread; that read then ends with false.
#pragma once

#include <cstdint>

#include "../device/FSDeviceInfo.h"
#include "IFSCmdWheelPeripheral.h"

class FSDeviceBaseCommon;
class IFSCmdUsbHid;
struct FS_HID_COMMAND;

class FSWinCmdWheelPeripheral : public IFSCmdWheelPeripheral {
 public:
  // Takes a reference on pDevice and its channel; without a device (or when
  // the channel cannot be had) every command fails.
  explicit FSWinCmdWheelPeripheral(FSDeviceBaseCommon* pDevice);

  bool BrakeGainSet(uint32_t Gain) override;
  int32_t BrakeGainGet() override;
  bool CalibrationModeSet(uint8_t Mode) override;
  bool IsAutoCalibrationMode() override;
  bool AxisCalibrate(uint8_t Axis, uint8_t Value) override;
  bool GearCalibrate(uint8_t Gear) override;
  bool IsShifterModeH(bool* pbModeH) override;
  bool IsShifterCalibrationRequired(bool* pbCalibrationRequired) override;
  void UsbReportTrigger() override;
  void BootloaderModeSet() override;
  void Destroy() override;

  // Gives the device reference back, last.
  virtual ~FSWinCmdWheelPeripheral();

  // What the brake force suppression compares with: the last value stored
  // or sent, 0 after a command-path BrakeGainGet, FS_BRAKE_GAIN_NONE at
  // first (no command produces it).
  static constexpr int32_t FS_BRAKE_GAIN_NONE = 101;
  int32_t CurrentBrakeGainGet() const { return m_CurrentBrakeGain; }

 private:
  FSWinCmdWheelPeripheral(const FSWinCmdWheelPeripheral&) = delete;
  FSWinCmdWheelPeripheral& operator=(const FSWinCmdWheelPeripheral&) = delete;

  // Queues the brake record with v (not on model 6); whether it was queued.
  bool PrivateBrakeGainCommandSend(uint32_t Value);
  // The filter driver request 0x226030, bracketed on the device's channel.
  void PrivateControlDeviceRegistryReload();
  // Writes the opening (0xFF) or closing (0x00) bracketing report.
  void PrivateControlDeviceObjectSet(bool bOpen);

  // The model field at 0x414, and the device's kind.
  int32_t PrivateModelGet() const;
  int32_t PrivateDeviceTypeGet() const;
  // Queues Command; false without a channel or when it is refused.
  bool PrivateQueue(const FS_HID_COMMAND& Command) const;
  // The queued operations' common path: the entry trace, the record of
  // their layout, the failure trace, the exit trace.
  bool PrivateCommandRun(const char* pName, const FS_HID_COMMAND& Command,
                         const char* pFailure) const;

  FSDeviceBaseCommon* m_pDevice;
  IFSCmdUsbHid* m_pICmdUsbHid;
  FS_DEVICE_INFO m_DeviceInfo;
  int32_t m_CurrentBrakeGain;
};
