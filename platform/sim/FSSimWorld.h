// A simulated rig: virtual HID devices with their firmware, the driver
// package's registry and filter driver, and a capture of the debug output.
//
// A world answers the platform seam as Windows would with that hardware
// attached (FSSimulation::BackendCreate puts it behind the seam) and lets
// tests build it in code and read what the module did to it.
//
// The world is the registry of devices, handles, logs and faults; every
// method may be called from any thread. Devices are numbered from 0 in the
// order they were added. HID collections are numbered from 1 as in their
// interface paths: collection 1 is col01, the main collection; collection 3
// is col03, the extended collection of a wheel base that has one.
//
// Firmware lives in device models (FSSimDeviceModel.h), one per family,
// chosen by product id from the simulator's own table
// (FSSimDeviceModelCatalogue.h): a wheel base carries a wheel-base model
// and a steering-wheel model, since the rim is reached through its base's
// reports; pedals, shifters and handbrakes one model each. Every report a
// device takes reaches each of its models, in the order written; a model
// answers by sending input reports, may read and write its device's
// hardware key, and logs to the world's model log. Each model keeps its
// visible state, a plain record of what a person sees or feels on the
// device (ModelGet<FSSimDeviceModelWheelBase>(Device)->VisibleStateGet()).
// A write is in the write log once the device's models have seen it.
// Tests may replace a model (DeviceModelSet). Behaviour for a new kind of
// report goes into the model of its family: a branch in its ReportReceive,
// a handler, and the fields it fills in its state record; nothing else in
// the simulator changes. The write log is for byte-exact checks.
//
// Collections behave as Windows HID does. Each has an input and an output
// report length (ReportLengthsDefault, overridable per device). A write of
// any other length fails with FS_SYS_ERROR_INVALID_PARAMETER and is not
// logged; a read into a buffer shorter than the input report length fails
// with FS_SIM_ERROR_INVALID_USER_BUFFER; a read delivers exactly one report
// of the input length. Every open handle has its own ring of input reports
// (InputRingCapacitySet, the oldest dropped when full), every input report
// of a collection reaches every handle open on it, and a handle sees only
// reports sent after it was opened. Share modes are honoured as CreateFileW
// honours them. A read with nothing waiting blocks until a report comes,
// FileCancelIo or FileClose ends it (FS_SYS_ERROR_OPERATION_ABORTED), or the
// device is unplugged (FS_SYS_ERROR_DEVICE_NOT_CONNECTED).
//
// Logs (writes, reads, opens, filter driver requests, debug strings, model
// lines) are rings of LogCapacitySet entries (FS_SIM_LOG_CAPACITY_DEFAULT at
// first). Each entry carries its sequence number, counted from 0 since the
// log was made or cleared; ...CountGet gives the number of entries appended
// in that time, kept or dropped, and ...Since(Sequence) what came from
// Sequence on, so that a reader can follow a log without copying it whole.
//
// Time: the world owns a clock (Clock(), FSSimClock.h), which the seam hands
// the module as its backend's clock: real time by default, or a manual
// clock a test steps. Everything the world stamps goes through
// TimeMicrosecondsGet; a rate-limited write waits for its slot in real
// time and takes it at once on manual time.
//
// Faults: whole devices (unplugged, failing or blocking writes, a rate
// limit, firmware that never answers, no filter driver), single calls (the
// n-th write on a collection, the next filter driver requests of a code,
// each step of the device information set) and, through Registry(), a
// registry as a user without administrator rights sees it and faults on
// one value.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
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
#include "FSSimDeviceModel.h"
#include "FSSimLog.h"

