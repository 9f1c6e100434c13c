/*
 * Keeps the state of a simulated HID rig, makes up the ids, paths and report lengths of its
 * devices, and carries reports between file handles and firmware models. One mutex, m_Mutex,
 * guards the device list, the faults and the logs; models are attached, detached and given reports
 * with it released, because their hosts lock it again. A written report passes through
 * PrivateDeliver to the models and then into the write log; a model's answer comes back through
 * its FSModelHost to InputReportAdd, which hands it to the file I/O object. Waiting calls sleep on
 * m_DeliveryChanged for their turn, on m_WriteLogChanged for writes, and on m_IoChanged for the
 * rest. DeviceAdd has to come first: the number it answers is the index the other methods check.
 */
#include "FSSimWorld.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "../FSWideString.h"
#include "FSSimDebugOutput.h"
#include "FSSimDeviceModelCatalogue.h"
#include "FSSimDeviceModelWheelBase.h"
#include "FSSimDeviceSet.h"
#include "FSSimFileIo.h"

// A const object at namespace scope has internal linkage by default; the extern declaration in the
// header, included above, is what lets other sources link to this one and to the GUID below.
const FS_WCHAR FS_SIM_FILTER_DRIVER_PATH[] = FS_WTEXT("\\\\.\\DAZovuzaZov");

const FS_GUID FS_SIM_HID_INTERFACE_GUID = {
    0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};

namespace {

// Digits is a minimum width: shorter values are padded with zeros, longer ones are not cut.
// PrivateHex(2, 4, true) gives "0002". A 32-bit value needs at most 8 digits, so the buffer holds
// any width up to 15.
FSWString PrivateHex(uint32_t Value, int Digits, bool bUpper) {
  char Text[16];
  std::snprintf(Text, sizeof(Text), bUpper ? "%0*X" : "%0*x", Digits, Value);
  return FSWideFromUtf8(Text);
}

// "{4d1e55b2-f16f-11cf-88cb-001111000030}"
FSWString PrivateGuidText(const FS_GUID& Guid) {
  // The text is 38 characters long, 32 digits, 4 dashes and 2 braces, and takes 39 bytes with its
  // terminator.
  char Text[40];
  std::snprintf(Text, sizeof(Text), "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}",
                Guid.Data1, Guid.Data2, Guid.Data3, Guid.Data4[0], Guid.Data4[1], Guid.Data4[2],
                Guid.Data4[3], Guid.Data4[4], Guid.Data4[5], Guid.Data4[6], Guid.Data4[7]);
  return FSWideFromUtf8(Text);
}

}  // namespace

// What the world offers the model of one family on one device.
class FSSimWorld::FSModelHost final : public IFSSimDeviceHost {
 public:
  FSModelHost(FSSimWorld& World, int Device, FS_SIM_MODEL_FAMILY Family)
      : m_World(World), m_Device(Device), m_Family(Family) {}

  int DeviceGet() const override { return m_Device; }
  uint16_t ProductIdGet() const override { return m_World.ProductIdGet(m_Device); }
  // Like most calls of this host, this one locks the world's mutex, which is not recursive. A
  // model must therefore be called with that mutex released, as PrivateDeliver and DeviceModelSet
  // do.
  bool InputReportSend(int Collection, const std::vector<uint8_t>& Bytes) override {
    return m_World.InputReportAdd(m_Device, Collection, Bytes);
  }
  bool HardwareValueGet(const FSWString& Name, FS_REGISTRY_VALUE* pValue) const override {
    return m_World.HardwareValueGet(m_Device, Name, pValue);
  }
  void HardwareValueSet(const FSWString& Name, const FS_REGISTRY_VALUE& Value) override {
    m_World.HardwareValueSet(m_Device, Name, Value);
  }
  bool HardwareDwordGet(const FSWString& Name, uint32_t* pValue) const override {
    return m_World.HardwareDwordGet(m_Device, Name, pValue);
  }
  void HardwareDwordSet(const FSWString& Name, uint32_t Value) override {
    m_World.HardwareDwordSet(m_Device, Name, Value);
  }
  void Log(const std::string& Text) override { m_World.PrivateModelLogged(m_Device, m_Family, Text); }
  uint64_t TimeMicrosecondsGet() const override { return m_World.TimeMicrosecondsGet(); }

 private:
  // A plain reference that does not keep the world alive: the world's destructor detaches the
  // models before the hosts and the world go away.
  FSSimWorld& m_World;
  const int m_Device;
  const FS_SIM_MODEL_FAMILY m_Family;
};

// Members are initialized in the order the header declares them. m_Clock stands before
// m_StartMicroseconds there, so the clock already runs when the start time is read from it; moving
// either declaration could break this.
FSSimWorld::FSSimWorld()
    : m_StartMicroseconds(m_Clock.MicrosecondsGet()),
      m_pRegistry(new FSRegistryStore()),
      m_pDeviceSet(new FSSimDeviceSet(*this)),
      m_pFileIo(new FSSimFileIo(*this)),
      m_pDebugOutput(new FSSimDebugOutput(*this)) {}

FSSimWorld::~FSSimWorld() {
  // Models may outlive the world; they must stop using its hosts first.
  std::vector<std::shared_ptr<IFSSimDeviceModel>> Models;
  {
    // The models are moved out under the lock and detached after it is released, so a model that
    // still calls its host while detaching can take the mutex. The hosts exist until the members
    // are destroyed, after this body.
    std::lock_guard<std::mutex> Lock(m_Mutex);
    for (FSDevice& Device : m_Devices)
      for (auto& pModel : Device.Models)
        if (pModel) Models.push_back(std::move(pModel));
  }
  for (const auto& pModel : Models) pModel->Detach();
}

