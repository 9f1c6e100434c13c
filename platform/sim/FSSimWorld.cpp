#include "FSSimWorld.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "../FSWideString.h"
#include "FSSimDebugOutput.h"
#include "FSSimDeviceSet.h"
#include "FSSimFileIo.h"

const FS_WCHAR FS_SIM_FILTER_DRIVER_PATH[] = FS_WTEXT("\\\\.\\DAZovuzaZov");

const FS_GUID FS_SIM_HID_INTERFACE_GUID = {
    0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};

namespace {

FSWString PrivateHex(uint32_t Value, int Digits, bool bUpper) {
  char Text[16];
  std::snprintf(Text, sizeof(Text), bUpper ? "%0*X" : "%0*x", Digits, Value);
  return FSWideFromUtf8(Text);
}

// "{4d1e55b2-f16f-11cf-88cb-001111000030}"
FSWString PrivateGuidText(const FS_GUID& Guid) {
  char Text[40];
  std::snprintf(Text, sizeof(Text), "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}",
                Guid.Data1, Guid.Data2, Guid.Data3, Guid.Data4[0], Guid.Data4[1], Guid.Data4[2],
                Guid.Data4[3], Guid.Data4[4], Guid.Data4[5], Guid.Data4[6], Guid.Data4[7]);
  return FSWideFromUtf8(Text);
}

}  // namespace

FSSimWorld::FSSimWorld()
    : m_StartMicroseconds(m_Clock.MicrosecondsGet()),
      m_pRegistry(new FSRegistryStore()),
      m_pDeviceSet(new FSSimDeviceSet(*this)),
      m_pFileIo(new FSSimFileIo(*this)),
      m_pDebugOutput(new FSSimDebugOutput(*this)) {}

FSSimWorld::~FSSimWorld() = default;

bool FSSimWorld::IsExtendedProduct(uint16_t ProductId) {
  return (ProductId >= 0x0004 && ProductId <= 0x0007) ||
         (ProductId >= 0x0020 && ProductId <= 0x002F) ||
         (ProductId >= 0x0E04 && ProductId <= 0x0E30);
}

int FSSimWorld::DeviceAdd(uint16_t ProductId) {
  FS_SIM_DEVICE_DESC Desc;
  Desc.ProductId = ProductId;
  return DeviceAdd(Desc);
}

int FSSimWorld::DeviceAdd(const FS_SIM_DEVICE_DESC& Desc) {
  FSDevice Device;
  Device.Desc = Desc;
  FS_SIM_DEVICE_DESC& Resolved = Device.Desc;
  if (Resolved.CollectionCount == 0) Resolved.CollectionCount = IsExtendedProduct(Desc.ProductId) ? 3 : 1;
  if (Resolved.CollectionCount < 1 || Resolved.CollectionCount > FS_SIM_COLLECTIONS_MAX) return -1;

  int Number = 0;
  {
    std::lock_guard<std::mutex> Lock(m_Mutex);
    Number = static_cast<int>(m_Devices.size());
    // Made-up instance parts differ per device and look like Windows' own:
    // the first device of a world gets "7&1A2B3C4D&0".
    if (Resolved.InstancePart.empty())
      Resolved.InstancePart = FS_WTEXT("7&") +
                              PrivateHex(0x1A2B3C4Du + 0x01010101u * static_cast<uint32_t>(Number),
                                         8, true) +
                              FS_WTEXT("&0");

    const bool bNumbered = Resolved.CollectionCount > 1;
    const FSWString Ids = FS_WTEXT("VID_") + PrivateHex(Desc.VendorId, 4, true) + FS_WTEXT("&PID_") +
                          PrivateHex(Desc.ProductId, 4, true);
    for (int c = 1; c <= Resolved.CollectionCount; ++c) {
      FSCollection Collection;
      const FSWString Col = bNumbered ? FS_WTEXT("&COL") + PrivateHex(c, 2, true) : FSWString();
      const FSWString Instance = Resolved.InstancePart + FS_WTEXT("&") + PrivateHex(c - 1, 4, true);
      Collection.InstanceId = FS_WTEXT("HID\\") + Ids + Col + FS_WTEXT("\\") + Instance;
      // HID interface paths come in lower case.
      Collection.InterfacePath = FSWideLowerCopy(FS_WTEXT("\\\\?\\hid#") + Ids + Col + FS_WTEXT("#") +
                                                 Instance + FS_WTEXT("#") +
                                                 PrivateGuidText(FS_SIM_HID_INTERFACE_GUID));
      const size_t i = static_cast<size_t>(c - 1);
      if (i < Desc.InstanceIds.size() && !Desc.InstanceIds[i].empty())
        Collection.InstanceId = Desc.InstanceIds[i];
      if (i < Desc.InterfacePaths.size() && !Desc.InterfacePaths[i].empty())
        Collection.InterfacePath = Desc.InterfacePaths[i];
      Collection.InterfacePathLower = FSWideLowerCopy(Collection.InterfacePath);
      m_DevInsts.emplace_back(Number, c);
      Collection.DevInst = static_cast<uint32_t>(m_DevInsts.size());
      Device.Collections.push_back(std::move(Collection));
    }
    if (Resolved.HardwareKeyPath.empty())
      Resolved.HardwareKeyPath = FS_WTEXT("SYSTEM\\CurrentControlSet\\Enum\\") +
                                 Device.Collections[0].InstanceId +
                                 FS_WTEXT("\\Device Parameters");
    m_Devices.push_back(Device);
  }

  // The driver package keeps a key for every attached device.
  FS_HKEY hKey = nullptr;
  if (m_pRegistry->KeyCreate(FS_SYS_HKEY_LOCAL_MACHINE, Resolved.HardwareKeyPath.c_str(), 0,
                             FS_SYS_KEY_ALL_ACCESS, &hKey, nullptr) == FS_SYS_ERROR_SUCCESS)
    m_pRegistry->KeyClose(hKey);
  return Number;
}

