// What wheel bases and add-on devices share: the reference count, the HID
// channel opened at construction, the capability flags, and the interface
// query that creates each command interface on first demand and caches it.
//
// Lifetime: the enumerator hands a device out with one reference. Every
// command interface but the HID channel and the configuration store takes
// one more (AddRef) and gives it back when it is destroyed
// (InterfaceRelease), so the device lives until the last of them is gone.
// The last Release stops the input thread, destroys the configuration store
// and then the channel, and deletes the device. That teardown runs on a
// thread of its own, which the releaser waits for FS_DEVICE_RELEASE_TIMEOUT_MS
// of real time at most: a read or write that the device never ends holds up
// that thread alone, and the device is abandoned to it (traced), freed only
// if what held it up ends. Released on its own input thread (a receiver
// releasing from inside a call), the device does not wait at all: its
// teardown waits for that thread to end after the call returns.
//
// Threads: QueryInterface and InterfaceRelease are called from one thread at
// a time per device; the cached interface pointers are not locked. The
// count and the gain are locked.
#pragma once

#include <cstdint>
#include <memory>

#include "../common/FSCriticalSection.h"
#include "../discovery/FSDeviceTypes.h"
#include "../transport/FSThreadInputHandler.h"
#include "IFSDevice.h"

class IFSCmdForceFeedback;
class IFSCmdLedRingOfLight;
class IFSCmdLedRevs;
class IFSCmdLedFlag;
class IFSCmdLedButtons;
class IFSCmdLedSevenSegmentDisplayThreeDigits;
class IFSCmdRumbleMotors;
class IFSCmdWheel;
class IFSCmdWheelTuningMenu;
class IFSCmdWheelPeripheral;
class IFSCmdWheelTelemetry;
class IFSCmdForceFeedbackTransducer;
class IFSCmdUsbHid;
class IFSCmdUsbHidInternal;
class IFSCmdWheelConfig;
class IFSPlatformBackend;

class FSDeviceBaseCommon : public IFSDevice {
 public:
  // Opens the HID channel (and with it the output thread); a device whose
  // channel cannot be made is still built, without one. The device, its
  // channel and its configuration store live on pBackend (null: the backend
  // in use now), which the device holds until it is deleted.
  FSDeviceBaseCommon(const FS_DEVICE_CREATE_PARAMS* pParams,
                     std::shared_ptr<IFSPlatformBackend> pBackend);

  // *ppInterface must be null on entry. Answers FS_ERROR_SUCCESS with the
  // interface (created on the first query, the cached object afterwards),
  // FS_ERROR_INVALID_PARAMETER for a null ppInterface or a set *ppInterface,
  // FS_ERROR_NOT_SUPPORTED when the device does not offer the interface,
  // FS_ERROR_OUT_OF_MEMORY when it cannot be created and FS_ERROR_FAILED
  // when the input thread does not start. FS_INTERFACETYPE_USB_HID_QUERY
  // answers FS_ERROR_SUCCESS and hands out nothing.
  int32_t QueryInterface(FS_INTERFACETYPE InterfaceType, void** ppInterface) override;
  bool GetDeviceCaps(FS_DEVICE_CAPS* pDevCaps) override;
  // Gives back one reference; the last one tears the device down.
  void Release() override;

  // How long the last Release waits for the teardown: room for the input
  // thread's bounded stop (FSThreadInputHandler) and the rest.
  static constexpr uint32_t FS_DEVICE_RELEASE_TIMEOUT_MS = 2500;
  // Teardowns running now on their threads, in the whole process: those the
  // releaser no longer waits for included.
  static int TeardownsRunningGet();
  // Waits up to TimeoutMilliseconds of real time until none runs; false on
  // time-out. For hosts and tests that must know every device is gone.
  static bool TeardownsRunningWait(uint32_t TimeoutMilliseconds);