// Both ends of each range count. DeviceAdd asks this only when the description leaves the
// collection count at 0.
bool FSSimWorld::IsExtendedProduct(uint16_t ProductId) {
  return (ProductId >= 0x0004 && ProductId <= 0x0007) ||
         (ProductId >= 0x0020 && ProductId <= 0x002F) ||
         (ProductId >= 0x0E04 && ProductId <= 0x0E30);
}

FS_SIM_REPORT_LENGTHS FSSimWorld::ReportLengthsDefault(uint16_t ProductId, int Collection) {
  // The collection number alone decides here: a device described with three collections gets 64/64
  // on the third even if IsExtendedProduct is false for its product id.
  if (Collection == FS_SIM_COLLECTION_EXTENDED)
    return FS_SIM_REPORT_LENGTHS{FS_SIM_EXTENDED_REPORT_SIZE, FS_SIM_EXTENDED_REPORT_SIZE};
  if (Collection == FS_SIM_COLLECTION_MAIN && FSSimDeviceModelCatalogue::IsAddOn(ProductId))
    return FS_SIM_REPORT_LENGTHS{FS_SIM_ADDON_REPORT_SIZE, FS_SIM_ORDINARY_REPORT_SIZE};
  return FS_SIM_REPORT_LENGTHS{FS_SIM_ORDINARY_REPORT_SIZE, FS_SIM_ORDINARY_REPORT_SIZE};
}

int FSSimWorld::DeviceAdd(uint16_t ProductId) {
  FS_SIM_DEVICE_DESC Desc;
  Desc.ProductId = ProductId;
  return DeviceAdd(Desc);
}

// Works in three stages: it resolves the description without touching the world, builds and stores
// the device under the lock, then starts the models and writes the registry key with the lock
// released, since DeviceModelSet locks it itself.
int FSSimWorld::DeviceAdd(const FS_SIM_DEVICE_DESC& Desc) {
  FSDevice Device;
  Device.Desc = Desc;
  // Resolved refers into Device, so what is filled in below is what DeviceDescGet later answers.
  // Desc stays as the caller gave it.
  FS_SIM_DEVICE_DESC& Resolved = Device.Desc;
  // With a count of 0, product 0x0020 gets three collections and product 0x0001 gets one.
  if (Resolved.CollectionCount == 0) Resolved.CollectionCount = IsExtendedProduct(Desc.ProductId) ? 3 : 1;
  // A refused description leaves no trace: no number is used up and no key is written. Past this
  // check there is at least one collection, which the hardware key path below relies on.
  if (Resolved.CollectionCount < 1 || Resolved.CollectionCount > FS_SIM_COLLECTIONS_MAX) return -1;
  // Missing entries come in as 0/0 and get their defaults in the loop; entries beyond the
  // collection count are dropped.
  Resolved.ReportLengths.resize(static_cast<size_t>(Resolved.CollectionCount));
  for (int c = 1; c <= Resolved.CollectionCount; ++c) {
    FS_SIM_REPORT_LENGTHS& Lengths = Resolved.ReportLengths[static_cast<size_t>(c - 1)];
    const FS_SIM_REPORT_LENGTHS Default = ReportLengthsDefault(Desc.ProductId, c);
    // Input and output are filled in separately, so a description of 0 in and 16 out keeps its 16.
    if (Lengths.Input == 0) Lengths.Input = Default.Input;
    if (Lengths.Output == 0) Lengths.Output = Default.Output;
  }

  int Number = 0;
  FSWString KeyPath;
  {
    std::lock_guard<std::mutex> Lock(m_Mutex);
    // The number is the index the device will have in m_Devices. It is read under the same lock
    // that covers the push_back below, or two threads adding devices could get the same one. The
    // second device's instance part becomes "7&1B2C3D4E&0", as 0x1A2B3C4D + 0x01010101 =
    // 0x1B2C3D4E.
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
      // The collection number is written in hexadecimal, so collection 10 is "&COL0A".
      const FSWString Col = bNumbered ? FS_WTEXT("&COL") + PrivateHex(c, 2, true) : FSWString();
      const FSWString Instance = Resolved.InstancePart + FS_WTEXT("&") + PrivateHex(c - 1, 4, true);
      // For the first device of a world with product id 0x0020 and the default vendor, collection
      // 3 gets "HID\VID_0EB7&PID_0020&COL03\7&1A2B3C4D&0&0002". The interface path carries the
      // same parts in lower case, joined by "#" and ended by the interface GUID.
      Collection.InstanceId = FS_WTEXT("HID\\") + Ids + Col + FS_WTEXT("\\") + Instance;
      // HID interface paths come in lower case.
      Collection.InterfacePath = FSWideLowerCopy(FS_WTEXT("\\\\?\\hid#") + Ids + Col + FS_WTEXT("#") +
                                                 Instance + FS_WTEXT("#") +
                                                 PrivateGuidText(FS_SIM_HID_INTERFACE_GUID));
      const size_t i = static_cast<size_t>(c - 1);
      // The caller's lists may be shorter than the collection count, so the index is checked
      // before the entry is read.
      if (i < Desc.InstanceIds.size() && !Desc.InstanceIds[i].empty())
        Collection.InstanceId = Desc.InstanceIds[i];
      if (i < Desc.InterfacePaths.size() && !Desc.InterfacePaths[i].empty())
        Collection.InterfacePath = Desc.InterfacePaths[i];
      // Made after the replacement above, so that it matches the path in use. A given path keeps
      // its own case in InterfacePath.
      Collection.InterfacePathLower = FSWideLowerCopy(Collection.InterfacePath);
      Collection.Lengths = Resolved.ReportLengths[i];
      Device.Collections.push_back(std::move(Collection));
    }
    // Has to follow the loop: the path contains the final instance id of collection 1, including
    // one the caller supplied.
    if (Resolved.HardwareKeyPath.empty())
      Resolved.HardwareKeyPath = FS_WTEXT("SYSTEM\\CurrentControlSet\\Enum\\") +
                                 Device.Collections[0].InstanceId +
                                 FS_WTEXT("\\Device Parameters");
    // Each family gets a host, even one the product has no model for, because DeviceModelSet may
    // put a model there later.
    for (int f = 0; f < FS_SIM_MODEL_FAMILY_COUNT; ++f)
      Device.Hosts[f] = std::make_shared<FSModelHost>(*this, Number, static_cast<FS_SIM_MODEL_FAMILY>(f));
    // Copied now because Device is moved from in the next statement and Resolved refers into it.
    KeyPath = Resolved.HardwareKeyPath;
    m_Devices.push_back(std::move(Device));
  }

  // Its firmware starts once the device is in place, as a device that has
  // just been plugged in.
  for (FS_SIM_MODEL_FAMILY Family : FSSimDeviceModelCatalogue::FamiliesGet(Desc.ProductId))
    DeviceModelSet(Number, Family, FSSimDeviceModelCatalogue::ModelCreate(Family));

  // The driver package keeps a key for every attached device, whatever
  // rights the module's user has.
  m_pRegistry->KeyWrite(FS_SYS_HKEY_LOCAL_MACHINE, KeyPath);
  return Number;
}