constexpr uint16_t FS_SIM_VENDOR_ID = 0x0EB7;
constexpr int FS_SIM_COLLECTION_MAIN = 1;
constexpr int FS_SIM_COLLECTION_EXTENDED = 3;
constexpr int FS_SIM_COLLECTIONS_MAX = 99;
// Report lengths: an ordinary report (main collection and col02) and an
// extended one, whose report id is FS_SIM_EXTENDED_REPORT_ID.
constexpr uint32_t FS_SIM_ORDINARY_REPORT_SIZE = 8;
constexpr uint32_t FS_SIM_EXTENDED_REPORT_SIZE = 64;
constexpr uint8_t FS_SIM_EXTENDED_REPORT_ID = 0xFF;
// A full-speed USB interrupt endpoint polled every millisecond.
constexpr uint32_t FS_SIM_FULL_SPEED_REPORTS_PER_SECOND = 1000;
// Input reports each handle keeps unread by default, as the HID class
// driver does.
constexpr size_t FS_SIM_INPUT_RING_CAPACITY_DEFAULT = 32;

// ERROR_INVALID_USER_BUFFER: a read buffer shorter than the input report.
constexpr uint32_t FS_SIM_ERROR_INVALID_USER_BUFFER = 1784;
// ERROR_NOT_FOUND: CancelIoEx with nothing to cancel.
constexpr uint32_t FS_SIM_ERROR_NOT_FOUND = 1168;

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

// The report lengths of one collection, report id included; 0 in a
// description: the default for that collection.
struct FS_SIM_REPORT_LENGTHS {
  uint32_t Input = 0;
  uint32_t Output = 0;
};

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
  // Report lengths of collection i + 1; missing entries and 0 fields take
  // FSSimWorld::ReportLengthsDefault.
  std::vector<FS_SIM_REPORT_LENGTHS> ReportLengths;
  // Reports per second and collection the device takes (0: no limit).
  uint32_t RateLimit = 0;
};

// One output report as the device took it.
struct FS_SIM_WRITE {
  uint64_t Sequence = 0;
  // Since the world was made; on a rate-limited device, the slot in which
  // the device took the report.
  uint64_t TimeMicroseconds = 0;
  int Device = -1;
  int Collection = 0;
  std::vector<uint8_t> Bytes;
  FS_HANDLE Handle = nullptr;  // the handle written on
};
typedef FSSimLog<FS_SIM_WRITE> FS_SIM_WRITE_LOG;

// One read as it ended, delivered or failed.
struct FS_SIM_READ {
  uint64_t Sequence = 0;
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
  uint64_t Sequence = 0;
  uint64_t TimeMicroseconds = 0;
  FSWString Path;
  int Device = -1;      // -1 when the path named no device
  int Collection = -1;  // 0 for the filter driver
  bool bSucceeded = false;
  uint32_t Error = 0;   // FS_SYS_ERROR_*
  FS_HANDLE Handle = nullptr;  // the handle made, null on failure
};

// One request to the filter driver.
struct FS_SIM_IOCTL {
  uint64_t Sequence = 0;
  uint64_t TimeMicroseconds = 0;
  uint32_t Code = 0;
  uint32_t InSize = 0;
  uint32_t OutSize = 0;
  int Device = -1;  // the device it answered for (the last bracketing one), -1 none
  bool bSucceeded = false;
  uint32_t Error = 0;
};

// One DebugStringWrite, as written (line feeds included).
struct FS_SIM_DEBUG_LINE {
  uint64_t Sequence = 0;
  FSWString Text;
};

// One line a device model logged.
struct FS_SIM_MODEL_LINE {
  uint64_t Sequence = 0;
  uint64_t TimeMicroseconds = 0;
  int Device = -1;
  FS_SIM_MODEL_FAMILY Family = FS_SIM_MODEL_FAMILY_WHEEL_BASE;
  std::string Text;
};

constexpr uint32_t FS_SIM_FAULT_ALWAYS = 0xFFFFFFFFu;

