/*
 * Tests the channel that writes 64-byte records to a simulated USB HID device and reads its input
 * reports. Byte 0 of a record picks the route: 0xFF sends a whole report to the extended
 * collection, the other values tried here send eight bytes to the main one. With the extended
 * collection, a channel makes three opens in a fixed order, main, extended for writing, extended
 * for reading, and the tests match logged handles to it. Records go out directly through Write or
 * through a queue and an output thread, which destruction stops before closing the handles.
 */
#include "transport/FSWinCmdUsbHid.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/FSTrace.h"
#include "platform/FSPlatformSync.h"
#include "platform/FSWideString.h"
#include "support/FSSimFixture.h"

namespace {

constexpr uint32_t kWaitMs = 10000;
constexpr uint16_t kBase = 0x0006;    // wheel base with the extended collection
constexpr uint16_t kPedals = 0x6205;  // one collection

// The race detector makes every memory access and lock many times slower;
// there the stress runs with a quarter of the records, everywhere else with
// the full count.
#if defined(__SANITIZE_THREAD__)
constexpr uint32_t kStressRecordsPerThread = 25000;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
// The feature test has an #if of its own because a preprocessor that lacks __has_feature could not
// parse the call, even behind a defined() check on the same line.
constexpr uint32_t kStressRecordsPerThread = 25000;
#else
constexpr uint32_t kStressRecordsPerThread = 100000;
#endif
#else
constexpr uint32_t kStressRecordsPerThread = 100000;
#endif

// The channel is given up through Destroy rather than delete. That also ends its output thread, so
// a reset or the end of a scope waits for that thread.
struct FSChannelDestroy {
  void operator()(FSWinCmdUsbHid* pChannel) const { pChannel->Destroy(); }
};
typedef std::unique_ptr<FSWinCmdUsbHid, FSChannelDestroy> FSChannelPtr;

// Gives each byte after the first its own value, 0x10 + i, so byte 7 is 0x17 and byte 63 is 0x4F.
// None of these is zero, so padding zeros and shifted bytes stand out in a comparison.
FS_HID_COMMAND Record(uint8_t b0) {
  FS_HID_COMMAND Command;
  for (int i = 0; i < 64; ++i) Command.u.Raw[i] = static_cast<uint8_t>(0x10 + i);
  Command.u.Raw[0] = b0;
  return Command;
}

std::vector<uint8_t> Bytes(const FS_HID_COMMAND& Command, size_t From, size_t To) {
  return std::vector<uint8_t>(Command.u.Raw + From, Command.u.Raw + To);
}

FSWString Upper(FSWString Text) {
  for (FS_WCHAR& Character : Text)
    if (Character >= u'a' && Character <= u'z') Character = static_cast<FS_WCHAR>(Character - 32);
  return Text;
}

class FSWinCmdUsbHidTest : public FSSimFixture {
 protected:
  FSChannelPtr Open(int Device, bool bExt) {
    return Open(m_pWorld->InterfacePathGet(Device, 1), bExt);
  }
  FSChannelPtr Open(const FSWString& Link, bool bExt) {
    return FSChannelPtr(new FSWinCmdUsbHid(nullptr, Link.c_str(), bExt));
  }
  // The handle that the n-th open of the world made.
  FS_HANDLE Opened(size_t n) const {
    // Counts from the last OpenLogClear: 0 is the main handle, 1 the extended handle for writes
    // and 2 the one for reads. With fewer opens the answer is nullptr.
    const std::vector<FS_SIM_OPEN> Opens = m_pWorld->OpenLogGet();
    return n < Opens.size() ? Opens[n].Handle : nullptr;
  }
};

TEST_F(FSWinCmdUsbHidTest, OrdinaryRecordsPutEightBytesOnTheMainCollectionWithTheReportId) {
  const struct {
    uint16_t ProductId;
    uint8_t Byte0;
    uint32_t Length;
    uint8_t ReportId;
  } kCases[] = {
      {kBase, 0x00, 64, 0x01}, {kBase, 0x01, 8, 0x01},   {kBase, 0x42, 0, 0x01},
      {kPedals, 0x00, 64, 0x00}, {kPedals, 0x01, 3, 0x00}, {kPedals, 0xFE, 200, 0x00},
  };
  // The length given plays no part for these records: 0, 3 and 200 put eight bytes on the device
  // just as 64 does. Byte 0 is overwritten with the report id, so {kPedals, 0xFE, 200} goes out as
  // 0x00 followed by 0x11 to 0x17.
  for (const auto& Case : kCases) {
    SCOPED_TRACE(testing::Message() << "product " << Case.ProductId << " byte 0 "
                                    << int(Case.Byte0) << " length " << Case.Length);
    m_pWorld->WriteLogClear();
    m_pWorld->OpenLogClear();
    const int Device = m_pWorld->DeviceAdd(Case.ProductId);
    FSChannelPtr pChannel = Open(Device, Case.ProductId == kBase);
    FS_HID_COMMAND Command = Record(Case.Byte0);
    const FS_HID_COMMAND Original = Command;
    uint32_t Written = 0;
    ASSERT_TRUE(pChannel->Write(&Command, Case.Length, &Written, nullptr));
    EXPECT_EQ(8u, Written);
    EXPECT_EQ(Case.ReportId, Command.u.Raw[0]);  // replaced in place
    EXPECT_EQ(Bytes(Original, 1, 64), Bytes(Command, 1, 64));

    const std::vector<FS_SIM_WRITE> Log = m_pWorld->WriteLogGet();
    ASSERT_EQ(1u, Log.size());
    EXPECT_EQ(FS_SIM_COLLECTION_MAIN, Log[0].Collection);
    EXPECT_EQ(Opened(0), Log[0].Handle);
    std::vector<uint8_t> Expected = Bytes(Original, 0, 8);
    Expected[0] = Case.ReportId;
    EXPECT_EQ(Expected, Log[0].Bytes);
  }
}

TEST_F(FSWinCmdUsbHidTest, ExtendedRecordsGoToTheFirstExtendedHandleAsWholeReports) {
  const int Device = m_pWorld->DeviceAdd(kBase);
  FSChannelPtr pChannel = Open(Device, true);
  // The caller's bytes go out unchanged; a shorter record is padded with
  // zeros to the 64 bytes the collection takes.
  for (uint32_t Length : {64u, 1u, 33u}) {
    SCOPED_TRACE(Length);
    m_pWorld->WriteLogClear();
    FS_HID_COMMAND Command = Record(0xFF);
    const FS_HID_COMMAND Original = Command;
    uint32_t Written = 0;
    ASSERT_TRUE(pChannel->Write(&Command, Length, &Written, nullptr));
    EXPECT_EQ(64u, Written);
    EXPECT_EQ(0, std::memcmp(&Original, &Command, sizeof(Command)));
    const std::vector<FS_SIM_WRITE> Log = m_pWorld->WriteLogGet();
    ASSERT_EQ(1u, Log.size());
    EXPECT_EQ(FS_SIM_COLLECTION_EXTENDED, Log[0].Collection);
    EXPECT_EQ(Opened(1), Log[0].Handle);
    // For a length of 33 this is bytes 0 to 32 of the record followed by 31 zeros; Written still
    // reports 64.
    std::vector<uint8_t> Expected = Bytes(Original, 0, Length);
    Expected.resize(64, 0);
    EXPECT_EQ(Expected, Log[0].Bytes);
  }
}

TEST_F(FSWinCmdUsbHidTest, ExtendedLengthsOutsideTheRecordAndNullBuffersAreRefused) {
  const int Device = m_pWorld->DeviceAdd(kBase);
  TraceMaskSet(FS_TRACE_FAILURE);  // before any thread runs
  FSChannelPtr pChannel = Open(Device, true);
  for (uint32_t Length : {0u, 65u, 4096u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(Length);
    TraceClear();
    // On the heap, so that the sanitizer build sees any read past it.
    std::unique_ptr<FS_HID_COMMAND> pCommand(new FS_HID_COMMAND(Record(0xFF)));
    // Starts at a value other than zero, so the check below shows that a refused write sets the
    // count itself.
    uint32_t Written = 77;
    EXPECT_FALSE(pChannel->Write(pCommand.get(), Length, &Written, nullptr));
    EXPECT_EQ(0u, Written);
    char Expected[96];
    std::snprintf(Expected, sizeof(Expected), "FSWinCmdUsbHid::Write failed! 0 == Length || 64 < Length:%u\n",
                  Length);
    EXPECT_EQ(std::vector<std::string>{Expected}, TraceLines());
  }
  EXPECT_TRUE(m_pWorld->WriteLogGet().empty());
  // Null buffers and records are refused as well.
  TraceClear();
  EXPECT_FALSE(pChannel->Write(nullptr, 64, nullptr, nullptr));
  EXPECT_FALSE(pChannel->Read(nullptr, 64, nullptr, nullptr, 0));
  EXPECT_FALSE(pChannel->HidSendCommand(nullptr));
  EXPECT_EQ((std::vector<std::string>{
                "FSWinCmdUsbHid::Write failed! NULL == pBuffer\n",
                "FWDeviceBaseWin::PrivateRead failed! NULL == pBuffer\n",
                "FSThreadOutputHandler::HidCommandSubmit failed! NULL == pCommand\n"}),
            TraceLines());
}

TEST_F(FSWinCmdUsbHidTest, HandlesThatDidNotOpenFailWithTheInvalidHandleMessage) {
  TraceMaskSet(FS_TRACE_FAILURE);
  const int Pedals = m_pWorld->DeviceAdd(kPedals);
  FS_SIM_DEVICE_DESC TwoCollections;
  TwoCollections.ProductId = kBase;
  TwoCollections.CollectionCount = 2;  // no col03 to open
  const int Base = m_pWorld->DeviceAdd(TwoCollections);
  uint8_t Buffer[64];
  uint32_t Count = 0;

  {
    SCOPED_TRACE("no extended collection asked for");
    FSChannelPtr pChannel = Open(Pedals, false);
    TraceClear();
    FS_HID_COMMAND Command = Record(0xFF);
    // Byte 0 of 0xFF asks for the extended collection; this channel did not open it, and the write
    // fails instead of falling back to the main handle.
    EXPECT_FALSE(pChannel->Write(&Command, 64, &Count, nullptr));
    EXPECT_EQ(std::vector<std::string>{"FSWinCmdUsbHid::Write failed! INVALID HANDLE!!\n"},
              TraceLines());
  }
  {
    SCOPED_TRACE("extended collection missing");
    TraceClear();
    // Both extended opens fail, yet the channel is built and its main handle stays usable, which
    // the read below relies on.
    FSChannelPtr pChannel = Open(Base, true);
    EXPECT_TRUE(TraceContains("FSWinCmdUsbHid::DeviceExtOpen Open 1 failed!\n"));
    EXPECT_TRUE(TraceContains("FSWinCmdUsbHid::DeviceExtOpen Open 2 failed!\n"));
    FS_HID_COMMAND Command = Record(0xFF);
    TraceClear();
    EXPECT_FALSE(pChannel->Write(&Command, 64, &Count, nullptr));
    EXPECT_EQ(std::vector<std::string>{"FSWinCmdUsbHid::Write failed! INVALID HANDLE!!\n"},
              TraceLines());
    // Reads fall back to the main collection.
    ASSERT_TRUE(m_pWorld->InputReportAdd(Base, 1, {0x01, 0x02, 0x03}));
    ASSERT_TRUE(pChannel->Read(Buffer, sizeof(Buffer), &Count, nullptr, 0));
    EXPECT_EQ(8u, Count);  // the main collection's input report
    EXPECT_EQ(std::vector<uint8_t>({0x01, 0x02, 0x03, 0, 0, 0, 0, 0}),
              std::vector<uint8_t>(Buffer, Buffer + 8));
  }
  {
    SCOPED_TRACE("main collection missing");
    TraceClear();
    // No device has this path, so even the main open fails; 2 in the trace is the Win32 code for a
    // file not found.
    FSChannelPtr pChannel = Open(FS_WTEXT("\\\\?\\hid#vid_0eb7&pid_0999#nothing"), false);
    EXPECT_EQ((std::vector<std::string>{
                  "FWDeviceBaseWin::Open CreateFileW failed! 2\n",
                  "FWDeviceBaseWin::FWDeviceBaseWin FWDeviceBaseWin::Open failed!\n"}),
              TraceLines());
    TraceClear();
    FS_HID_COMMAND Command = Record(0x00);
    EXPECT_FALSE(pChannel->Write(&Command, 64, &Count, nullptr));
    EXPECT_FALSE(pChannel->Read(Buffer, sizeof(Buffer), &Count, nullptr, 0));
    // Answers false without a trace line, so the list below holds one line each for the write and
    // the read.
    EXPECT_FALSE(pChannel->ReadCancel());
    EXPECT_EQ((std::vector<std::string>{"FSWinCmdUsbHid::Write failed! INVALID HANDLE!!\n",
                                        "FWDeviceBaseWin::PrivateRead failed! INVALID HANDLE!!\n"}),
              TraceLines());
    // Queuing still works; the output thread runs and only traces the failure.
    TraceClear();
    EXPECT_TRUE(pChannel->HidSendCommand(&Command));
  }
  EXPECT_TRUE(m_pWorld->WriteLogGet().empty());
  EXPECT_EQ(0, m_pWorld->HandlesOpenCountGet());
}

// The extended path is the main path in lower case with col01 turned into col03 and 0000# into
// 0002#. If either marker is missing, neither is replaced: NoInstance carries 0001#, so its col01
// stays, and both extended handles open collection 1 again.
TEST_F(FSWinCmdUsbHidTest, TheExtendedLinkIsRewrittenOnlyWhenBothMarkersAreFound) {
  const FSWString Guid = FS_WTEXT("{4d1e55b2-f16f-11cf-88cb-001111000030}");
  const FSWString Col01 = FS_WTEXT("\\\\?\\hid#vid_0eb7&pid_0006&col01#7&1a2b3c4d&0&0000#") + Guid;
  const FSWString Col03 = FS_WTEXT("\\\\?\\hid#vid_0eb7&pid_0006&col03#7&1a2b3c4d&0&0002#") + Guid;
  const FSWString NoInstance = FS_WTEXT("\\\\?\\HID#VID_0EB7&PID_0006&COL01#7&1A2B3C4D&0&0001#") + Guid;
  const FSWString NoCollection = FS_WTEXT("\\\\?\\HID#VID_0EB7&PID_0006&MI_00#7&1A2B3C4D&0&0000#") + Guid;
  const struct {
    const char* Name;
    FSWString Link;  // the main collection's path, as the enumerator gives it
    FSWString Extended;  // where both extended handles are opened
    int ExtendedCollection;
  } kCases[] = {
      {"lower case", Col01, Col03, 3},
      {"upper case", Upper(Col01), Col03, 3},
      {"col01 without 0000#", NoInstance, FSWideLowerCopy(NoInstance), 1},
      {"0000# without col01", NoCollection, FSWideLowerCopy(NoCollection), 1},
  };
  for (const auto& Case : kCases) {
    SCOPED_TRACE(Case.Name);
    m_pWorld->OpenLogClear();
    FS_SIM_DEVICE_DESC Desc;
    Desc.ProductId = kBase;
    // The device has a col03 path in every case, so a link that stays on collection 1 does so for
    // want of a marker, not of a target.
    Desc.InterfacePaths = {Case.Link, FSWString(), Col03};
    const int Device = m_pWorld->DeviceAdd(Desc);
    {
      FSChannelPtr pChannel = Open(Case.Link, true);
      const std::vector<FS_SIM_OPEN> Opens = m_pWorld->OpenLogGet();
      ASSERT_EQ(3u, Opens.size());
      EXPECT_EQ(FSWideToUtf8(Case.Link), FSWideToUtf8(Opens[0].Path));  // unchanged
      EXPECT_EQ(FS_SIM_COLLECTION_MAIN, Opens[0].Collection);
      for (size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(FSWideToUtf8(Case.Extended), FSWideToUtf8(Opens[i].Path));
        EXPECT_EQ(Device, Opens[i].Device);
        EXPECT_EQ(Case.ExtendedCollection, Opens[i].Collection);
        EXPECT_TRUE(Opens[i].bSucceeded);
      }
      EXPECT_NE(Opens[1].Handle, Opens[2].Handle);  // two independent opens
    }
    // Take the device away again, so the next case's paths are its own.
    m_pWorld->DevicePresentSet(Device, false);
  }
}

TEST_F(FSWinCmdUsbHidTest, ReadsComeFromTheSecondExtendedHandleElseFromTheMainCollection) {
  const int Base = m_pWorld->DeviceAdd(kBase);
  const int Pedals = m_pWorld->DeviceAdd(kPedals);
  uint8_t Buffer[64];
  uint32_t Count = 0;
  {
    FSChannelPtr pChannel = Open(Base, true);
    // Reports wait on both collections, so the read has a choice; it must take the 0xFF report
    // through the third open and leave the main one queued.
    ASSERT_TRUE(m_pWorld->InputReportAdd(Base, 1, {0x01, 0x11}));
    std::vector<uint8_t> Report(64, 0);
    Report[0] = 0xFF;
    Report[1] = 0x05;
    ASSERT_TRUE(m_pWorld->InputReportAdd(Base, 3, Report));
    ASSERT_TRUE(pChannel->Read(Buffer, sizeof(Buffer), &Count, nullptr, 0));
    EXPECT_EQ(64u, Count);
    EXPECT_EQ(Report, std::vector<uint8_t>(Buffer, Buffer + 64));
    const std::vector<FS_SIM_READ> Reads = m_pWorld->ReadLogGet();
    ASSERT_EQ(1u, Reads.size());
    EXPECT_EQ(Opened(2), Reads[0].Handle);
    EXPECT_EQ(1u, m_pWorld->InputReportsQueuedGet(Base, 1));  // the main collection untouched
  }
  m_pWorld->ReadLogClear();
  m_pWorld->OpenLogClear();
  {
    FSChannelPtr pChannel = Open(Pedals, false);
    ASSERT_TRUE(m_pWorld->InputReportAdd(Pedals, 1, std::vector<uint8_t>(32, 0x33)));
    ASSERT_TRUE(pChannel->Read(Buffer, 32, &Count, nullptr, 0));
    EXPECT_EQ(32u, Count);
    EXPECT_EQ(0x33, Buffer[31]);
    ASSERT_EQ(1u, m_pWorld->ReadLogGet().size());
    EXPECT_EQ(Opened(0), m_pWorld->ReadLogGet()[0].Handle);
  }
}

TEST_F(FSWinCmdUsbHidTest, ReadCancelEndsABlockedRead) {
  const int Base = m_pWorld->DeviceAdd(kBase);
  TraceMaskSet(FS_TRACE_FAILURE);
  FSChannelPtr pChannel = Open(Base, true);
  EXPECT_FALSE(pChannel->ReadCancel());  // nothing pending
  bool bRead = true;
  std::thread Reader([&] {
    uint8_t Buffer[64];
    uint32_t Count = 0;
    bRead = pChannel->Read(Buffer, sizeof(Buffer), &Count, nullptr, 0);
  });
  // Cancelling before the read is pending would find nothing to end and answer false, as above,
  // and Reader would then block with no report to wake it.
  ASSERT_TRUE(m_pWorld->ReadPendingWait(Base, 3, kWaitMs));
  EXPECT_TRUE(pChannel->ReadCancel());
  // bRead is a plain bool written by the reader, so it is looked at only once the join has ordered
  // the two threads.
  Reader.join();
  EXPECT_FALSE(bRead);
  // 995 is the Win32 code for an aborted operation.
  EXPECT_TRUE(TraceContains("FWDeviceBaseWin::PrivateRead ReadFile failed! 995\n"));
}

TEST_F(FSWinCmdUsbHidTest, QueuedRecordsAreWrittenInOrderAndFailedWritesAreTraced) {
  const int Base = m_pWorld->DeviceAdd(kBase);
  TraceMaskSet(FS_TRACE_FAILURE);
  FSChannelPtr pChannel = Open(Base, true);
  // Alternates the two kinds of record: even ones go to the main collection as eight bytes with
  // report id 0x01, odd ones to the extended one as 64 bytes. One queue serves both, so the order
  // holds across the two handles.
  for (int i = 0; i < 20; ++i) {
    FS_HID_COMMAND Command = Record(i % 2 == 0 ? 0x00 : 0xFF);
    Command.u.Raw[1] = static_cast<uint8_t>(i);
    EXPECT_TRUE(pChannel->HidSendCommand(&Command));
  }
  ASSERT_TRUE(m_pWorld->WriteLogWait(20, kWaitMs));
  const std::vector<FS_SIM_WRITE> Log = m_pWorld->WriteLogGet();
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(i, Log[i].Bytes[1]);
    EXPECT_EQ(i % 2 == 0 ? 8u : 64u, Log[i].Bytes.size());
    EXPECT_EQ(i % 2 == 0 ? 0x01 : 0xFF, Log[i].Bytes[0]);
  }

  TraceClear();
  // The twenty queued records are out by now, so the one failure traced comes from the direct
  // write; 31 is the code set here.
  m_pWorld->WriteFailSet(Base, FS_SYS_ERROR_GEN_FAILURE);
  FS_HID_COMMAND Command = Record(0x00);
  EXPECT_FALSE(pChannel->Write(&Command, 8, nullptr, nullptr));
  EXPECT_EQ(std::vector<std::string>{"FSWinCmdUsbHid::Write WriteFile failed! 31\n"}, TraceLines());
}

TEST_F(FSWinCmdUsbHidTest, DestructionStopsTheOutputThreadThenClosesTheThreeHandles) {
  const int Base = m_pWorld->DeviceAdd(kBase);
  TraceMaskSet(FS_TRACE_FAILURE | FS_TRACE_FLOW);
  FSChannelPtr pChannel = Open(Base, true);
  EXPECT_EQ(3, m_pWorld->HandlesOpenCountGet(Base));
  char Opened0[64];
  // The trace shows the low 32 bits of the handle, so the expected text is cut down the same way.
  std::snprintf(Opened0, sizeof(Opened0), "FWDeviceBaseWin::Open hDevice 0x%08x\n",
                static_cast<unsigned>(reinterpret_cast<uintptr_t>(Opened(0))));
  EXPECT_TRUE(TraceContains(Opened0));
  TraceClear();
  pChannel.reset();
  // The thread has exited before the first Close, so it cannot write to a closed handle. The
  // handler's destructor traces no second WaitStop, as its thread is already gone, and the queue
  // is destroyed last.
  const std::vector<std::string> Expected = {
      "FSThreadOutputHandler::WaitStop >>\n",
      "FSThreadOutputHandler::Run exited <<\n",
      "FSThreadOutputHandler::WaitStop <<\n",
      "FWDeviceBaseWin::Close",
      "FWDeviceBaseWin::Close",
      "FWDeviceBaseWin::Close",
      "FSWinCmdUsbHid::~FSWinCmdUsbHid exited.\n",
      "FSThreadOutputHandler::~FSThreadOutputHandler >>\n",
      "FSThreadOutputHandler::~FSThreadOutputHandler <<\n",
      "FSVectorHidCommands::~FSVectorHidCommands\n",
  };
  EXPECT_EQ(Expected, TraceLines());
  EXPECT_EQ(0, m_pWorld->HandlesOpenCountGet());
}

TEST_F(FSWinCmdUsbHidTest, AChannelWhoseOutputThreadCannotStartWritesAtOnceAndLeavesQueuedUnsent) {
  const int Base = m_pWorld->DeviceAdd(kBase);
  TraceMaskSet(FS_TRACE_FAILURE | FS_TRACE_FLOW);
  // Has to come before Open, since the channel starts its output thread while it is being
  // constructed. The code given here returns as 0x8 in the trace.
  m_pWorld->Clock().ThreadCreateRefuse(1, FS_SYS_ERROR_NOT_ENOUGH_MEMORY);
  FSChannelPtr pChannel = Open(Base, true);
  std::vector<std::string> Started;
  for (const std::string& Line : TraceLines())
    if (Line.find("Start") != std::string::npos) Started.push_back(Line);
  const std::vector<std::string> Expected = {
      "FSThreadOutputHandler::Start >>\n",
      "FSThreadBase::Start failed! CreateThread:0x8\n",
      "FSThreadOutputHandler::Start failed! false == bRet\n",
      "FSThreadOutputHandler::Start <<\n",
      "FSWinCmdUsbHid::FSWinCmdUsbHid m_ThreadOutputHandler Start failed!\n",
  };
  EXPECT_EQ(Expected, Started);
  EXPECT_EQ(3, m_pWorld->HandlesOpenCountGet(Base));

  FS_HID_COMMAND Queued = Record(0x00);
  // Accepted although no thread will take it: true means queued, not written.
  EXPECT_TRUE(pChannel->HidSendCommand(&Queued));
  FS_HID_COMMAND Direct = Record(0xFF);
  uint32_t Written = 0;
  // Write does not go through the queue, so it works without the thread and overtakes the record
  // queued earlier.
  EXPECT_TRUE(pChannel->Write(&Direct, 64, &Written, nullptr));
  pChannel.reset();
  // Only the direct write reached the device; the queued record was freed.
  const std::vector<FS_SIM_WRITE> Log = m_pWorld->WriteLogGet();
  ASSERT_EQ(1u, Log.size());
  EXPECT_EQ(FS_SIM_COLLECTION_EXTENDED, Log[0].Collection);
  EXPECT_EQ(0, m_pWorld->HandlesOpenCountGet());
}

TEST_F(FSWinCmdUsbHidTest, QueryInterfaceAndReservedAnswerZeroAndHandOutNothing) {
  const int Base = m_pWorld->DeviceAdd(kBase);
  FSChannelPtr pChannel = Open(Base, true);
  int Marker = 0;
  void* pInterface = &Marker;
  for (int32_t Type : {0, 13, 14, 99}) {
    EXPECT_EQ(0, pChannel->QueryInterface(Type, &Marker, &pInterface));
    // The out pointer keeps the value it had before the call, so a zero answer does not mean that
    // an interface was delivered.
    EXPECT_EQ(&Marker, pInterface);
  }
  EXPECT_EQ(0, pChannel->Reserved(0x1234));
}

// With byte 0 at zero, eight bytes of a record reach the device, so the test puts its marks there:
// the thread in byte 1 and the running number in bytes 2 to 5. At 100000 records per thread the
// log must hold 800000 writes.
TEST_F(FSWinCmdUsbHidTest, EightThreadsSubmittingAtOnceGetEveryRecordWrittenOnceInTheirOwnOrder) {
  constexpr int kThreads = 8;
  constexpr uint32_t kRecords = kStressRecordsPerThread;
  const int Base = m_pWorld->DeviceAdd(kBase);
  m_pWorld->LogCapacitySet(FS_SIM_LOG_UNBOUNDED);  // every write is checked
  FSChannelPtr pChannel = Open(Base, true);
  // All threads start submitting together.
  const FS_HANDLE hGo = FSPlatformEventCreate(true, false);
  std::vector<std::thread> Submitters;
  for (int t = 0; t < kThreads; ++t)
    Submitters.emplace_back([&, t] {
      FSPlatformWaitForSingleObject(hGo, FS_SYS_INFINITE);
      FS_HID_COMMAND Command;
      std::memset(&Command, 0, sizeof(Command));
      Command.u.Raw[1] = static_cast<uint8_t>(t);
      for (uint32_t i = 0; i < kRecords; ++i) {
        std::memcpy(&Command.u.Raw[2], &i, sizeof(i));
        pChannel->HidSendCommand(&Command);
      }
    });
  FSPlatformEventSet(hGo);
  for (std::thread& Submitter : Submitters) Submitter.join();
  FSPlatformHandleClose(hGo);
  // Waits for the writes before the channel goes; the reset then ends the output thread, and the
  // log can no longer change while it is read.
  ASSERT_TRUE(m_pWorld->WriteLogWait(kThreads * kRecords, 60000));
  pChannel.reset();

  const std::vector<FS_SIM_WRITE> Log = m_pWorld->WriteLogGet();
  ASSERT_EQ(static_cast<size_t>(kThreads) * kRecords, Log.size());
  uint32_t Next[kThreads] = {};
  for (const FS_SIM_WRITE& Write : Log) {
    ASSERT_EQ(8u, Write.Bytes.size());
    const int t = Write.Bytes[1];
    ASSERT_LT(t, kThreads);
    uint32_t Number = 0;
    std::memcpy(&Number, &Write.Bytes[2], sizeof(Number));
    // Next[t] is the number due from thread t. If 0, 1 and 3 arrive, 3 meets an expected 2 and a
    // record was lost; a repeated 1 also meets 2. Records of different threads may mix freely.
    ASSERT_EQ(Next[t], Number) << "thread " << t;
    ++Next[t];
  }
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(kRecords, Next[t]);
}

}  // namespace