int FSSimWorld::DeviceCountGet() const {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  return static_cast<int>(m_Devices.size());
}

// Takes no lock itself; the caller holds m_Mutex, since DeviceAdd may be growing m_Devices on
// another thread.
bool FSSimWorld::PrivateDeviceValid(int Device) const {
  return Device >= 0 && Device < static_cast<int>(m_Devices.size());
}

std::vector<FS_LIST_DEVICE> FSSimWorld::DeviceSetEntriesGet() const {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  std::vector<FS_LIST_DEVICE> Entries;
  // Unplugged devices are listed too, with their present flag false; leaving them out is up to the
  // reader of the list.
  for (const FSDevice& Device : m_Devices)
    for (const FSCollection& Collection : Device.Collections)
      Entries.push_back(
          FS_LIST_DEVICE{Collection.InstanceId, Collection.InterfacePath, Device.bPresent});
  return Entries;
}

// Turns the collection number, counted from 1, into an index from 0. The pointer leads into the
// shared device list, so it is for use only while the caller holds the lock.
FSSimWorld::FSCollection* FSSimWorld::PrivateCollection(int Device, int Collection) {
  if (!PrivateDeviceValid(Device)) return nullptr;
  auto& Collections = m_Devices[Device].Collections;
  if (Collection < 1 || Collection > static_cast<int>(Collections.size())) return nullptr;
  return &Collections[Collection - 1];
}

// Casting const away is sound here because the other overload only looks the collection up and
// changes nothing.
const FSSimWorld::FSCollection* FSSimWorld::PrivateCollection(int Device, int Collection) const {
  return const_cast<FSSimWorld*>(this)->PrivateCollection(Device, Collection);
}

// Answers a copy, so changing it does not change the device. An unknown device gives a default
// description, which still carries the default vendor id; a ProductId or CollectionCount of 0 is
// what sets it apart.
FS_SIM_DEVICE_DESC FSSimWorld::DeviceDescGet(int Device) const {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  return PrivateDeviceValid(Device) ? m_Devices[Device].Desc : FS_SIM_DEVICE_DESC();
}

uint16_t FSSimWorld::ProductIdGet(int Device) const {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  return PrivateDeviceValid(Device) ? m_Devices[Device].Desc.ProductId : 0;
}

// 0 can only mean an unknown device, since DeviceAdd accepts counts from 1 to 99.
int FSSimWorld::CollectionCountGet(int Device) const {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  return PrivateDeviceValid(Device) ? m_Devices[Device].Desc.CollectionCount : 0;
}

FSWString FSSimWorld::InstanceIdGet(int Device, int Collection) const {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  const FSCollection* pCollection = PrivateCollection(Device, Collection);
  return pCollection ? pCollection->InstanceId : FSWString();
}

FSWString FSSimWorld::InterfacePathGet(int Device, int Collection) const {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  const FSCollection* pCollection = PrivateCollection(Device, Collection);
  return pCollection ? pCollection->InterfacePath : FSWString();
}

// Empty only for an unknown device, unless a path is cleared elsewhere: DeviceAdd fills in a
// missing path. The hardware value methods below use the empty text as their test for a bad device
// number.
FSWString FSSimWorld::HardwareKeyPathGet(int Device) const {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  return PrivateDeviceValid(Device) ? m_Devices[Device].Desc.HardwareKeyPath : FSWString();
}

FS_SIM_REPORT_LENGTHS FSSimWorld::ReportLengthsGet(int Device, int Collection) const {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  const FSCollection* pCollection = PrivateCollection(Device, Collection);
  return pCollection ? pCollection->Lengths : FS_SIM_REPORT_LENGTHS();
}

