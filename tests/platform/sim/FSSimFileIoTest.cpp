/*
 * Tests the simulated file I/O: opening and sharing, report writes and reads, filter driver
 * requests, and faults that refuse or hold a call. The fixture gives each test a fresh world with
 * a base and pedals; calls go in through the world's FileIo and are checked against its logs and
 * counters. The filter driver answers for the device that last had a bracket written to its first
 * collection, so tests that need a device there write one first. Calls that block run on an
 * FSSimIoThread: the test waits until the world counts the call as waiting, then ends it and
 * joins.
 */
#include "platform/sim/FSSimFileIo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/FSPlatformSync.h"
#include "platform/FSWideString.h"
#include "platform/sim/FSSimWorld.h"

namespace {

constexpr uint32_t kReadWrite = FS_SYS_GENERIC_READ | FS_SYS_GENERIC_WRITE;
constexpr uint32_t kShare = FS_SYS_FILE_SHARE_READ | FS_SYS_FILE_SHARE_WRITE;
// Time limit for waits on what another thread does. A wait that runs out fails the test, so a much
// shorter limit could fail on a slow machine.
constexpr uint32_t kWaitMs = 10000;

std::string U(const FSWString& Text) { return FSWideToUtf8(Text); }

FSWString Upper(FSWString Text) {
  // Only a to z move, down by 32 ('h', 104, becomes 'H', 72); the digits and signs of a path stay.
  // The parameter is a copy, so the caller's path is unchanged.
  for (FS_WCHAR& Character : Text)
    if (Character >= u'a' && Character <= u'z') Character = static_cast<FS_WCHAR>(Character - 32);
  return Text;
}

// A report of Size bytes: the given head, zeros after it.
std::vector<uint8_t> Report(std::vector<uint8_t> Head, size_t Size) {
  // resize also cuts, so a Head longer than Size would lose its end. Report({0x07, 0x08}, 16)
  // gives the two bytes and fourteen zeros.
  Head.resize(Size, 0);
  return Head;
}
std::vector<uint8_t> Ordinary(std::vector<uint8_t> Head) {
  return Report(std::move(Head), FS_SIM_ORDINARY_REPORT_SIZE);
}
std::vector<uint8_t> Extended(std::vector<uint8_t> Head) {
  return Report(std::move(Head), FS_SIM_EXTENDED_REPORT_SIZE);
}

// The bracket the filter driver looks for on a device's first collection: a report id, then seven
// bytes of 0xFF. Writing it makes that device the one the driver's requests are about.
const std::vector<uint8_t> kOpenBracket = {0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
// The same id with zeros after it. It does not change the driver's answer, which goes on naming
// the same device.
const std::vector<uint8_t> kCloseBracket = {0x01, 0, 0, 0, 0, 0, 0, 0};

class FSSimFileIoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Base = m_World.DeviceAdd(0x0006);
    m_Pedals = m_World.DeviceAdd(0x6205);
  }

  // The default share mode and access let a second handle to the same collection open beside the
  // first.
  FS_HANDLE Open(const FSWString& Path, uint32_t Share = kShare, uint32_t Access = kReadWrite) {
    return m_Io.FileCreate(Path.c_str(), Access, Share, FS_SYS_OPEN_EXISTING,
                           FS_SYS_FILE_ATTRIBUTE_NORMAL);
  }
  FS_HANDLE OpenCollection(int Device, int Collection) {
    return Open(m_World.InterfacePathGet(Device, Collection));
  }
  // Share mode 0 would shut out a second handle with data access on a collection, but it does not
  // do so on the driver.
  FS_HANDLE OpenDriver() { return Open(FS_SIM_FILTER_DRIVER_PATH, 0); }
  bool Write(FS_HANDLE hFile, const std::vector<uint8_t>& Bytes) {
    // Starts at a value that matches no report size used here, so a failed write has to set the
    // count to 0 itself. Tests read the last error after this returns, so nothing that changes it
    // may be put behind FileWrite.
    uint32_t Written = 0xDEAD;
    const bool bDone =
        m_Io.FileWrite(hFile, Bytes.data(), static_cast<uint32_t>(Bytes.size()), &Written);
    EXPECT_EQ(bDone ? Bytes.size() : 0u, Written);
    return bDone;
  }
  // One report read on hFile (64-byte buffer); empty when the read fails.
  std::vector<uint8_t> Read(FS_HANDLE hFile) {
    // 64 bytes hold the longest of the input reports used by default (8 and 64 for the base, 32
    // for the pedals). With nothing queued on a collection FileRead blocks, so a test has to queue
    // a report, or expect a failure, before it calls this on its own thread.
    std::vector<uint8_t> Buffer(64, 0xEE);
    uint32_t Count = 0;
    if (!m_Io.FileRead(hFile, Buffer.data(), static_cast<uint32_t>(Buffer.size()), &Count))
      return std::vector<uint8_t>();
    Buffer.resize(Count);
    return Buffer;
  }
  // Asks the driver for the hardware key; empty when the request fails.
  std::string KeyAsk(FS_HANDLE hDriver, uint32_t OutSize = FS_SIM_HARDWARE_KEY_OUTPUT_SIZE) {
    // The real buffer keeps its full size even when OutSize claims less. The 0x55 fill holds no
    // zero, so the key's terminator has to come from the driver.
    std::vector<uint8_t> Out(FS_SIM_HARDWARE_KEY_OUTPUT_SIZE, 0x55);
    uint32_t Returned = 0;
    if (!m_Io.DeviceIoControl(hDriver, FS_SIM_IOCTL_HARDWARE_KEY_GET, nullptr, 0, Out.data(),
                              OutSize, &Returned))
      return std::string();
    // The head of the answer is no text.
    EXPECT_NE(0, Out[0] | Out[1]);
    FSWString Key;
    for (size_t i = FS_SIM_HARDWARE_KEY_OFFSET; i + 1 < Out.size(); i += 2) {
      // Two bytes make one unit, low byte first: 0x48, 0x00 is 'H'. The first zero unit ends the
      // key.
      const FS_WCHAR Unit = static_cast<FS_WCHAR>(Out[i] | (Out[i + 1] << 8));
      if (Unit == 0) break;
      Key.push_back(Unit);
    }
    // Returned counts the head, the key and its terminator, not the whole buffer: a key of 10
    // units gives the offset plus 22.
    EXPECT_EQ(FS_SIM_HARDWARE_KEY_OFFSET + (Key.size() + 1) * 2, Returned);
    return U(Key);
  }
  bool Request(FS_HANDLE hDriver, uint32_t Code) {
    uint32_t Returned = 0;
    return m_Io.DeviceIoControl(hDriver, Code, nullptr, 0, nullptr, 0, &Returned);
  }

  FSSimWorld m_World;
  // Taken from m_World, which therefore has to be declared first.
  IFSPlatformFileIo& m_Io = m_World.FileIo();
  int m_Base = -1;
  int m_Pedals = -1;
};

