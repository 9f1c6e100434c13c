#include "platform/sim/FSSimFileIo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/FSPlatformSync.h"
#include "platform/FSWideString.h"
#include "platform/sim/FSSimWorld.h"

namespace {

constexpr uint32_t kReadWrite = FS_SYS_GENERIC_READ | FS_SYS_GENERIC_WRITE;
constexpr uint32_t kShare = FS_SYS_FILE_SHARE_READ | FS_SYS_FILE_SHARE_WRITE;

std::string U(const FSWString& Text) { return FSWideToUtf8(Text); }

FSWString Upper(FSWString Text) {
  for (FS_WCHAR& Character : Text)
    if (Character >= u'a' && Character <= u'z') Character = static_cast<FS_WCHAR>(Character - 32);
  return Text;
}

const std::vector<uint8_t> kOpenBracket = {0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
const std::vector<uint8_t> kCloseBracket = {0x01, 0, 0, 0, 0, 0, 0, 0};

class FSSimFileIoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Base = m_World.DeviceAdd(0x0006);
    m_Pedals = m_World.DeviceAdd(0x6205);
  }

  FS_HANDLE Open(const FSWString& Path, uint32_t Share = kShare) {
    return m_Io.FileCreate(Path.c_str(), kReadWrite, Share, FS_SYS_OPEN_EXISTING,
                           FS_SYS_FILE_ATTRIBUTE_NORMAL);
  }
  FS_HANDLE OpenCollection(int Device, int Collection) {
    return Open(m_World.InterfacePathGet(Device, Collection));
  }
  FS_HANDLE OpenDriver() { return Open(FS_SIM_FILTER_DRIVER_PATH, 0); }
  bool Write(FS_HANDLE hFile, const std::vector<uint8_t>& Bytes) {
    uint32_t Written = 0xDEAD;
    const bool bDone =
        m_Io.FileWrite(hFile, Bytes.data(), static_cast<uint32_t>(Bytes.size()), &Written);
    EXPECT_EQ(bDone ? Bytes.size() : 0u, Written);
    return bDone;
  }
  // Asks the driver for the hardware key; empty when the request fails.
  std::string KeyAsk(FS_HANDLE hDriver, uint32_t OutSize = FS_SIM_HARDWARE_KEY_OUTPUT_SIZE) {
    std::vector<uint8_t> Out(FS_SIM_HARDWARE_KEY_OUTPUT_SIZE, 0x55);
    uint32_t Returned = 0;
    if (!m_Io.DeviceIoControl(hDriver, FS_SIM_IOCTL_HARDWARE_KEY_GET, nullptr, 0, Out.data(),
                              OutSize, &Returned))
      return std::string();
    // The head of the answer is no text.
    EXPECT_NE(0, Out[0] | Out[1]);
    FSWString Key;
    for (size_t i = FS_SIM_HARDWARE_KEY_OFFSET; i + 1 < Out.size(); i += 2) {
      const FS_WCHAR Unit = static_cast<FS_WCHAR>(Out[i] | (Out[i + 1] << 8));
      if (Unit == 0) break;
      Key.push_back(Unit);
    }
    EXPECT_EQ(FS_SIM_HARDWARE_KEY_OFFSET + (Key.size() + 1) * 2, Returned);
    return U(Key);
  }

  FSSimWorld m_World;
  IFSPlatformFileIo& m_Io = m_World.FileIo();
  int m_Base = -1;
  int m_Pedals = -1;
};

TEST_F(FSSimFileIoTest, CollectionsOpenWithoutRegardToCase) {
  for (int c = 1; c <= 3; ++c) {
    SCOPED_TRACE(c);
    FS_HANDLE hFile = Open(Upper(m_World.InterfacePathGet(m_Base, c)));
    ASSERT_NE(FS_SYS_INVALID_HANDLE_VALUE, hFile);
    ASSERT_TRUE(Write(hFile, {static_cast<uint8_t>(c)}));
    EXPECT_TRUE(m_Io.FileClose(hFile));
  }
  const auto Log = m_World.WriteLogGet();
  ASSERT_EQ(3u, Log.size());
  for (int c = 1; c <= 3; ++c) {
    EXPECT_EQ(m_Base, Log[c - 1].Device);
    EXPECT_EQ(c, Log[c - 1].Collection);
  }
  const auto Opens = m_World.OpenLogGet();
  ASSERT_EQ(3u, Opens.size());
  EXPECT_TRUE(Opens[2].bSucceeded);
  EXPECT_EQ(3, Opens[2].Collection);
  EXPECT_EQ(U(Upper(m_World.InterfacePathGet(m_Base, 3))), U(Opens[2].Path));
}