void FSSimWorld::DevicePresentSet(int Device, bool bPresent) {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  if (!PrivateDeviceValid(Device)) return;
  m_Devices[Device].bPresent = bPresent;
  // Only unplugging drops input and wakes waiters, which then find the device gone. Plugging it in
  // again just sets the flag.
  if (!bPresent) {
    // What the device had sent and nobody read goes with it.
    m_pFileIo->PrivateInputDrop(Device);
    m_IoChanged.notify_all();
  }
}

bool FSSimWorld::DevicePresentGet(int Device) const {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  return PrivateDeviceValid(Device) && m_Devices[Device].bPresent;
}

std::shared_ptr<IFSSimDeviceModel> FSSimWorld::DeviceModelGet(int Device,
                                                              FS_SIM_MODEL_FAMILY Family) const {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  // Family is checked as well as Device because it indexes an array and an enum can hold a value
  // outside its named ones.
  if (!PrivateDeviceValid(Device) || Family < 0 || Family >= FS_SIM_MODEL_FAMILY_COUNT)
    return nullptr;
  return m_Devices[Device].Models[Family];
}

// Fetches the host under the lock, attaches the new model without it, swaps the models under it,
// and detaches the old one without it. Attach and Detach run unlocked so that a model may call its
// host from them.
bool FSSimWorld::DeviceModelSet(int Device, FS_SIM_MODEL_FAMILY Family,
                                std::shared_ptr<IFSSimDeviceModel> pModel) {
  std::shared_ptr<FSModelHost> pHost;
  {
    std::lock_guard<std::mutex> Lock(m_Mutex);
    if (!PrivateDeviceValid(Device) || Family < 0 || Family >= FS_SIM_MODEL_FAMILY_COUNT)
      return false;
    pHost = m_Devices[Device].Hosts[Family];
  }
  // Attached before it is in place, so that its first report finds it ready.
  if (pModel) pModel->Attach(*pHost);
  std::shared_ptr<IFSSimDeviceModel> pOld;
  {
    // The device is not checked again: the world adds devices but has no method that removes one,
    // so a number found valid stays valid. A null pModel simply empties the place.
    std::lock_guard<std::mutex> Lock(m_Mutex);
    pOld = std::move(m_Devices[Device].Models[Family]);
    m_Devices[Device].Models[Family] = std::move(pModel);
  }
  if (pOld) pOld->Detach();
  return true;
}

void FSSimWorld::TuningMenuDataSet(int Device, const std::vector<uint8_t>& Data) {
  // ModelGet casts dynamically, so this is also null when a test has put a model of another class
  // in the wheel base's place; the data is then dropped silently.
  const auto pBase = ModelGet<FSSimDeviceModelWheelBase>(Device);
  if (pBase) pBase->TuningMenuDataSet(Data);
}

std::vector<uint8_t> FSSimWorld::TuningMenuDataGet(int Device) const {
  const auto pBase = ModelGet<FSSimDeviceModelWheelBase>(Device);
  return pBase ? pBase->TuningMenuDataGet() : std::vector<uint8_t>();
}

// Lets reports through one at a time per device by ticket. If two writes take tickets 0 and 1, the
// second sleeps until the first has been seen by the models and logged, which raises
// DeliveryServing to 1. Device must be valid, as it is not checked here.
void FSSimWorld::PrivateDeliver(std::unique_lock<std::mutex>& Lock, FS_SIM_WRITE Write) {
  const int Device = Write.Device;
  // Taken before the lock is first let go, so tickets follow the order in which callers arrived
  // holding the lock.
  const uint64_t Ticket = m_Devices[Device].DeliveryNext++;
  // The wait releases the lock, and DeviceAdd may then move the devices in memory. That is why
  // m_Devices[Device] is looked up afresh each time and no reference to the device is kept.
  m_DeliveryChanged.wait(Lock, [&] { return m_Devices[Device].DeliveryServing == Ticket; });
  // The copied pointers keep the models alive while the lock is released, even if DeviceModelSet
  // replaces one meanwhile. With bNeverAnswer the list is empty, so the report reaches no model
  // but is still logged.
  const FSModels Models = m_Devices[Device].bNeverAnswer ? FSModels() : m_Devices[Device].Models;
  bool bAny = false;
  for (const auto& pModel : Models) bAny = bAny || pModel != nullptr;
  if (bAny) {
    // A model may send its answer from within ReportReceive; that goes to InputReportAdd, which
    // locks the mutex and would deadlock if it were still held.
    Lock.unlock();
    for (const auto& pModel : Models)
      if (pModel)
        pModel->ReportReceive(Write.Collection, Write.Bytes.data(),
                              static_cast<uint32_t>(Write.Bytes.size()));
    Lock.lock();
  }
  // Logged before the next ticket is served, which keeps a device's log entries in delivery order
  // and means a logged write has already been seen by the models.
  PrivateWriteLogged(std::move(Write));
  ++m_Devices[Device].DeliveryServing;
  // All devices share this condition variable, so waking a single waiter could pick one whose turn
  // has not come and leave the right one asleep.
  m_DeliveryChanged.notify_all();
}

void FSSimWorld::WriteFailSet(int Device, uint32_t Error) {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  if (PrivateDeviceValid(Device)) m_Devices[Device].WriteError = Error;
}

void FSSimWorld::WriteFailNthSet(int Device, int Collection, uint32_t Nth, uint32_t Error) {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  FSCollection* pCollection = PrivateCollection(Device, Collection);
  if (pCollection == nullptr) return;
  // A zero in either argument leaves the countdown at 0, which means no fault. A new call replaces
  // a countdown still running on the collection.
  pCollection->WritesUntilFault = Error == 0 ? 0 : Nth;
  pCollection->WriteFaultError = Error;
}

