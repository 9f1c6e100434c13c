// Commands for pedals, shifters and handbrakes, and for the pedal functions
// of a wheel base: brake force, calibration of axes and gears, calibration
// mode, the shifter's state, bootloader mode and the report trigger.
//
// The device hands the object out for FS_INTERFACETYPE_WHEEL_PERIPHERAL and
// caches it; the caller does not own it and ends it with Destroy. Calls on
// one object come from one thread at a time, except that a shifter read
// may still wait on another thread when the object is destroyed: that read
// then ends with false.
#pragma once

#include <cstdint>

class IFSCmdWheelPeripheral {
 public:
  // Brake force, 0 to 100 (more is taken as 100). By registry for pedals of
  // model 3, by command for models 4, 5 and 7; a value equal to the last one
  // set or read is not sent again. False for any other model, without a
  // channel, and when the value could not be stored or sent.
  virtual bool BrakeGainSet(uint32_t Gain) = 0;
  // Model 3: the stored registry value (100 minus the gain set). Models 4,
  // 5 and 7: asks the device for its report twice and answers -10 (model 4)
  // or -5 (models 5 and 7). -1 for any other model, without a channel, or
  // when the registry value cannot be read.
  virtual int32_t BrakeGainGet() = 0;
  // Queues the calibration mode command. False only without a channel or
  // when the command could not be queued.
  virtual bool CalibrationModeSet(uint8_t Mode) = 0;
  // Always true.
  virtual bool IsAutoCalibrationMode() = 0;
  // Queues the axis calibration command of the device's kind; the meaning
  // of Axis and Value belongs to the firmware. False as CalibrationModeSet.
  virtual bool AxisCalibrate(uint8_t Axis, uint8_t Value) = 0;
  // Queues the gear calibration command. False as CalibrationModeSet.
  virtual bool GearCalibrate(uint8_t Gear) = 0;
  // From the device's next input report: whether the shifter is in H-pattern
  // mode, whether it needs calibrating. Block until the device sends a
  // report; false (the output untouched) without a channel, for a null
  // output, when the read fails (the device unplugged, the object destroyed
  // meanwhile) or when the report is too short to hold the status byte.
  virtual bool IsShifterModeH(bool* pbModeH) = 0;
  virtual bool IsShifterCalibrationRequired(bool* pbCalibrationRequired) = 0;
  // Writes the report trigger at once (not queued): the device answers with
  // its state report.
  virtual void UsbReportTrigger() = 0;
  // Queues the command that starts the device's bootloader.
  virtual void BootloaderModeSet() = 0;
  // Ends the object; its device reference is given back last.
  virtual void Destroy() = 0;

 protected:
  ~IFSCmdWheelPeripheral() = default;
};