TEST_F(FSSimFileIoTest, OtherPathsDoNotOpen) {
  const FSWString Main = m_World.InterfacePathGet(m_Base, 1);
  const FSWString Paths[] = {FSWString(), Main.substr(0, Main.size() - 1), Main + FS_WTEXT("x"),
                             FSWideFromUtf8("\\\\.\\DAZovuzaZov2"),
                             FSWideFromUtf8("\\\\?\\hid#vid_0eb7&pid_0006&col04#7&1a2b3c4d&0&0003#"
                                            "{4d1e55b2-f16f-11cf-88cb-001111000030}")};
  for (const FSWString& Path : Paths) {
    SCOPED_TRACE(U(Path));
    FSPlatformLastErrorSet(0);
    EXPECT_EQ(FS_SYS_INVALID_HANDLE_VALUE, Open(Path));
    EXPECT_EQ(static_cast<uint32_t>(FS_SYS_ERROR_FILE_NOT_FOUND), FSPlatformLastErrorGet());
  }
  EXPECT_EQ(FS_SYS_INVALID_HANDLE_VALUE,
            m_Io.FileCreate(nullptr, kReadWrite, kShare, FS_SYS_OPEN_EXISTING, 0));
  const auto Opens = m_World.OpenLogGet();
  ASSERT_EQ(5u, Opens.size());
  EXPECT_FALSE(Opens[0].bSucceeded);
  EXPECT_EQ(-1, Opens[0].Device);
  EXPECT_EQ(static_cast<uint32_t>(FS_SYS_ERROR_FILE_NOT_FOUND), Opens[0].Error);
  EXPECT_EQ(0, m_World.HandlesOpenCountGet());
}

TEST_F(FSSimFileIoTest, WritesAreLoggedPerDeviceAndCollectionInOrder) {
  FS_HANDLE hMain = OpenCollection(m_Base, 1);
  FS_HANDLE hExt = OpenCollection(m_Base, 3);
  FS_HANDLE hExt2 = OpenCollection(m_Base, 3);
  FS_HANDLE hPedals = OpenCollection(m_Pedals, 1);
  EXPECT_EQ(3, m_World.HandlesOpenCountGet(m_Base));
  EXPECT_EQ(4, m_World.HandlesOpenCountGet());

  std::vector<uint8_t> Extended(64, 0);
  Extended[0] = 0xFF;
  Extended[1] = 0x03;
  ASSERT_TRUE(Write(hMain, {0x01, 0xF8, 0x09, 0, 0, 0, 0, 0}));
  ASSERT_TRUE(Write(hExt, Extended));
  ASSERT_TRUE(Write(hPedals, {0x00, 0x10}));
  ASSERT_TRUE(Write(hExt2, {0xFF, 0x04}));
  ASSERT_TRUE(Write(hMain, {0x01, 0xF8, 0x0A, 0, 0, 0, 0, 0}));

  const auto Log = m_World.WriteLogGet();
  ASSERT_EQ(5u, Log.size());
  for (size_t i = 0; i < Log.size(); ++i) {
    EXPECT_EQ(i, Log[i].Sequence);
    if (i > 0) {
      EXPECT_LE(Log[i - 1].TimeMicroseconds, Log[i].TimeMicroseconds);
    }
  }
  EXPECT_EQ(Extended, Log[1].Bytes);

  const auto Main = m_World.WriteLogGet(m_Base, 1);
  ASSERT_EQ(2u, Main.size());
  EXPECT_EQ(0x09, Main[0].Bytes[2]);
  EXPECT_EQ(0x0A, Main[1].Bytes[2]);
  const auto Ext = m_World.WriteLogGet(m_Base, 3);
  ASSERT_EQ(2u, Ext.size());
  EXPECT_EQ(std::vector<uint8_t>({0xFF, 0x04}), Ext[1].Bytes);
  EXPECT_EQ(1u, m_World.WriteLogGet(m_Pedals, 1).size());
  EXPECT_TRUE(m_World.WriteLogGet(m_Base, 2).empty());

  m_World.WriteLogClear();
  EXPECT_TRUE(m_World.WriteLogGet().empty());
  for (FS_HANDLE h : {hMain, hExt, hExt2, hPedals}) EXPECT_TRUE(m_Io.FileClose(h));
  EXPECT_EQ(0, m_World.HandlesOpenCountGet());
}