void FSSimWorld::WritesBlockSet(int Device, bool bBlock) {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  if (!PrivateDeviceValid(Device)) return;
  m_Devices[Device].bWritesBlock = bBlock;
  // Wakes the blocked writes so that they look at the flag again; without this, clearing it would
  // leave them asleep.
  m_IoChanged.notify_all();
}

int FSSimWorld::WritesWaitingGet(int Device) const {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  return PrivateDeviceValid(Device) ? m_Devices[Device].WritesWaiting : 0;
}

bool FSSimWorld::WritesWaitingWait(int Device, int Count, uint32_t TimeoutMilliseconds) const {
  std::unique_lock<std::mutex> Lock(m_Mutex);
  // The condition is tested before sleeping and after each wake-up, so a count already reached
  // returns at once. An unknown device waits out the whole time-out. The time-out runs in real
  // time even when the world's clock is manual.
  return m_IoChanged.wait_for(Lock, std::chrono::milliseconds(TimeoutMilliseconds), [&] {
    return PrivateDeviceValid(Device) && m_Devices[Device].WritesWaiting >= Count;
  });
}

void FSSimWorld::RateLimitSet(int Device, uint32_t ReportsPerSecond) {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  if (!PrivateDeviceValid(Device)) return;
  // The limit lives in the device's description, so DeviceDescGet shows the value now in force.
  m_Devices[Device].Desc.RateLimit = ReportsPerSecond;
  // A slot time of 0 is already past, so slots booked under the old rate do not hold up the next
  // write. A write already inside PrivateRateSlotWait keeps the slot it was given.
  for (FSCollection& Collection : m_Devices[Device].Collections)
    Collection.NextWriteMicroseconds = 0;
}

bool FSSimWorld::PrivateRateSlotWait(std::unique_lock<std::mutex>& Lock,
                                     uint64_t SlotMicroseconds,
                                     const std::function<bool()>& bEnded) {
  for (;;) {
    // Tested first, so a cancelled or unplugged write ends as such even when its slot has come.
    // bEnded runs with the lock held and must not call methods that take it.
    if (bEnded()) return false;
    if (m_Clock.ManualGet()) return true;
    const uint64_t Now = TimeMicrosecondsGet();
    if (Now >= SlotMicroseconds) return true;
    // Now is below the slot here, so the unsigned difference cannot wrap: slot 5000 at time 4200
    // sleeps at most 800 microseconds. Any I/O event may wake it sooner, hence the loop.
    m_IoChanged.wait_for(Lock, std::chrono::microseconds(SlotMicroseconds - Now));
  }
}

void FSSimWorld::NeverAnswerSet(int Device, bool bNeverAnswer) {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  // PrivateDeliver reads this flag when a report's turn comes, so a report already with the models
  // is not held back.
  if (PrivateDeviceValid(Device)) m_Devices[Device].bNeverAnswer = bNeverAnswer;
}

void FSSimWorld::HandlesSerializeSet(int Device, bool bSerialize) {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  if (!PrivateDeviceValid(Device)) return;
  m_Devices[Device].bHandlesSerialize = bSerialize;
  // Writes waiting behind a read on their handle have to look again, as turning this off sets them
  // free.
  m_IoChanged.notify_all();
}

void FSSimWorld::ReadsEndSet(int Device, FS_SIM_READ_END End) {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  if (!PrivateDeviceValid(Device)) return;
  m_Devices[Device].ReadsEnd = End;
  // Waiting reads must judge themselves by the new rule; one held back by a stricter setting may
  // now have to end.
  m_IoChanged.notify_all();
}

bool FSSimWorld::InputReportAdd(int Device, int Collection, const std::vector<uint8_t>& Bytes) {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  const FSCollection* pCollection = PrivateCollection(Device, Collection);
  // The order of these tests matters: a collection that was found proves Device valid before it is
  // used as an index.
  if (pCollection == nullptr || !m_Devices[Device].bPresent ||
      Bytes.size() > pCollection->Lengths.Input)
    return false;
  // Padding gives each report the collection's exact input length: 3 bytes on an 8-byte collection
  // gain five zeros, and an empty report becomes all zeros. The caller's bytes are left alone.
  std::vector<uint8_t> Report(Bytes);
  Report.resize(pCollection->Lengths.Input, 0);
  m_pFileIo->PrivateInputDeliver(Device, Collection, Report);
  m_IoChanged.notify_all();
  // True means the report was sent, not that any handle was open to receive it.
  return true;
}

size_t FSSimWorld::InputReportsQueuedGet(int Device, int Collection) const {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  // Queues and handles belong to the file I/O object but are guarded by the world's mutex, so its
  // Private methods are called here with the lock held.
  return m_pFileIo->PrivateInputQueuedMost(Device, Collection);
}

size_t FSSimWorld::HandleReportsQueuedGet(FS_HANDLE hFile) const {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  return m_pFileIo->PrivateHandleQueued(hFile);
}

uint64_t FSSimWorld::HandleReportsDroppedGet(FS_HANDLE hFile) const {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  return m_pFileIo->PrivateHandleDropped(hFile);
}

void FSSimWorld::InputRingCapacitySet(size_t Capacity) {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  // A ring of size 0 could hold no report, so 0 is raised to 1.
  m_InputRingCapacity = std::max<size_t>(Capacity, 1);
}

