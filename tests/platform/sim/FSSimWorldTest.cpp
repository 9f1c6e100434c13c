/*
 * Builds simulated worlds of USB HID devices and checks what they show to code that would normally
 * talk to Windows. DeviceAdd turns a product id or a description into a device index, and that
 * index leads to the instance ids, interface paths, registry key and models. Reports written
 * through FileIo land in the write log and go on to the device's models, which answer through
 * their host with input reports, registry values and log lines. FSRecordingModel takes the place
 * of the built-in models where a test must see exactly what was delivered, when, and in which
 * order.
 */
#include "platform/sim/FSSimWorld.h"

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/FSPlatformSync.h"
#include "platform/FSWideString.h"
#include "platform/sim/FSSimDeviceModelHandbrake.h"
#include "platform/sim/FSSimDeviceModelPedals.h"
#include "platform/sim/FSSimDeviceModelShifter.h"
#include "platform/sim/FSSimDeviceModelSteeringWheel.h"
#include "platform/sim/FSSimDeviceModelWheelBase.h"

namespace {

FSWString W(const std::string& Text) { return FSWideFromUtf8(Text); }
std::string U(const FSWString& Text) { return FSWideToUtf8(Text); }

// Interface class of HID devices, the tail of the expected interface paths. It is lower case like
// the rest of such a path, while instance ids are upper case.
const char* const kHidClass = "{4d1e55b2-f16f-11cf-88cb-001111000030}";

// What the HID channel does to reach the extended collection: col01 becomes
// col03 and the instance number 0000# becomes 0002#.
std::string ExtendedRewrite(std::string Path) {
  // Lower case first, so the searches below match a path in whatever case it came.
  for (char& Character : Path) Character = static_cast<char>(std::tolower(Character));
  const size_t Col = Path.find("col01");
  const size_t Instance = Path.find("0000#");
  // A path without both parts, such as that of a device with a single collection, comes back
  // lowered but otherwise unchanged.
  if (Col == std::string::npos || Instance == std::string::npos) return Path;
  // Both replacements keep the length at five characters, so the Instance position found earlier
  // still holds after the first one.
  Path.replace(Col, 5, "col03");
  Path.replace(Instance, 5, "0002#");
  return Path;
}

TEST(FSSimWorldTest, WheelBaseWithExtendedCollectionHasThreeCollections) {
  FSSimWorld World;
  const int Base = World.DeviceAdd(0x0006);
  ASSERT_EQ(0, Base);
  ASSERT_EQ(3, World.CollectionCountGet(Base));
  const char* const Ids[] = {"HID\\VID_0EB7&PID_0006&COL01\\7&1A2B3C4D&0&0000",
                             "HID\\VID_0EB7&PID_0006&COL02\\7&1A2B3C4D&0&0001",
                             "HID\\VID_0EB7&PID_0006&COL03\\7&1A2B3C4D&0&0002"};
  const char* const Paths[] = {"\\\\?\\hid#vid_0eb7&pid_0006&col01#7&1a2b3c4d&0&0000#",
                               "\\\\?\\hid#vid_0eb7&pid_0006&col02#7&1a2b3c4d&0&0001#",
                               "\\\\?\\hid#vid_0eb7&pid_0006&col03#7&1a2b3c4d&0&0002#"};
  // Collections count from 1 while the arrays start at 0, and the last four digits of an instance
  // id are the collection number less one: collection 3 ends in 0002.
  for (int c = 1; c <= 3; ++c) {
    EXPECT_EQ(Ids[c - 1], U(World.InstanceIdGet(Base, c)));
    EXPECT_EQ(std::string(Paths[c - 1]) + kHidClass, U(World.InterfacePathGet(Base, c)));
  }
  // The extended path must be exactly what rewriting the main path gives, since a caller may build
  // it that way without ever enumerating the third collection.
  EXPECT_EQ(U(World.InterfacePathGet(Base, FS_SIM_COLLECTION_EXTENDED)),
            ExtendedRewrite(U(World.InterfacePathGet(Base, FS_SIM_COLLECTION_MAIN))));
  // Out of range asks get nothing.
  EXPECT_TRUE(World.InstanceIdGet(Base, 0).empty());
  // This base has collections 1 to 3, so 0 and 4 lie just outside, and device 7 was never added.
  // The answer is an empty text, not a failure.
  EXPECT_TRUE(World.InterfacePathGet(Base, 4).empty());
  EXPECT_TRUE(World.InterfacePathGet(7, 1).empty());
}

TEST(FSSimWorldTest, PedalsHaveOneCollectionWithoutCollectionPart) {
  FSSimWorld World;
  // The base goes in first so that the pedals become device 1 and get a different default instance
  // part, 7&1B2C3D4E&0 instead of 7&1A2B3C4D&0.
  World.DeviceAdd(0x0006);
  const int Pedals = World.DeviceAdd(0x6205);
  ASSERT_EQ(1, Pedals);
  EXPECT_EQ(1, World.CollectionCountGet(Pedals));
  // Each device has its own instance part.
  EXPECT_EQ("HID\\VID_0EB7&PID_6205\\7&1B2C3D4E&0&0000", U(World.InstanceIdGet(Pedals, 1)));
  EXPECT_EQ(std::string("\\\\?\\hid#vid_0eb7&pid_6205#7&1b2c3d4e&0&0000#") + kHidClass,
            U(World.InterfacePathGet(Pedals, 1)));
  EXPECT_EQ(0x6205, World.ProductIdGet(Pedals));
}

TEST(FSSimWorldTest, ExtendedCollectionFollowsTheProductIdRanges) {
  struct Case {
    uint16_t ProductId;
    int Collections;
  };
  // The values sit on both sides of the range edges: 0x0004 and 0x0007 are extended while 0x0003
  // and 0x0008 are not, and likewise around 0x0020 to 0x002F and 0x0E04 to 0x0E30.
  const Case Cases[] = {{0x0003, 1}, {0x0004, 3}, {0x0007, 3}, {0x0008, 1}, {0x001F, 1},
                        {0x0020, 3}, {0x002F, 3}, {0x0030, 1}, {0x0E03, 1}, {0x0E04, 3},
                        {0x0E30, 3}, {0x0E31, 1}, {0x1A92, 1}, {0x183B, 1}};
  FSSimWorld World;
  for (const Case& c : Cases) {
    // The trace prints the id in decimal, so a failure at 0x0E31 shows as 3633.
    SCOPED_TRACE(c.ProductId);
    EXPECT_EQ(c.Collections == 3, FSSimWorld::IsExtendedProduct(c.ProductId));
    EXPECT_EQ(c.Collections, World.CollectionCountGet(World.DeviceAdd(c.ProductId)));
  }
}

TEST(FSSimWorldTest, DescriptionOverridesIdsAndCounts) {
  FSSimWorld World;
  FS_SIM_DEVICE_DESC Desc;
  Desc.ProductId = 0x0006;
  Desc.CollectionCount = 1;  // an extended base seen with one collection only
  // The given part replaces only the device's share of the id; the world still appends the
  // collection's &0000. With one collection, no COL01 appears either, although the product id is
  // an extended one.
  Desc.InstancePart = W("8&DEADBEEF&1");
  const int Single = World.DeviceAdd(Desc);
  EXPECT_EQ("HID\\VID_0EB7&PID_0006\\8&DEADBEEF&1&0000", U(World.InstanceIdGet(Single, 1)));

  FS_SIM_DEVICE_DESC Other;
  Other.ProductId = 0x0001;
  Other.VendorId = 0x046D;
  Other.CollectionCount = 2;
  const int Foreign = World.DeviceAdd(Other);
  // No instance part was given, so this second device gets the default for index 1, and its
  // collection 2 ends in 0001.
  EXPECT_EQ("HID\\VID_046D&PID_0001&COL02\\7&1B2C3D4E&0&0001", U(World.InstanceIdGet(Foreign, 2)));

  // Raw texts for the odd cases: a 256-character path, an id of any form.
  FS_SIM_DEVICE_DESC Raw;
  Raw.ProductId = 0x6205;
  const std::string Prefix = "\\\\?\\hid#vid_0eb7&pid_6205#";
  // The prefix takes 26 characters, so 230 letters fill the path up to 256. The assertion below
  // guards that sum should the prefix change.
  const std::string LongPath = Prefix + std::string(256 - Prefix.size(), 'a');
  ASSERT_EQ(256u, LongPath.size());
  // The first entry of each list serves collection 1 and is handed out as it stands, with no class
  // or collection number added.
  Raw.InterfacePaths = {W(LongPath)};
  Raw.InstanceIds = {W("HID\\VID_0EB7&PID_6205\\RAW")};
  const int RawDevice = World.DeviceAdd(Raw);
  EXPECT_EQ(LongPath, U(World.InterfacePathGet(RawDevice, 1)));
  EXPECT_EQ("HID\\VID_0EB7&PID_6205\\RAW", U(World.InstanceIdGet(RawDevice, 1)));

  // The description reads back resolved.
  const FS_SIM_DEVICE_DESC Resolved = World.DeviceDescGet(Foreign);
  EXPECT_EQ(2, Resolved.CollectionCount);
  EXPECT_EQ("7&1B2C3D4E&0", U(Resolved.InstancePart));

  for (int Count : {-1, 100}) {
    FS_SIM_DEVICE_DESC Bad;
    Bad.ProductId = 0x0006;
    Bad.CollectionCount = Count;
    EXPECT_EQ(-1, World.DeviceAdd(Bad)) << Count;
  }
  // The two refused descriptions took no index: only Single, Foreign and RawDevice count.
  EXPECT_EQ(3, World.DeviceCountGet());
}

TEST(FSSimWorldTest, HardwareKeyLivesInTheWorldRegistry) {
  FSSimWorld World;
  const int Base = World.DeviceAdd(0x0006);
  // One key serves the whole device, and its path is built from the instance id of collection 1.
  const FSWString Key = World.HardwareKeyPathGet(Base);
  EXPECT_EQ(
      "SYSTEM\\CurrentControlSet\\Enum\\HID\\VID_0EB7&PID_0006&COL01\\7&1A2B3C4D&0&0000\\Device "
      "Parameters",
      U(Key));
  // The key is there, empty, from the start.
  EXPECT_TRUE(World.Registry().KeyExists(FS_SYS_HKEY_LOCAL_MACHINE, Key));
  uint32_t Value = 0;
  // A missing value makes the getter return false, which keeps it apart from a stored zero.
  EXPECT_FALSE(World.HardwareDwordGet(Base, W("WheelType"), &Value));

  World.HardwareDwordSet(Base, W("WheelType"), 15);
  FS_REGISTRY_VALUE Stored;
  // Written as WheelType and read as wheeltype: value names ignore case, as in the Windows
  // registry. The same goes for key paths, checked further down with system\elsewhere.
  ASSERT_TRUE(World.Registry().ValueRead(FS_SYS_HKEY_LOCAL_MACHINE, Key, W("wheeltype"), &Stored));
  EXPECT_EQ(static_cast<uint32_t>(FS_SYS_REG_DWORD), Stored.Type);
  ASSERT_TRUE(World.HardwareDwordGet(Base, W("WheelType"), &Value));
  EXPECT_EQ(15u, Value);

  FS_REGISTRY_VALUE Report;
  Report.Type = FS_SYS_REG_BINARY;
  Report.Data.assign(64, 0x11);
  World.HardwareValueSet(Base, W("SystemReport"), Report);
  ASSERT_TRUE(World.HardwareValueGet(Base, W("SystemReport"), &Stored));
  EXPECT_EQ(Report.Data, Stored.Data);
  EXPECT_FALSE(World.HardwareDwordGet(Base, W("SystemReport"), &Value));  // not 4 bytes

  FS_SIM_DEVICE_DESC Desc;
  Desc.ProductId = 0x0007;
  Desc.HardwareKeyPath = W("SYSTEM\\Elsewhere");
  const int Moved = World.DeviceAdd(Desc);
  EXPECT_EQ("SYSTEM\\Elsewhere", U(World.HardwareKeyPathGet(Moved)));
  EXPECT_TRUE(World.Registry().KeyExists(FS_SYS_HKEY_LOCAL_MACHINE, W("system\\elsewhere")));

  // The driver package makes the key whatever rights the module's user has.
  World.Registry().MachineWriteDeniedSet(true);
  const int Late = World.DeviceAdd(0x0006);
  EXPECT_TRUE(World.Registry().KeyExists(FS_SYS_HKEY_LOCAL_MACHINE, World.HardwareKeyPathGet(Late)));
}

TEST(FSSimWorldTest, HardwareValueChangeSignalsASubscribedNotification) {
  FSSimWorld World;
  const int Base = World.DeviceAdd(0x0006);
  const int Pedals = World.DeviceAdd(0x6205);
  FS_HKEY hKey = nullptr;
  ASSERT_EQ(FS_SYS_ERROR_SUCCESS,
            World.Registry().KeyOpen(FS_SYS_HKEY_LOCAL_MACHINE,
                                     World.HardwareKeyPathGet(Base).c_str(), 0,
                                     FS_SYS_KEY_NOTIFY | FS_SYS_KEY_WOW64_32KEY, &hKey));
  FS_HANDLE hEvent = FSPlatformEventCreate(false, false);
  // The subscription has to stand before the writes below, since a change made earlier would not
  // signal the event.
  ASSERT_EQ(FS_SYS_ERROR_SUCCESS,
            World.Registry().KeyNotifyChange(hKey, false, FS_SYS_REG_NOTIFY_CHANGE_LAST_SET,
                                             hEvent, true));
  World.HardwareDwordSet(Pedals, W("WheelType"), 1);  // another device's key
  // A zero timeout only polls, which is enough to show that the pedals' write left the event
  // unsignalled. The wait after the base's write allows five seconds but ends as soon as the
  // signal comes.
  EXPECT_EQ(FS_SYS_WAIT_TIMEOUT, FSPlatformWaitForSingleObject(hEvent, 0));
  World.HardwareDwordSet(Base, W("RimType"), 21);
  EXPECT_EQ(FS_SYS_WAIT_OBJECT_0, FSPlatformWaitForSingleObject(hEvent, 5000));
  // The key goes first because its subscription still refers to the event.
  World.Registry().KeyClose(hKey);
  FSPlatformHandleClose(hEvent);
}

TEST(FSSimWorldTest, DebugOutputIsCapturedAsWritten) {
  FSSimWorld World;
  World.DebugEchoSet(false);
  IFSPlatformDebugOutput& Output = World.DebugOutput();
  Output.DebugStringWrite(FS_WTEXT("FSDeviceWheel::GetDeviceInfo >>\n"));
  // Not plain ASCII: an accented letter and a character beyond 16 bits.
  const FS_WCHAR Wide[] = {u'd', 0x00E9, 0xD83D, 0xDE00, 0};
  // The pair 0xD83D, 0xDE00 is one character, U+1F600, so in UTF-8 it must become the four bytes
  // F0 9F 98 80 and not two separate three-byte sequences. 0x00E9 becomes C3 A9.
  Output.DebugStringWrite(Wide);
  Output.DebugStringWrite(FS_WTEXT(""));
  Output.DebugStringWrite(nullptr);

  const auto Lines = World.DebugLinesGet();
  // Four writes leave three lines: the empty text and the null pointer together add just one, an
  // empty line.
  ASSERT_EQ(3u, Lines.size());
  EXPECT_EQ("FSDeviceWheel::GetDeviceInfo >>\n", Lines[0]);
  EXPECT_EQ("d\xC3\xA9\xF0\x9F\x98\x80", Lines[1]);
  EXPECT_EQ("", Lines[2]);
  const auto WideLines = World.DebugLinesWideGet();
  ASSERT_EQ(3u, WideLines.size());
  // The wide log returns the 16-bit units as written, so the surrogate pair can be checked without
  // a trip through UTF-8.
  EXPECT_EQ(FSWString(Wide), WideLines[1]);

  World.DebugClear();
  EXPECT_TRUE(World.DebugLinesGet().empty());
}

TEST(FSSimWorldTest, AbsentDevicesAndTimeStamps) {
  FSSimWorld World;
  const int Base = World.DeviceAdd(0x0006);
  EXPECT_TRUE(World.DevicePresentGet(Base));
  World.DevicePresentSet(Base, false);
  EXPECT_FALSE(World.DevicePresentGet(Base));
  // An index that was never added reads as absent, the same answer as for a device taken away.
  EXPECT_FALSE(World.DevicePresentGet(5));
  const uint64_t First = World.TimeMicrosecondsGet();
  // Equality is allowed because both readings may fall within the same microsecond.
  EXPECT_LE(First, World.TimeMicrosecondsGet());
}

constexpr uint32_t kReadWrite = FS_SYS_GENERIC_READ | FS_SYS_GENERIC_WRITE;
// Sharing is asked for because some tests hold several handles on one collection at the same time.
constexpr uint32_t kShare = FS_SYS_FILE_SHARE_READ | FS_SYS_FILE_SHARE_WRITE;

// Opens a collection the way an application would, by its interface path. The caller closes the
// handle; the result is not checked here, so a failed open shows up in the calls that use it.
FS_HANDLE Open(FSSimWorld& World, int Device, int Collection) {
  return World.FileIo().FileCreate(World.InterfacePathGet(Device, Collection).c_str(), kReadWrite,
                                   kShare, FS_SYS_OPEN_EXISTING, 0);
}

// Pads the bytes with zeros to the report size, so {0x01, 0x11} goes out as eight bytes. The
// extended collection needs Size 64. A list longer than Size would be cut, and the vector is taken
// by value so that resizing leaves the caller's alone.
bool Write(FSSimWorld& World, FS_HANDLE hFile, std::vector<uint8_t> Bytes, size_t Size = 8) {
  Bytes.resize(Size, 0);
  uint32_t Written = 0;
  return World.FileIo().FileWrite(hFile, Bytes.data(), static_cast<uint32_t>(Bytes.size()),
                                  &Written);
}

// A model that keeps what it receives and, when it echoes, answers every
// report through its host: an input report on the same collection (0xEC and
// byte 1), a hardware key value counting the reports, a log line.
class FSRecordingModel : public FSSimDeviceModelBase {
 public:
  // The name, list and mutex are borrowed and must outlive the model. A list must come with its
  // mutex, as ReportReceive locks it whenever pOrder is set; two models may share the pair to
  // record their common order.
  FSRecordingModel(const char* pName, bool bEcho, std::vector<std::string>* pOrder = nullptr,
                   std::mutex* pOrderMutex = nullptr)
      : m_pName(pName), m_bEcho(bEcho), m_pOrder(pOrder), m_pOrderMutex(pOrderMutex) {}