TEST_F(FSSimFileIoTest, WriteLogCanBeAwaitedFromAnotherThread) {
  FS_HANDLE hMain = OpenCollection(m_Base, 1);
  std::thread Writer([&] {
    for (uint8_t i = 0; i < 20; ++i) {
      uint32_t Written = 0;
      const uint8_t Report[8] = {0x01, i};
      m_Io.FileWrite(hMain, Report, sizeof(Report), &Written);
    }
  });
  EXPECT_TRUE(m_World.WriteLogWait(20, 5000));
  Writer.join();
  EXPECT_TRUE(m_World.WriteLogWait(
      [](const std::vector<FS_SIM_WRITE>& Log) { return Log.back().Bytes[1] == 19; }, 0));
  EXPECT_FALSE(m_World.WriteLogWait(21, 10));
  m_Io.FileClose(hMain);
}

TEST_F(FSSimFileIoTest, BadHandlesReadsAndFailuresAreReported) {
  FS_HANDLE hMain = OpenCollection(m_Base, 1);
  uint8_t Buffer[64] = {};
  uint32_t Count = 77;
  FSPlatformLastErrorSet(0);
  EXPECT_FALSE(m_Io.FileRead(hMain, Buffer, sizeof(Buffer), &Count));
  EXPECT_EQ(static_cast<uint32_t>(FS_SYS_ERROR_NOT_SUPPORTED), FSPlatformLastErrorGet());
  EXPECT_EQ(0u, Count);
  EXPECT_FALSE(m_Io.FileCancelIo(hMain));
  EXPECT_FALSE(m_Io.DeviceIoControl(hMain, FS_SIM_IOCTL_WHEEL_SETTINGS_RELOAD, nullptr, 0, nullptr,
                                    0, &Count));
  EXPECT_EQ(static_cast<uint32_t>(FS_SYS_ERROR_INVALID_FUNCTION), FSPlatformLastErrorGet());
  EXPECT_FALSE(Write(hMain, {}));
  EXPECT_EQ(static_cast<uint32_t>(FS_SYS_ERROR_INVALID_PARAMETER), FSPlatformLastErrorGet());

  m_World.WriteFailSet(m_Base, FS_SYS_ERROR_GEN_FAILURE);
  EXPECT_FALSE(Write(hMain, {0x01, 0x02}));
  EXPECT_EQ(static_cast<uint32_t>(FS_SYS_ERROR_GEN_FAILURE), FSPlatformLastErrorGet());
  m_World.WriteFailSet(m_Base, FS_SYS_ERROR_SUCCESS);
  EXPECT_TRUE(Write(hMain, {0x01, 0x02}));

  // Unplugged: open handles fail, the paths no longer open; back again, they do.
  m_World.DevicePresentSet(m_Base, false);
  EXPECT_FALSE(Write(hMain, {0x01, 0x03}));
  EXPECT_EQ(static_cast<uint32_t>(FS_SYS_ERROR_DEVICE_NOT_CONNECTED), FSPlatformLastErrorGet());
  EXPECT_EQ(FS_SYS_INVALID_HANDLE_VALUE, OpenCollection(m_Base, 1));
  m_World.DevicePresentSet(m_Base, true);
  FS_HANDLE hAgain = OpenCollection(m_Base, 1);
  EXPECT_NE(FS_SYS_INVALID_HANDLE_VALUE, hAgain);
  EXPECT_EQ(1u, m_World.WriteLogGet().size());  // failed writes are not logged

  EXPECT_TRUE(m_Io.FileClose(hMain));
  FSSimWorld Other;
  Other.DeviceAdd(0x0006);
  FS_HANDLE hForeign = Other.FileIo().FileCreate(Other.InterfacePathGet(0, 1).c_str(), kReadWrite,
                                                 kShare, FS_SYS_OPEN_EXISTING, 0);
  int Local = 0;
  for (FS_HANDLE hBad : {hMain, hForeign, FS_SYS_INVALID_HANDLE_VALUE,
                         static_cast<FS_HANDLE>(nullptr), static_cast<FS_HANDLE>(&Local)}) {
    EXPECT_FALSE(Write(hBad, {0x01}));
    EXPECT_EQ(static_cast<uint32_t>(FS_SYS_ERROR_INVALID_HANDLE), FSPlatformLastErrorGet());
    EXPECT_FALSE(m_Io.FileRead(hBad, Buffer, sizeof(Buffer), &Count));
    EXPECT_EQ(static_cast<uint32_t>(FS_SYS_ERROR_INVALID_HANDLE), FSPlatformLastErrorGet());
    EXPECT_FALSE(m_Io.FileCancelIo(hBad));
    EXPECT_FALSE(m_Io.DeviceIoControl(hBad, FS_SIM_IOCTL_HARDWARE_KEY_GET, nullptr, 0, Buffer,
                                      sizeof(Buffer), &Count));
    EXPECT_EQ(static_cast<uint32_t>(FS_SYS_ERROR_INVALID_HANDLE), FSPlatformLastErrorGet());
    EXPECT_FALSE(m_Io.FileClose(hBad));
    EXPECT_EQ(static_cast<uint32_t>(FS_SYS_ERROR_INVALID_HANDLE), FSPlatformLastErrorGet());
  }
  EXPECT_TRUE(Other.FileIo().FileClose(hForeign));
  m_Io.FileClose(hAgain);
}