int FSSimWorld::DeviceCountGet() const {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  return static_cast<int>(m_Devices.size());
}

bool FSSimWorld::PrivateDeviceValid(int Device) const {
  return Device >= 0 && Device < static_cast<int>(m_Devices.size());
}

FS_SIM_DEVICE_DESC FSSimWorld::DeviceDescGet(int Device) const {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  return PrivateDeviceValid(Device) ? m_Devices[Device].Desc : FS_SIM_DEVICE_DESC();
}

uint16_t FSSimWorld::ProductIdGet(int Device) const { return DeviceDescGet(Device).ProductId; }

int FSSimWorld::CollectionCountGet(int Device) const {
  return DeviceDescGet(Device).CollectionCount;
}

FSWString FSSimWorld::InstanceIdGet(int Device, int Collection) const {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  if (!PrivateDeviceValid(Device)) return FSWString();
  const auto& Collections = m_Devices[Device].Collections;
  if (Collection < 1 || Collection > static_cast<int>(Collections.size())) return FSWString();
  return Collections[Collection - 1].InstanceId;
}

FSWString FSSimWorld::InterfacePathGet(int Device, int Collection) const {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  if (!PrivateDeviceValid(Device)) return FSWString();
  const auto& Collections = m_Devices[Device].Collections;
  if (Collection < 1 || Collection > static_cast<int>(Collections.size())) return FSWString();
  return Collections[Collection - 1].InterfacePath;
}

FSWString FSSimWorld::HardwareKeyPathGet(int Device) const {
  return DeviceDescGet(Device).HardwareKeyPath;
}

void FSSimWorld::DevicePresentSet(int Device, bool bPresent) {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  if (!PrivateDeviceValid(Device)) return;
  m_Devices[Device].bPresent = bPresent;
  if (!bPresent) {
    // What the device had sent and nobody read goes with it.
    for (FSCollection& Collection : m_Devices[Device].Collections) Collection.InputReports.clear();
    m_InputChanged.notify_all();
  }
}

bool FSSimWorld::DevicePresentGet(int Device) const {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  return PrivateDeviceValid(Device) && m_Devices[Device].bPresent;
}

std::vector<FS_LIST_DEVICE> FSSimWorld::DeviceSetEntriesGet() const {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  std::vector<FS_LIST_DEVICE> Entries;
  for (const FSDevice& Device : m_Devices)
    for (const FSCollection& Collection : Device.Collections)
      Entries.push_back(
          FS_LIST_DEVICE{Collection.InstanceId, Collection.InterfacePath, Device.bPresent});
  return Entries;
}

void FSSimWorld::WriteFailSet(int Device, uint32_t Error) {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  if (PrivateDeviceValid(Device)) m_Devices[Device].WriteError = Error;
}

void FSSimWorld::RateLimitSet(int Device, uint32_t ReportsPerSecond) {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  if (!PrivateDeviceValid(Device)) return;
  m_Devices[Device].RateLimit = ReportsPerSecond;
  for (FSCollection& Collection : m_Devices[Device].Collections)
    Collection.NextWriteMicroseconds = 0;
}