int FSSimWorld::ReadsPendingGet(int Device, int Collection) const {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  return m_pFileIo->PrivateReadsPending(Device, Collection);
}

bool FSSimWorld::ReadPendingWait(int Device, int Collection, uint32_t TimeoutMilliseconds) const {
  std::unique_lock<std::mutex> Lock(m_Mutex);
  return m_IoChanged.wait_for(Lock, std::chrono::milliseconds(TimeoutMilliseconds),
                              [&] { return m_pFileIo->PrivateReadersIdle(Device, Collection); });
}

// --- Logs -------------------------------------------------------------------

void FSSimWorld::LogCapacitySet(size_t Capacity) {
  // One lock covers all six logs, so no entry is added while only some have the new capacity.
  std::lock_guard<std::mutex> Lock(m_Mutex);
  m_WriteLog.CapacitySet(Capacity);
  m_ReadLog.CapacitySet(Capacity);
  m_OpenLog.CapacitySet(Capacity);
  m_FilterDriverLog.CapacitySet(Capacity);
  m_DebugLog.CapacitySet(Capacity);
  m_ModelLog.CapacitySet(Capacity);
}

std::vector<FS_SIM_WRITE> FSSimWorld::WriteLogGet() const {
  // A lambda without a stated return type answers by value, so the entries are copied while
  // PrivateLocked still holds the lock. The other log getters rely on the same thing.
  return PrivateLocked([&] { return m_WriteLog.All(); });
}

std::vector<FS_SIM_WRITE> FSSimWorld::WriteLogGet(int Device, int Collection) const {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  std::vector<FS_SIM_WRITE> Selected;
  // Searches only what the ring still keeps; matching writes that were pushed out are missing from
  // the answer.
  for (const FS_SIM_WRITE& Write : m_WriteLog.Entries())
    if (Write.Device == Device && Write.Collection == Collection) Selected.push_back(Write);
  return Selected;
}

// To see only what an action causes, take WriteLogCountGet before it and pass that here: after
// five entries, numbered 0 to 4, the count is 5, which is also the next sequence number.
std::vector<FS_SIM_WRITE> FSSimWorld::WriteLogSince(uint64_t Sequence) const {
  return PrivateLocked([&] { return m_WriteLog.Since(Sequence); });
}

uint64_t FSSimWorld::WriteLogCountGet() const {
  return PrivateLocked([&] { return m_WriteLog.CountGet(); });
}

void FSSimWorld::WriteLogClear() {
  // Clearing restarts the numbering at 0, so a sequence number kept from before no longer fits.
  // PrivateLocked is const, but the body changes the log through this method's own non-const
  // object.
  PrivateLocked([&] { m_WriteLog.Clear(); });
}

bool FSSimWorld::WriteLogWait(uint64_t Count, uint32_t TimeoutMilliseconds) const {
  std::unique_lock<std::mutex> Lock(m_Mutex);
  // Writes wake this waiter only once there are enough of them.
  const auto Awaited = m_WriteCountsAwaited.insert(Count);
  const bool bDone =
      m_WriteLogChanged.wait_for(Lock, std::chrono::milliseconds(TimeoutMilliseconds),
                                 [&] { return m_WriteLog.CountGet() >= Count; });
  // Erasing by iterator removes just this waiter's entry; erasing by value would also remove those
  // of others awaiting the same count.
  m_WriteCountsAwaited.erase(Awaited);
  return bDone;
}

bool FSSimWorld::WriteLogWait(const std::function<bool(const FS_SIM_WRITE_LOG&)>& Predicate,
                              uint32_t TimeoutMilliseconds) const {
  std::unique_lock<std::mutex> Lock(m_Mutex);
  // What a predicate looks for is unknown, so while this counter is above 0 each logged write
  // wakes the waiters.
  ++m_WritePredicateWaiters;
  const bool bDone = m_WriteLogChanged.wait_for(
      Lock, std::chrono::milliseconds(TimeoutMilliseconds), [&] { return Predicate(m_WriteLog); });
  --m_WritePredicateWaiters;
  return bDone;
}

// The caller holds the lock. The set is sorted, so its first element is the smallest count awaited
// and one comparison is enough: with 5 and 9 awaited, writes 1 to 4 wake nobody, and the fifth
// wakes both, after which the waiter for 9 goes back to sleep.
void FSSimWorld::PrivateWriteLogged(FS_SIM_WRITE Write) {
  m_WriteLog.Append(std::move(Write));
  if (m_WritePredicateWaiters > 0 ||
      (!m_WriteCountsAwaited.empty() && m_WriteLog.CountGet() >= *m_WriteCountsAwaited.begin()))
    m_WriteLogChanged.notify_all();
}

std::vector<FS_SIM_READ> FSSimWorld::ReadLogGet() const {
  return PrivateLocked([&] { return m_ReadLog.All(); });
}

std::vector<FS_SIM_READ> FSSimWorld::ReadLogSince(uint64_t Sequence) const {
  return PrivateLocked([&] { return m_ReadLog.Since(Sequence); });
}

uint64_t FSSimWorld::ReadLogCountGet() const {
  return PrivateLocked([&] { return m_ReadLog.CountGet(); });
}

void FSSimWorld::ReadLogClear() {
  PrivateLocked([&] { m_ReadLog.Clear(); });
}

bool FSSimWorld::ReadLogWait(uint64_t Count, uint32_t TimeoutMilliseconds) const {
  std::unique_lock<std::mutex> Lock(m_Mutex);
  // Reads have no list of awaited counts as writes do; this waiter tests its count again at each
  // I/O event.
  return m_IoChanged.wait_for(Lock, std::chrono::milliseconds(TimeoutMilliseconds),
                              [&] { return m_ReadLog.CountGet() >= Count; });
}