TEST_F(FSSimFileIoTest, FilterDriverNamesTheKeyOfTheLastBracketingDevice) {
  const int Second = m_World.DeviceAdd(0x0007);
  FS_HANDLE hDriver = OpenDriver();
  ASSERT_NE(FS_SYS_INVALID_HANDLE_VALUE, hDriver);
  // No bracket seen yet: the driver cannot tell the device.
  FSPlatformLastErrorSet(0);
  EXPECT_EQ("", KeyAsk(hDriver));
  EXPECT_EQ(static_cast<uint32_t>(FS_SYS_ERROR_GEN_FAILURE), FSPlatformLastErrorGet());

  FS_HANDLE hFirst = OpenCollection(m_Base, 1);
  FS_HANDLE hFirstExt = OpenCollection(m_Base, 3);
  FS_HANDLE hSecond = OpenCollection(Second, 1);
  ASSERT_TRUE(Write(hSecond, kOpenBracket));
  EXPECT_EQ(Second, m_World.BracketDeviceGet());
  EXPECT_EQ(U(m_World.HardwareKeyPathGet(Second)), KeyAsk(hDriver));
  ASSERT_TRUE(Write(hSecond, kCloseBracket));

  // Reports that only look like a bracket do not count: not on the main
  // collection, not 8 bytes, not all 0xFF.
  std::vector<uint8_t> Long(kOpenBracket);
  Long.resize(64, 0xFF);
  std::vector<uint8_t> Almost(kOpenBracket);
  Almost[7] = 0xFE;
  ASSERT_TRUE(Write(hFirstExt, kOpenBracket));
  ASSERT_TRUE(Write(hFirst, Long));
  ASSERT_TRUE(Write(hFirst, Almost));
  EXPECT_EQ(U(m_World.HardwareKeyPathGet(Second)), KeyAsk(hDriver));

  // Any report id counts.
  std::vector<uint8_t> Bracket(kOpenBracket);
  Bracket[0] = 0x00;
  ASSERT_TRUE(Write(hFirst, Bracket));
  EXPECT_EQ(U(m_World.HardwareKeyPathGet(m_Base)), KeyAsk(hDriver));

  // Too small an output buffer.
  EXPECT_EQ("", KeyAsk(hDriver, FS_SIM_HARDWARE_KEY_OFFSET + 4));
  EXPECT_EQ(static_cast<uint32_t>(FS_SYS_ERROR_INSUFFICIENT_BUFFER), FSPlatformLastErrorGet());

  const auto Log = m_World.FilterDriverLogGet();
  ASSERT_EQ(5u, Log.size());
  const int Devices[] = {-1, Second, Second, m_Base, m_Base};
  for (size_t i = 0; i < Log.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(FS_SIM_IOCTL_HARDWARE_KEY_GET, Log[i].Code);
    EXPECT_EQ(0u, Log[i].InSize);
    EXPECT_EQ(Devices[i], Log[i].Device);
    EXPECT_EQ(i != 0 && i != 4, Log[i].bSucceeded);
  }
  EXPECT_EQ(FS_SIM_HARDWARE_KEY_OUTPUT_SIZE, Log[1].OutSize);
  EXPECT_EQ(FS_SIM_HARDWARE_KEY_OFFSET + 4, Log[4].OutSize);
  for (FS_HANDLE h : {hDriver, hFirst, hFirstExt, hSecond}) EXPECT_TRUE(m_Io.FileClose(h));
}