  virtual ~FSDeviceBaseCommon();
  // Queues the eight bytes (the rest of the record zero) on the channel.
  virtual void HidCommandSend(uint8_t Byte0, uint8_t Byte1, uint8_t Byte2, uint8_t Byte3,
                              uint8_t Byte4, uint8_t Byte5, uint8_t Byte6, uint8_t Byte7);

  // For the command interfaces: one reference each, given back through
  // InterfaceRelease with the interface's own type, which also clears the
  // cached pointer.
  void AddRef();
  void InterfaceRelease(FS_INTERFACETYPE InterfaceType);

  // The tuning menu for callers that already hold the device information
  // (the configuration store). *pCreated tells whether this call created it.
  int32_t InterfaceCmdTuningMenuCreate(const FS_DEVICE_INFO* pDeviceInfo,
                                       IFSCmdWheelTuningMenu** ppMenu, bool* pCreated);

  // The backend the device was built on, whatever is in use since.
  const std::shared_ptr<IFSPlatformBackend>& BackendGet() const { return m_pBackend; }
  uint16_t ProductIdGet() const { return m_CreateParams.ProductId; }
  const FS_WCHAR* SymbolicLinkGet() const { return m_CreateParams.SymbolicLink; }
  // The overall force feedback gain; it outlives the force feedback interface.
  int32_t DeviceGainGet();
  void DeviceGainSet(int32_t Gain);

  // The two flags the force feedback interface is built with: 16-bit
  // constant force reports, and 8-bit damper reports.
  static void FfbCreateFlagsGet(const FS_DEVICE_INFO& Info, bool* pb16bitConstantForce,
                                bool* pb8bitDamper);

 protected:
  // A zeroed record with the name, kind and product id of ProductId: what
  // every device's record starts from.
  static FS_DEVICE_INFO PrivateDeviceInfoStart(uint16_t ProductId);

  // Set first and given up last, after the channel and the store are gone.
  std::shared_ptr<IFSPlatformBackend> m_pBackend;
  IFSCmdForceFeedback* m_pIForceFeedback;
  IFSCmdLedRingOfLight* m_pICmdRingOfLight;
  IFSCmdLedRevs* m_pICmdLedRevsWheelRim;
  IFSCmdLedRevs* m_pICmdLedRevsWheelBase;
  IFSCmdLedFlag* m_pICmdLedFlagWheelRim;
  IFSCmdLedButtons* m_pICmdLedButtons;
  IFSCmdLedSevenSegmentDisplayThreeDigits* m_pICmdSevenSegments;
  IFSCmdRumbleMotors* m_pICmdRumbleMotorsWheel;
  IFSCmdRumbleMotors* m_pICmdRumbleMotorsZez;
  IFSCmdWheel* m_pICmdWheel;
  IFSCmdWheelTuningMenu* m_pICmdWheelTuningMenu;
  IFSCmdWheelPeripheral* m_pICmdWheelPeripheral;
  IFSCmdWheelTelemetry* m_pICmdWheelTelemetry;
  IFSCmdForceFeedbackTransducer* m_pICmdFFBTransducer;
  IFSCmdUsbHidInternal* m_pICmdUsbHid;
  IFSCmdWheelConfig* m_pICmdWheelConfig;

  // Guarded by m_CriticalSection.
  int32_t m_CountRef;
  int32_t m_DeviceGain;
  FSCriticalSection m_CriticalSection;
  FS_DEVICE_CAPS m_DeviceCaps;
  // Its link is the device's HID symbolic link.
  FS_DEVICE_CREATE_PARAMS m_CreateParams;
  // Started with the first tuning menu or telemetry interface.
  FSThreadInputHandler m_ThreadInputHandler;

 private:
  FSDeviceBaseCommon(const FSDeviceBaseCommon&) = delete;
  FSDeviceBaseCommon& operator=(const FSDeviceBaseCommon&) = delete;

  // The interface table, one row per interface type (in the source file).
  struct FSInterfaceTable;

  // The teardown of the last Release, on its own thread, and what runs on it.
  void PrivateTeardownRun();
  static uint32_t PrivateTeardownRoutine(void* pParameter);
  void PrivateTeardown();
};