void FSSimWorld::NeverAnswerSet(int Device, bool bNeverAnswer) {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  if (PrivateDeviceValid(Device)) m_Devices[Device].bNeverAnswer = bNeverAnswer;
}

void FSSimWorld::TuningMenuDataSet(int Device, const std::vector<uint8_t>& Data) {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  if (!PrivateDeviceValid(Device)) return;
  std::vector<uint8_t>& Store = m_Devices[Device].TuningMenuData;
  Store.assign(FS_SIM_TUNING_MENU_DATA_SIZE, 0);
  std::copy(Data.begin(), Data.begin() + std::min(Data.size(), Store.size()), Store.begin());
}

std::vector<uint8_t> FSSimWorld::TuningMenuDataGet(int Device) const {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  return PrivateDeviceValid(Device) ? m_Devices[Device].TuningMenuData : std::vector<uint8_t>();
}

FSSimWorld::FSCollection* FSSimWorld::PrivateCollection(int Device, int Collection) {
  if (!PrivateDeviceValid(Device)) return nullptr;
  auto& Collections = m_Devices[Device].Collections;
  if (Collection < 1 || Collection > static_cast<int>(Collections.size())) return nullptr;
  return &Collections[Collection - 1];
}

const FSSimWorld::FSCollection* FSSimWorld::PrivateCollection(int Device, int Collection) const {
  return const_cast<FSSimWorld*>(this)->PrivateCollection(Device, Collection);
}

bool FSSimWorld::InputReportAdd(int Device, int Collection, const std::vector<uint8_t>& Bytes) {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  FSCollection* pCollection = PrivateCollection(Device, Collection);
  if (pCollection == nullptr || !m_Devices[Device].bPresent) return false;
  pCollection->InputReports.push_back(Bytes);
  m_InputChanged.notify_all();
  return true;
}

size_t FSSimWorld::InputReportsQueuedGet(int Device, int Collection) const {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  const FSCollection* pCollection = PrivateCollection(Device, Collection);
  return pCollection ? pCollection->InputReports.size() : 0;
}

int FSSimWorld::ReadsPendingGet(int Device, int Collection) const {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  const FSCollection* pCollection = PrivateCollection(Device, Collection);
  return pCollection ? pCollection->ReadsPending : 0;
}

bool FSSimWorld::ReadPendingWait(int Device, int Collection, uint32_t TimeoutMilliseconds) const {
  std::unique_lock<std::mutex> Lock(m_Mutex);
  return m_InputChanged.wait_for(Lock, std::chrono::milliseconds(TimeoutMilliseconds), [&] {
    const FSCollection* pCollection = PrivateCollection(Device, Collection);
    return pCollection != nullptr && pCollection->InputReports.empty() &&
           pCollection->ReadsPending > 0;
  });
}

std::vector<FS_SIM_READ> FSSimWorld::ReadLogGet() const {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  return m_ReadLog;
}

void FSSimWorld::ReadLogClear() {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  m_ReadLog.clear();
}

bool FSSimWorld::ReadLogWait(size_t Count, uint32_t TimeoutMilliseconds) const {
  std::unique_lock<std::mutex> Lock(m_Mutex);
  return m_InputChanged.wait_for(Lock, std::chrono::milliseconds(TimeoutMilliseconds),
                                 [&] { return m_ReadLog.size() >= Count; });
}

void FSSimWorld::PrivateReadLogged(FS_SIM_READ Read) {
  Read.Sequence = m_ReadSequence++;
  m_ReadLog.push_back(std::move(Read));
  m_InputChanged.notify_all();
}

void FSSimWorld::PrivateFirmwareReceive(int Device, int Collection, const uint8_t* pBytes,
                                        uint32_t Size) {
  FSDevice& Target = m_Devices[Device];
  if (Target.bNeverAnswer) return;
  // The data report trigger on the extended collection: the base sends
  // its tuning-menu data.
  if (Collection == FS_SIM_COLLECTION_EXTENDED && Size >= 3 && pBytes[0] == 0xFF &&
      pBytes[1] == 0x03 && pBytes[2] == 0x02) {
    std::vector<uint8_t> Answer = {0xFF, 0x03};
    Answer.insert(Answer.end(), Target.TuningMenuData.begin(), Target.TuningMenuData.end());
    Target.Collections[Collection - 1].InputReports.push_back(std::move(Answer));
    m_InputChanged.notify_all();
  }
}

FSRegistryStore& FSSimWorld::Registry() { return *m_pRegistry; }

