// A simulated rig: virtual HID devices, the driver package's registry and
// filter driver, and a capture of the debug output.
//
// A world answers the platform seam as Windows would with that hardware
// attached (FSSimulation::BackendCreate puts it behind the seam) and lets
// tests build it in code and read what the module did to it: every output
// report written, every filter driver request, every debug string.
//
// Devices are numbered from 0 in the order they were added. HID collections
// are numbered from 1 as in their interface paths: collection 1 is col01,
// the main collection; collection 3 is col03, the extended collection of a
// wheel base that has one. Every method may be called from any thread.
//
// Input reports are queued per collection (InputReportAdd, or the firmware's
// own answers); a read on any handle of the collection takes the oldest one,
// and blocks while there is none until one is queued, the handle is closed
// or cancelled, or the device is unplugged.
//
// Firmware: a wheel base with the extended collection answers the data
// report trigger (FF 03 02 written to collection 3) with a tuning-menu data
// report (FF 03 and the 62 bytes of its tuning-menu store) queued on
// collection 3, unless it is set never to answer.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "../FSListDeviceSet.h"
#include "../FSPlatformDebugOutput.h"
#include "../FSPlatformDeviceSet.h"
#include "../FSPlatformFileIo.h"
#include "../FSRegistryStore.h"
#include "FSSimClock.h"

constexpr uint16_t FS_SIM_VENDOR_ID = 0x0EB7;
constexpr int FS_SIM_COLLECTION_MAIN = 1;
constexpr int FS_SIM_COLLECTION_EXTENDED = 3;
constexpr int FS_SIM_COLLECTIONS_MAX = 99;
// A full-speed USB interrupt endpoint polled every millisecond.
constexpr uint32_t FS_SIM_FULL_SPEED_REPORTS_PER_SECOND = 1000;
// Bytes of the tuning-menu store: a data report from byte 2 on.
constexpr size_t FS_SIM_TUNING_MENU_DATA_SIZE = 62;

// The filter driver's device path and its three requests.
extern const FS_WCHAR FS_SIM_FILTER_DRIVER_PATH[];
constexpr uint32_t FS_SIM_IOCTL_HARDWARE_KEY_GET = 0x226028;
constexpr uint32_t FS_SIM_IOCTL_WHEEL_SETTINGS_RELOAD = 0x22602C;
constexpr uint32_t FS_SIM_IOCTL_PEDAL_SETTINGS_RELOAD = 0x226030;
// Output of FS_SIM_IOCTL_HARDWARE_KEY_GET: the key path, NUL-terminated
// UTF-16, starts at this byte offset of a buffer of this size.
constexpr uint32_t FS_SIM_HARDWARE_KEY_OFFSET = 40;
constexpr uint32_t FS_SIM_HARDWARE_KEY_OUTPUT_SIZE = 1028;

// The HID device interface class, as HidD_GetHidGuid gives it.
extern const FS_GUID FS_SIM_HID_INTERFACE_GUID;

// How a device is added. Only ProductId is needed; the rest has defaults.
struct FS_SIM_DEVICE_DESC {
  uint16_t ProductId = 0;
  uint16_t VendorId = FS_SIM_VENDOR_ID;
  // 0: three for a wheel base with the extended collection
  // (FSSimWorld::IsExtendedProduct), else one. One collection has no
  // "&COLnn" part in its ids; more have col01, col02, ...
  int CollectionCount = 0;
  // The instance part before the collection number, e.g. "7&1A2B3C4D&0";
  // collection n appends "&" and n - 1 as four hex digits ("&0000" for
  // col01, "&0002" for col03). Empty: one is made from the device number.
  FSWString InstancePart;
  // Replace the made-up instance id or interface path of collection i + 1
  // (an empty text keeps the made-up one). The path is used as given.
  std::vector<FSWString> InstanceIds;
  std::vector<FSWString> InterfacePaths;
  // Relative to HKEY_LOCAL_MACHINE. Empty: "SYSTEM\CurrentControlSet\Enum\"
  // + instance id of collection 1 + "\Device Parameters".
  FSWString HardwareKeyPath;
};

// One output report as the device received it.
struct FS_SIM_WRITE {
  uint64_t Sequence = 0;          // order among all writes of the world, from 0
  // Since the world was made; on a rate-limited device, the slot in which
  // the device took the report.
  uint64_t TimeMicroseconds = 0;
  int Device = -1;
  int Collection = 0;
  std::vector<uint8_t> Bytes;
  FS_HANDLE Handle = nullptr;  // the handle written on
};