// What ends a read that waits on a device, beside a report arriving.
enum FS_SIM_READ_END {
  // Cancel, close and unplug, as Windows HID.
  FS_SIM_READ_END_NORMAL,
  // Cancel is ignored; close and unplug still end it.
  FS_SIM_READ_END_IGNORE_CANCEL,
  // Nothing ends it while the fault stands.
  FS_SIM_READ_END_NEVER,
};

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
  // Report lengths of a collection by default: 64/64 for the extended
  // collection (collection 3); on the main collection of pedals, shifters
  // and handbrakes 32 in (their state report) and 8 out; 8/8 for every
  // other collection.
  static FS_SIM_REPORT_LENGTHS ReportLengthsDefault(uint16_t ProductId, int Collection);

  // --- Devices -----------------------------------------------------------
  // Adds a present device with the models of its product id, and creates
  // its (empty) hardware key. Answers the device number, or -1 when the
  // description is unusable (collection count outside 1..99).
  int DeviceAdd(uint16_t ProductId);
  int DeviceAdd(const FS_SIM_DEVICE_DESC& Desc);
  int DeviceCountGet() const;
  // The description as it was resolved (collection count, instance part,
  // hardware key path and report lengths filled in).
  FS_SIM_DEVICE_DESC DeviceDescGet(int Device) const;
  uint16_t ProductIdGet(int Device) const;
  int CollectionCountGet(int Device) const;
  FSWString InstanceIdGet(int Device, int Collection) const;
  FSWString InterfacePathGet(int Device, int Collection) const;
  FSWString HardwareKeyPathGet(int Device) const;
  // All 0 for an unknown device or collection.
  FS_SIM_REPORT_LENGTHS ReportLengthsGet(int Device, int Collection) const;
  // An absent device is left out of new device information sets, its paths
  // no longer open, and writes and reads on its open handles fail with
  // FS_SYS_ERROR_DEVICE_NOT_CONNECTED, blocked ones included; what its
  // handles had not read is lost. Present again, it can be opened anew.
  void DevicePresentSet(int Device, bool bPresent);
  bool DevicePresentGet(int Device) const;
  // Every collection of every device, in device and then collection order,
  // as a device information set lists them.
  std::vector<FS_LIST_DEVICE> DeviceSetEntriesGet() const;

  // --- Device models -----------------------------------------------------
  // The model of Family on Device, null when it has none.
  std::shared_ptr<IFSSimDeviceModel> DeviceModelGet(int Device, FS_SIM_MODEL_FAMILY Family) const;
  // Puts pModel (null: none) in Family's place on Device, attaching it and
  // detaching the one it replaces; a report being delivered meanwhile may
  // still reach the old one. A model serves one device. False for an
  // unknown device or family.
  bool DeviceModelSet(int Device, FS_SIM_MODEL_FAMILY Family,
                      std::shared_ptr<IFSSimDeviceModel> pModel);
  // The model of FModel's family, when it is an FModel
  // (ModelGet<FSSimDeviceModelWheelBase>(0)); null otherwise.
  template <typename FModel>
  std::shared_ptr<FModel> ModelGet(int Device) const {
    return std::dynamic_pointer_cast<FModel>(DeviceModelGet(Device, FModel::FamilyGet()));
  }
  // The wheel base model's tuning-menu store (FSSimDeviceModelWheelBase);
  // empty for a device without one.
  void TuningMenuDataSet(int Device, const std::vector<uint8_t>& Data);
  std::vector<uint8_t> TuningMenuDataGet(int Device) const;

  // --- Device faults -----------------------------------------------------
  // Every write to the device fails with Error (FS_SYS_ERROR_SUCCESS: they
  // work again). Failed writes are not logged.
  void WriteFailSet(int Device, uint32_t Error);
  // The Nth write on the collection from now on (1: the next) fails with
  // Error, once; writes refused for their length do not count. Nth 0 or
  // Error 0 removes the fault.
  void WriteFailNthSet(int Device, int Collection, uint32_t Nth, uint32_t Error);
  // While set, writes on the device block: until the fault is cleared (then
  // they go on), FileCancelIo on their handle or its FileClose
  // (FS_SYS_ERROR_OPERATION_ABORTED), or the device is unplugged
  // (FS_SYS_ERROR_DEVICE_NOT_CONNECTED).
  void WritesBlockSet(int Device, bool bBlock);
  // Writes on the device waiting now: blocked, behind a read on a
  // serializing handle, or for their rate-limit slot.
  int WritesWaitingGet(int Device) const;
  // Waits until at least Count writes wait on the device; false on
  // time-out.
  bool WritesWaitingWait(int Device, int Count, uint32_t TimeoutMilliseconds) const;
  // The device takes at most ReportsPerSecond reports per collection (0: no
  // limit): a write waits for its slot, one every 1/ReportsPerSecond
  // seconds, like an interrupt endpoint (FS_SIM_FULL_SPEED_REPORTS_PER_SECOND
  // for full speed). Cancel, close and unplug end the wait as they end a
  // blocked write.
  void RateLimitSet(int Device, uint32_t ReportsPerSecond);
  // The device's models get nothing it is sent, so it answers nothing.
  void NeverAnswerSet(int Device, bool bNeverAnswer);
  // While set, each handle on the device serializes its requests as a
  // Windows handle opened without overlapped I/O does: a write waits while
  // a read is pending on the same handle, until that read ends (then it
  // goes on), FileCancelIo on the handle or its FileClose
  // (FS_SYS_ERROR_OPERATION_ABORTED), or the device is unplugged
  // (FS_SYS_ERROR_DEVICE_NOT_CONNECTED). Off by default.
  void HandlesSerializeSet(int Device, bool bSerialize);
  // What ends the reads waiting on the device's handles. Going back to a
  // laxer setting ends the waiting reads that a cancel, close or unplug
  // made meanwhile would have ended.
  void ReadsEndSet(int Device, FS_SIM_READ_END End);

  // --- Input reports -----------------------------------------------------
  // Sends a report on a collection, as the device sends it (report id in
  // byte 0), to every handle open on it; a shorter report is padded with
  // zeros to the collection's input report length. False for an unknown
  // device or collection, an absent device, or a report longer than the
  // input report length.
  bool InputReportAdd(int Device, int Collection, const std::vector<uint8_t>& Bytes);
  // The most reports waiting on any one handle open on the collection.
  size_t InputReportsQueuedGet(int Device, int Collection) const;
  // Reports of one handle waiting to be read, and dropped because its ring
  // was full; 0 for an unknown handle.
  size_t HandleReportsQueuedGet(FS_HANDLE hFile) const;
  uint64_t HandleReportsDroppedGet(FS_HANDLE hFile) const;
  // The ring size of handles opened from now on (at least 1).
  void InputRingCapacitySet(size_t Capacity);
  // Reads blocked on the collection now.
  int ReadsPendingGet(int Device, int Collection) const;
  // Waits until a read is blocked on the collection and no handle with a
  // blocked read has a report waiting: the readers have taken everything
  // and wait for more. False on time-out.
  bool ReadPendingWait(int Device, int Collection, uint32_t TimeoutMilliseconds) const;

  // --- Logs --------------------------------------------------------------
  // The capacity of every log of the world (FS_SIM_LOG_UNBOUNDED: keep
  // everything).
  void LogCapacitySet(size_t Capacity);

  std::vector<FS_SIM_WRITE> WriteLogGet() const;
  std::vector<FS_SIM_WRITE> WriteLogGet(int Device, int Collection) const;
  std::vector<FS_SIM_WRITE> WriteLogSince(uint64_t Sequence) const;
  uint64_t WriteLogCountGet() const;
  void WriteLogClear();
  // Waits until Count writes were made since the log was made or cleared
  // (those dropped count too), or until Predicate holds for the log; false
  // on time-out. Predicate runs with the world's lock held and must not call
  // the world.
  bool WriteLogWait(uint64_t Count, uint32_t TimeoutMilliseconds) const;
  bool WriteLogWait(const std::function<bool(const FS_SIM_WRITE_LOG&)>& Predicate,
                    uint32_t TimeoutMilliseconds) const;

  std::vector<FS_SIM_READ> ReadLogGet() const;
  std::vector<FS_SIM_READ> ReadLogSince(uint64_t Sequence) const;
  uint64_t ReadLogCountGet() const;
  void ReadLogClear();
  // Waits until Count reads ended since the log was made or cleared; false
  // on time-out.
  bool ReadLogWait(uint64_t Count, uint32_t TimeoutMilliseconds) const;

  std::vector<FS_SIM_OPEN> OpenLogGet() const;
  std::vector<FS_SIM_OPEN> OpenLogSince(uint64_t Sequence) const;
  uint64_t OpenLogCountGet() const;
  void OpenLogClear();

  std::vector<FS_SIM_IOCTL> FilterDriverLogGet() const;
  std::vector<FS_SIM_IOCTL> FilterDriverLogSince(uint64_t Sequence) const;
  uint64_t FilterDriverLogCountGet() const;
  void FilterDriverLogClear();

  // One entry per DebugStringWrite, as written (line feeds included).
  std::vector<std::string> DebugLinesGet() const;
  std::vector<FSWString> DebugLinesWideGet() const;
  std::vector<FS_SIM_DEBUG_LINE> DebugLogSince(uint64_t Sequence) const;
  uint64_t DebugLogCountGet() const;
  void DebugClear();
  // Whether each string is also passed to the OS backend's debug output
  // (on by default).
  void DebugEchoSet(bool bEcho);

  // What the device models logged, every device and family.
  std::vector<FS_SIM_MODEL_LINE> ModelLogGet() const;
  std::vector<FS_SIM_MODEL_LINE> ModelLogSince(uint64_t Sequence) const;
  uint64_t ModelLogCountGet() const;
  void ModelLogClear();

  // Open file handles on the device's collections (Device -1: on all
  // devices and the filter driver).
  int HandlesOpenCountGet(int Device = -1) const;
  // Successful opens of the device's collections since it was added, however
  // many the open log still keeps.
  uint64_t DeviceOpensGet(int Device) const;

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

  // --- The filter driver -------------------------------------------------
  // Present by default; absent, its path does not open
  // (FS_SYS_ERROR_FILE_NOT_FOUND).
  void FilterDriverPresentSet(bool bPresent);
  bool FilterDriverPresentGet() const;
  // The next Count requests with Code fail with Error (logged as failed).
  // Error 0 or Count 0 removes the fault.
  void FilterDriverFaultSet(uint32_t Code, uint32_t Error, uint32_t Count = 1);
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
  void DeviceSetFaultSet(FS_LIST_DEVICESET_STEP Step, uint32_t Error,
                         uint32_t Count = FS_SIM_FAULT_ALWAYS);
  void DeviceSetFaultClear();
  // Device information sets made and not yet destroyed.
  int DeviceSetsOpenCountGet() const;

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
  class FSModelHost;

  typedef std::array<std::shared_ptr<IFSSimDeviceModel>, FS_SIM_MODEL_FAMILY_COUNT> FSModels;

  struct FSCollection {
    FSWString InstanceId;
    FSWString InterfacePath;
    FSWString InterfacePathLower;
    FS_SIM_REPORT_LENGTHS Lengths;
    // Rate limit: the time of the next free slot.
    uint64_t NextWriteMicroseconds = 0;
    // The Nth-write fault: writes left until the failing one (0: none).
    uint32_t WritesUntilFault = 0;
    uint32_t WriteFaultError = 0;
  };
  struct FSDevice {
    FS_SIM_DEVICE_DESC Desc;
    std::vector<FSCollection> Collections;
    bool bPresent = true;
    uint32_t WriteError = 0;
    bool bNeverAnswer = false;
    bool bWritesBlock = false;
    FS_SIM_READ_END ReadsEnd = FS_SIM_READ_END_NORMAL;
    int WritesWaiting = 0;
    bool bHandlesSerialize = false;
    uint64_t Opens = 0;
    FSModels Models;
    std::array<std::shared_ptr<FSModelHost>, FS_SIM_MODEL_FAMILY_COUNT> Hosts;
    // Reports reach the models in the order of these tickets: the next one
    // to hand out and the one being delivered.
    uint64_t DeliveryNext = 0;
    uint64_t DeliveryServing = 0;
  };
  struct FSFault {
    uint32_t Error = 0;
    uint32_t Remaining = 0;
  };

  // Runs Body under the world's lock; answers what it answers.
  template <typename FBody>
  auto PrivateLocked(FBody Body) const -> decltype(Body()) {
    std::lock_guard<std::mutex> Lock(m_Mutex);
    return Body();
  }
  // With the lock held: whether Step is to fail now (and how).
  bool PrivateFaultTake(FS_LIST_DEVICESET_STEP Step, uint32_t* pError);
  // With the lock held: whether a filter driver request with Code is to
  // fail now (and how).
  bool PrivateFilterFaultTake(uint32_t Code, uint32_t* pError);
  bool PrivateDeviceValid(int Device) const;
  FSCollection* PrivateCollection(int Device, int Collection);
  const FSCollection* PrivateCollection(int Device, int Collection) const;
  // With the lock held: logs a write the device took.
  void PrivateWriteLogged(FS_SIM_WRITE Write);
  void PrivateReadLogged(FS_SIM_READ Read);
  // With the lock held (in Lock): hands a report the device took to its
  // models, after the reports it took before, without the lock while they
  // run; then logs it.
  void PrivateDeliver(std::unique_lock<std::mutex>& Lock, FS_SIM_WRITE Write);
  // With the lock held (in Lock): waits until the world's time reaches
  // SlotMicroseconds or bEnded says the wait is over; false when it was
  // ended. On manual time the slot is taken at once (the write keeps its
  // slot's time stamp): a writer never waits for a test to step the clock.
  bool PrivateRateSlotWait(std::unique_lock<std::mutex>& Lock, uint64_t SlotMicroseconds,
                           const std::function<bool()>& bEnded);
  // Without the lock: writes the values waiting for a wheel settings reload
  // of Device into its hardware key.
  void PrivateReloadValuesApply(uint32_t Code, int Device);
  void PrivateModelLogged(int Device, FS_SIM_MODEL_FAMILY Family, const std::string& Text);

  mutable std::mutex m_Mutex;
  mutable std::condition_variable m_WriteLogChanged;
  // Who waits on the write log: counts awaited, and waiters with a predicate.
  mutable std::multiset<uint64_t> m_WriteCountsAwaited;
  mutable int m_WritePredicateWaiters = 0;
  std::vector<FSDevice> m_Devices;
  // Notified when a report is sent, a read or write starts or ends, a
  // handle is cancelled or closed, a device is unplugged, or a write fault
  // is cleared.
  mutable std::condition_variable m_IoChanged;
  // Notified when a delivery to models ends.
  std::condition_variable m_DeliveryChanged;
  size_t m_InputRingCapacity = FS_SIM_INPUT_RING_CAPACITY_DEFAULT;
  FS_SIM_WRITE_LOG m_WriteLog;
  FSSimLog<FS_SIM_READ> m_ReadLog;
  FSSimLog<FS_SIM_OPEN> m_OpenLog;
  FSSimLog<FS_SIM_IOCTL> m_FilterDriverLog;
  FSSimLog<FS_SIM_DEBUG_LINE> m_DebugLog;
  FSSimLog<FS_SIM_MODEL_LINE> m_ModelLog;
  bool m_bFilterDriverPresent = true;
  int m_BracketDevice = -1;
  std::function<void(uint32_t, int)> m_ReloadHandler;
  std::map<int, std::vector<std::pair<FSWString, FS_REGISTRY_VALUE>>> m_ReloadValues;
  FSFault m_Faults[FS_LIST_DEVICESET_STEP_COUNT];
  std::map<uint32_t, FSFault> m_FilterFaults;
  bool m_bDebugEcho = true;
  FSSimClock m_Clock;
  uint64_t m_StartMicroseconds;

  std::unique_ptr<FSRegistryStore> m_pRegistry;
  std::unique_ptr<FSSimDeviceSet> m_pDeviceSet;
  std::unique_ptr<FSSimFileIo> m_pFileIo;
  std::unique_ptr<FSSimDebugOutput> m_pDebugOutput;
};