const FSRegistryStore& FSSimWorld::Registry() const { return *m_pRegistry; }

void FSSimWorld::HardwareValueSet(int Device, const FSWString& Name,
                                  const FS_REGISTRY_VALUE& Value) {
  const FSWString Path = HardwareKeyPathGet(Device);
  if (!Path.empty()) m_pRegistry->ValueWrite(FS_SYS_HKEY_LOCAL_MACHINE, Path, Name, Value);
}

void FSSimWorld::HardwareDwordSet(int Device, const FSWString& Name, uint32_t Value) {
  const FSWString Path = HardwareKeyPathGet(Device);
  if (!Path.empty()) m_pRegistry->DwordWrite(FS_SYS_HKEY_LOCAL_MACHINE, Path, Name, Value);
}

bool FSSimWorld::HardwareValueGet(int Device, const FSWString& Name,
                                  FS_REGISTRY_VALUE* pValue) const {
  const FSWString Path = HardwareKeyPathGet(Device);
  return !Path.empty() && m_pRegistry->ValueRead(FS_SYS_HKEY_LOCAL_MACHINE, Path, Name, pValue);
}

bool FSSimWorld::HardwareDwordGet(int Device, const FSWString& Name, uint32_t* pValue) const {
  FS_REGISTRY_VALUE Value;
  if (!HardwareValueGet(Device, Name, &Value) || Value.Data.size() != 4) return false;
  if (pValue)
    *pValue = static_cast<uint32_t>(Value.Data[0]) | (static_cast<uint32_t>(Value.Data[1]) << 8) |
              (static_cast<uint32_t>(Value.Data[2]) << 16) |
              (static_cast<uint32_t>(Value.Data[3]) << 24);
  return true;
}

void FSSimWorld::HardwareValueOnReloadSet(int Device, const FSWString& Name,
                                          const FS_REGISTRY_VALUE& Value) {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  if (!PrivateDeviceValid(Device)) return;
  auto& Values = m_ReloadValues[Device];
  for (auto& Pending : Values) {
    if (FSWideCompareNoCase(Pending.first.c_str(), Name.c_str()) == 0) {
      Pending.second = Value;
      return;
    }
  }
  Values.emplace_back(Name, Value);
}

void FSSimWorld::HardwareDwordOnReloadSet(int Device, const FSWString& Name, uint32_t Value) {
  FS_REGISTRY_VALUE Stored;
  Stored.Type = FS_SYS_REG_DWORD;
  for (int i = 0; i < 4; ++i) Stored.Data.push_back(static_cast<uint8_t>(Value >> (8 * i)));
  HardwareValueOnReloadSet(Device, Name, Stored);
}

std::vector<std::pair<FSWString, FS_REGISTRY_VALUE>> FSSimWorld::HardwareValuesOnReloadGet(
    int Device) const {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  const auto Found = m_ReloadValues.find(Device);
  if (Found == m_ReloadValues.end()) return {};
  return Found->second;
}

void FSSimWorld::PrivateReloadValuesApply(uint32_t Code, int Device) {
  if (Code != FS_SIM_IOCTL_WHEEL_SETTINGS_RELOAD) return;
  std::vector<std::pair<FSWString, FS_REGISTRY_VALUE>> Values;
  {
    std::lock_guard<std::mutex> Lock(m_Mutex);
    const auto Found = m_ReloadValues.find(Device);
    if (Found == m_ReloadValues.end()) return;
    Values.swap(Found->second);
    m_ReloadValues.erase(Found);
  }
  for (const auto& Value : Values) HardwareValueSet(Device, Value.first, Value.second);
}

std::vector<FS_SIM_WRITE> FSSimWorld::WriteLogGet() const {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  return m_WriteLog;
}

std::vector<FS_SIM_WRITE> FSSimWorld::WriteLogGet(int Device, int Collection) const {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  std::vector<FS_SIM_WRITE> Selected;
  for (const FS_SIM_WRITE& Write : m_WriteLog)
    if (Write.Device == Device && Write.Collection == Collection) Selected.push_back(Write);
  return Selected;
}

void FSSimWorld::WriteLogClear() {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  m_WriteLog.clear();
}

bool FSSimWorld::WriteLogWait(size_t Count, uint32_t TimeoutMilliseconds) const {
  std::unique_lock<std::mutex> Lock(m_Mutex);
  // Writes wake this waiter only once there are enough of them.
  const auto Awaited = m_WriteCountsAwaited.insert(Count);
  const bool bDone =
      m_WriteLogChanged.wait_for(Lock, std::chrono::milliseconds(TimeoutMilliseconds),
                                 [&] { return m_WriteLog.size() >= Count; });
  m_WriteCountsAwaited.erase(Awaited);
  return bDone;
}