  void ReportReceive(int Collection, const uint8_t* pBytes, uint32_t Size) override {
    // Held to the end of the method, host calls included, so that the host cannot be detached
    // midway and the stored count matches the reports kept. The host must therefore not call back
    // into this model on the same thread.
    std::lock_guard<std::mutex> Lock(m_Mutex);
    // Copies the bytes, so the tests can look at them after the caller's buffer has gone.
    m_Reports.emplace_back(pBytes, pBytes + Size);
    if (m_pOrder != nullptr) {
      std::lock_guard<std::mutex> OrderLock(*m_pOrderMutex);
      // Reads byte 1, so a report needs at least two bytes; Write's padding sees to that.
      m_pOrder->push_back(std::string(m_pName) + " " + std::to_string(pBytes[1]));
    }
    // The host pointer is null while the model is not attached to a device; reports are then
    // recorded but not answered.
    if (!m_bEcho || m_pHost == nullptr) return;
    m_pHost->InputReportSend(Collection, {0xEC, pBytes[1]});
    m_pHost->HardwareDwordSet(FSWideFromUtf8("Reports"), static_cast<uint32_t>(m_Reports.size()));
    m_pHost->Log(std::string("echo ") + std::to_string(pBytes[1]));
  }
  void Detach() override {
    // Runs before the lock is taken: m_Mutex is not recursive, so a base method that locks it
    // would hang if called with it held.
    FSSimDeviceModelBase::Detach();
    std::lock_guard<std::mutex> Lock(m_Mutex);
    ++m_Detaches;
  }
  std::vector<std::vector<uint8_t>> ReportsGet() const {
    // Hands out a copy made under the lock, so the result stays stable while other threads go on
    // writing.
    std::lock_guard<std::mutex> Lock(m_Mutex);
    return m_Reports;
  }
  bool IsAttached() const {
    std::lock_guard<std::mutex> Lock(m_Mutex);
    return m_pHost != nullptr;
  }
  int DetachesGet() const {
    std::lock_guard<std::mutex> Lock(m_Mutex);
    return m_Detaches;
  }

