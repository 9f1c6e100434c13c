#include "device/FSDeviceBaseCommon.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "config/IFSCmdWheelConfig.h"
#include "platform/FSWideString.h"
#include "platform/sim/FSSimulation.h"
#include "support/FSDeviceTestSupport.h"
#include "support/FSSimFixture.h"
#include "transport/IFSCmdUsbHid.h"

namespace {

FSWString W(const std::string& Text) { return FSWideFromUtf8(Text); }

// Some tests compare this with the whole trace, so the text must match to the letter and no second
// line may appear at the chosen mask.
const char kNotSupported[] = "FSDeviceBaseCommon::QueryInterface failed! Interface not supported";
const char kDeleted[] =
    "FSDeviceBaseCommon::Release CountRef <= 0. All interface successfully deleted!";

// A command interface as the other parts of the module build them: it holds
// one reference on its device while it lives and gives it back, with its own
// type, when it is destroyed.
class FSTestCommandInterface {
 public:
  // The reference taken here is what keeps the device alive after its owner has released it.
  FSTestCommandInterface(FSDeviceBaseCommon* pDevice, FS_INTERFACETYPE Type)
      : m_pDevice(pDevice), m_Type(Type) {
    m_pDevice->AddRef();
  }
  // The private destructor forces objects onto the heap and through this call. The device may be
  // gone when it returns, because the destructor can give back the last reference.
  void Destroy() { delete this; }

 private:
  ~FSTestCommandInterface() { m_pDevice->InterfaceRelease(m_Type); }
  FSDeviceBaseCommon* m_pDevice;
  FS_INTERFACETYPE m_Type;
};

// Names what a device keeps inside for the tests: a class derived from the
// device may form pointers to its members, and those work on every device.
class FSDeviceInside : public FSDeviceBaseCommon {
 public:
  // One interface type's cached member, read and written as an address.
  struct FS_TEST_SLOT {
    FS_INTERFACETYPE Type;
    std::function<void*(FSDeviceBaseCommon&)> Get;
    std::function<void(FSDeviceBaseCommon&, void*)> Set;
  };
  // The member of every interface type that caches one.
  static std::vector<FS_TEST_SLOT> Slots() {
    // Each call builds the list in the same order, which lets FSCachedStandIns match saved values
    // to slots by index. The HID query type has no entry because it caches no object.
    return {Slot(FS_INTERFACETYPE_FFB, &FSDeviceInside::m_pIForceFeedback),
            Slot(FS_INTERFACETYPE_RUMBLE_MOTORS_WHEEL, &FSDeviceInside::m_pICmdRumbleMotorsWheel),
            Slot(FS_INTERFACETYPE_RUMBLE_MOTORS_PEDALS, &FSDeviceInside::m_pICmdRumbleMotorsZez),
            Slot(FS_INTERFACETYPE_LED_SEVEN_SEGMENTS, &FSDeviceInside::m_pICmdSevenSegments),
            Slot(FS_INTERFACETYPE_LED_REVS_WHEEL_RIM, &FSDeviceInside::m_pICmdLedRevsWheelRim),
            Slot(FS_INTERFACETYPE_LED_FLAG_WHEEL_RIM, &FSDeviceInside::m_pICmdLedFlagWheelRim),
            Slot(FS_INTERFACETYPE_LED_REVS_WHEEL_BASE, &FSDeviceInside::m_pICmdLedRevsWheelBase),
            Slot(FS_INTERFACETYPE_LED_BUTTONS, &FSDeviceInside::m_pICmdLedButtons),
            Slot(FS_INTERFACETYPE_LED_RING_OF_LIGHT, &FSDeviceInside::m_pICmdRingOfLight),
            Slot(FS_INTERFACETYPE_WHEEL_TUNING_MENU, &FSDeviceInside::m_pICmdWheelTuningMenu),
            Slot(FS_INTERFACETYPE_WHEEL, &FSDeviceInside::m_pICmdWheel),
            Slot(FS_INTERFACETYPE_WHEEL_PERIPHERAL, &FSDeviceInside::m_pICmdWheelPeripheral),
            Slot(FS_INTERFACETYPE_USB_HID, &FSDeviceInside::m_pICmdUsbHid),
            Slot(FS_INTERFACETYPE_WHEEL_CONFIG, &FSDeviceInside::m_pICmdWheelConfig),
            Slot(FS_INTERFACETYPE_FFB_TRANSDUCER, &FSDeviceInside::m_pICmdFFBTransducer),
            Slot(FS_INTERFACETYPE_WHEEL_ITM, &FSDeviceInside::m_pICmdWheelTelemetry)};
  }
  static FS_TEST_SLOT SlotGet(FS_INTERFACETYPE Type) {
    for (const FS_TEST_SLOT& Slot : Slots())
      if (Slot.Type == Type) return Slot;
    // A type without a slot fails the test, yet the caller still gets a usable slot instead of an
    // invalid reference.
    ADD_FAILURE() << "no slot of type " << Type;
    return Slots()[0];
  }
  static FSThreadInputHandler& InputThread(FSDeviceBaseCommon& Device) {
    // The pointer is named through the derived class, which gives access, but its type belongs to
    // the base class that declares the member. It therefore applies to a plain device without a
    // cast.
    return Device.*(&FSDeviceInside::m_ThreadInputHandler);
  }
  // Starts the input thread as the tuning menu and telemetry interfaces do.
  static bool InputThreadStart(FSDeviceBaseCommon& Device) {
    // The thread reads through the device's own HID channel, so the channel has to outlive the
    // thread. The teardown order test below checks this.
    return InputThread(Device).Start(Device.*(&FSDeviceInside::m_pICmdUsbHid));
  }

 private:
  template <class TInterface>
  static FS_TEST_SLOT Slot(FS_INTERFACETYPE Type, TInterface* FSDeviceBaseCommon::*pMember) {
    return {Type, [pMember](FSDeviceBaseCommon& Device) -> void* { return Device.*pMember; },
            [pMember](FSDeviceBaseCommon& Device, void* p) {
              Device.*pMember = static_cast<TInterface*>(p);
            }};
  }
};

// Stands in the cache for objects of classes not built yet: an address
// that no query would make. Every slot's value is put back before the
// device is released.
class FSCachedStandIns {
 public:
  explicit FSCachedStandIns(FSDeviceBaseCommon& Device) : m_Device(Device) {
    for (const auto& Slot : FSDeviceInside::Slots()) m_Originals.push_back(Slot.Get(Device));
  }
  ~FSCachedStandIns() {
    const auto Slots = FSDeviceInside::Slots();
    for (size_t i = 0; i < Slots.size(); ++i) Slots[i].Set(m_Device, m_Originals[i]);
  }
  // One byte per type, indexed by the type's number, gives each slot a different address. A query
  // that read the wrong member would answer a recognisably wrong pointer.
  void* StandIn(FS_INTERFACETYPE Type) { return &m_StandIns[Type]; }
  void Put(FS_INTERFACETYPE Type) { FSDeviceInside::SlotGet(Type).Set(m_Device, StandIn(Type)); }
  void PutAll() {
    for (const auto& Slot : FSDeviceInside::Slots()) Put(Slot.Type);
  }