TEST_F(FSSimFileIoTest, FilterDriverAcceptsTheReloadsAndLogsEveryRequest) {
  std::vector<std::pair<uint32_t, int>> Reloads;
  m_World.FilterDriverReloadHandlerSet([&](uint32_t Code, int Device) {
    Reloads.emplace_back(Code, Device);
    // What a driver does on a reload: it may touch the registry.
    m_World.HardwareDwordSet(Device, FSWideFromUtf8("WheelType"), 15);
  });
  FS_HANDLE hMain = OpenCollection(m_Base, 1);
  ASSERT_TRUE(Write(hMain, kOpenBracket));
  FS_HANDLE hDriver = OpenDriver();
  uint32_t Returned = 99;
  const struct {
    uint32_t Code;
    bool bSucceeds;
  } Requests[] = {{FS_SIM_IOCTL_WHEEL_SETTINGS_RELOAD, true},
                  {FS_SIM_IOCTL_PEDAL_SETTINGS_RELOAD, true},
                  {0x226034, false}};
  for (const auto& Request : Requests) {
    SCOPED_TRACE(Request.Code);
    FSPlatformLastErrorSet(0);
    EXPECT_EQ(Request.bSucceeds,
              m_Io.DeviceIoControl(hDriver, Request.Code, nullptr, 0, nullptr, 0, &Returned));
    EXPECT_EQ(0u, Returned);
    if (!Request.bSucceeds) {
      EXPECT_EQ(static_cast<uint32_t>(FS_SYS_ERROR_INVALID_FUNCTION), FSPlatformLastErrorGet());
    }
  }
  ASSERT_EQ(2u, Reloads.size());
  EXPECT_EQ(FS_SIM_IOCTL_WHEEL_SETTINGS_RELOAD, Reloads[0].first);
  EXPECT_EQ(m_Base, Reloads[0].second);
  uint32_t WheelType = 0;
  EXPECT_TRUE(m_World.HardwareDwordGet(m_Base, FSWideFromUtf8("WheelType"), &WheelType));

  const auto Log = m_World.FilterDriverLogGet();
  ASSERT_EQ(3u, Log.size());
  EXPECT_EQ(FS_SIM_IOCTL_PEDAL_SETTINGS_RELOAD, Log[1].Code);
  EXPECT_TRUE(Log[1].bSucceeded);
  EXPECT_EQ(m_Base, Log[1].Device);
  EXPECT_FALSE(Log[2].bSucceeded);
  EXPECT_EQ(static_cast<uint32_t>(FS_SYS_ERROR_INVALID_FUNCTION), Log[2].Error);
  m_World.FilterDriverLogClear();
  EXPECT_TRUE(m_World.FilterDriverLogGet().empty());
  // The driver handle takes no reports.
  EXPECT_FALSE(Write(hDriver, kOpenBracket));
  m_Io.FileClose(hDriver);
  m_Io.FileClose(hMain);
}