// A read or write on its own thread, so that a test can see it block and end.
class FSSimIoThread {
 public:
  // Reads Size bytes from hFile.
  FSSimIoThread(IFSPlatformFileIo& Io, FS_HANDLE hFile, uint32_t Size)
      : m_Thread([this, &Io, hFile, Size] {
          // Runs on the new thread, which holds this object and Io by address: the object must
          // stay in place, and Io alive, until Join has returned.
          m_Buffer.assign(Size, 0);
          PrivateEnd(Io.FileRead(hFile, m_Buffer.data(), Size, &m_Count));
        }) {}
  // Writes Bytes to hFile.
  FSSimIoThread(IFSPlatformFileIo& Io, FS_HANDLE hFile, std::vector<uint8_t> Bytes)
      : m_Buffer(std::move(Bytes)), m_Thread([this, &Io, hFile] {
          PrivateEnd(Io.FileWrite(hFile, m_Buffer.data(), static_cast<uint32_t>(m_Buffer.size()),
                                  &m_Count));
        }) {}
  // Waits for the call to end.
  void Join() { m_Thread.join(); }

  // The thread writes this and the three results below without a lock, so a test may read them
  // only after Join.
  std::vector<uint8_t> m_Buffer;
  bool m_bDone = false;
  uint32_t m_Count = 0;
  uint32_t m_Error = 0;

 private:
  void PrivateEnd(bool bDone) {
    m_bDone = bDone;
    // The last error belongs to the thread that made the call, as on Windows, so it is fetched
    // here and not by the test after Join.
    m_Error = bDone ? 0 : FSPlatformLastErrorGet();
  }
  // Must stay the last member: members are initialised in declaration order, and the thread starts
  // at once and uses the buffer and results above. Join has to come before destruction, since
  // destroying a joinable std::thread terminates the program.
  std::thread m_Thread;
};

TEST_F(FSSimFileIoTest, CollectionsOpenWithoutRegardToCase) {
  for (int c = 1; c <= 3; ++c) {
    SCOPED_TRACE(c);
    FS_HANDLE hFile = Open(Upper(m_World.InterfacePathGet(m_Base, c)));
    ASSERT_NE(FS_SYS_INVALID_HANDLE_VALUE, hFile);
    // The report carries the collection's number and is sized by that collection's own output
    // length, as another length would be refused.
    ASSERT_TRUE(Write(hFile, Report({static_cast<uint8_t>(c)},
                                    m_World.ReportLengthsGet(m_Base, c).Output)));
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
  // The log keeps the path as the caller spelled it, not the stored form it matched.
  EXPECT_EQ(U(Upper(m_World.InterfacePathGet(m_Base, 3))), U(Opens[2].Path));
}

TEST_F(FSSimFileIoTest, OtherPathsDoNotOpen) {
  const FSWString Main = m_World.InterfacePathGet(m_Base, 1);
  // In turn: the empty path, a real path one character short, the same path one character too
  // long, the driver's path with a 2 behind it, and a path of the base's form with a collection
  // number it does not have. Matching on a prefix alone would let some of these open.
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
  // Six opens failed but five are logged: the null path leaves no entry.
  ASSERT_EQ(5u, Opens.size());
  EXPECT_FALSE(Opens[0].bSucceeded);
  EXPECT_EQ(-1, Opens[0].Device);
  EXPECT_EQ(static_cast<uint32_t>(FS_SYS_ERROR_FILE_NOT_FOUND), Opens[0].Error);
  EXPECT_EQ(0, m_World.HandlesOpenCountGet());
}

TEST_F(FSSimFileIoTest, SharingIsDecidedAsCreateFileDecidesIt) {
  constexpr uint32_t R = FS_SYS_GENERIC_READ;
  constexpr uint32_t W = FS_SYS_GENERIC_WRITE;
  constexpr uint32_t SR = FS_SYS_FILE_SHARE_READ;
  constexpr uint32_t SW = FS_SYS_FILE_SHARE_WRITE;
  // An open is checked both ways: each side's share mode has to allow the other side's access, and
  // a side with no data access neither blocks nor is blocked. So the fifth case fails although the
  // first handle shares everything: the second leaves out SW while the first can write.
  const struct {
    const char* Name;
    uint32_t FirstAccess, FirstShare, SecondAccess, SecondShare;
    bool bSecondOpens;
  } kCases[] = {
      {"both share everything", R | W, SR | SW, R | W, SR | SW, true},
      {"the first shares nothing", R | W, 0, R, SR | SW, false},
      {"the first does not share writing", R, SR, W, SR | SW, false},
      {"readers sharing reading", R, SR, R, SR, true},
      {"the second does not share the first's writing", R | W, SR | SW, R | W, SR, false},
      {"the second shares nothing", R, SR | SW, R, 0, false},
      {"the first has no data access", 0, 0, R | W, SR | SW, true},
      {"the second has no data access", R | W, 0, 0, 0, true},
  };
  const FSWString Main = m_World.InterfacePathGet(m_Base, 1);
  for (const auto& Case : kCases) {
    SCOPED_TRACE(Case.Name);
    FS_HANDLE hFirst = Open(Main, Case.FirstShare, Case.FirstAccess);
    ASSERT_NE(FS_SYS_INVALID_HANDLE_VALUE, hFirst);
    FSPlatformLastErrorSet(0);
    FS_HANDLE hSecond = Open(Main, Case.SecondShare, Case.SecondAccess);
    EXPECT_EQ(Case.bSecondOpens, hSecond != FS_SYS_INVALID_HANDLE_VALUE);
    if (!Case.bSecondOpens) {
      EXPECT_EQ(static_cast<uint32_t>(FS_SYS_ERROR_SHARING_VIOLATION), FSPlatformLastErrorGet());
      EXPECT_EQ(static_cast<uint32_t>(FS_SYS_ERROR_SHARING_VIOLATION),
                m_World.OpenLogGet().back().Error);
    }
    // hSecond is invalid where the open was refused; closing it then just fails, so the result is
    // not checked. The first handle has to go before the next case opens Main with other modes.
    m_Io.FileClose(hSecond);
    m_Io.FileClose(hFirst);
  }
  // Each collection is shared apart; once the exclusive handle is closed,
  // the collection opens again. The filter driver opens any number of times.
  FS_HANDLE hExclusive = Open(Main, 0);
  FS_HANDLE hExtended = OpenCollection(m_Base, 3);
  EXPECT_NE(FS_SYS_INVALID_HANDLE_VALUE, hExtended);
  EXPECT_EQ(FS_SYS_INVALID_HANDLE_VALUE, Open(Main));
  m_Io.FileClose(hExclusive);
  FS_HANDLE hAgain = Open(Main);
  EXPECT_NE(FS_SYS_INVALID_HANDLE_VALUE, hAgain);
  FS_HANDLE hDriver1 = OpenDriver();
  FS_HANDLE hDriver2 = OpenDriver();
  EXPECT_NE(FS_SYS_INVALID_HANDLE_VALUE, hDriver2);
  for (FS_HANDLE h : {hExtended, hAgain, hDriver1, hDriver2}) EXPECT_TRUE(m_Io.FileClose(h));
}

TEST_F(FSSimFileIoTest, WritesAreLoggedPerDeviceAndCollectionInOrder) {
  FS_HANDLE hMain = OpenCollection(m_Base, 1);
  FS_HANDLE hExt = OpenCollection(m_Base, 3);
  FS_HANDLE hExt2 = OpenCollection(m_Base, 3);
  FS_HANDLE hPedals = OpenCollection(m_Pedals, 1);
  // Three of the four handles are the base's: one on collection 1 and two on collection 3.
  EXPECT_EQ(3, m_World.HandlesOpenCountGet(m_Base));
  EXPECT_EQ(4, m_World.HandlesOpenCountGet());

  ASSERT_TRUE(Write(hMain, Ordinary({0x01, 0xF8, 0x09})));
  ASSERT_TRUE(Write(hExt, Extended({0xFF, 0x03})));
  ASSERT_TRUE(Write(hPedals, Ordinary({0x00, 0x10})));
  ASSERT_TRUE(Write(hExt2, Extended({0xFF, 0x04})));
  ASSERT_TRUE(Write(hMain, Ordinary({0x01, 0xF8, 0x0A})));

  const auto Log = m_World.WriteLogGet();
  ASSERT_EQ(5u, Log.size());
  for (size_t i = 0; i < Log.size(); ++i) {
    // Sequence starts at 0 and runs on over both devices and their collections. Times may be
    // equal, since two writes can fall in the same microsecond.
    EXPECT_EQ(i, Log[i].Sequence);
    if (i > 0) {
      EXPECT_LE(Log[i - 1].TimeMicroseconds, Log[i].TimeMicroseconds);
    }
  }
  EXPECT_EQ(Extended({0xFF, 0x03}), Log[1].Bytes);
  // The handle is what tells hExt's write from hExt2's, both being to collection 3.
  EXPECT_EQ(hExt, Log[1].Handle);

  const auto Main = m_World.WriteLogGet(m_Base, 1);
  ASSERT_EQ(2u, Main.size());
  EXPECT_EQ(0x09, Main[0].Bytes[2]);
  EXPECT_EQ(0x0A, Main[1].Bytes[2]);
  const auto Ext = m_World.WriteLogGet(m_Base, 3);
  // The log of one collection gathers the writes of both its handles: 0x03 from hExt, then 0x04
  // from hExt2.
  ASSERT_EQ(2u, Ext.size());
  EXPECT_EQ(Extended({0xFF, 0x04}), Ext[1].Bytes);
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
      // i goes into byte 1 and the six bytes after it are zero, so the twentieth report carries
      // 19, which the predicate below looks for.
      const uint8_t Report[8] = {0x01, i};
      m_Io.FileWrite(hMain, Report, sizeof(Report), &Written);
    }
  });
  EXPECT_TRUE(m_World.WriteLogWait(20, kWaitMs));
  Writer.join();
  // The writer has been joined, so the predicate is already true and a limit of 0 is enough.
  EXPECT_TRUE(m_World.WriteLogWait(
      [](const FS_SIM_WRITE_LOG& Log) { return Log.Entries().back().Bytes[1] == 19; }, 0));
  // A twenty-first write never comes, so this wait runs out after its 10 ms and reports false.
  EXPECT_FALSE(m_World.WriteLogWait(21, 10));
  m_Io.FileClose(hMain);
}