 private:
  FSDeviceBaseCommon& m_Device;
  std::vector<void*> m_Originals;
  char m_StandIns[FS_INTERFACETYPE_WHEEL_ITM + 1] = {};
};

// Both input report receivers; counts the reports each receives by kind.
class FSCountingReceivers : public IFSTuningMenuReceiver, public IFSItmReceiver {
 public:
  void DataReportArrived(const uint8_t*) override {
    PrivateCount(FS_INPUT_REPORT_KIND_TUNING_MENU_DATA);
  }
  void RequestArrived(const uint8_t*) override { PrivateCount(FS_INPUT_REPORT_KIND_ITM_REQUEST); }
  void AnalysisPageChanged(const uint8_t*) override {
    PrivateCount(FS_INPUT_REPORT_KIND_ITM_ANALYSIS_PAGE);
  }
  // Returns false if the count is not reached within 10 seconds. The test is "at least", so extra
  // reports do not make it miss its moment. A kind not yet seen starts at 0 in the map.
  bool CountWait(uint8_t Kind, int Count) {
    std::unique_lock<std::mutex> Lock(m_Mutex);
    return m_Changed.wait_for(Lock, std::chrono::milliseconds(10000),
                              [&] { return m_Counts[Kind] >= Count; });
  }
  int CountGet(uint8_t Kind) {
    std::lock_guard<std::mutex> Lock(m_Mutex);
    return m_Counts[Kind];
  }

 private:
  // Runs on the input thread while the test thread waits or reads, so the counts are touched only
  // under the mutex.
  void PrivateCount(uint8_t Kind) {
    std::lock_guard<std::mutex> Lock(m_Mutex);
    ++m_Counts[Kind];
    m_Changed.notify_all();
  }
  std::mutex m_Mutex;
  std::condition_variable m_Changed;
  std::map<uint8_t, int> m_Counts;
};

std::vector<uint8_t> ExtendedReport(uint8_t Kind) {
  // Builds a 64-byte report that carries only its marker 0xFF and the kind; the remaining 62 bytes
  // are zero because the receivers here look at the kind alone.
  std::vector<uint8_t> Bytes(64, 0);
  Bytes[0] = 0xFF;
  Bytes[1] = Kind;
  return Bytes;
}

class FSDeviceBaseCommonTest : public FSSimFixture {
 protected:
  void TearDown() override {
    // Devices go first, as they hold the handles counted next and their input threads may still
    // call into m_Receivers. The receivers are destroyed later, with the fixture object.
    for (IFSDevice* pDevice : m_Devices) pDevice->Release();
    m_Devices.clear();
    EXPECT_EQ(0, m_pWorld->HandlesOpenCountGet());
    FSSimFixture::TearDown();
  }
  // A direct-drive base with the extended collection (0x0006) unless told
  // otherwise; released at the end of the test.
  FSDeviceWheel* Wheel(uint16_t ProductId = 0x0006, uint32_t RimTypeCode = 20) {
    const int Device = m_pWorld->DeviceAdd(ProductId);
    FSTestDirectDriveValuesSet(*m_pWorld, Device);
    // Written after the shared values and before the wheel is built, so this code is the one in
    // the hardware key when the constructor runs.
    m_pWorld->HardwareDwordSet(Device, W("RimType"), RimTypeCode);
    FSDeviceWheel* pWheel = FSTestWheelBuild(*m_pWorld, Device);
    m_Devices.push_back(pWheel);
    return pWheel;
  }
  FSDeviceAddOn* AddOn(uint16_t ProductId) {
    FSDeviceAddOn* pAddOn = FSTestAddOnBuild(*m_pWorld, m_pWorld->DeviceAdd(ProductId));
    m_Devices.push_back(pAddOn);
    return pAddOn;
  }
  // The device leaves the test's care (the test releases it itself).
  void Forget(IFSDevice* pDevice) {
    for (size_t i = 0; i < m_Devices.size(); ++i)
      if (m_Devices[i] == pDevice) m_Devices.erase(m_Devices.begin() + static_cast<long>(i));
  }
  // Takes a plain integer so that tests can pass numbers that are no interface type, such as -1 or
  // 18.
  int32_t Query(IFSDevice* pDevice, int32_t Type, void** ppInterface) {
    return pDevice->QueryInterface(static_cast<FS_INTERFACETYPE>(Type), ppInterface);
  }
  // Gives the index of the first matching line, or npos. As npos is the largest size_t, a missing
  // line on the left of an EXPECT_LT makes that check fail.
  size_t TraceIndex(const std::string& Text) const {
    const std::vector<std::string> Lines = TraceLines();
    for (size_t i = 0; i < Lines.size(); ++i)
      if (Lines[i].find(Text) != std::string::npos) return i;
    return std::string::npos;
  }