// One read as it ended, delivered or failed.
struct FS_SIM_READ {
  uint64_t Sequence = 0;          // order among all reads of the world, from 0
  uint64_t TimeMicroseconds = 0;  // when it ended
  int Device = -1;
  int Collection = 0;
  FS_HANDLE Handle = nullptr;
  bool bSucceeded = false;
  uint32_t Error = 0;           // FS_SYS_ERROR_* when it failed
  std::vector<uint8_t> Bytes;   // what the reader received
};

// One FileCreate on the world, successful or not.
struct FS_SIM_OPEN {
  FSWString Path;
  int Device;      // -1 when the path named no device
  int Collection;  // 0 for the filter driver
  bool bSucceeded;
  uint32_t Error;  // FS_SYS_ERROR_*
  FS_HANDLE Handle = nullptr;  // the handle made, null on failure
};

// One request to the filter driver.
struct FS_SIM_IOCTL {
  uint64_t TimeMicroseconds;
  uint32_t Code;
  uint32_t InSize;
  uint32_t OutSize;
  int Device;  // the device it answered for (the last bracketing one), -1 none
  bool bSucceeded;
  uint32_t Error;
};

// Steps of the device information set that can be made to fail.
enum FS_SIM_DEVICESET_STEP {
  FS_SIM_DEVICESET_STEP_CLASS_DEVS_GET,            // SetupDiGetClassDevsW
  FS_SIM_DEVICESET_STEP_DEVICE_INFO_ENUM,          // SetupDiEnumDeviceInfo
  FS_SIM_DEVICESET_STEP_DEVICE_ID_SIZE_GET,        // CM_Get_Device_ID_Size
  FS_SIM_DEVICESET_STEP_DEVICE_ID_GET,             // CM_Get_Device_IDW
  FS_SIM_DEVICESET_STEP_DEVICE_INTERFACES_ENUM,    // SetupDiEnumDeviceInterfaces
  FS_SIM_DEVICESET_STEP_INTERFACE_DETAIL_SIZE,     // detail call without a buffer
  FS_SIM_DEVICESET_STEP_INTERFACE_DETAIL,          // detail call with a buffer
  FS_SIM_DEVICESET_STEP_DEVICE_INFO_LIST_DESTROY,  // SetupDiDestroyDeviceInfoList
  FS_SIM_DEVICESET_STEP_COUNT
};
constexpr uint32_t FS_SIM_FAULT_ALWAYS = 0xFFFFFFFFu;

class FSSimDeviceSet;
class FSSimFileIo;
class FSSimDebugOutput;

class FSSimWorld {
 public:
  FSSimWorld();
  ~FSSimWorld();
  FSSimWorld(const FSSimWorld&) = delete;
  FSSimWorld& operator=(const FSSimWorld&) = delete;

  // Whether a product id has the extended collection by default:
  // 0x0004-0x0007, 0x0020-0x002F, 0x0E04-0x0E30.
  static bool IsExtendedProduct(uint16_t ProductId);

  // --- Devices -----------------------------------------------------------
  // Adds a present device and creates its (empty) hardware key. Answers the
  // device number, or -1 when the description is unusable (collection count
  // outside 1..99).
  int DeviceAdd(uint16_t ProductId);
  int DeviceAdd(const FS_SIM_DEVICE_DESC& Desc);
  int DeviceCountGet() const;
  // The description as it was resolved (collection count, instance part and
  // hardware key path filled in).
  FS_SIM_DEVICE_DESC DeviceDescGet(int Device) const;
  uint16_t ProductIdGet(int Device) const;
  int CollectionCountGet(int Device) const;
  FSWString InstanceIdGet(int Device, int Collection) const;
  FSWString InterfacePathGet(int Device, int Collection) const;
  FSWString HardwareKeyPathGet(int Device) const;
  // An absent device is left out of new device information sets, its paths
  // no longer open, and writes and reads on its open handles fail with
  // FS_SYS_ERROR_DEVICE_NOT_CONNECTED, reads that are blocked included; its
  // queued input reports are lost. Present again, it can be opened anew.
  void DevicePresentSet(int Device, bool bPresent);
  bool DevicePresentGet(int Device) const;
  // Every collection of every device, in device and then collection order,
  // as a device information set lists them.
  std::vector<FS_LIST_DEVICE> DeviceSetEntriesGet() const;
  // Every write to the device fails with Error (FS_SYS_ERROR_SUCCESS: they
  // work again). Failed writes are not logged.
  void WriteFailSet(int Device, uint32_t Error);
  // The device accepts at most ReportsPerSecond reports per collection (0:
  // no limit, the default): a write waits for its slot, one every
  // 1/ReportsPerSecond seconds, like an interrupt endpoint
  // (FS_SIM_FULL_SPEED_REPORTS_PER_SECOND for full speed).
  void RateLimitSet(int Device, uint32_t ReportsPerSecond);
  // The firmware ignores what it is sent and answers nothing.
  void NeverAnswerSet(int Device, bool bNeverAnswer);
  // The wheel base's tuning-menu store, FS_SIM_TUNING_MENU_DATA_SIZE bytes
  // (shorter data is padded with 0, longer cut); all 0 at first.
  void TuningMenuDataSet(int Device, const std::vector<uint8_t>& Data);
  std::vector<uint8_t> TuningMenuDataGet(int Device) const;