TEST_F(FSSimFileIoTest, WritesOfAnotherLengthAndShortReadBuffersFailAsHidDoes) {
  FS_SIM_DEVICE_DESC Own;
  Own.ProductId = 0x0006;
  // Collection 1 gets input 16 and keeps output 8; collection 3 keeps input 64 and gets output 33,
  // as the last two cases below expect.
  Own.ReportLengths = {{16, 0}, {}, {0, 33}};  // fields left 0 keep the default
  const int Odd = m_World.DeviceAdd(Own);
  const struct {
    const char* Name;
    int Device, Collection;
    uint32_t Input, Output;
  } kCases[] = {
      {"base main", m_Base, 1, 8, 8},     {"base col02", m_Base, 2, 8, 8},
      {"base extended", m_Base, 3, 64, 64}, {"pedals main", m_Pedals, 1, 32, 8},
      {"own input", Odd, 1, 16, 8},       {"own output", Odd, 3, 64, 33},
  };
  for (const auto& Case : kCases) {
    SCOPED_TRACE(Case.Name);
    const FS_SIM_REPORT_LENGTHS Lengths = m_World.ReportLengthsGet(Case.Device, Case.Collection);
    EXPECT_EQ(Case.Input, Lengths.Input);
    EXPECT_EQ(Case.Output, Lengths.Output);
    // The counts checked below are absolute, so both logs have to start empty for each case.
    m_World.WriteLogClear();
    m_World.ReadLogClear();
    FS_HANDLE hFile = OpenCollection(Case.Device, Case.Collection);

    // One byte short, one byte long and a lone byte; for an output length of 33 that is 32, 34 and
    // 1.
    for (uint32_t Size : {Case.Output - 1, Case.Output + 1, 1u}) {
      FSPlatformLastErrorSet(0);
      EXPECT_FALSE(Write(hFile, std::vector<uint8_t>(Size, 0x01))) << Size;
      EXPECT_EQ(static_cast<uint32_t>(FS_SYS_ERROR_INVALID_PARAMETER), FSPlatformLastErrorGet());
    }
    EXPECT_EQ(0u, m_World.WriteLogCountGet());  // refused writes are not logged
    EXPECT_TRUE(Write(hFile, std::vector<uint8_t>(Case.Output, 0x01)));

    // A short buffer fails at once, even with a report waiting; a longer
    // one gets exactly one report of the input length, padded with zeros.
    EXPECT_FALSE(m_World.InputReportAdd(Case.Device, Case.Collection,
                                        std::vector<uint8_t>(Case.Input + 1, 0x07)));
    // These two bytes are accepted and padded when read. The report one byte over the input length
    // was refused above and is not in the queue.
    ASSERT_TRUE(m_World.InputReportAdd(Case.Device, Case.Collection, {0x07, 0x08}));
    std::vector<uint8_t> Buffer(Case.Input + 10, 0xEE);
    uint32_t Count = 77;
    FSPlatformLastErrorSet(0);
    // Fails without using up the report, which the next read still gets. Count goes from 77 to 0.
    EXPECT_FALSE(m_Io.FileRead(hFile, Buffer.data(), Case.Input - 1, &Count));
    EXPECT_EQ(FS_SIM_ERROR_INVALID_USER_BUFFER, FSPlatformLastErrorGet());
    EXPECT_EQ(0u, Count);
    ASSERT_TRUE(m_Io.FileRead(hFile, Buffer.data(), static_cast<uint32_t>(Buffer.size()), &Count));
    EXPECT_EQ(Case.Input, Count);
    EXPECT_EQ(Report({0x07, 0x08}, Case.Input),
              std::vector<uint8_t>(Buffer.begin(), Buffer.begin() + Case.Input));
    EXPECT_EQ(0xEE, Buffer[Case.Input]);  // nothing past the report
    const auto Reads = m_World.ReadLogGet();
    // The refused read is logged with its error, unlike the refused writes, which leave no entry.
    ASSERT_EQ(2u, Reads.size());
    EXPECT_EQ(FS_SIM_ERROR_INVALID_USER_BUFFER, Reads[0].Error);
    EXPECT_TRUE(Reads[1].bSucceeded);
    m_Io.FileClose(hFile);
  }
}