TEST_F(FSSimFileIoTest, AbsentFilterDriverDoesNotOpen) {
  m_World.FilterDriverPresentSet(false);
  EXPECT_FALSE(m_World.FilterDriverPresentGet());
  FSPlatformLastErrorSet(0);
  EXPECT_EQ(FS_SYS_INVALID_HANDLE_VALUE, OpenDriver());
  EXPECT_EQ(static_cast<uint32_t>(FS_SYS_ERROR_FILE_NOT_FOUND), FSPlatformLastErrorGet());
  const auto Opens = m_World.OpenLogGet();
  ASSERT_EQ(1u, Opens.size());
  EXPECT_FALSE(Opens[0].bSucceeded);
  EXPECT_TRUE(m_World.FilterDriverLogGet().empty());
  // Back again, and the path matches without regard to case.
  m_World.FilterDriverPresentSet(true);
  FS_HANDLE hDriver = Open(FSWideFromUtf8("\\\\.\\dazovuzazov"), 0);
  EXPECT_NE(FS_SYS_INVALID_HANDLE_VALUE, hDriver);
  EXPECT_EQ(0, m_World.OpenLogGet()[1].Collection);
  m_Io.FileClose(hDriver);
}

TEST_F(FSSimFileIoTest, ValuesWaitingForAReloadAppearAtTheFirstWheelSettingsReload) {
  // A freshly attached base: no "WheelType" until the driver reloads.
  m_World.HardwareDwordOnReloadSet(m_Base, FSWideFromUtf8("WheelType"), 15);
  m_World.HardwareDwordOnReloadSet(m_Base, FSWideFromUtf8("WheelType"), 16);  // replaces
  ASSERT_EQ(1u, m_World.HardwareValuesOnReloadGet(m_Base).size());
  const FSWString WheelType = FSWideFromUtf8("WheelType");
  uint32_t Value = 0;
  EXPECT_FALSE(m_World.HardwareDwordGet(m_Base, WheelType, &Value));

  FS_HANDLE hMain = OpenCollection(m_Base, 1);
  ASSERT_TRUE(Write(hMain, kOpenBracket));
  FS_HANDLE hDriver = OpenDriver();
  uint32_t Returned = 0;
  // Neither the key request nor the pedal reload writes the values.
  EXPECT_FALSE(KeyAsk(hDriver).empty());
  ASSERT_TRUE(m_Io.DeviceIoControl(hDriver, FS_SIM_IOCTL_PEDAL_SETTINGS_RELOAD, nullptr, 0,
                                   nullptr, 0, &Returned));
  EXPECT_FALSE(m_World.HardwareDwordGet(m_Base, WheelType, &Value));

  ASSERT_TRUE(m_Io.DeviceIoControl(hDriver, FS_SIM_IOCTL_WHEEL_SETTINGS_RELOAD, nullptr, 0,
                                   nullptr, 0, &Returned));
  ASSERT_TRUE(m_World.HardwareDwordGet(m_Base, WheelType, &Value));
  EXPECT_EQ(16u, Value);
  EXPECT_TRUE(m_World.HardwareValuesOnReloadGet(m_Base).empty());
  // Only the first reload: a later one leaves the key as it is.
  m_World.HardwareDwordSet(m_Base, WheelType, 9);
  ASSERT_TRUE(m_Io.DeviceIoControl(hDriver, FS_SIM_IOCTL_WHEEL_SETTINGS_RELOAD, nullptr, 0,
                                   nullptr, 0, &Returned));
  ASSERT_TRUE(m_World.HardwareDwordGet(m_Base, WheelType, &Value));
  EXPECT_EQ(9u, Value);
  // A reload for another device writes nothing of this one's.
  m_World.HardwareDwordOnReloadSet(m_Pedals, WheelType, 1);
  ASSERT_TRUE(m_Io.DeviceIoControl(hDriver, FS_SIM_IOCTL_WHEEL_SETTINGS_RELOAD, nullptr, 0,
                                   nullptr, 0, &Returned));
  EXPECT_FALSE(m_World.HardwareDwordGet(m_Pedals, WheelType, &Value));
  m_Io.FileClose(hDriver);
  m_Io.FileClose(hMain);
}

}  // namespace