  // --- Input reports -----------------------------------------------------
  // Queues a report on a collection, as the device sends it (report id in
  // byte 0). False for an unknown device or collection, or an absent
  // device.
  bool InputReportAdd(int Device, int Collection, const std::vector<uint8_t>& Bytes);
  size_t InputReportsQueuedGet(int Device, int Collection) const;
  // Reads blocked on the collection now.
  int ReadsPendingGet(int Device, int Collection) const;
  // Waits until the collection's queue is empty and a read is blocked on
  // it: the reader has taken everything and waits for more. False on
  // time-out.
  bool ReadPendingWait(int Device, int Collection, uint32_t TimeoutMilliseconds) const;
  std::vector<FS_SIM_READ> ReadLogGet() const;
  void ReadLogClear();
  // Waits until the read log holds at least Count reads; false on time-out.
  bool ReadLogWait(size_t Count, uint32_t TimeoutMilliseconds) const;

  // --- Registry ----------------------------------------------------------
  // The registry the module and the virtual driver package share.
  FSRegistryStore& Registry();
  const FSRegistryStore& Registry() const;
  // Values in the device's hardware key.
  void HardwareValueSet(int Device, const FSWString& Name, const FS_REGISTRY_VALUE& Value);
  void HardwareDwordSet(int Device, const FSWString& Name, uint32_t Value);
  bool HardwareValueGet(int Device, const FSWString& Name, FS_REGISTRY_VALUE* pValue) const;
  // False when missing or not 4 bytes long.
  bool HardwareDwordGet(int Device, const FSWString& Name, uint32_t* pValue) const;
  // Values the driver package writes into the device's hardware key when it
  // answers the next wheel settings reload for the device, and then forgets:
  // a freshly attached base gains "WheelType" on its first reload this way.
  // A name set again replaces its value. Rig files: "hardwareKeyOnReload".
  void HardwareValueOnReloadSet(int Device, const FSWString& Name, const FS_REGISTRY_VALUE& Value);
  void HardwareDwordOnReloadSet(int Device, const FSWString& Name, uint32_t Value);
  // The values still waiting for a reload, in the order they were set.
  std::vector<std::pair<FSWString, FS_REGISTRY_VALUE>> HardwareValuesOnReloadGet(
      int Device) const;

  // --- Output reports ----------------------------------------------------
  std::vector<FS_SIM_WRITE> WriteLogGet() const;
  std::vector<FS_SIM_WRITE> WriteLogGet(int Device, int Collection) const;
  void WriteLogClear();
  // Waits until the log holds at least Count writes in all, or until
  // Predicate holds for the log; false on time-out. Predicate runs with the
  // world's lock held and must not call the world.
  bool WriteLogWait(size_t Count, uint32_t TimeoutMilliseconds) const;
  bool WriteLogWait(const std::function<bool(const std::vector<FS_SIM_WRITE>&)>& Predicate,
                    uint32_t TimeoutMilliseconds) const;
  std::vector<FS_SIM_OPEN> OpenLogGet() const;
  void OpenLogClear();
  // Open file handles on the device's collections (Device -1: on all
  // devices and the filter driver).
  int HandlesOpenCountGet(int Device = -1) const;

  // --- The filter driver -------------------------------------------------
  // Present by default; absent, its path does not open
  // (FS_SYS_ERROR_FILE_NOT_FOUND).
  void FilterDriverPresentSet(bool bPresent);
  bool FilterDriverPresentGet() const;
  std::vector<FS_SIM_IOCTL> FilterDriverLogGet() const;
  void FilterDriverLogClear();
  // The device that last wrote the opening bracket (an 8-byte report on its
  // main collection with bytes 1 to 7 all 0xFF), -1 before any.
  int BracketDeviceGet() const;
  // Called, without the world's lock, on every successful reload request
  // (FS_SIM_IOCTL_WHEEL_SETTINGS_RELOAD or _PEDAL_) with the code and the
  // device it answered for: what the driver does on a reload. Null: nothing.
  void FilterDriverReloadHandlerSet(std::function<void(uint32_t Code, int Device)> Handler);

  // --- Device information set faults -------------------------------------
  // The next Count calls of Step fail: the calls that answer bool fail with
  // Error as the last error, the CM calls answer Error as their CR code.
  // Error 0 (or Count 0) removes the fault.
  void DeviceSetFaultSet(FS_SIM_DEVICESET_STEP Step, uint32_t Error,
                         uint32_t Count = FS_SIM_FAULT_ALWAYS);
  void DeviceSetFaultClear();
  // Device information sets made and not yet destroyed.
  int DeviceSetsOpenCountGet() const;