 private:
  const char* m_pName;
  const bool m_bEcho;
  std::vector<std::string>* m_pOrder;
  std::mutex* m_pOrderMutex;
  std::vector<std::vector<uint8_t>> m_Reports;
  // Counted rather than flagged, so that a second detach would show.
  int m_Detaches = 0;
};

TEST(FSSimWorldTest, EachDeviceCarriesTheModelsOfItsFamily) {
  FSSimWorld World;
  const int Base = World.DeviceAdd(0x0006);
  const int Pedals = World.DeviceAdd(0x6205);
  const int Shifter = World.DeviceAdd(0x1A92);
  const int Handbrake = World.DeviceAdd(0x1A93);
  const int Unknown = World.DeviceAdd(0x0003);
  // A wheel base product carries two models, one for itself and one for the rim mounted on it, and
  // the two can be replaced separately.
  EXPECT_TRUE(World.ModelGet<FSSimDeviceModelWheelBase>(Base));
  EXPECT_TRUE(World.ModelGet<FSSimDeviceModelSteeringWheel>(Base));
  EXPECT_FALSE(World.ModelGet<FSSimDeviceModelPedals>(Base));
  EXPECT_TRUE(World.ModelGet<FSSimDeviceModelPedals>(Pedals));
  EXPECT_FALSE(World.ModelGet<FSSimDeviceModelWheelBase>(Pedals));
  EXPECT_TRUE(World.ModelGet<FSSimDeviceModelShifter>(Shifter));
  EXPECT_TRUE(World.ModelGet<FSSimDeviceModelHandbrake>(Handbrake));
  for (int f = 0; f < FS_SIM_MODEL_FAMILY_COUNT; ++f)
    EXPECT_FALSE(World.DeviceModelGet(Unknown, static_cast<FS_SIM_MODEL_FAMILY>(f))) << f;
  EXPECT_FALSE(World.DeviceModelGet(9, FS_SIM_MODEL_FAMILY_WHEEL_BASE));
  // The family count is one past the last family, so it must be refused and not used as an index.
  EXPECT_FALSE(World.DeviceModelGet(Base, FS_SIM_MODEL_FAMILY_COUNT));
  // The tuning-menu forwards reach the base model, and nothing else.
  World.TuningMenuDataSet(Base, {0x42});
  EXPECT_EQ(0x42, World.ModelGet<FSSimDeviceModelWheelBase>(Base)->TuningMenuDataGet()[0]);
  EXPECT_TRUE(World.TuningMenuDataGet(Pedals).empty());
}

TEST(FSSimWorldTest, AReplacedModelGetsTheReportsAndReachesTheWorldThroughItsHost) {
  FSSimWorld World;
  const int Base = World.DeviceAdd(0x0006);
  // This shared pointer keeps the replaced model alive, so its state can still be asked for after
  // the swap.
  const auto pOld = World.ModelGet<FSSimDeviceModelWheelBase>(Base);
  auto pModel = std::make_shared<FSRecordingModel>("base", true);
  ASSERT_TRUE(World.DeviceModelSet(Base, FS_SIM_MODEL_FAMILY_WHEEL_BASE, pModel));
  EXPECT_TRUE(pModel->IsAttached());
  EXPECT_EQ(pModel, World.DeviceModelGet(Base, FS_SIM_MODEL_FAMILY_WHEEL_BASE));
  EXPECT_FALSE(World.DeviceModelSet(7, FS_SIM_MODEL_FAMILY_WHEEL_BASE, pModel));

  FS_HANDLE hMain = Open(World, Base, 1);
  FS_HANDLE hExt = Open(World, Base, 3);
  ASSERT_TRUE(Write(World, hMain, {0x01, 0x11}));
  // The data report trigger goes to the new model; the old one, detached,
  // answers nothing.
  ASSERT_TRUE(Write(World, hExt, {0xFF, 0x03, 0x02}, 64));
  const auto Reports = pModel->ReportsGet();
  // One model hears its device on the main and the extended collection alike, each report at its
  // full written length.
  ASSERT_EQ(2u, Reports.size());
  EXPECT_EQ(8u, Reports[0].size());
  EXPECT_EQ(0x11, Reports[0][1]);
  EXPECT_EQ(64u, Reports[1].size());
  EXPECT_EQ(0u, pOld->VisibleStateGet().TuningMenuDataReports);

  // Its answers went through the world: an input report on each handle,
  // the hardware key, the model log.
  EXPECT_EQ(1u, World.HandleReportsQueuedGet(hMain));
  EXPECT_EQ(1u, World.HandleReportsQueuedGet(hExt));
  uint32_t Count = 0;
  ASSERT_TRUE(World.HardwareDwordGet(Base, W("Reports"), &Count));
  EXPECT_EQ(2u, Count);
  const std::vector<FS_SIM_MODEL_LINE> Lines = World.ModelLogGet();
  ASSERT_EQ(2u, Lines.size());
  // Byte 1 of the first report was 0x11, which is 17 in decimal.
  EXPECT_EQ("echo 17", Lines[0].Text);
  EXPECT_EQ(Base, Lines[0].Device);
  EXPECT_EQ(FS_SIM_MODEL_FAMILY_WHEEL_BASE, Lines[0].Family);

  // Taken away, it is detached and hears no more.
  ASSERT_TRUE(World.DeviceModelSet(Base, FS_SIM_MODEL_FAMILY_WHEEL_BASE, nullptr));
  EXPECT_FALSE(pModel->IsAttached());
  // The write itself still succeeds, because the device takes reports whether or not a model
  // listens.
  ASSERT_TRUE(Write(World, hMain, {0x01, 0x12}));
  EXPECT_EQ(2u, pModel->ReportsGet().size());
  World.FileIo().FileClose(hMain);
  World.FileIo().FileClose(hExt);
}

TEST(FSSimWorldTest, ModelsSeeTheirDevicesReportsInWriteOrderWhileCallingBack) {
  constexpr int kThreads = 4;
  constexpr int kReports = 100;
  FSSimWorld World;
  const int Base = World.DeviceAdd(0x0006);
  std::vector<std::string> Order;
  std::mutex OrderMutex;
  // Only the base model echoes, so its host calls run between the two deliveries of one report,
  // the moment at which another writer could slip in if the world let it.
  auto pBase = std::make_shared<FSRecordingModel>("base", true, &Order, &OrderMutex);
  auto pRim = std::make_shared<FSRecordingModel>("rim", false, &Order, &OrderMutex);
  World.DeviceModelSet(Base, FS_SIM_MODEL_FAMILY_WHEEL_BASE, pBase);
  World.DeviceModelSet(Base, FS_SIM_MODEL_FAMILY_STEERING_WHEEL, pRim);
  std::vector<std::thread> Writers;
  for (int t = 0; t < kThreads; ++t)
    Writers.emplace_back([&, t] {
      FS_HANDLE hMain = Open(World, Base, 1);
      for (int i = 0; i < kReports; ++i)
        Write(World, hMain, {0x01, static_cast<uint8_t>(t * kReports + i)});
      World.FileIo().FileClose(hMain);
    });
  // After the joins nothing else touches Order, so it can be read below without OrderMutex.
  for (std::thread& Writer : Writers) Writer.join();

  // The write log holds the reports in the order the device took them; both
  // models saw them in that order, the base's model before the rim's.
  const std::vector<FS_SIM_WRITE> Log = World.WriteLogGet();
  ASSERT_EQ(static_cast<size_t>(kThreads * kReports), Log.size());
  const auto BaseReports = pBase->ReportsGet();
  const auto RimReports = pRim->ReportsGet();
  ASSERT_EQ(Log.size(), BaseReports.size());
  ASSERT_EQ(Log.size(), RimReports.size());
  for (size_t i = 0; i < Log.size(); ++i) {
    ASSERT_EQ(Log[i].Bytes, BaseReports[i]) << i;
    ASSERT_EQ(Log[i].Bytes, RimReports[i]) << i;
    const std::string Number = std::to_string(Log[i].Bytes[1]);
    // Each report makes two neighbouring entries: report 7 fills entries 14 and 15. Had a second
    // report started before the rim saw the first, two base entries would stand side by side and
    // this would fail.
    ASSERT_EQ("base " + Number, Order[2 * i]);
    ASSERT_EQ("rim " + Number, Order[2 * i + 1]);
  }
  uint32_t Count = 0;
  ASSERT_TRUE(World.HardwareDwordGet(Base, W("Reports"), &Count));
  // The value holds the model's own running count, so the last store must be 400; a lower number
  // would mean that an older count was written after a newer one.
  EXPECT_EQ(static_cast<uint32_t>(kThreads * kReports), Count);
}

TEST(FSSimWorldTest, ABaseSetNeverToAnswerGivesItsModelsNothing) {
  FSSimWorld World;
  const int Base = World.DeviceAdd(0x0006);
  auto pModel = std::make_shared<FSRecordingModel>("base", true);
  World.DeviceModelSet(Base, FS_SIM_MODEL_FAMILY_WHEEL_BASE, pModel);
  World.NeverAnswerSet(Base, true);
  FS_HANDLE hMain = Open(World, Base, 1);
  ASSERT_TRUE(Write(World, hMain, {0x01, 0x11}));
  EXPECT_TRUE(pModel->ReportsGet().empty());
  EXPECT_EQ(1u, World.WriteLogCountGet());  // taken and logged all the same
  World.NeverAnswerSet(Base, false);
  ASSERT_TRUE(Write(World, hMain, {0x01, 0x12}));
  // One report, not two: what was written while the base kept silent is not delivered later.
  EXPECT_EQ(1u, pModel->ReportsGet().size());
  World.FileIo().FileClose(hMain);
}

TEST(FSSimWorldTest, AWorldThatEndsDetachesTheModelsItHeld) {
  // Declared outside the inner block so that the model outlives the world. The world's end must
  // then clear the host pointer, or the model would keep one to a destroyed world.
  auto pModel = std::make_shared<FSRecordingModel>("pedals", true);
  {
    FSSimWorld World;
    const int Pedals = World.DeviceAdd(0x6205);
    World.DeviceModelSet(Pedals, FS_SIM_MODEL_FAMILY_PEDALS, pModel);
    EXPECT_TRUE(pModel->IsAttached());
  }
  EXPECT_FALSE(pModel->IsAttached());
  EXPECT_EQ(1, pModel->DetachesGet());
}

TEST(FSSimWorldTest, LogsAreRingsThatCountPastTheirCapacity) {
  FSSimWorld World;
  World.DebugEchoSet(false);
  const int Base = World.DeviceAdd(0x0006);
  World.DeviceModelSet(Base, FS_SIM_MODEL_FAMILY_WHEEL_BASE,
                       std::make_shared<FSRecordingModel>("base", true));
  // Set before the first open, so that every log the table below looks at fills under the same
  // limit.
  World.LogCapacitySet(3);
  FS_HANDLE hMain = Open(World, Base, 1);
  ASSERT_TRUE(Write(World, hMain, {0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));  // bracket
  FS_HANDLE hDriver = World.FileIo().FileCreate(FS_SIM_FILTER_DRIVER_PATH, kReadWrite, 0,
                                                FS_SYS_OPEN_EXISTING, 0);
  std::vector<FS_HANDLE> Extra;
  for (int i = 1; i < 5; ++i) {
    ASSERT_TRUE(Write(World, hMain, {0x01, static_cast<uint8_t>(i)}));
    uint8_t Buffer[8];
    uint32_t Count = 0;
    // A report is always waiting for this read: the bracket write and each write in the loop queue
    // one echo, so five echoes face four reads.
    ASSERT_TRUE(World.FileIo().FileRead(hMain, Buffer, sizeof(Buffer), &Count));
    uint32_t Returned = 0;
    World.FileIo().DeviceIoControl(hDriver, FS_SIM_IOCTL_PEDAL_SETTINGS_RELOAD, nullptr, 0,
                                   nullptr, 0, &Returned);
    World.DebugOutput().DebugStringWrite(FS_WTEXT("line"));
    Extra.push_back(Open(World, Base, 3));
  }
  // Five writes and echoes (with the bracket), four reads, requests and
  // debug lines, six opens: each log keeps its newest three.
  const auto Numbers = [](const auto& Entries) {
    std::vector<uint64_t> Out;
    for (const auto& Entry : Entries) Out.push_back(Entry.Sequence);
    return Out;
  };
  // The table is filled here, once, so later clears and writes do not alter it. Sequences start at
  // 0: the five writes keep 2, 3 and 4, and asking since 3 gives 3 and 4. The debug log is read
  // with DebugLogSince(0), which returns just the kept entries although the oldest are gone.
  const struct {
    const char* Name;
    uint64_t Expected;
    uint64_t Count;
    std::vector<uint64_t> Kept;
    std::vector<uint64_t> SinceThree;
  } kLogs[] = {
      {"writes", 5, World.WriteLogCountGet(), Numbers(World.WriteLogGet()),
       Numbers(World.WriteLogSince(3))},
      {"reads", 4, World.ReadLogCountGet(), Numbers(World.ReadLogGet()),
       Numbers(World.ReadLogSince(3))},
      {"opens", 6, World.OpenLogCountGet(), Numbers(World.OpenLogGet()),
       Numbers(World.OpenLogSince(3))},
      {"filter driver", 4, World.FilterDriverLogCountGet(), Numbers(World.FilterDriverLogGet()),
       Numbers(World.FilterDriverLogSince(3))},
      {"debug", 4, World.DebugLogCountGet(), Numbers(World.DebugLogSince(0)),
       Numbers(World.DebugLogSince(3))},
      {"model", 5, World.ModelLogCountGet(), Numbers(World.ModelLogGet()),
       Numbers(World.ModelLogSince(3))},
  };
  for (const auto& Log : kLogs) {
    SCOPED_TRACE(Log.Name);
    EXPECT_EQ(Log.Expected, Log.Count);
    std::vector<uint64_t> Newest;
    // Expected is at least 4 in each row, so the unsigned subtraction cannot wrap.
    for (uint64_t n = Log.Expected - 3; n < Log.Expected; ++n) Newest.push_back(n);
    EXPECT_EQ(Newest, Log.Kept);
    std::vector<uint64_t> FromThree;
    for (uint64_t n = 3; n < Log.Expected; ++n) FromThree.push_back(n);
    EXPECT_EQ(FromThree, Log.SinceThree);
  }
  EXPECT_EQ(3u, World.DebugLinesGet().size());
  // Six opens less the filter driver's: one on the main collection and four on the extended one.
  EXPECT_EQ(5u, World.DeviceOpensGet(Base));  // the driver's open is no device's
  // The waits count every entry, not those kept.
  EXPECT_TRUE(World.WriteLogWait(5, 0));
  EXPECT_FALSE(World.WriteLogWait(6, 0));
  EXPECT_TRUE(World.ReadLogWait(4, 0));
  // Clearing starts a log's count again.
  World.WriteLogClear();
  EXPECT_EQ(0u, World.WriteLogCountGet());
  ASSERT_TRUE(Write(World, hMain, {0x01, 9}));
  EXPECT_EQ(0u, World.WriteLogGet()[0].Sequence);

  // Unbounded, a log keeps everything.
  World.LogCapacitySet(FS_SIM_LOG_UNBOUNDED);
  for (int i = 0; i < 5000; ++i) World.DebugOutput().DebugStringWrite(FS_WTEXT("more"));
  // The three lines kept earlier survive the change of capacity, and 5000 more join them.
  EXPECT_EQ(5003u, World.DebugLinesGet().size());
  for (FS_HANDLE hFile : Extra) World.FileIo().FileClose(hFile);
  World.FileIo().FileClose(hDriver);
  World.FileIo().FileClose(hMain);
}

TEST(FSSimWorldTest, ALongSessionKeepsLogsAndRingsAtTheirCapacity) {
  FSSimWorld World;
  const int Base = World.DeviceAdd(0x0006);
  FS_HANDLE hMain = Open(World, Base, 1);
  // More reports than any log keeps, as a long session under force
  // feedback writes them; the echoes fill the handle's ring.
  World.DeviceModelSet(Base, FS_SIM_MODEL_FAMILY_WHEEL_BASE,
                       std::make_shared<FSRecordingModel>("base", true));
  // Exceeding the default by 1000 makes the logs drop entries, whatever the default is set to.
  const size_t kWrites = FS_SIM_LOG_CAPACITY_DEFAULT + 1000;
  for (size_t i = 0; i < kWrites; ++i)
    ASSERT_TRUE(Write(World, hMain, {0x01, static_cast<uint8_t>(i)}));
  EXPECT_EQ(kWrites, World.WriteLogCountGet());
  EXPECT_EQ(FS_SIM_LOG_CAPACITY_DEFAULT, World.WriteLogGet().size());
  EXPECT_EQ(FS_SIM_LOG_CAPACITY_DEFAULT, World.ModelLogGet().size());
  EXPECT_EQ(FS_SIM_INPUT_RING_CAPACITY_DEFAULT, World.HandleReportsQueuedGet(hMain));
  // Nothing reads the handle, so of one echo per write the ring keeps its capacity and the rest
  // count as dropped.
  EXPECT_EQ(kWrites - FS_SIM_INPUT_RING_CAPACITY_DEFAULT, World.HandleReportsDroppedGet(hMain));
  World.FileIo().FileClose(hMain);
}

}  // namespace