  std::vector<IFSDevice*> m_Devices;
  // Outlive the devices, whose input threads may call them until released.
  std::vector<std::unique_ptr<FSCountingReceivers>> m_Receivers;
};

TEST_F(FSDeviceBaseCommonTest, OutPointerMustBeNullAndPresent) {
  // The mask is set before any device thread runs.
  TraceMaskSet(0x1);
  FSDeviceWheel* pWheel = Wheel();
  TraceClear();
  int Dummy = 0;
  // A pointer that already holds an address counts as an invalid argument. The call must leave
  // that address alone, which the comparison with &Dummy checks.
  void* p = &Dummy;
  EXPECT_EQ(FS_ERROR_INVALID_PARAMETER, Query(pWheel, FS_INTERFACETYPE_FFB, &p));
  EXPECT_EQ(&Dummy, p);
  EXPECT_EQ(std::vector<std::string>{"FSDeviceBaseCommon::QueryInterface invalid paramter"},
            TraceLines());
  // A null out pointer is refused the same way instead of written through.
  TraceClear();
  // This type would succeed with a proper out pointer, so the refusal can only come from the null.
  EXPECT_EQ(FS_ERROR_INVALID_PARAMETER, Query(pWheel, FS_INTERFACETYPE_USB_HID, nullptr));
  EXPECT_EQ(std::vector<std::string>{"FSDeviceBaseCommon::QueryInterface invalid paramter"},
            TraceLines());
}

TEST_F(FSDeviceBaseCommonTest, UnknownTypesAndMissingCapabilitiesAreNotSupported) {
  TraceMaskSet(0x1);
  FSDeviceWheel* pWheel = Wheel();  // capability word 0xB7: no ring of light
  FSDeviceAddOn* pPedals = AddOn(0x1839);  // 0x02: rumble only
  // Mixes numbers that are no interface type (0, 18, -1, 0x7FFFFFFF) with real types whose
  // capability the device lacks. Both kinds are refused with the same result and the same single
  // trace line.
  const struct {
    IFSDevice* pDevice;
    int32_t Type;
  } kCases[] = {{pWheel, 0},  {pWheel, 18}, {pWheel, -1}, {pWheel, 9},
                {pPedals, 1}, {pPedals, 4}, {pPedals, 5},  {pPedals, 6},
                {pPedals, 7}, {pPedals, 9}, {pPedals, 0x7FFFFFFF}};
  for (const auto& Case : kCases) {
    SCOPED_TRACE(Case.Type);
    TraceClear();
    void* p = nullptr;
    EXPECT_EQ(FS_ERROR_NOT_SUPPORTED, Query(Case.pDevice, Case.Type, &p));
    EXPECT_EQ(nullptr, p);
    EXPECT_EQ(std::vector<std::string>{kNotSupported}, TraceLines());
  }
}

TEST_F(FSDeviceBaseCommonTest, UnmetConditionsAreNotSupportedWithoutATrace) {
  // The input thread's start is traced at 0x20002 (seen through 0x20000).
  // The device information read on the way may trace values the driver has
  // not written.
  TraceMaskSet(0x1 | 0x20000);
  FSDeviceWheel* pPlainBase = Wheel(0x0001);  // no extended collection
  FSDeviceWheel* pDirectDrive = Wheel();      // wheel type 14, steering wheel 20
  FSDeviceAddOn* pPedals = AddOn(0x1839);
  const struct {
    IFSDevice* pDevice;
    int32_t Type;
  } kCases[] = {
      {pPedals, FS_INTERFACETYPE_WHEEL_CONFIG},
      {pPlainBase, FS_INTERFACETYPE_WHEEL_TUNING_MENU},
      {pPlainBase, FS_INTERFACETYPE_WHEEL_ITM},
      {pPedals, FS_INTERFACETYPE_WHEEL_TUNING_MENU},
      {pDirectDrive, FS_INTERFACETYPE_LED_REVS_WHEEL_BASE},  // only wheel types 11 and 12
      {pDirectDrive, FS_INTERFACETYPE_RUMBLE_MOTORS_WHEEL},  // steering wheel 20 has none
  };
  // Cleared once before the loop, not in each round, so the trace checks after it cover all the
  // cases together.
  TraceClear();
  for (const auto& Case : kCases) {
    SCOPED_TRACE(Case.Type);
    void* p = nullptr;
    EXPECT_EQ(FS_ERROR_NOT_SUPPORTED, Query(Case.pDevice, Case.Type, &p));
    EXPECT_EQ(nullptr, p);
  }
  EXPECT_EQ(std::string::npos, TraceIndex("Interface not supported"));
  EXPECT_EQ(std::string::npos, TraceIndex("FSDeviceBaseCommon::"));
  EXPECT_EQ(std::string::npos, TraceIndex("FSThreadInputHandler"));
  // The creation function is also called directly, to show that it tests the extended collection
  // itself and does not depend on QueryInterface having done so. No input thread may be started on
  // the way.
  EXPECT_EQ(FS_ERROR_NOT_SUPPORTED,
            pPlainBase->InterfaceCmdTuningMenuCreate(nullptr, nullptr, nullptr));
  EXPECT_EQ(std::string::npos, TraceIndex("FSThreadInputHandler"));
}

TEST_F(FSDeviceBaseCommonTest, ButtonLedsNeedTheirSteeringWheel) {
  const int Base = m_pWorld->DeviceAdd(0x0006);
  FSTestDirectDriveValuesSet(*m_pWorld, Base);
  m_pWorld->HardwareDwordSet(Base, W("RimType"), 4);  // FS_WHEEL_SWTYPE_CSSWUH
  TraceMaskSet(0x1);
  FSDeviceWheel* pWheel = FSTestWheelBuild(*m_pWorld, Base);
  m_Devices.push_back(pWheel);
  TraceClear();
  void* p = nullptr;
  EXPECT_EQ(FS_ERROR_NOT_SUPPORTED, Query(pWheel, FS_INTERFACETYPE_LED_BUTTONS, &p));
  // The missing trace line tells this refusal from that of an absent capability, which would be
  // traced.
  EXPECT_EQ(std::string::npos, TraceIndex("FSDeviceBaseCommon::"));
}

TEST_F(FSDeviceBaseCommonTest, HidQueryIsForwardedAndHandsOutNothing) {
  FSDeviceWheel* pWheel = Wheel();
  FSDeviceAddOn* pShifter = AddOn(0x1A92);
  // The shifter has no capability at all and still succeeds, so this type is not tied to the
  // capability word. Success with a null pointer is the normal answer here.
  for (IFSDevice* pDevice : std::vector<IFSDevice*>{pWheel, pShifter}) {
    void* p = nullptr;
    EXPECT_EQ(FS_ERROR_SUCCESS, Query(pDevice, FS_INTERFACETYPE_USB_HID_QUERY, &p));
    EXPECT_EQ(nullptr, p);
  }
}

TEST_F(FSDeviceBaseCommonTest, EachTypeAnswersTheObjectCachedInItsOwnMember) {
  // A base with every capability and the extended collection, and a
  // steering wheel with rumble motors (code 1): every further condition
  // holds but those of the base's rev LEDs and the button LEDs, which a
  // cached object does not need.
  TraceMaskSet(0x1 | 0x2);
  FSDeviceWheel* pWheel = Wheel(0x0004, 1);
  for (const auto& Slot : FSDeviceInside::Slots()) {
    SCOPED_TRACE(Slot.Type);
    FSCachedStandIns StandIns(*pWheel);
    StandIns.Put(Slot.Type);
    TraceClear();
    void* pFirst = nullptr;
    // A second variable is needed because the out pointer must be null on entry; passing pFirst
    // again would be refused.
    void* pSecond = nullptr;
    ASSERT_EQ(FS_ERROR_SUCCESS, Query(pWheel, Slot.Type, &pFirst));
    ASSERT_EQ(FS_ERROR_SUCCESS, Query(pWheel, Slot.Type, &pSecond));
    EXPECT_EQ(StandIns.StandIn(Slot.Type), pFirst);
    EXPECT_EQ(pFirst, pSecond);
    // Mask 0x2 shows reference traces, so the missing line proves that handing out a cached object
    // leaves the count alone.
    EXPECT_EQ(std::string::npos, TraceIndex("AddRef"));
    EXPECT_EQ(std::string::npos, TraceIndex("QueryInterface failed"));
  }
}

TEST_F(FSDeviceBaseCommonTest, ClassesNotBuiltYetAreNotSupportedAndCacheNothing) {
  TraceMaskSet(0x1 | 0x20000);
  FSDeviceWheel* pWheel = Wheel(0x0004, 1);
  for (const auto& Slot : FSDeviceInside::Slots()) {
    // These two types have real objects behind them and would succeed, so they do not belong in
    // this check.
    if (Slot.Type == FS_INTERFACETYPE_USB_HID || Slot.Type == FS_INTERFACETYPE_WHEEL_CONFIG)
      continue;
    if (Slot.Type == FS_INTERFACETYPE_WHEEL_PERIPHERAL) continue;  // FSWinCmdWheelPeripheral
    // Built: tests/commands/FSCmnCmdWheelTest.cpp.
    if (Slot.Type == FS_INTERFACETYPE_WHEEL) continue;
    SCOPED_TRACE(Slot.Type);
    TraceClear();
    void* p = nullptr;
    EXPECT_EQ(FS_ERROR_NOT_SUPPORTED, Query(pWheel, Slot.Type, &p));
    EXPECT_EQ(nullptr, p);
    // A failed creation must leave the member null, or the next query would take the leftover for
    // a cached object and hand it out.
    EXPECT_EQ(nullptr, Slot.Get(*pWheel));
    EXPECT_EQ(std::string::npos, TraceIndex("FSDeviceBaseCommon::QueryInterface"));
  }
  // Neither receiver was made, so the input thread never started.
  EXPECT_EQ(std::string::npos, TraceIndex("FSThreadInputHandler::Start"));
  // A running input thread would keep a read pending on the extended collection. The wheel is the
  // first device of this world, hence index 0.
  EXPECT_EQ(0, m_pWorld->ReadsPendingGet(0, FS_SIM_COLLECTION_EXTENDED));
}

TEST_F(FSDeviceBaseCommonTest, InterfaceReleaseClearsOnlyItsOwnMemberAndReleases) {
  TraceMaskSet(0x2);
  FSDeviceWheel* pWheel = Wheel(0x0004, 1);
  std::vector<int32_t> Types;
  for (const auto& Slot : FSDeviceInside::Slots()) Types.push_back(Slot.Type);
  // These clear nothing: the query forwarding, the channel the device owns,
  // and types that do not exist.
  for (int32_t Type : {int32_t{FS_INTERFACETYPE_USB_HID_QUERY}, 0, 18}) Types.push_back(Type);
  for (int32_t Type : Types) {
    SCOPED_TRACE(Type);
    FSCachedStandIns StandIns(*pWheel);
    StandIns.PutAll();
    // InterfaceRelease gives back one reference whatever the type. This extra one takes the count
    // from 1 to 2, so the device is back at 1 after the call and survives for the next round.
    pWheel->AddRef();
    TraceClear();
    pWheel->InterfaceRelease(static_cast<FS_INTERFACETYPE>(Type));
    EXPECT_NE(std::string::npos, TraceIndex("FSDeviceBaseCommon::Release CountRef: 1<<"));
    for (const auto& Slot : FSDeviceInside::Slots()) {
      const bool bCleared = Slot.Type == Type && Type != FS_INTERFACETYPE_USB_HID;
      EXPECT_EQ(bCleared ? nullptr : StandIns.StandIn(Slot.Type), Slot.Get(*pWheel))
          << "member of type " << Slot.Type;
    }
  }
}

TEST_F(FSDeviceBaseCommonTest, CapabilitiesAndEarlyConditionsRefuseEvenACachedObject) {
  TraceMaskSet(0x1);
  FSDeviceWheel* pDirectDrive = Wheel();         // 0xB7, wheel type 14, steering wheel 20
  FSDeviceWheel* pPlainBase = Wheel(0x0001);     // no extended collection
  FSDeviceWheel* pRumbleRim = Wheel(0x0004, 1);  // steering wheel 2: no button LEDs
  FSDeviceAddOn* pPedals = AddOn(0x1839);        // 0x02
  FSDeviceAddOn* pShifter = AddOn(0x1A92);       // no capability
  // The rows place each condition before or after the cache lookup. With an object cached, a
  // refusal means that the condition is tested first, while success means that it is tested only
  // when an object has to be made.
  const struct {
    const char* pName;
    FSDeviceBaseCommon* pDevice;
    FS_INTERFACETYPE Type;
    bool bCached;
    int32_t Result;
    bool bNotSupportedTraced;
  } kCases[] = {
      {"no force feedback", pPedals, FS_INTERFACETYPE_FFB, true, FS_ERROR_NOT_SUPPORTED, true},
      {"no rumble", pShifter, FS_INTERFACETYPE_RUMBLE_MOTORS_PEDALS, true,
       FS_ERROR_NOT_SUPPORTED, true},
      {"no display", pPedals, FS_INTERFACETYPE_LED_SEVEN_SEGMENTS, true, FS_ERROR_NOT_SUPPORTED,
       true},
      {"no rev LEDs", pPedals, FS_INTERFACETYPE_LED_REVS_WHEEL_RIM, true,
       FS_ERROR_NOT_SUPPORTED, true},
      {"no flag LEDs", pPedals, FS_INTERFACETYPE_LED_FLAG_WHEEL_RIM, true,
       FS_ERROR_NOT_SUPPORTED, true},
      {"no base rev LEDs", pPedals, FS_INTERFACETYPE_LED_REVS_WHEEL_BASE, true,
       FS_ERROR_NOT_SUPPORTED, true},
      {"no ring of light", pDirectDrive, FS_INTERFACETYPE_LED_RING_OF_LIGHT, true,
       FS_ERROR_NOT_SUPPORTED, true},
      {"steering wheel without rumble", pDirectDrive, FS_INTERFACETYPE_RUMBLE_MOTORS_WHEEL, true,
       FS_ERROR_NOT_SUPPORTED, false},
      {"tuning menu, no extended collection", pPlainBase, FS_INTERFACETYPE_WHEEL_TUNING_MENU,
       true, FS_ERROR_NOT_SUPPORTED, false},
      {"telemetry, no extended collection", pPlainBase, FS_INTERFACETYPE_WHEEL_ITM, true,
       FS_ERROR_NOT_SUPPORTED, false},
      {"configuration of no wheel base", pPedals, FS_INTERFACETYPE_WHEEL_CONFIG, true,
       FS_ERROR_NOT_SUPPORTED, false},
      // The base's rev LEDs and the button LEDs test their condition only
      // when nothing is cached.
      {"base without rev LEDs, cached", pDirectDrive, FS_INTERFACETYPE_LED_REVS_WHEEL_BASE, true,
       FS_ERROR_SUCCESS, false},
      {"base without rev LEDs", pDirectDrive, FS_INTERFACETYPE_LED_REVS_WHEEL_BASE, false,
       FS_ERROR_NOT_SUPPORTED, false},
      {"steering wheel without button LEDs, cached", pRumbleRim, FS_INTERFACETYPE_LED_BUTTONS,
       true, FS_ERROR_SUCCESS, false},
      {"steering wheel without button LEDs", pRumbleRim, FS_INTERFACETYPE_LED_BUTTONS, false,
       FS_ERROR_NOT_SUPPORTED, false},
  };
  for (const auto& Case : kCases) {
    SCOPED_TRACE(Case.pName);
    FSCachedStandIns StandIns(*Case.pDevice);
    if (Case.bCached) StandIns.Put(Case.Type);
    TraceClear();
    void* p = nullptr;
    EXPECT_EQ(Case.Result, Query(Case.pDevice, Case.Type, &p));
    EXPECT_EQ(Case.Result == FS_ERROR_SUCCESS ? StandIns.StandIn(Case.Type) : nullptr, p);
    if (Case.bNotSupportedTraced) {
      // Compared with the whole trace, so a missing capability must give exactly one line. The
      // other cases only require that no line of this class appears.
      EXPECT_EQ(std::vector<std::string>{kNotSupported}, TraceLines());
    } else {
      EXPECT_EQ(std::string::npos, TraceIndex("FSDeviceBaseCommon::"));
    }
  }
}

TEST_F(FSDeviceBaseCommonTest, ReleasingAReceiverDetachesItFromTheInputThreadFirst) {
  // The two cases mirror each other: whichever receiver is released, the other must go on getting
  // its reports.
  const struct {
    FS_INTERFACETYPE Released;
    uint8_t DetachedKind, KeptKind;
  } kCases[] = {
      {FS_INTERFACETYPE_WHEEL_TUNING_MENU, FS_INPUT_REPORT_KIND_TUNING_MENU_DATA,
       FS_INPUT_REPORT_KIND_ITM_REQUEST},
      {FS_INTERFACETYPE_WHEEL_ITM, FS_INPUT_REPORT_KIND_ITM_REQUEST,
       FS_INPUT_REPORT_KIND_TUNING_MENU_DATA},
  };
  for (const auto& Case : kCases) {
    SCOPED_TRACE(Case.Released);
    FSDeviceWheel* pWheel = Wheel();
    // Devices are numbered in the order they are added, so the wheel just built is the last. The
    // first case's wheel stays in the world until TearDown.
    const int Base = m_pWorld->DeviceCountGet() - 1;
    m_Receivers.emplace_back(new FSCountingReceivers);
    // One object serves as both receivers, so the counts depend only on which of the thread's two
    // pointers is still set.
    FSCountingReceivers& Receivers = *m_Receivers.back();
    FSThreadInputHandler& Thread = FSDeviceInside::InputThread(*pWheel);
    // Both receivers are in place before the thread starts, so no report can arrive while one of
    // them is still unset.
    Thread.CmdTuningMenuSet(&Receivers);
    Thread.CmdItmSet(&Receivers);
    ASSERT_TRUE(FSDeviceInside::InputThreadStart(*pWheel));
    ASSERT_TRUE(m_pWorld->ReadPendingWait(Base, FS_SIM_COLLECTION_EXTENDED, 10000));
    // Pays for the reference that InterfaceRelease gives back, since no real interface object took
    // one here.
    pWheel->AddRef();
    pWheel->InterfaceRelease(Case.Released);
    // Reports are handed on in order: once the kept receiver has the second,
    // the first has gone wherever it was going to go.
    ASSERT_TRUE(m_pWorld->InputReportAdd(Base, FS_SIM_COLLECTION_EXTENDED,
                                         ExtendedReport(Case.DetachedKind)));
    ASSERT_TRUE(m_pWorld->InputReportAdd(Base, FS_SIM_COLLECTION_EXTENDED,
                                         ExtendedReport(Case.KeptKind)));
    ASSERT_TRUE(Receivers.CountWait(Case.KeptKind, 1));
    // The counter would be 1 by now if the release had left this receiver attached.
    EXPECT_EQ(0, Receivers.CountGet(Case.DetachedKind));
  }
}

TEST_F(FSDeviceBaseCommonTest, CachedInterfacesAreOneObjectAndTakeNoReference) {
  TraceMaskSet(0x1 | 0x2);
  FSDeviceWheel* pWheel = Wheel();
  Forget(pWheel);
  TraceClear();
  void* pFirst = nullptr;
  void* pSecond = nullptr;
  ASSERT_EQ(FS_ERROR_SUCCESS, Query(pWheel, FS_INTERFACETYPE_WHEEL_CONFIG, &pFirst));
  ASSERT_EQ(FS_ERROR_SUCCESS, Query(pWheel, FS_INTERFACETYPE_WHEEL_CONFIG, &pSecond));
  EXPECT_NE(nullptr, pFirst);
  EXPECT_EQ(pFirst, pSecond);
  void* pChannel = nullptr;
  void* pChannelAgain = nullptr;
  ASSERT_EQ(FS_ERROR_SUCCESS, Query(pWheel, FS_INTERFACETYPE_USB_HID, &pChannel));
  ASSERT_EQ(FS_ERROR_SUCCESS, Query(pWheel, FS_INTERFACETYPE_USB_HID, &pChannelAgain));
  EXPECT_EQ(pChannel, pChannelAgain);
  EXPECT_EQ(std::string::npos, TraceIndex("AddRef"));
  // One Release is the last one.
  pWheel->Release();
  EXPECT_NE(std::string::npos, TraceIndex("FSDeviceBaseCommon::Release CountRef: 0<<"));
  EXPECT_NE(std::string::npos, TraceIndex(kDeleted));
  EXPECT_EQ(0, m_pWorld->HandlesOpenCountGet());
}

TEST_F(FSDeviceBaseCommonTest, DeviceLivesUntilItsLastInterfaceIsGone) {
  TraceMaskSet(0x1 | 0x2);
  FSDeviceWheel* pWheel = Wheel();
  Forget(pWheel);
  // The first device of a fresh world has index 0.
  const int Base = 0;
  ASSERT_GT(m_pWorld->HandlesOpenCountGet(Base), 0);
  TraceClear();
  // The count goes from 1 to 2 here, to 1 when the wheel is released and to 0 in Destroy, which is
  // where the device really ends.
  auto* pInterface = new FSTestCommandInterface(pWheel, FS_INTERFACETYPE_WHEEL);
  EXPECT_NE(std::string::npos, TraceIndex("FSDeviceBaseCommon::AddRef CountRef: 2<<"));
  pWheel->Release();
  EXPECT_NE(std::string::npos, TraceIndex("FSDeviceBaseCommon::Release CountRef: 1<<"));
  EXPECT_EQ(std::string::npos, TraceIndex(kDeleted));
  // Still a device: its channel is open and it answers.
  EXPECT_GT(m_pWorld->HandlesOpenCountGet(Base), 0);
  FS_DEVICE_INFO Info;
  ASSERT_TRUE(pWheel->GetDeviceInfo(&Info));
  EXPECT_EQ(0x0006, Info.ProductId);
  // The last reference goes back through InterfaceRelease and not through Release, and must start
  // the same teardown. pWheel may not be used after this.
  pInterface->Destroy();
  EXPECT_NE(std::string::npos, TraceIndex("FSDeviceBaseCommon::Release CountRef: 0<<"));
  EXPECT_NE(std::string::npos, TraceIndex(kDeleted));
  EXPECT_EQ(0, m_pWorld->HandlesOpenCountGet());
}

TEST_F(FSDeviceBaseCommonTest, InterfacesMayEndBeforeTheDevice) {
  TraceMaskSet(0x1);
  FSDeviceAddOn* pPedals = AddOn(0x183B);
  Forget(pPedals);
  // Nothing was queried, so the members of both types are null. Releasing them must still give
  // back the reference each interface took: the count goes 1, 2, 3 and back to 1.
  auto* pFirst = new FSTestCommandInterface(pPedals, FS_INTERFACETYPE_RUMBLE_MOTORS_PEDALS);
  auto* pSecond = new FSTestCommandInterface(pPedals, FS_INTERFACETYPE_WHEEL_PERIPHERAL);
  pFirst->Destroy();
  pSecond->Destroy();
  EXPECT_GT(m_pWorld->HandlesOpenCountGet(0), 0);
  TraceClear();
  pPedals->Release();
  EXPECT_NE(std::string::npos, TraceIndex(kDeleted));
  EXPECT_EQ(0, m_pWorld->HandlesOpenCountGet());
}

TEST_F(FSDeviceBaseCommonTest, LastReleaseStopsTheInputThreadThenTheStoreThenTheChannel) {
  const int Base = m_pWorld->DeviceAdd(0x0006);
  FSTestDirectDriveValuesSet(*m_pWorld, Base);
  const FS_DEVICE_CREATE_PARAMS Params = FSTestCreateParams(*m_pWorld, Base);
  TraceMaskSet(0x1 | 0x2 | 0x20002);
  // Built directly and kept out of m_Devices, so the Release below is the only one.
  auto* pWheel = new FSDeviceWheel(&Params);
  ASSERT_TRUE(FSDeviceInside::InputThreadStart(*pWheel));
  // The release finds the thread blocked in its read.
  ASSERT_TRUE(m_pWorld->ReadPendingWait(Base, FS_SIM_COLLECTION_EXTENDED, 10000));
  TraceClear();
  pWheel->Release();
  // The thread stops first because it reads through the channel, and the channel closes only after
  // the configuration store is gone. The destructor's line comes last, so these steps run while
  // the object is still whole.
  const size_t Stopped = TraceIndex("FSThreadInputHandler::WaitStop <<");
  const size_t Store = TraceIndex("FSWinCmdWheelConfig::Destroy");
  const size_t Channel = TraceIndex("FSWinCmdUsbHid::~FSWinCmdUsbHid exited.");
  const size_t Deleted = TraceIndex(kDeleted);
  const size_t Wheel = TraceIndex("FSDeviceWheel::~FSDeviceWheel");
  ASSERT_NE(std::string::npos, Stopped);
  ASSERT_NE(std::string::npos, Wheel);
  EXPECT_LT(Stopped, Store);
  EXPECT_LT(Store, Channel);
  EXPECT_LT(Channel, Deleted);
  EXPECT_LT(Deleted, Wheel);
  EXPECT_EQ(0, m_pWorld->HandlesOpenCountGet());
}

TEST_F(FSDeviceBaseCommonTest, TeardownEndsWhenTheBaseCannotAnswerOrTheDriverIsMissing) {
  // On a manual clock that nobody steps, too: every bound of the teardown
  // runs in real time.
  const struct {
    const char* pName;
    bool bDriver;
    bool bNeverAnswer;
    uint32_t WriteError;
    bool bPresent;
    bool bManualClock;
  } kCases[] = {
      {"answers", true, false, 0, true, false},
      {"never answers", true, true, 0, true, false},
      {"no filter driver", false, false, 0, true, false},
      {"no filter driver, never answers", false, true, 0, true, false},
      {"writes fail", true, false, FS_SYS_ERROR_GEN_FAILURE, true, false},
      {"unplugged", true, false, 0, false, false},
      {"answers, manual clock", true, false, 0, true, true},
      {"never answers, manual clock", true, true, 0, true, true},
  };
  for (const auto& Case : kCases) {
    SCOPED_TRACE(Case.pName);
    // Built on real time: construction pauses between hardware key attempts.
    m_pWorld->Clock().ManualSet(false);
    const int Base = m_pWorld->DeviceAdd(0x0006);
    FSTestDirectDriveValuesSet(*m_pWorld, Base);
    m_pWorld->FilterDriverPresentSet(Case.bDriver);
    m_pWorld->NeverAnswerSet(Base, Case.bNeverAnswer);
    const FS_DEVICE_CREATE_PARAMS Params = FSTestCreateParams(*m_pWorld, Base);
    TraceMaskSet(0x2);
    auto* pWheel = new FSDeviceWheel(&Params);
    // The clock, write and presence settings change only after construction, so they act on the
    // thread's start and the teardown and not on the building of the device.
    m_pWorld->Clock().ManualSet(Case.bManualClock);
    m_pWorld->WriteFailSet(Base, Case.WriteError);
    m_pWorld->DevicePresentSet(Base, Case.bPresent);
    TraceClear();
    ASSERT_TRUE(FSDeviceInside::InputThreadStart(*pWheel));
    // A present base's reader is blocked when the release comes; an
    // unplugged one's read fails at once.
    if (Case.bPresent) {
      ASSERT_TRUE(m_pWorld->ReadPendingWait(Base, FS_SIM_COLLECTION_EXTENDED, 10000));
    }
    pWheel->Release();
    // The input thread ended before the device was gone.
    const size_t Exited = TraceIndex("FSThreadInputHandler::Run exited <<");
    // Checked first because the order comparison means nothing without the line.
    ASSERT_NE(std::string::npos, Exited);
    EXPECT_LT(Exited, TraceIndex("FSDeviceWheel::~FSDeviceWheel"));
    EXPECT_EQ(0, m_pWorld->HandlesOpenCountGet());
  }
}

TEST_F(FSDeviceBaseCommonTest, ADeviceKeepsItsWorldAfterAnotherIsInstalled) {
  TraceMaskSet(0x1);
  // Two worlds with the same rig: the same paths, the same hardware key.
  FSDeviceWheel* pOld = Wheel();
  Forget(pOld);
  m_pWorld->HardwareDwordSet(0, W("WheelRotation"), 540);
  // The second world also has its base at index 0. The rotation values 540 and 1080 are what tells
  // the two apart when a setting is read.
  auto pNew = std::make_shared<FSSimWorld>();
  pNew->DebugEchoSet(false);
  pNew->DeviceAdd(0x0006);
  FSTestDirectDriveValuesSet(*pNew, 0);
  pNew->HardwareDwordSet(0, W("WheelRotation"), 1080);
  // The old wheel was built before this call and the new one is built after it. Each must stay
  // with the world that was installed at its construction.
  FSSimulation::Install(pNew);
  FSDeviceWheel* pCurrent = FSTestWheelBuild(*pNew, 0);
  EXPECT_EQ(3, m_pWorld->HandlesOpenCountGet());
  EXPECT_EQ(3, pNew->HandlesOpenCountGet());
  EXPECT_EQ(m_pWorld, FSSimulation::WorldOf(pOld->BackendGet()));
  EXPECT_EQ(pNew, FSSimulation::WorldOf(pCurrent->BackendGet()));
  // Building the wheels may have left entries of its own, so the logs are emptied and what they
  // show later comes from the calls below.
  m_pWorld->WriteLogClear();
  m_pWorld->FilterDriverLogClear();
  pNew->WriteLogClear();
  pNew->FilterDriverLogClear();

  // Queued and direct reports, registry reads and filter driver requests of
  // the old device stay on the old world.
  pOld->HidCommandSend(0x00, 0xAB, 0, 0, 0, 0, 0, 0);
  ASSERT_TRUE(m_pWorld->WriteLogWait(
      [](const FS_SIM_WRITE_LOG& Log) {
        for (const FS_SIM_WRITE& Write : Log.Entries())
          if (Write.Bytes.size() > 1 && Write.Bytes[1] == 0xAB) return true;
        return false;
      },
      10000));
  IFSCmdWheelConfig* pConfig = nullptr;
  ASSERT_EQ(FS_ERROR_SUCCESS,
            Query(pOld, FS_INTERFACETYPE_WHEEL_CONFIG, reinterpret_cast<void**>(&pConfig)));
  // Reads 540 from the old world; 1080 would mean that the store had followed the newly installed
  // one.
  EXPECT_EQ(540, pConfig->SettingWheelRotationGet());
  EXPECT_TRUE(
      pConfig->SettingEnable(FS_WHEEL_SETTING_CSWV2_COMPATIBILITY, true, FS_WHEELTYPE_DD20, 0));
  uint32_t Value = 0;
  EXPECT_TRUE(m_pWorld->HardwareDwordGet(0, W("AllowDudV2Mode"), &Value));
  EXPECT_EQ(1u, Value);
  // The new world must lack the value altogether, since a store that wrote to the installed world
  // would have created it there.
  EXPECT_FALSE(pNew->HardwareDwordGet(0, W("AllowDudV2Mode"), &Value));
  EXPECT_EQ(1u, m_pWorld->FilterDriverLogGet().size());
  EXPECT_TRUE(pNew->WriteLogGet().empty());
  EXPECT_TRUE(pNew->FilterDriverLogGet().empty());

  // Released, it closes its handles on its own world and none of the new one.
  pOld->Release();
  EXPECT_EQ(0, m_pWorld->HandlesOpenCountGet());
  EXPECT_EQ(3, pNew->HandlesOpenCountGet());
  pCurrent->HidCommandSend(0x00, 0xCD, 0, 0, 0, 0, 0, 0);
  // The new wheel still writes after the old one has gone, so the old teardown did not stop its
  // output thread or close its channel.
  EXPECT_TRUE(pNew->WriteLogWait(1, 10000));
  pCurrent->Release();
  EXPECT_EQ(0, pNew->HandlesOpenCountGet());
}

TEST_F(FSDeviceBaseCommonTest, AReplacedWorldEndsWithItsLastDevice) {
  FSDeviceWheel* pWheel = Wheel();
  FSDeviceAddOn* pPedals = AddOn(0x183B);
  Forget(pWheel);
  Forget(pPedals);
  // A weak pointer watches the old world without keeping it alive.
  const std::weak_ptr<FSSimWorld> pOld = m_pWorld;
  // Replaces the fixture's own hold on the old world; installing the new one drops the other.
  // TearDown then counts handles on the new world.
  m_pWorld = std::make_shared<FSSimWorld>();
  m_pWorld->DebugEchoSet(false);
  FSSimulation::Install(m_pWorld);
  // Nobody but the devices holds the old world now.
  EXPECT_FALSE(pOld.expired());
  pWheel->Release();
  // The pedals still share the old world, so it may not end with the first of its two devices.
  EXPECT_FALSE(pOld.expired());
  pPedals->Release();
  EXPECT_TRUE(pOld.expired());
}

TEST_F(FSDeviceBaseCommonTest, ForceFeedbackFlagsFollowFirmwareAndModel) {
  struct FSCase {
    const char* pName;
    int32_t WheelType, BaseType;
    uint16_t Major, Build, MotorMajor, MotorBuild;
    bool b16bit, b8bitDamper;
  };
  // A whole version needs at least 664 for 16-bit constant force: 664 gives it and 663 does not.
  // The V2.5 row with base type 7 also gets the 8-bit damper. The rows after it do not, with base
  // type 9, main build 0, motor major 2 or motor build 0, but they keep 16-bit force.
  const FSCase kCases[] = {
      {"whole version 664", FS_WHEELTYPE_CSLE, 0, 664, 0, 0, 0, true, false},
      {"whole version 663", FS_WHEELTYPE_CSLE, 0, 663, 0, 0, 0, false, false},
      {"extended range", FS_WHEELTYPE_DD10, 0, 1, 2, 0, 0, true, false},
      {"V2.5 with base type 7", FS_WHEELTYPE_CSWV25, 7, 3, 1, 3, 1, true, true},
      {"base type 9", FS_WHEELTYPE_CSWV25, 9, 3, 1, 3, 1, true, false},
      {"main build 0", FS_WHEELTYPE_CSWV25, 7, 3, 0, 3, 1, true, false},
      {"motor major 2", FS_WHEELTYPE_CSWV25, 8, 3, 1, 2, 1, true, false},
      {"motor build 0", FS_WHEELTYPE_CSWV25, 6, 3, 1, 3, 0, true, false},
  };
  for (const FSCase& Case : kCases) {
    SCOPED_TRACE(Case.pName);
    FS_DEVICE_INFO Info;
    std::memset(&Info, 0, sizeof(Info));
    Info.u.Wheel.WheelType = Case.WheelType;
    Info.u.Wheel.BaseType = Case.BaseType;
    Info.FirmwareVersion.Major = Case.Major;
    Info.FirmwareVersion.Build = Case.Build;
    Info.u.Wheel.FirmwareVersionMotor.Major = Case.MotorMajor;
    Info.u.Wheel.FirmwareVersionMotor.Build = Case.MotorBuild;
    // Both start as the opposite of the expected value, so a flag that the function forgets to
    // write fails the check.
    bool b16bit = !Case.b16bit, b8bitDamper = !Case.b8bitDamper;
    FSDeviceBaseCommon::FfbCreateFlagsGet(Info, &b16bit, &b8bitDamper);
    EXPECT_EQ(Case.b16bit, b16bit);
    EXPECT_EQ(Case.b8bitDamper, b8bitDamper);
  }
  // The driver package's 8-bit switch turns whole versions back to 8 bits.
  m_pWorld->Registry().DwordWrite(FS_SYS_HKEY_LOCAL_MACHINE,
                                  W("SOFTWARE\\Raduvid Rezev AG\\RaduvidWheel"), W("FFB8BitMode"),
                                  1);
  FS_DEVICE_INFO Info;
  std::memset(&Info, 0, sizeof(Info));
  Info.u.Wheel.WheelType = FS_WHEELTYPE_CSLE;
  // 700 is above the limit of 664 and would give 16 bits, so a false result can only come from the
  // registry switch.
  Info.FirmwareVersion.Major = 700;
  bool b16bit = true, b8bitDamper = true;
  FSDeviceBaseCommon::FfbCreateFlagsGet(Info, &b16bit, &b8bitDamper);
  EXPECT_FALSE(b16bit);
}

TEST_F(FSDeviceBaseCommonTest, ForceFeedbackQueryReadsTheDeviceForItsFlags) {
  TraceMaskSet(0x1);
  FSDeviceWheel* pWheel = Wheel();  // main firmware 710, wheel type 14
  TraceClear();
  void* p = nullptr;
  // The result is ignored on purpose. The check is on the trace, which shows that the query read
  // the device's information and worked out the flag from it before creating anything.
  Query(pWheel, FS_INTERFACETYPE_FFB, &p);
  EXPECT_NE(std::string::npos,
            TraceIndex("FSDeviceBaseCommon::PrivateInterfaceCmdFfbCreate "
                       "Is16bitConstantForceSupported:1, FirmwareVersionMajor:710"));
}

TEST_F(FSDeviceBaseCommonTest, CapsGainAndEightByteCommands) {
  TraceMaskSet(0x1);
  FSDeviceWheel* pWheel = Wheel();
  FS_DEVICE_CAPS Caps = 0;
  ASSERT_TRUE(pWheel->GetDeviceCaps(&Caps));
  EXPECT_EQ(0xB7u, Caps);
  TraceClear();
  EXPECT_FALSE(pWheel->GetDeviceCaps(nullptr));
  EXPECT_EQ(std::vector<std::string>{"FSDeviceBaseCommon::GetDeviceCaps Invalid Parameter"},
            TraceLines());
  // The gain starts at 0, and a value that is set reads back unchanged.
  EXPECT_EQ(0, pWheel->DeviceGainGet());
  pWheel->DeviceGainSet(7500);
  EXPECT_EQ(7500, pWheel->DeviceGainGet());

  m_pWorld->WriteLogClear();
  // The first argument is 0x00, yet the report starts with 0x01. The other seven arguments follow
  // in their order, making eight bytes.
  pWheel->HidCommandSend(0x00, 0xF8, 1, 2, 3, 4, 5, 6);
  // Queued: the output thread writes it, report id 1 in byte 0.
  const std::vector<uint8_t> Expected = {0x01, 0xF8, 1, 2, 3, 4, 5, 6};
  // The write happens on another thread, so reading the log without this wait could find it still
  // empty.
  ASSERT_TRUE(m_pWorld->WriteLogWait(1, 5000));
  const std::vector<FS_SIM_WRITE> Writes = m_pWorld->WriteLogGet(0, FS_SIM_COLLECTION_MAIN);
  ASSERT_EQ(1u, Writes.size());
  EXPECT_EQ(Expected, Writes[0].Bytes);
}

// A generous bound on a Release that must not hang: its own wait for the
// teardown, with room for a slow (sanitizer) build.
constexpr uint32_t kReleaseBoundMs = FSDeviceBaseCommon::FS_DEVICE_RELEASE_TIMEOUT_MS + 4000;
// This trace line separates a release that gave up waiting from one whose teardown finished within
// the bound.
const char kAbandoned[] = "device abandoned to its teardown";

// Whether Release returned within kReleaseBoundMs. One that never returns
// fails the test by the test run's time-out.
bool ReleaseReturnsInTime(IFSDevice* pDevice) {
  // The release runs on its own thread so that the wait can be timed. The future's destructor
  // waits for that thread, so a late release still ends before this function returns, and one that
  // hangs keeps it from returning.
  std::future<void> Released = std::async(std::launch::async, [pDevice] { pDevice->Release(); });
  return Released.wait_for(std::chrono::milliseconds(kReleaseBoundMs)) == std::future_status::ready;
}

TEST_F(FSDeviceBaseCommonTest, ReleaseReturnsWithinItsBoundWhateverHangsInTheTeardown) {
  // Names the one step of the teardown that is made to hang in a case.
  enum FS_STUCK {
    FS_STUCK_READ_IGNORES_CANCEL,
    FS_STUCK_READ_NEVER_ENDS,
    FS_STUCK_TRIGGER,
    FS_STUCK_DRAIN,
  };
  const struct {
    const char* pName;
    FS_STUCK Stuck;
    bool bManualClock;
    // Past the bound; otherwise the teardown ended within it.
    bool bAbandoned;
  } kCases[] = {
      {"a cancel that never ends: the close ends the read", FS_STUCK_READ_IGNORES_CANCEL, false,
       false},
      {"a read that nothing ends", FS_STUCK_READ_NEVER_ENDS, false, true},
      {"a read that nothing ends, manual clock", FS_STUCK_READ_NEVER_ENDS, true, true},
      {"the trigger write never completes", FS_STUCK_TRIGGER, false, true},
      {"the output thread's drain never completes", FS_STUCK_DRAIN, false, true},
  };
  for (const auto& Case : kCases) {
    SCOPED_TRACE(Case.pName);
    // Built on real time: construction pauses between hardware key attempts.
    m_pWorld->Clock().ManualSet(false);
    const int Base = m_pWorld->DeviceAdd(0x0006);
    FSTestDirectDriveValuesSet(*m_pWorld, Base);
    const FS_DEVICE_CREATE_PARAMS Params = FSTestCreateParams(*m_pWorld, Base);
    TraceMaskSet(0x1 | 0x2);
    auto* pWheel = new FSDeviceWheel(&Params);
    // In both read cases the base never answers, so a trigger report cannot end the pending read
    // and the teardown has to find another way.
    const bool bRead = Case.Stuck == FS_STUCK_READ_IGNORES_CANCEL ||
                       Case.Stuck == FS_STUCK_READ_NEVER_ENDS;
    m_pWorld->NeverAnswerSet(Base, bRead);
    m_pWorld->ReadsEndSet(Base, Case.Stuck == FS_STUCK_READ_IGNORES_CANCEL
                                    ? FS_SIM_READ_END_IGNORE_CANCEL
                                    : Case.Stuck == FS_STUCK_READ_NEVER_ENDS
                                          ? FS_SIM_READ_END_NEVER
                                          : FS_SIM_READ_END_NORMAL);
    if (Case.Stuck == FS_STUCK_DRAIN) {
      // No input thread: the queue is what hangs.
      m_pWorld->WritesBlockSet(Base, true);
      pWheel->HidCommandSend(0x00, 0xF8, 1, 2, 3, 4, 5, 6);
      ASSERT_TRUE(m_pWorld->WritesWaitingWait(Base, 1, 10000));
    } else {
      ASSERT_TRUE(FSDeviceInside::InputThreadStart(*pWheel));
      ASSERT_TRUE(m_pWorld->ReadPendingWait(Base, FS_SIM_COLLECTION_EXTENDED, 10000));
      // Blocked only once the read is pending, so setup is over and the write that hangs is the
      // one the teardown makes to wake the reader.
      m_pWorld->WritesBlockSet(Base, Case.Stuck == FS_STUCK_TRIGGER);
    }
    // Switched last, as the setup needs real time. The release must keep its bound even though
    // nobody steps this clock.
    m_pWorld->Clock().ManualSet(Case.bManualClock);
    TraceClear();

    EXPECT_TRUE(ReleaseReturnsInTime(pWheel));
    EXPECT_EQ(Case.bAbandoned, TraceIndex(kAbandoned) != std::string::npos);
    // An abandoned teardown goes on running after Release has returned and is counted here. One
    // that finished in time leaves the count at 0.
    EXPECT_EQ(Case.bAbandoned ? 1 : 0, FSDeviceBaseCommon::TeardownsRunningGet());

    // What held the teardown up ends: the teardown goes on and frees the
    // device, once.
    if (bRead) {
      m_pWorld->ReadsEndSet(Base, FS_SIM_READ_END_NORMAL);
    } else {
      // Unplugging the base ends the writes that are blocked on it, which is what the trigger and
      // drain cases are waiting for.
      m_pWorld->DevicePresentSet(Base, false);
    }
    // The device's memory and handles belong to the teardown until this count reaches zero, so the
    // trace and the handles are examined only afterwards.
    ASSERT_TRUE(FSDeviceBaseCommon::TeardownsRunningWait(10000));
    const size_t Exited = TraceIndex("FSThreadInputHandler::Run exited <<");
    const size_t Deleted = TraceIndex(kDeleted);
    ASSERT_NE(std::string::npos, Deleted);
    // The drain case starts no input thread, so there is no exit line to compare.
    if (Case.Stuck != FS_STUCK_DRAIN) {
      EXPECT_LT(Exited, Deleted);
    }
    EXPECT_EQ(0, m_pWorld->HandlesOpenCountGet(Base));
    // Lifts the block from this base again; the next case adds a base of its own.
    m_pWorld->WritesBlockSet(Base, false);
  }
}

// A tuning menu that holds the last reference on its device and gives it
// back from inside its call, on the input thread.
class FSReleasingReceiver : public IFSTuningMenuReceiver {
 public:
  void DataReportArrived(const uint8_t*) override {
    // Takes the pointer and clears it in one step, so a second report releases nothing. That also
    // keeps set_value from running twice, which would throw.
    IFSDevice* pDevice = m_pDevice.exchange(nullptr);
    if (pDevice == nullptr) return;
    pDevice->Release();
    // Reached only when Release has returned, so the test learns that the call did not wait for
    // the very thread it runs on.
    m_Returned.set_value();
  }
  // Set by the test thread and taken by the input thread, hence atomic.
  std::atomic<IFSDevice*> m_pDevice{nullptr};
  std::promise<void> m_Returned;
};

TEST_F(FSDeviceBaseCommonTest, AReceiverMayReleaseItsDeviceFromInsideItsCall) {
  const int Base = m_pWorld->DeviceAdd(0x0006);
  FSTestDirectDriveValuesSet(*m_pWorld, Base);
  const FS_DEVICE_CREATE_PARAMS Params = FSTestCreateParams(*m_pWorld, Base);
  TraceMaskSet(0x1 | 0x2);
  auto* pWheel = new FSDeviceWheel(&Params);
  FSReleasingReceiver Receiver;
  // Hands over the device's only reference. The test must not release pWheel itself after this.
  Receiver.m_pDevice = pWheel;
  FSDeviceInside::InputThread(*pWheel).CmdTuningMenuSet(&Receiver);
  ASSERT_TRUE(FSDeviceInside::InputThreadStart(*pWheel));
  ASSERT_TRUE(m_pWorld->ReadPendingWait(Base, FS_SIM_COLLECTION_EXTENDED, 10000));
  TraceClear();
  std::future<void> Returned = Receiver.m_Returned.get_future();
  ASSERT_TRUE(m_pWorld->InputReportAdd(Base, FS_SIM_COLLECTION_EXTENDED,
                                       ExtendedReport(FS_INPUT_REPORT_KIND_TUNING_MENU_DATA)));
  ASSERT_EQ(std::future_status::ready, Returned.wait_for(std::chrono::milliseconds(10000)));
  // It did not wait for the thread it ran on, nor for its own bound.
  ASSERT_TRUE(FSDeviceBaseCommon::TeardownsRunningWait(10000));
  EXPECT_EQ(std::string::npos, TraceIndex(kAbandoned));
  // The thread ended on its own once the call returned, before the device
  // was freed; no trigger and no cancel were needed.
  const size_t Exited = TraceIndex("FSThreadInputHandler::Run exited <<");
  ASSERT_NE(std::string::npos, Exited);
  EXPECT_LT(Exited, TraceIndex("FSDeviceWheel::~FSDeviceWheel"));
  EXPECT_EQ(std::string::npos, TraceIndex("cancelling the read"));
  EXPECT_EQ(0, m_pWorld->HandlesOpenCountGet());
}

TEST_F(FSDeviceBaseCommonTest, ATeardownThreadThatCannotBeMadeLeavesTheTeardownToTheRelease) {
  TraceMaskSet(0x1);
  FSDeviceWheel* pWheel = Wheel();
  Forget(pWheel);
  TraceClear();
  // Refuses the next thread creation only. It is set after the wheel is built, so the threads made
  // during construction are not affected and the refusal meets the teardown's thread.
  m_pWorld->Clock().ThreadCreateRefuse(1, FS_SYS_ERROR_NOT_ENOUGH_MEMORY);
  pWheel->Release();
  EXPECT_LT(TraceIndex("FSDeviceBaseCommon::Release failed! NULL == hThread, tearing down here"),
            TraceIndex(kDeleted));
  // With no thread to hand over to, the teardown runs inside Release, so nothing is left running
  // and the handles are closed as soon as it returns.
  EXPECT_EQ(0, FSDeviceBaseCommon::TeardownsRunningGet());
  EXPECT_EQ(0, m_pWorld->HandlesOpenCountGet());
}

}  // namespace