  // --- Debug output ------------------------------------------------------
  // One entry per DebugStringWrite, as written (line feeds included).
  std::vector<std::string> DebugLinesGet() const;
  std::vector<FSWString> DebugLinesWideGet() const;
  void DebugClear();
  // Whether each string is also passed to the OS backend's debug output
  // (on by default).
  void DebugEchoSet(bool bEcho);

  // --- The seam ----------------------------------------------------------
  IFSPlatformDeviceSet& DeviceSet();
  IFSPlatformFileIo& FileIo();
  IFSPlatformDebugOutput& DebugOutput();

  // The world's clock: real time until a test makes it manual.
  FSSimClock& Clock();

  // Microseconds since the world was made on its clock (the time stamps of
  // the logs).
  uint64_t TimeMicrosecondsGet() const;

 private:
  friend class FSSimDeviceSet;
  friend class FSSimFileIo;
  friend class FSSimDebugOutput;

  struct FSCollection {
    FSWString InstanceId;
    FSWString InterfacePath;
    FSWString InterfacePathLower;
    uint32_t DevInst;
    std::deque<std::vector<uint8_t>> InputReports;
    int ReadsPending = 0;
    // Rate limit: the time of the next free slot.
    uint64_t NextWriteMicroseconds = 0;
  };
  struct FSDevice {
    FS_SIM_DEVICE_DESC Desc;
    std::vector<FSCollection> Collections;
    bool bPresent = true;
    uint32_t WriteError = 0;
    uint32_t RateLimit = 0;
    bool bNeverAnswer = false;
    std::vector<uint8_t> TuningMenuData = std::vector<uint8_t>(FS_SIM_TUNING_MENU_DATA_SIZE, 0);
  };
  struct FSFault {
    uint32_t Error = 0;
    uint32_t Remaining = 0;
  };

  // With the lock held: whether Step is to fail now (and how).
  bool PrivateFaultTake(FS_SIM_DEVICESET_STEP Step, uint32_t* pError);
  bool PrivateDeviceValid(int Device) const;
  void PrivateWriteLogged(FS_SIM_WRITE Write);
  // Without the lock: writes the values waiting for a wheel settings reload
  // of Device into its hardware key.
  void PrivateReloadValuesApply(uint32_t Code, int Device);
  // With the lock held: what the firmware does with a report it received.
  void PrivateFirmwareReceive(int Device, int Collection, const uint8_t* pBytes, uint32_t Size);
  void PrivateReadLogged(FS_SIM_READ Read);
  FSCollection* PrivateCollection(int Device, int Collection);
  const FSCollection* PrivateCollection(int Device, int Collection) const;

  mutable std::mutex m_Mutex;
  mutable std::condition_variable m_WriteLogChanged;
  // Who waits on the write log: counts awaited, and waiters with a predicate.
  mutable std::multiset<size_t> m_WriteCountsAwaited;
  mutable int m_WritePredicateWaiters = 0;
  std::vector<FSDevice> m_Devices;
  // Device and collection of each DevInst, DevInst - 1 as index.
  std::vector<std::pair<int, int>> m_DevInsts;
  std::vector<FS_SIM_WRITE> m_WriteLog;
  uint64_t m_WriteSequence = 0;
  // Notified when a report is queued, a read starts or ends, a handle is
  // cancelled or closed, or a device is unplugged.
  mutable std::condition_variable m_InputChanged;
  std::vector<FS_SIM_READ> m_ReadLog;
  uint64_t m_ReadSequence = 0;
  std::vector<FS_SIM_OPEN> m_OpenLog;
  bool m_bFilterDriverPresent = true;
  std::vector<FS_SIM_IOCTL> m_FilterDriverLog;
  int m_BracketDevice = -1;
  std::function<void(uint32_t, int)> m_ReloadHandler;
  std::map<int, std::vector<std::pair<FSWString, FS_REGISTRY_VALUE>>> m_ReloadValues;
  FSFault m_Faults[FS_SIM_DEVICESET_STEP_COUNT];
  std::vector<FSWString> m_DebugLines;
  bool m_bDebugEcho = true;
  FSSimClock m_Clock;
  uint64_t m_StartMicroseconds;

  std::unique_ptr<FSRegistryStore> m_pRegistry;
  std::unique_ptr<FSSimDeviceSet> m_pDeviceSet;
  std::unique_ptr<FSSimFileIo> m_pFileIo;
  std::unique_ptr<FSSimDebugOutput> m_pDebugOutput;
};