void FSSimWorld::PrivateReadLogged(FS_SIM_READ Read) {
  m_ReadLog.Append(std::move(Read));
  // Waiters with quite different conditions share m_IoChanged, so all of them are woken to test
  // their own. The caller holds the lock.
  m_IoChanged.notify_all();
}

std::vector<FS_SIM_OPEN> FSSimWorld::OpenLogGet() const {
  return PrivateLocked([&] { return m_OpenLog.All(); });
}

std::vector<FS_SIM_OPEN> FSSimWorld::OpenLogSince(uint64_t Sequence) const {
  return PrivateLocked([&] { return m_OpenLog.Since(Sequence); });
}

uint64_t FSSimWorld::OpenLogCountGet() const {
  return PrivateLocked([&] { return m_OpenLog.CountGet(); });
}

void FSSimWorld::OpenLogClear() {
  PrivateLocked([&] { m_OpenLog.Clear(); });
}

std::vector<FS_SIM_IOCTL> FSSimWorld::FilterDriverLogGet() const {
  return PrivateLocked([&] { return m_FilterDriverLog.All(); });
}

std::vector<FS_SIM_IOCTL> FSSimWorld::FilterDriverLogSince(uint64_t Sequence) const {
  return PrivateLocked([&] { return m_FilterDriverLog.Since(Sequence); });
}

uint64_t FSSimWorld::FilterDriverLogCountGet() const {
  return PrivateLocked([&] { return m_FilterDriverLog.CountGet(); });
}

void FSSimWorld::FilterDriverLogClear() {
  PrivateLocked([&] { m_FilterDriverLog.Clear(); });
}

std::vector<std::string> FSSimWorld::DebugLinesGet() const {
  std::vector<std::string> Lines;
  // The lines are copied under the lock by DebugLinesWideGet and converted after it is released,
  // which keeps the conversion from holding up other threads.
  for (const FSWString& Line : DebugLinesWideGet()) Lines.push_back(FSWideToUtf8(Line));
  return Lines;
}

std::vector<FSWString> FSSimWorld::DebugLinesWideGet() const {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  std::vector<FSWString> Lines;
  Lines.reserve(m_DebugLog.Entries().size());
  for (const FS_SIM_DEBUG_LINE& Line : m_DebugLog.Entries()) Lines.push_back(Line.Text);
  return Lines;
}

std::vector<FS_SIM_DEBUG_LINE> FSSimWorld::DebugLogSince(uint64_t Sequence) const {
  return PrivateLocked([&] { return m_DebugLog.Since(Sequence); });
}

uint64_t FSSimWorld::DebugLogCountGet() const {
  return PrivateLocked([&] { return m_DebugLog.CountGet(); });
}

void FSSimWorld::DebugClear() {
  PrivateLocked([&] { m_DebugLog.Clear(); });
}

void FSSimWorld::DebugEchoSet(bool bEcho) {
  PrivateLocked([&] { m_bDebugEcho = bEcho; });
}

std::vector<FS_SIM_MODEL_LINE> FSSimWorld::ModelLogGet() const {
  return PrivateLocked([&] { return m_ModelLog.All(); });
}

std::vector<FS_SIM_MODEL_LINE> FSSimWorld::ModelLogSince(uint64_t Sequence) const {
  return PrivateLocked([&] { return m_ModelLog.Since(Sequence); });
}

uint64_t FSSimWorld::ModelLogCountGet() const {
  return PrivateLocked([&] { return m_ModelLog.CountGet(); });
}

void FSSimWorld::ModelLogClear() {
  PrivateLocked([&] { m_ModelLog.Clear(); });
}

// Takes the lock itself, unlike PrivateWriteLogged and PrivateReadLogged, because models reach it
// through their host without the lock. The line is built first so that the lock covers only the
// append.
void FSSimWorld::PrivateModelLogged(int Device, FS_SIM_MODEL_FAMILY Family,
                                    const std::string& Text) {
  FS_SIM_MODEL_LINE Line;
  Line.TimeMicroseconds = TimeMicrosecondsGet();
  Line.Device = Device;
  Line.Family = Family;
  Line.Text = Text;
  std::lock_guard<std::mutex> Lock(m_Mutex);
  m_ModelLog.Append(std::move(Line));
}

int FSSimWorld::HandlesOpenCountGet(int Device) const {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  return m_pFileIo->PrivateHandlesOpenCount(Device);
}

uint64_t FSSimWorld::DeviceOpensGet(int Device) const {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  return PrivateDeviceValid(Device) ? m_Devices[Device].Opens : 0;
}

// --- Registry ---------------------------------------------------------------

FSRegistryStore& FSSimWorld::Registry() { return *m_pRegistry; }

// The world's mutex does not guard what is done through this reference; the hardware value methods
// below also use the registry with that mutex released.
const FSRegistryStore& FSSimWorld::Registry() const { return *m_pRegistry; }