bool FSSimWorld::WriteLogWait(
    const std::function<bool(const std::vector<FS_SIM_WRITE>&)>& Predicate,
    uint32_t TimeoutMilliseconds) const {
  std::unique_lock<std::mutex> Lock(m_Mutex);
  ++m_WritePredicateWaiters;
  const bool bDone = m_WriteLogChanged.wait_for(
      Lock, std::chrono::milliseconds(TimeoutMilliseconds), [&] { return Predicate(m_WriteLog); });
  --m_WritePredicateWaiters;
  return bDone;
}

void FSSimWorld::PrivateWriteLogged(FS_SIM_WRITE Write) {
  Write.Sequence = m_WriteSequence++;
  m_WriteLog.push_back(std::move(Write));
  if (m_WritePredicateWaiters > 0 ||
      (!m_WriteCountsAwaited.empty() && m_WriteLog.size() >= *m_WriteCountsAwaited.begin()))
    m_WriteLogChanged.notify_all();
}

std::vector<FS_SIM_OPEN> FSSimWorld::OpenLogGet() const {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  return m_OpenLog;
}

void FSSimWorld::OpenLogClear() {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  m_OpenLog.clear();
}

int FSSimWorld::HandlesOpenCountGet(int Device) const {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  return m_pFileIo->PrivateHandlesOpenCount(Device);
}

void FSSimWorld::FilterDriverPresentSet(bool bPresent) {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  m_bFilterDriverPresent = bPresent;
}

bool FSSimWorld::FilterDriverPresentGet() const {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  return m_bFilterDriverPresent;
}

std::vector<FS_SIM_IOCTL> FSSimWorld::FilterDriverLogGet() const {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  return m_FilterDriverLog;
}

void FSSimWorld::FilterDriverLogClear() {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  m_FilterDriverLog.clear();
}

int FSSimWorld::BracketDeviceGet() const {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  return m_BracketDevice;
}

void FSSimWorld::FilterDriverReloadHandlerSet(std::function<void(uint32_t, int)> Handler) {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  m_ReloadHandler = std::move(Handler);
}

void FSSimWorld::DeviceSetFaultSet(FS_SIM_DEVICESET_STEP Step, uint32_t Error, uint32_t Count) {
  if (Step < 0 || Step >= FS_SIM_DEVICESET_STEP_COUNT) return;
  std::lock_guard<std::mutex> Lock(m_Mutex);
  m_Faults[Step].Error = Error;
  m_Faults[Step].Remaining = Error == 0 ? 0 : Count;
}

void FSSimWorld::DeviceSetFaultClear() {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  for (FSFault& Fault : m_Faults) Fault = FSFault();
}

int FSSimWorld::DeviceSetsOpenCountGet() const {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  return static_cast<int>(m_pDeviceSet->PrivateSetsOpenCount());
}

bool FSSimWorld::PrivateFaultTake(FS_SIM_DEVICESET_STEP Step, uint32_t* pError) {
  FSFault& Fault = m_Faults[Step];
  if (Fault.Remaining == 0) return false;
  if (Fault.Remaining != FS_SIM_FAULT_ALWAYS) --Fault.Remaining;
  *pError = Fault.Error;
  return true;
}

std::vector<std::string> FSSimWorld::DebugLinesGet() const {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  std::vector<std::string> Lines;
  Lines.reserve(m_DebugLines.size());
  for (const FSWString& Line : m_DebugLines) Lines.push_back(FSWideToUtf8(Line));
  return Lines;
}

std::vector<FSWString> FSSimWorld::DebugLinesWideGet() const {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  return m_DebugLines;
}

void FSSimWorld::DebugClear() {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  m_DebugLines.clear();
}

void FSSimWorld::DebugEchoSet(bool bEcho) {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  m_bDebugEcho = bEcho;
}

IFSPlatformDeviceSet& FSSimWorld::DeviceSet() { return *m_pDeviceSet; }

IFSPlatformFileIo& FSSimWorld::FileIo() { return *m_pFileIo; }

IFSPlatformDebugOutput& FSSimWorld::DebugOutput() { return *m_pDebugOutput; }

FSSimClock& FSSimWorld::Clock() { return m_Clock; }

uint64_t FSSimWorld::TimeMicrosecondsGet() const {
  return m_Clock.MicrosecondsGet() - m_StartMicroseconds;
}
