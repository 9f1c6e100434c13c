#include "platform/sim/FSSimWorld.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "platform/FSPlatformSync.h"
#include "platform/FSWideString.h"

namespace {

FSWString W(const std::string& Text) { return FSWideFromUtf8(Text); }
std::string U(const FSWString& Text) { return FSWideToUtf8(Text); }

const char* const kHidClass = "{4d1e55b2-f16f-11cf-88cb-001111000030}";

// What the HID channel does to reach the extended collection: col01 becomes
// col03 and the instance number 0000# becomes 0002#.
std::string ExtendedRewrite(std::string Path) {
  for (char& Character : Path) Character = static_cast<char>(std::tolower(Character));
  const size_t Col = Path.find("col01");
  const size_t Instance = Path.find("0000#");
  if (Col == std::string::npos || Instance == std::string::npos) return Path;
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
  for (int c = 1; c <= 3; ++c) {
    EXPECT_EQ(Ids[c - 1], U(World.InstanceIdGet(Base, c)));
    EXPECT_EQ(std::string(Paths[c - 1]) + kHidClass, U(World.InterfacePathGet(Base, c)));
  }
  EXPECT_EQ(U(World.InterfacePathGet(Base, FS_SIM_COLLECTION_EXTENDED)),
            ExtendedRewrite(U(World.InterfacePathGet(Base, FS_SIM_COLLECTION_MAIN))));
  // Out of range asks get nothing.
  EXPECT_TRUE(World.InstanceIdGet(Base, 0).empty());
  EXPECT_TRUE(World.InterfacePathGet(Base, 4).empty());
  EXPECT_TRUE(World.InterfacePathGet(7, 1).empty());
}

TEST(FSSimWorldTest, PedalsHaveOneCollectionWithoutCollectionPart) {
  FSSimWorld World;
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
  const Case Cases[] = {{0x0003, 1}, {0x0004, 3}, {0x0007, 3}, {0x0008, 1}, {0x001F, 1},
                        {0x0020, 3}, {0x002F, 3}, {0x0030, 1}, {0x0E03, 1}, {0x0E04, 3},
                        {0x0E30, 3}, {0x0E31, 1}, {0x1A92, 1}, {0x183B, 1}};
  FSSimWorld World;
  for (const Case& c : Cases) {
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
  Desc.InstancePart = W("8&DEADBEEF&1");
  const int Single = World.DeviceAdd(Desc);
  EXPECT_EQ("HID\\VID_0EB7&PID_0006\\8&DEADBEEF&1&0000", U(World.InstanceIdGet(Single, 1)));

  FS_SIM_DEVICE_DESC Other;
  Other.ProductId = 0x0001;
  Other.VendorId = 0x046D;
  Other.CollectionCount = 2;
  const int Foreign = World.DeviceAdd(Other);
  EXPECT_EQ("HID\\VID_046D&PID_0001&COL02\\7&1B2C3D4E&0&0001", U(World.InstanceIdGet(Foreign, 2)));

  // Raw texts for the odd cases: a 256-character path, an id of any form.
  FS_SIM_DEVICE_DESC Raw;
  Raw.ProductId = 0x6205;
  const std::string Prefix = "\\\\?\\hid#vid_0eb7&pid_6205#";
  const std::string LongPath = Prefix + std::string(256 - Prefix.size(), 'a');
  ASSERT_EQ(256u, LongPath.size());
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
  EXPECT_EQ(3, World.DeviceCountGet());
}

TEST(FSSimWorldTest, HardwareKeyLivesInTheWorldRegistry) {
  FSSimWorld World;
  const int Base = World.DeviceAdd(0x0006);
  const FSWString Key = World.HardwareKeyPathGet(Base);
  EXPECT_EQ(
      "SYSTEM\\CurrentControlSet\\Enum\\HID\\VID_0EB7&PID_0006&COL01\\7&1A2B3C4D&0&0000\\Device "
      "Parameters",
      U(Key));
  // The key is there, empty, from the start.
  EXPECT_TRUE(World.Registry().KeyExists(FS_SYS_HKEY_LOCAL_MACHINE, Key));
  uint32_t Value = 0;
  EXPECT_FALSE(World.HardwareDwordGet(Base, W("WheelType"), &Value));

  World.HardwareDwordSet(Base, W("WheelType"), 15);
  FS_REGISTRY_VALUE Stored;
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
  ASSERT_EQ(FS_SYS_ERROR_SUCCESS,
            World.Registry().KeyNotifyChange(hKey, false, FS_SYS_REG_NOTIFY_CHANGE_LAST_SET,
                                             hEvent, true));
  World.HardwareDwordSet(Pedals, W("WheelType"), 1);  // another device's key
  EXPECT_EQ(FS_SYS_WAIT_TIMEOUT, FSPlatformWaitForSingleObject(hEvent, 0));
  World.HardwareDwordSet(Base, W("RimType"), 21);
  EXPECT_EQ(FS_SYS_WAIT_OBJECT_0, FSPlatformWaitForSingleObject(hEvent, 5000));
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
  Output.DebugStringWrite(Wide);
  Output.DebugStringWrite(FS_WTEXT(""));
  Output.DebugStringWrite(nullptr);

  const auto Lines = World.DebugLinesGet();
  ASSERT_EQ(3u, Lines.size());
  EXPECT_EQ("FSDeviceWheel::GetDeviceInfo >>\n", Lines[0]);
  EXPECT_EQ("d\xC3\xA9\xF0\x9F\x98\x80", Lines[1]);
  EXPECT_EQ("", Lines[2]);
  const auto WideLines = World.DebugLinesWideGet();
  ASSERT_EQ(3u, WideLines.size());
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
  EXPECT_FALSE(World.DevicePresentGet(5));
  const uint64_t First = World.TimeMicrosecondsGet();
  EXPECT_LE(First, World.TimeMicrosecondsGet());
}

}  // namespace