TEST_F(FSSimFileIoTest, BadHandlesReadsAndFailuresAreReported) {
  FS_HANDLE hMain = OpenCollection(m_Base, 1);
  uint8_t Buffer[64] = {};
  uint32_t Count = 77;
  FSPlatformLastErrorSet(0);
  // Nothing to cancel while no read or write waits.
  EXPECT_FALSE(m_Io.FileCancelIo(hMain));
  EXPECT_EQ(FS_SIM_ERROR_NOT_FOUND, FSPlatformLastErrorGet());
  // The handle is good but belongs to a collection, which takes no driver requests, hence
  // INVALID_FUNCTION and not INVALID_HANDLE.
  EXPECT_FALSE(m_Io.DeviceIoControl(hMain, FS_SIM_IOCTL_WHEEL_SETTINGS_RELOAD, nullptr, 0, nullptr,
                                    0, &Count));
  EXPECT_EQ(static_cast<uint32_t>(FS_SYS_ERROR_INVALID_FUNCTION), FSPlatformLastErrorGet());
  // An empty report is treated as one more wrong length.
  EXPECT_FALSE(Write(hMain, {}));
  EXPECT_EQ(static_cast<uint32_t>(FS_SYS_ERROR_INVALID_PARAMETER), FSPlatformLastErrorGet());

  m_World.WriteFailSet(m_Base, FS_SYS_ERROR_GEN_FAILURE);
  EXPECT_FALSE(Write(hMain, Ordinary({0x01, 0x02})));
  EXPECT_EQ(static_cast<uint32_t>(FS_SYS_ERROR_GEN_FAILURE), FSPlatformLastErrorGet());
  // Setting SUCCESS takes the fault off again, so the same report now goes through.
  m_World.WriteFailSet(m_Base, FS_SYS_ERROR_SUCCESS);
  EXPECT_TRUE(Write(hMain, Ordinary({0x01, 0x02})));

  // Unplugged: open handles fail, the paths no longer open; back again, they do.
  m_World.DevicePresentSet(m_Base, false);
  EXPECT_FALSE(Write(hMain, Ordinary({0x01, 0x03})));
  EXPECT_EQ(static_cast<uint32_t>(FS_SYS_ERROR_DEVICE_NOT_CONNECTED), FSPlatformLastErrorGet());
  EXPECT_EQ(FS_SYS_INVALID_HANDLE_VALUE, OpenCollection(m_Base, 1));
  m_World.DevicePresentSet(m_Base, true);
  FS_HANDLE hAgain = OpenCollection(m_Base, 1);
  EXPECT_NE(FS_SYS_INVALID_HANDLE_VALUE, hAgain);
  EXPECT_EQ(1u, m_World.WriteLogGet().size());  // failed writes are not logged

  // The handle still closes although its device was unplugged meanwhile. From here on hMain is
  // stale and serves as the first bad handle below.
  EXPECT_TRUE(m_Io.FileClose(hMain));
  FSSimWorld Other;
  Other.DeviceAdd(0x0006);
  FS_HANDLE hForeign = Other.FileIo().FileCreate(Other.InterfacePathGet(0, 1).c_str(), kReadWrite,
                                                 kShare, FS_SYS_OPEN_EXISTING, 0);
  int Local = 0;
  // A closed handle, another world's open handle, the invalid value, null, and an address that was
  // never a handle. The world has to know its own open handles to tell these from a good one.
  for (FS_HANDLE hBad : {hMain, hForeign, FS_SYS_INVALID_HANDLE_VALUE,
                         static_cast<FS_HANDLE>(nullptr), static_cast<FS_HANDLE>(&Local)}) {
    EXPECT_FALSE(Write(hBad, Ordinary({0x01})));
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
  // The FileClose that this world refused did not touch the other world's handle.
  EXPECT_TRUE(Other.FileIo().FileClose(hForeign));
  m_Io.FileClose(hAgain);
}

TEST_F(FSSimFileIoTest, TheNthWriteOnACollectionFailsOnce) {
  FS_HANDLE hMain = OpenCollection(m_Base, 1);
  FS_HANDLE hExt = OpenCollection(m_Base, 3);
  // Counts writes of the right length on collection 1: report 1 is the first, report 2 the second,
  // and report 3 fails as the third. The two writes among them that are on collection 3 or too
  // short do not count. After failing once the fault is spent, so 4 to 7 pass.
  m_World.WriteFailNthSet(m_Base, 1, 3, FS_SYS_ERROR_GEN_FAILURE);
  EXPECT_TRUE(Write(hMain, Ordinary({0x01, 1})));
  EXPECT_TRUE(Write(hExt, Extended({0xFF, 1})));  // another collection: not counted
  EXPECT_FALSE(Write(hMain, {0x01}));              // refused for its length: not counted
  EXPECT_TRUE(Write(hMain, Ordinary({0x01, 2})));
  FSPlatformLastErrorSet(0);
  EXPECT_FALSE(Write(hMain, Ordinary({0x01, 3})));
  EXPECT_EQ(static_cast<uint32_t>(FS_SYS_ERROR_GEN_FAILURE), FSPlatformLastErrorGet());
  for (uint8_t i = 4; i < 8; ++i) EXPECT_TRUE(Write(hMain, Ordinary({0x01, i})));
  std::vector<uint8_t> Taken;
  for (const FS_SIM_WRITE& Write : m_World.WriteLogGet(m_Base, 1)) Taken.push_back(Write.Bytes[1]);
  // Byte 1 numbers the reports, so the gap shows that the log lacks just report 3.
  EXPECT_EQ((std::vector<uint8_t>{1, 2, 4, 5, 6, 7}), Taken);

  // Counted from when it is set; Nth 0 removes it.
  m_World.WriteFailNthSet(m_Base, 3, 1, FS_SYS_ERROR_WRITE_FAULT);
  // hExt has already written once, yet this write is number 1 for the new fault.
  EXPECT_FALSE(Write(hExt, Extended({0xFF, 2})));
  EXPECT_EQ(static_cast<uint32_t>(FS_SYS_ERROR_WRITE_FAULT), FSPlatformLastErrorGet());
  // The call after this one takes it back, so the second of the three writes below passes.
  m_World.WriteFailNthSet(m_Base, 1, 2, FS_SYS_ERROR_GEN_FAILURE);
  m_World.WriteFailNthSet(m_Base, 1, 0, FS_SYS_ERROR_GEN_FAILURE);
  for (uint8_t i = 0; i < 3; ++i) EXPECT_TRUE(Write(hMain, Ordinary({0x01, i})));
  m_Io.FileClose(hMain);
  m_Io.FileClose(hExt);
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
  // Closing the bracket does not make the driver forget: Second is still the device it names
  // below.
  ASSERT_TRUE(Write(hSecond, kCloseBracket));

  // Reports that only look like a bracket do not count: not on the main
  // collection, not all 0xFF.
  std::vector<uint8_t> Almost(kOpenBracket);
  Almost[7] = 0xFE;
  // 64 bytes of 0xFF on collection 3, then a main report whose last byte is 0xFE. Neither moves
  // the driver from Second to the base.
  ASSERT_TRUE(Write(hFirstExt, std::vector<uint8_t>(64, 0xFF)));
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
  // The device each of the five requests was about: none before a bracket, Second twice, then the
  // base twice. The first failed for want of a device and the last for its small buffer, though
  // that one still names the base. So entries 0 and 4 are the failed ones.
  const int Devices[] = {-1, Second, Second, m_Base, m_Base};
  for (size_t i = 0; i < Log.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(i, Log[i].Sequence);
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
  // The handler calls back into the world, so the world has to allow that while it serves a
  // request.
  m_World.FilterDriverReloadHandlerSet([&](uint32_t Code, int Device) {
    Reloads.emplace_back(Code, Device);
    // What a driver does on a reload: it may touch the registry.
    m_World.HardwareDwordSet(Device, FSWideFromUtf8("WheelType"), 15);
  });
  FS_HANDLE hMain = OpenCollection(m_Base, 1);
  // Gives the driver its device: the handler and the log are told m_Base because of this write.
  ASSERT_TRUE(Write(hMain, kOpenBracket));
  FS_HANDLE hDriver = OpenDriver();
  // Not 0 at the start, so the requests have to set it to 0 themselves, the refused one included.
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
  // Only the two reload codes reached the handler; the refused code shows up in the driver's log
  // alone, as its third entry.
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

TEST_F(FSSimFileIoTest, AFilterDriverRequestCanBeMadeToFailByCode) {
  int ReloadsHandled = 0;
  m_World.FilterDriverReloadHandlerSet([&](uint32_t, int) { ++ReloadsHandled; });
  FS_HANDLE hMain = OpenCollection(m_Base, 1);
  ASSERT_TRUE(Write(hMain, kOpenBracket));
  FS_HANDLE hDriver = OpenDriver();
  // Without a count the fault takes one request; with a count of 2 it takes two. Each code has its
  // own fault and they run down apart: the key request fails once, the wheel reload twice, and the
  // pedal reload is untouched.
  m_World.FilterDriverFaultSet(FS_SIM_IOCTL_HARDWARE_KEY_GET, FS_SYS_ERROR_GEN_FAILURE);
  m_World.FilterDriverFaultSet(FS_SIM_IOCTL_WHEEL_SETTINGS_RELOAD, FS_SYS_ERROR_NOT_SUPPORTED, 2);
  const struct {
    uint32_t Code;
    uint32_t Error;  // 0: the request succeeds
  } kRequests[] = {
      {FS_SIM_IOCTL_PEDAL_SETTINGS_RELOAD, 0},  // not aimed at
      {FS_SIM_IOCTL_HARDWARE_KEY_GET, FS_SYS_ERROR_GEN_FAILURE},
      {FS_SIM_IOCTL_WHEEL_SETTINGS_RELOAD, FS_SYS_ERROR_NOT_SUPPORTED},
      {FS_SIM_IOCTL_HARDWARE_KEY_GET, 0},
      {FS_SIM_IOCTL_WHEEL_SETTINGS_RELOAD, FS_SYS_ERROR_NOT_SUPPORTED},
      {FS_SIM_IOCTL_WHEEL_SETTINGS_RELOAD, 0},
  };
  for (const auto& Entry : kRequests) {
    SCOPED_TRACE(testing::Message() << std::hex << Entry.Code << " " << Entry.Error);
    FSPlatformLastErrorSet(0);
    // The key request needs an output buffer and so goes through KeyAsk, where empty text means
    // failure; the reloads pass no buffers.
    const bool bDone = Entry.Code == FS_SIM_IOCTL_HARDWARE_KEY_GET ? !KeyAsk(hDriver).empty()
                                                                  : Request(hDriver, Entry.Code);
    EXPECT_EQ(Entry.Error == 0, bDone);
    if (Entry.Error != 0) {
      EXPECT_EQ(Entry.Error, FSPlatformLastErrorGet());
    }
  }
  // The two are the pedal reload and the last wheel reload.
  EXPECT_EQ(2, ReloadsHandled);  // a failed reload is no reload
  const auto Log = m_World.FilterDriverLogGet();
  // All six requests are logged; a failed one keeps its error and the device it was about.
  ASSERT_EQ(6u, Log.size());
  EXPECT_EQ(static_cast<uint32_t>(FS_SYS_ERROR_GEN_FAILURE), Log[1].Error);
  EXPECT_EQ(m_Base, Log[1].Device);

  // For ever, until removed.
  m_World.FilterDriverFaultSet(FS_SIM_IOCTL_PEDAL_SETTINGS_RELOAD, FS_SYS_ERROR_GEN_FAILURE,
                               FS_SIM_FAULT_ALWAYS);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(Request(hDriver, FS_SIM_IOCTL_PEDAL_SETTINGS_RELOAD));
  // An error of 0 takes the fault off.
  m_World.FilterDriverFaultSet(FS_SIM_IOCTL_PEDAL_SETTINGS_RELOAD, 0);
  EXPECT_TRUE(Request(hDriver, FS_SIM_IOCTL_PEDAL_SETTINGS_RELOAD));
  m_Io.FileClose(hDriver);
  m_Io.FileClose(hMain);
}

TEST_F(FSSimFileIoTest, AbsentFilterDriverDoesNotOpen) {
  m_World.FilterDriverPresentSet(false);
  EXPECT_FALSE(m_World.FilterDriverPresentGet());
  FSPlatformLastErrorSet(0);
  EXPECT_EQ(FS_SYS_INVALID_HANDLE_VALUE, OpenDriver());
  EXPECT_EQ(static_cast<uint32_t>(FS_SYS_ERROR_FILE_NOT_FOUND), FSPlatformLastErrorGet());
  // The refused open is logged as an open, while the driver's own log stays empty because no
  // request reached it.
  const auto Opens = m_World.OpenLogGet();
  ASSERT_EQ(1u, Opens.size());
  EXPECT_FALSE(Opens[0].bSucceeded);
  EXPECT_TRUE(m_World.FilterDriverLogGet().empty());
  // Back again, and the path matches without regard to case.
  m_World.FilterDriverPresentSet(true);
  FS_HANDLE hDriver = Open(FSWideFromUtf8("\\\\.\\dazovuzazov"), 0);
  EXPECT_NE(FS_SYS_INVALID_HANDLE_VALUE, hDriver);
  // Entry 1 is this open, entry 0 the refused one. The driver is logged as collection 0, which no
  // real collection uses, as they count from 1.
  EXPECT_EQ(0, m_World.OpenLogGet()[1].Collection);
  m_Io.FileClose(hDriver);
}

TEST_F(FSSimFileIoTest, ABlockedReadOrWriteEndsWhenItsHandleOrDeviceGoes) {
  // A read waits for a report; a write waits while writes are blocked.
  enum FS_END { FS_END_DONE, FS_END_CANCEL, FS_END_CLOSE, FS_END_UNPLUG };
  // Each case starts one call that blocks, ends it in one way and checks what the blocked call
  // itself returns. Cancel and close both give OPERATION_ABORTED, while unplugging gives
  // DEVICE_NOT_CONNECTED.
  const struct {
    const char* Name;
    bool bRead;
    FS_END End;
    uint32_t Error;  // 0: it succeeds
  } kCases[] = {
      {"read, report sent", true, FS_END_DONE, 0},
      {"read, cancelled", true, FS_END_CANCEL, FS_SYS_ERROR_OPERATION_ABORTED},
      {"read, closed", true, FS_END_CLOSE, FS_SYS_ERROR_OPERATION_ABORTED},
      {"read, unplugged", true, FS_END_UNPLUG, FS_SYS_ERROR_DEVICE_NOT_CONNECTED},
      {"write, fault cleared", false, FS_END_DONE, 0},
      {"write, cancelled", false, FS_END_CANCEL, FS_SYS_ERROR_OPERATION_ABORTED},
      {"write, closed", false, FS_END_CLOSE, FS_SYS_ERROR_OPERATION_ABORTED},
      {"write, unplugged", false, FS_END_UNPLUG, FS_SYS_ERROR_DEVICE_NOT_CONNECTED},
  };
  const std::vector<uint8_t> kWritten = Ordinary({0x01, 0x42});
  for (const auto& Case : kCases) {
    SCOPED_TRACE(Case.Name);
    // An earlier case may have left the base unplugged, and then no collection of it would open.
    m_World.DevicePresentSet(m_Base, true);
    m_World.ReadLogClear();
    m_World.WriteLogClear();
    const int Collection = Case.bRead ? 3 : 1;
    FS_HANDLE hFile = OpenCollection(m_Base, Collection);
    // A second handle on the same collection, which shows that a cancel reaches only the handle it
    // is given.
    FS_HANDLE hOther = OpenCollection(m_Base, Collection);
    // Set before the thread starts, so that its write is sure to be held. A read needs no such
    // block, as an empty queue holds it.
    m_World.WritesBlockSet(m_Base, !Case.bRead);
    std::unique_ptr<FSSimIoThread> pCall(Case.bRead ? new FSSimIoThread(m_Io, hFile, 64)
                                                    : new FSSimIoThread(m_Io, hFile, kWritten));
    if (Case.bRead) {
      // The call has to be waiting before it is ended. A cancel that came too early would find
      // nothing to cancel, and the call would then wait on with nothing left to end it.
      ASSERT_TRUE(m_World.ReadPendingWait(m_Base, 3, kWaitMs));
      EXPECT_EQ(1, m_World.ReadsPendingGet(m_Base, 3));
    } else {
      ASSERT_TRUE(m_World.WritesWaitingWait(m_Base, 1, kWaitMs));
    }
    switch (Case.End) {
      case FS_END_DONE:
        if (Case.bRead) {
          EXPECT_FALSE(m_World.InputReportAdd(m_Base, 4, {0x01}));  // no such collection
          ASSERT_TRUE(m_World.InputReportAdd(m_Base, 3, {0xFF, 0x05, 0x07}));
        } else {
          m_World.WritesBlockSet(m_Base, false);
        }
        break;
      case FS_END_CANCEL:
        EXPECT_FALSE(m_Io.FileCancelIo(hOther));  // nothing waits there
        EXPECT_TRUE(m_Io.FileCancelIo(hFile));
        break;
      case FS_END_CLOSE: EXPECT_TRUE(m_Io.FileClose(hFile)); break;
      case FS_END_UNPLUG: m_World.DevicePresentSet(m_Base, false); break;
    }
    pCall->Join();
    // Lifted before the checks go on, since the write that follows a cancel below would otherwise
    // be held too.
    m_World.WritesBlockSet(m_Base, false);
    EXPECT_EQ(Case.Error == 0, pCall->m_bDone);
    EXPECT_EQ(Case.Error, pCall->m_Error);
    EXPECT_EQ(0, m_World.ReadsPendingGet(m_Base, 3));
    EXPECT_EQ(0, m_World.WritesWaitingGet(m_Base));
    if (Case.bRead) {
      // Every read that ends is logged.
      const std::vector<FS_SIM_READ> Reads = m_World.ReadLogGet();
      ASSERT_EQ(1u, Reads.size());
      EXPECT_EQ(hFile, Reads[0].Handle);
      EXPECT_EQ(3, Reads[0].Collection);
      EXPECT_EQ(Case.Error, Reads[0].Error);
      if (Case.Error == 0) {
        EXPECT_EQ(64u, pCall->m_Count);
        EXPECT_EQ(Extended({0xFF, 0x05, 0x07}), Reads[0].Bytes);
        EXPECT_EQ(Extended({0xFF, 0x05, 0x07}), pCall->m_Buffer);
      }
    } else {
      // Only a write that went through is.
      EXPECT_EQ(Case.Error == 0 ? 1u : 0u, m_World.WriteLogGet().size());
    }
    // A cancel ends only what waited then, not the next call.
    if (Case.End == FS_END_CANCEL) {
      if (Case.bRead) {
        ASSERT_TRUE(m_World.InputReportAdd(m_Base, 3, {0xFF, 0x02}));
        // The report is queued before this read, so the read does not block the test's own thread.
        EXPECT_EQ(Extended({0xFF, 0x02}), Read(hFile));
      } else {
        EXPECT_TRUE(Write(hFile, kWritten));
      }
    }
    // In the close case hFile has already been given back and is no longer a valid handle.
    if (Case.End != FS_END_CLOSE) m_Io.FileClose(hFile);
    m_Io.FileClose(hOther);
  }
  // An unplugged device accepts nothing more, and what its handles had not
  // read is gone.
  EXPECT_FALSE(m_World.InputReportAdd(m_Base, 3, {0xFF}));
  FS_HANDLE hPedals = OpenCollection(m_Pedals, 1);
  ASSERT_TRUE(m_World.InputReportAdd(m_Pedals, 1, {0x00, 0x01}));
  m_World.DevicePresentSet(m_Pedals, false);
  // The report queued just before went with the device, so the read below fails with
  // DEVICE_NOT_CONNECTED and does not hand it over.
  EXPECT_EQ(0u, m_World.HandleReportsQueuedGet(hPedals));
  EXPECT_TRUE(Read(hPedals).empty());
  EXPECT_EQ(static_cast<uint32_t>(FS_SYS_ERROR_DEVICE_NOT_CONNECTED), FSPlatformLastErrorGet());
  m_Io.FileClose(hPedals);
}

// The hazard of a handle opened without overlapped I/O: a write waits for
// the read pending on the same handle, and goes only when that read ends.
// Another handle, or the option off, writes at once.
TEST_F(FSSimFileIoTest, SerializingHandlesHoldAWriteBehindTheReadPendingOnTheSameHandle) {
  const std::vector<uint8_t> kWritten = Extended({0xFF, 0x11});
  FS_HANDLE hFile = OpenCollection(m_Base, 3);
  FS_HANDLE hOther = OpenCollection(m_Base, 3);
  // Nothing is queued on hFile, so this read stays pending while the writes below are tried.
  FSSimIoThread Reader(m_Io, hFile, 64);
  ASSERT_TRUE(m_World.ReadPendingWait(m_Base, 3, kWaitMs));

  // Without the option the write goes past the pending read.
  EXPECT_TRUE(Write(hFile, kWritten));
  EXPECT_EQ(1u, m_World.WriteLogCountGet());

  // Turned on while the read is already pending, and it applies to that read: the next write on
  // hFile has to wait.
  m_World.HandlesSerializeSet(m_Base, true);
  EXPECT_TRUE(Write(hOther, kWritten));  // no read pends on that handle
  FSSimIoThread Writer(m_Io, hFile, kWritten);
  ASSERT_TRUE(m_World.WritesWaitingWait(m_Base, 1, kWaitMs));
  // The two are the write made before the option and the one on hOther; the third is still held
  // and so not logged.
  EXPECT_EQ(2u, m_World.WriteLogCountGet());
  EXPECT_EQ(1, m_World.ReadsPendingGet(m_Base, 3));

  // The read ends with a report; then the write goes.
  ASSERT_TRUE(m_World.InputReportAdd(m_Base, 3, {0xFF, 0x03}));
  Reader.Join();
  Writer.Join();
  EXPECT_TRUE(Reader.m_bDone);
  EXPECT_TRUE(Writer.m_bDone) << Writer.m_Error;
  EXPECT_EQ(kWritten.size(), Writer.m_Count);
  const std::vector<FS_SIM_WRITE> Writes = m_World.WriteLogGet();
  ASSERT_EQ(3u, Writes.size());
  // Index 2 is the held write, logged after the two that went at once.
  EXPECT_EQ(hFile, Writes[2].Handle);
  EXPECT_EQ(0, m_World.WritesWaitingGet(m_Base));

  // A write held so is ended by a cancel of its handle, as a blocked one is.
  FSSimIoThread Held(m_Io, hFile, 64);
  ASSERT_TRUE(m_World.ReadPendingWait(m_Base, 3, kWaitMs));
  // The read has to be pending before this write starts, or the write would find nothing to wait
  // behind and would go at once.
  FSSimIoThread Cancelled(m_Io, hFile, kWritten);
  ASSERT_TRUE(m_World.WritesWaitingWait(m_Base, 1, kWaitMs));
  // One cancel ends both calls on the handle, the pending read and the write behind it. The write
  // is never sent, so the count stays at 3.
  EXPECT_TRUE(m_Io.FileCancelIo(hFile));
  Held.Join();
  Cancelled.Join();
  EXPECT_FALSE(Cancelled.m_bDone);
  EXPECT_EQ(FS_SYS_ERROR_OPERATION_ABORTED, Cancelled.m_Error);
  EXPECT_EQ(3u, m_World.WriteLogCountGet());
  m_Io.FileClose(hFile);
  m_Io.FileClose(hOther);
}

TEST_F(FSSimFileIoTest, EveryHandleOfACollectionGetsEachReportSentAfterItOpened) {
  FS_HANDLE hMain = OpenCollection(m_Base, 1);
  FS_HANDLE hExt1 = OpenCollection(m_Base, 3);
  // Nobody hears a report sent before the handle opened.
  ASSERT_TRUE(m_World.InputReportAdd(m_Base, 3, {0xFF, 0}));
  // hExt1 was open for the first report and hExt2 was not, so after the two reports that follow
  // they hold 3 and 2.
  FS_HANDLE hExt2 = OpenCollection(m_Base, 3);
  ASSERT_TRUE(m_World.InputReportAdd(m_Base, 3, {0xFF, 1, 0xA1}));
  ASSERT_TRUE(m_World.InputReportAdd(m_Base, 3, {0xFF, 2}));
  ASSERT_TRUE(m_World.InputReportAdd(m_Base, 1, {0x01, 9}));
  EXPECT_EQ(3u, m_World.HandleReportsQueuedGet(hExt1));
  EXPECT_EQ(2u, m_World.HandleReportsQueuedGet(hExt2));
  // Not the sum over the handles, which would be 5, but as many as the fuller one holds. Later,
  // with hExt2 empty and one report left on hExt1, it is 1.
  EXPECT_EQ(3u, m_World.InputReportsQueuedGet(m_Base, 3));

  // Each handle reads its own copies, oldest first.
  EXPECT_EQ(Extended({0xFF, 1, 0xA1}), Read(hExt2));
  // hExt2 has already taken report 1, yet hExt1 still starts with report 0: reading from one
  // handle's queue leaves the other's alone.
  EXPECT_EQ(Extended({0xFF, 0}), Read(hExt1));
  EXPECT_EQ(Extended({0xFF, 1, 0xA1}), Read(hExt1));
  EXPECT_EQ(Extended({0xFF, 2}), Read(hExt2));
  EXPECT_EQ(Ordinary({0x01, 9}), Read(hMain));
  EXPECT_EQ(0u, m_World.HandleReportsQueuedGet(hExt2));
  EXPECT_EQ(1u, m_World.InputReportsQueuedGet(m_Base, 3));
  // No handle open on a collection: the report reaches nobody, and a
  // handle opened afterwards finds nothing.
  ASSERT_TRUE(m_World.InputReportAdd(m_Base, 2, {0x02}));
  FS_HANDLE hCol2 = OpenCollection(m_Base, 2);
  EXPECT_EQ(0u, m_World.HandleReportsQueuedGet(hCol2));

  FS_HANDLE hDriver = OpenDriver();
  // Fails at once, where a collection's handle with nothing queued would block.
  EXPECT_TRUE(Read(hDriver).empty());
  EXPECT_EQ(static_cast<uint32_t>(FS_SYS_ERROR_INVALID_FUNCTION), FSPlatformLastErrorGet());
  for (FS_HANDLE hFile : {hMain, hExt1, hExt2, hCol2, hDriver}) m_Io.FileClose(hFile);
}

TEST_F(FSSimFileIoTest, AFullRingDropsItsOldestReportAndCountsIt) {
  // Opened before the capacity changes, so it keeps a ring of the default size.
  FS_HANDLE hDefault = OpenCollection(m_Pedals, 1);
  m_World.InputRingCapacitySet(4);  // for handles opened from now on
  FS_HANDLE hSmall = OpenCollection(m_Pedals, 1);
  // Three more than the default ring holds: hDefault loses reports 0, 1 and 2 and starts at 3,
  // while hSmall keeps just the last four. The index travels in one byte, so kSent must not go
  // past 256.
  const size_t kSent = FS_SIM_INPUT_RING_CAPACITY_DEFAULT + 3;
  for (size_t i = 0; i < kSent; ++i)
    ASSERT_TRUE(m_World.InputReportAdd(m_Pedals, 1, {0x00, static_cast<uint8_t>(i)}));
  EXPECT_EQ(FS_SIM_INPUT_RING_CAPACITY_DEFAULT, m_World.HandleReportsQueuedGet(hDefault));
  EXPECT_EQ(3u, m_World.HandleReportsDroppedGet(hDefault));
  EXPECT_EQ(4u, m_World.HandleReportsQueuedGet(hSmall));
  EXPECT_EQ(kSent - 4, m_World.HandleReportsDroppedGet(hSmall));
  EXPECT_EQ(3, Read(hDefault)[1]);
  for (size_t i = kSent - 4; i < kSent; ++i) EXPECT_EQ(i, Read(hSmall)[1]);
  EXPECT_EQ(0u, m_World.HandleReportsQueuedGet(hSmall));
  m_Io.FileClose(hDefault);
  m_Io.FileClose(hSmall);
}

TEST_F(FSSimFileIoTest, ARateLimitedDeviceTakesOneReportPerSlotAndCollection) {
  m_World.RateLimitSet(m_Base, FS_SIM_FULL_SPEED_REPORTS_PER_SECOND);
  FS_HANDLE hMain = OpenCollection(m_Base, 1);
  for (uint8_t i = 0; i < 10; ++i) ASSERT_TRUE(Write(hMain, Ordinary({0x01, i})));
  const std::vector<FS_SIM_WRITE> Log = m_World.WriteLogGet(m_Base, 1);
  ASSERT_EQ(10u, Log.size());
  // Ten writes leave nine gaps. Each has only a lower bound, as a busy machine may take longer but
  // a write must not go early.
  for (size_t i = 1; i < Log.size(); ++i)
    EXPECT_GE(Log[i].TimeMicroseconds - Log[i - 1].TimeMicroseconds, 1000u) << i;

  // Waiting for its slot, a write ends when the device is unplugged.
  m_World.RateLimitSet(m_Base, 1);  // one slot a second
  // Takes a slot, so the writer started next has to wait for the following one, long enough to be
  // unplugged meanwhile.
  ASSERT_TRUE(Write(hMain, Ordinary({0x01, 0x20})));
  FSSimIoThread Writer(m_Io, hMain, Ordinary({0x01, 0x21}));
  ASSERT_TRUE(m_World.WritesWaitingWait(m_Base, 1, kWaitMs));
  m_World.DevicePresentSet(m_Base, false);
  Writer.Join();
  EXPECT_FALSE(Writer.m_bDone);
  EXPECT_EQ(static_cast<uint32_t>(FS_SYS_ERROR_DEVICE_NOT_CONNECTED), Writer.m_Error);
  // Ten from the first part and the one that took the slot; the write that was still waiting is
  // not logged.
  EXPECT_EQ(11u, m_World.WriteLogGet(m_Base, 1).size());
  m_Io.FileClose(hMain);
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
  // A reload is for the device last bracketed, so the base has to be bracketed before the driver
  // is asked.
  ASSERT_TRUE(Write(hMain, kOpenBracket));
  FS_HANDLE hDriver = OpenDriver();
  // Neither the key request nor the pedal reload writes the values.
  EXPECT_FALSE(KeyAsk(hDriver).empty());
  ASSERT_TRUE(Request(hDriver, FS_SIM_IOCTL_PEDAL_SETTINGS_RELOAD));
  EXPECT_FALSE(m_World.HardwareDwordGet(m_Base, WheelType, &Value));

  ASSERT_TRUE(Request(hDriver, FS_SIM_IOCTL_WHEEL_SETTINGS_RELOAD));
  ASSERT_TRUE(m_World.HardwareDwordGet(m_Base, WheelType, &Value));
  // The later of the two values set for the reload has won. The waiting list is empty after it, so
  // the next reload has nothing to put over the 9 set below.
  EXPECT_EQ(16u, Value);
  EXPECT_TRUE(m_World.HardwareValuesOnReloadGet(m_Base).empty());
  // Only the first reload: a later one leaves the key as it is.
  m_World.HardwareDwordSet(m_Base, WheelType, 9);
  ASSERT_TRUE(Request(hDriver, FS_SIM_IOCTL_WHEEL_SETTINGS_RELOAD));
  ASSERT_TRUE(m_World.HardwareDwordGet(m_Base, WheelType, &Value));
  EXPECT_EQ(9u, Value);
  // A reload for another device writes nothing of this one's.
  m_World.HardwareDwordOnReloadSet(m_Pedals, WheelType, 1);
  // The last bracket was the base's, so this reload is the base's too and the pedals' value does
  // not appear.
  ASSERT_TRUE(Request(hDriver, FS_SIM_IOCTL_WHEEL_SETTINGS_RELOAD));
  EXPECT_FALSE(m_World.HardwareDwordGet(m_Pedals, WheelType, &Value));
  m_Io.FileClose(hDriver);
  m_Io.FileClose(hMain);
}

}  // namespace

// Each case leaves one read pending, applies what would normally end it, then does what Then says;
// the error shows which of the two counted. With IGNORE_CANCEL a close or an unplug still ends the
// read by itself. With NEVER the read outlives an unplug as well and takes a report once the
// device is back.
TEST_F(FSSimFileIoTest, AReadCanBeMadeToIgnoreCancelOrEverythingThatEndsIt) {
  // What ends the read first, and what is done after it: a read that the
  // first ignored is still waiting, so what comes after decides.
  enum FS_END { FS_END_CANCEL, FS_END_CLOSE, FS_END_UNPLUG };
  enum FS_THEN { FS_THEN_NOTHING, FS_THEN_REPORT, FS_THEN_REPLUG_REPORT, FS_THEN_FAULT_CLEARED };
  const struct {
    const char* Name;
    FS_SIM_READ_END Fault;
    FS_END End;
    FS_THEN Then;
    uint32_t Error;  // 0: the report is read
  } kCases[] = {
      {"ignores cancel: cancelled", FS_SIM_READ_END_IGNORE_CANCEL, FS_END_CANCEL, FS_THEN_REPORT,
       0},
      {"ignores cancel: cancelled, fault cleared", FS_SIM_READ_END_IGNORE_CANCEL, FS_END_CANCEL,
       FS_THEN_FAULT_CLEARED, FS_SYS_ERROR_OPERATION_ABORTED},
      {"ignores cancel: closed", FS_SIM_READ_END_IGNORE_CANCEL, FS_END_CLOSE, FS_THEN_NOTHING,
       FS_SYS_ERROR_OPERATION_ABORTED},
      {"ignores cancel: unplugged", FS_SIM_READ_END_IGNORE_CANCEL, FS_END_UNPLUG, FS_THEN_NOTHING,
       FS_SYS_ERROR_DEVICE_NOT_CONNECTED},
      {"never ends: cancelled", FS_SIM_READ_END_NEVER, FS_END_CANCEL, FS_THEN_REPORT, 0},
      {"never ends: unplugged", FS_SIM_READ_END_NEVER, FS_END_UNPLUG, FS_THEN_REPLUG_REPORT, 0},
      {"never ends: closed, fault cleared", FS_SIM_READ_END_NEVER, FS_END_CLOSE,
       FS_THEN_FAULT_CLEARED, FS_SYS_ERROR_OPERATION_ABORTED},
  };
  const std::vector<uint8_t> kReport = Extended({0xFF, 0x03, 0x09});
  for (const auto& Case : kCases) {
    SCOPED_TRACE(Case.Name);
    m_World.DevicePresentSet(m_Base, true);
    // Set before the read starts, so that it is in force when the cancel, close or unplug comes.
    m_World.ReadsEndSet(m_Base, Case.Fault);
    // The read log is not cleared between cases, so the check below compares with the count from
    // before this read.
    const uint64_t ReadsBefore = m_World.ReadLogCountGet();
    FS_HANDLE hFile = OpenCollection(m_Base, 3);
    FSSimIoThread Call(m_Io, hFile, 64);
    ASSERT_TRUE(m_World.ReadPendingWait(m_Base, 3, kWaitMs));
    switch (Case.End) {
      // The cancel is taken: a read was pending.
      case FS_END_CANCEL: EXPECT_TRUE(m_Io.FileCancelIo(hFile)); break;
      case FS_END_CLOSE: EXPECT_TRUE(m_Io.FileClose(hFile)); break;
      case FS_END_UNPLUG: m_World.DevicePresentSet(m_Base, false); break;
    }
    switch (Case.Then) {
      case FS_THEN_NOTHING: break;
      // The ignored cancel left the read waiting, and this report completes it with no error.
      case FS_THEN_REPORT: ASSERT_TRUE(m_World.InputReportAdd(m_Base, 3, kReport)); break;
      case FS_THEN_REPLUG_REPORT:
        // The read stayed pending through the unplug, so a report sent after the return still
        // reaches it on the old handle.
        m_World.DevicePresentSet(m_Base, true);
        ASSERT_TRUE(m_World.InputReportAdd(m_Base, 3, kReport));
        break;
      case FS_THEN_FAULT_CLEARED:
        // Nothing ended it yet: every read that ends is logged.
        EXPECT_EQ(ReadsBefore, m_World.ReadLogCountGet());
        // The cancel or close was put off, not lost: once the fault is off it takes effect, and
        // the read ends with OPERATION_ABORTED without a further call.
        m_World.ReadsEndSet(m_Base, FS_SIM_READ_END_NORMAL);
        break;
    }
    Call.Join();
    m_World.ReadsEndSet(m_Base, FS_SIM_READ_END_NORMAL);
    EXPECT_EQ(Case.Error, Call.m_Error);
    if (Case.Error == 0) {
      EXPECT_EQ(kReport, Call.m_Buffer);
    }
    EXPECT_EQ(0, m_World.ReadsPendingGet(m_Base, 3));
    if (Case.End != FS_END_CLOSE) m_Io.FileClose(hFile);
  }
}