void FSSimWorld::HardwareValueSet(int Device, const FSWString& Name,
                                  const FS_REGISTRY_VALUE& Value) {
  // The path is copied out under the lock, which is released before the registry is called. For an
  // unknown device the path is empty and nothing is written.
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
  // Only the size is checked, not the registry type, so any 4-byte value is accepted.
  if (!HardwareValueGet(Device, Name, &Value) || Value.Data.size() != 4) return false;
  // A null pValue just asks whether a fitting value exists. The lowest byte comes first: 84 03 00
  // 00 reads as 0x384, or 900. Each byte is widened before its shift, since shifting a promoted
  // int by 24 could reach the sign bit.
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
    // Names are compared without regard to case, as the Windows registry does. A match keeps its
    // place in the order and its first spelling; only the value changes.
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
  // Stores the lowest byte first, the order HardwareDwordGet reads back: 900 becomes 84 03 00 00.
  for (int i = 0; i < 4; ++i) Stored.Data.push_back(static_cast<uint8_t>(Value >> (8 * i)));
  HardwareValueOnReloadSet(Device, Name, Stored);
}

std::vector<std::pair<FSWString, FS_REGISTRY_VALUE>> FSSimWorld::HardwareValuesOnReloadGet(
    int Device) const {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  // Uses find because this method is const and must not create an empty list, as the [] operator
  // would.
  const auto Found = m_ReloadValues.find(Device);
  if (Found == m_ReloadValues.end()) return {};
  return Found->second;
}

void FSSimWorld::PrivateReloadValuesApply(uint32_t Code, int Device) {
  // Only the wheel settings code uses up the waiting values; a pedal settings reload leaves them
  // for later.
  if (Code != FS_SIM_IOCTL_WHEEL_SETTINGS_RELOAD) return;
  std::vector<std::pair<FSWString, FS_REGISTRY_VALUE>> Values;
  {
    std::lock_guard<std::mutex> Lock(m_Mutex);
    const auto Found = m_ReloadValues.find(Device);
    if (Found == m_ReloadValues.end()) return;
    // The values are taken out in the same locked step that finds them, so two reloads at once
    // cannot both apply them. They are written after the lock is released because HardwareValueSet
    // locks it to look up the key path.
    Values.swap(Found->second);
    m_ReloadValues.erase(Found);
  }
  for (const auto& Value : Values) HardwareValueSet(Device, Value.first, Value.second);
}

// --- The filter driver ------------------------------------------------------

void FSSimWorld::FilterDriverPresentSet(bool bPresent) {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  m_bFilterDriverPresent = bPresent;
}

bool FSSimWorld::FilterDriverPresentGet() const {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  return m_bFilterDriverPresent;
}

void FSSimWorld::FilterDriverFaultSet(uint32_t Code, uint32_t Error, uint32_t Count) {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  if (Error == 0 || Count == 0) {
    m_FilterFaults.erase(Code);
    return;
  }
  // Replaces a fault still counting down for the same code; the counts are not added together.
  m_FilterFaults[Code] = FSFault{Error, Count};
}

bool FSSimWorld::PrivateFilterFaultTake(uint32_t Code, uint32_t* pError) {
  const auto Found = m_FilterFaults.find(Code);
  if (Found == m_FilterFaults.end()) return false;
  *pError = Found->second.Error;
  // The error has been copied out by now, as erasing makes Found invalid. With a count of 2, the
  // first request leaves 1, the second reaches 0 and removes the entry, and the third finds no
  // fault. FS_SIM_FAULT_ALWAYS skips the decrement.
  if (Found->second.Remaining != FS_SIM_FAULT_ALWAYS && --Found->second.Remaining == 0)
    m_FilterFaults.erase(Found);
  return true;
}

int FSSimWorld::BracketDeviceGet() const {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  return m_BracketDevice;
}

void FSSimWorld::FilterDriverReloadHandlerSet(std::function<void(uint32_t, int)> Handler) {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  m_ReloadHandler = std::move(Handler);
}

// --- Device information set faults ------------------------------------------

void FSSimWorld::DeviceSetFaultSet(FS_LIST_DEVICESET_STEP Step, uint32_t Error, uint32_t Count) {
  // Step indexes m_Faults, so a value outside the enum's range is ignored. PrivateFaultTake makes
  // no such check and relies on its callers.
  if (Step < 0 || Step >= FS_LIST_DEVICESET_STEP_COUNT) return;
  std::lock_guard<std::mutex> Lock(m_Mutex);
  m_Faults[Step].Error = Error;
  // Remaining alone decides whether a fault is active, so an error of 0 has to bring it to 0 as
  // well.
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

bool FSSimWorld::PrivateFaultTake(FS_LIST_DEVICESET_STEP Step, uint32_t* pError) {
  FSFault& Fault = m_Faults[Step];
  if (Fault.Remaining == 0) return false;
  // Counts down in place: a spent fault stays in the array with 0 remaining, which the test above
  // takes as no fault.
  if (Fault.Remaining != FS_SIM_FAULT_ALWAYS) --Fault.Remaining;
  *pError = Fault.Error;
  return true;
}

// --- The seam ---------------------------------------------------------------

IFSPlatformDeviceSet& FSSimWorld::DeviceSet() { return *m_pDeviceSet; }

// The world owns this object, so the reference is good only as long as the world lives.
IFSPlatformFileIo& FSSimWorld::FileIo() { return *m_pFileIo; }

IFSPlatformDebugOutput& FSSimWorld::DebugOutput() { return *m_pDebugOutput; }

FSSimClock& FSSimWorld::Clock() { return m_Clock; }

uint64_t FSSimWorld::TimeMicrosecondsGet() const {
  // Takes no lock, so it can be called with m_Mutex held, as in PrivateRateSlotWait, or without
  // it, as in PrivateModelLogged. A world made at clock time 5000000 answers 250000 when the clock
  // shows 5250000.
  return m_Clock.MicrosecondsGet() - m_StartMicroseconds;
}
