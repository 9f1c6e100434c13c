// File and device I/O of the Windows backend, on real files and pipes: the
// filter driver's path when the driver is missing, access and share modes,
// whole reports through a message pipe, and ending a blocked read.
#include <gtest/gtest.h>

#include "platform/win32/FSWinApi.h"

#include <cstddef>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/FSPlatform.h"
#include "platform/FSPlatformClock.h"
#include "platform/FSPlatformSync.h"
#include "platform/win32/FSWinFileIo.h"

namespace {

// Runs the backend's file calls against objects that the test makes itself: a temporary file and a
// local named pipe. The file tests cover counts, share modes and error codes. In the pipe tests
// the client end is opened through the interface under test and the server end is driven with
// plain Win32 calls, so that each side checks the other. Blocking calls run on helper threads that
// leave their outcome in a struct, which the test reads after the thread has ended. Before
// cancelling or closing, most of these tests poll until the call is known to be pending, since a
// thread just started may not have reached it.
constexpr uint32_t kCreateAlways = 2;   // CREATE_ALWAYS
constexpr uint32_t kErrorNotFound = 1168;  // ERROR_NOT_FOUND
constexpr uint32_t kBoundedWait = 5000;

// The process id at the end keeps parallel test processes apart: name X in process 4242 gives
// X4242 in the temporary directory, whose path GetTempPathW returns with its closing backslash.
// Within one process the same name gives the same path again.
std::wstring PrivateTempPath(const wchar_t* pName) {
  wchar_t Directory[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH, Directory);
  return std::wstring(Directory) + pName + std::to_wstring(GetCurrentProcessId());
}

TEST(FSWinFileIo, FilterDriverPathFailsWithASystemErrorWhenTheDriverIsMissing) {
  IFSPlatformFileIo& FileIo = FSPlatform::OsBackend().FileIo();
  // Clearing the last error first makes sure that the code checked below was set by FileCreate.
  // The test presumes a machine on which no device of this name exists.
  FSPlatformLastErrorSet(0);
  const FS_HANDLE hDriver = FileIo.FileCreate(
      FS_WTEXT("\\\\.\\DAZovuzaZov"), FS_SYS_GENERIC_READ | FS_SYS_GENERIC_WRITE,
      FS_SYS_FILE_SHARE_READ | FS_SYS_FILE_SHARE_WRITE, FS_SYS_OPEN_EXISTING, 0);
  EXPECT_EQ(hDriver, FS_SYS_INVALID_HANDLE_VALUE);
  EXPECT_EQ(FSPlatformLastErrorGet(), FS_SYS_ERROR_FILE_NOT_FOUND);
}

class FSWinFileTest : public ::testing::Test {
 protected:
  void SetUp() override { m_Path = PrivateTempPath(L"FSWinFileIoTest"); }
  void TearDown() override {
    // Handles go before the file: Windows refuses to delete a file while a handle is open that
    // does not share deletion, and the opens here do not.
    for (FS_HANDLE hFile : m_Open) m_FileIo.FileClose(hFile);
    DeleteFileW(m_Path.c_str());
  }
  FS_HANDLE Open(uint32_t Access, uint32_t ShareMode, uint32_t Disposition) {
    const FS_HANDLE hFile =
        m_FileIo.FileCreate(m_Path.c_str(), Access, ShareMode, Disposition,
                            FS_SYS_FILE_ATTRIBUTE_NORMAL);
    // Only good handles are kept for TearDown. After a failed open nothing else is called, so the
    // caller can still read the last error of FileCreate.
    if (hFile != FS_SYS_INVALID_HANDLE_VALUE) m_Open.push_back(hFile);
    return hFile;
  }
  void Close(FS_HANDLE hFile) {
    // The handle is taken off the list before it is closed. Otherwise TearDown would close the
    // same value again, and Windows may have given it to another object by then.
    for (auto it = m_Open.begin(); it != m_Open.end(); ++it)
      if (*it == hFile) {
        m_Open.erase(it);
        break;
      }
    EXPECT_TRUE(m_FileIo.FileClose(hFile));
  }

  IFSPlatformFileIo& m_FileIo = FSPlatform::OsBackend().FileIo();
  std::wstring m_Path;
  std::vector<FS_HANDLE> m_Open;
};

TEST_F(FSWinFileTest, WrittenBytesReadBackWhole) {
  uint8_t Report[64];
  // The pattern repeats no value within the 64 bytes, so a lost or moved byte shows: i = 0 gives
  // 1, i = 50 gives 251, and i = 51 gives 256, which is stored as 0.
  for (int i = 0; i < 64; ++i) Report[i] = static_cast<uint8_t>(i * 5 + 1);
  FS_HANDLE hWrite = Open(FS_SYS_GENERIC_WRITE, 0, kCreateAlways);
  ASSERT_NE(hWrite, FS_SYS_INVALID_HANDLE_VALUE);
  uint32_t Written = 0;
  ASSERT_TRUE(m_FileIo.FileWrite(hWrite, Report, sizeof(Report), &Written));
  EXPECT_EQ(Written, sizeof(Report));
  // The file was opened with share mode 0, so the open for reading below would meet a sharing
  // violation if this handle were still there.
  Close(hWrite);

  FS_HANDLE hRead = Open(FS_SYS_GENERIC_READ, FS_SYS_FILE_SHARE_READ, FS_SYS_OPEN_EXISTING);
  ASSERT_NE(hRead, FS_SYS_INVALID_HANDLE_VALUE);
  // The buffer is larger than the file, so the count of 64 has to come from the data and not from
  // the size asked for.
  uint8_t Back[80] = {};
  uint32_t Read = 0;
  ASSERT_TRUE(m_FileIo.FileRead(hRead, Back, sizeof(Back), &Read));
  ASSERT_EQ(Read, sizeof(Report));
  EXPECT_EQ(0, std::memcmp(Back, Report, sizeof(Report)));
  // At the end a synchronous read succeeds with nothing.
  ASSERT_TRUE(m_FileIo.FileRead(hRead, Back, sizeof(Back), &Read));
  EXPECT_EQ(Read, 0u);
}

TEST_F(FSWinFileTest, AccessAndShareModesAreTheCallers) {
  // This handle stays open through the whole test; its share mode is what the later opens are
  // measured against, whatever they offer to share themselves.
  FS_HANDLE hOwner = Open(FS_SYS_GENERIC_READ, FS_SYS_FILE_SHARE_READ, kCreateAlways);
  ASSERT_NE(hOwner, FS_SYS_INVALID_HANDLE_VALUE);

  // Shared for reading only: a second reader may open, a writer may not.
  EXPECT_NE(Open(FS_SYS_GENERIC_READ, FS_SYS_FILE_SHARE_READ | FS_SYS_FILE_SHARE_WRITE,
                 FS_SYS_OPEN_EXISTING),
            FS_SYS_INVALID_HANDLE_VALUE);
  EXPECT_EQ(Open(FS_SYS_GENERIC_WRITE, FS_SYS_FILE_SHARE_READ | FS_SYS_FILE_SHARE_WRITE,
                 FS_SYS_OPEN_EXISTING),
            FS_SYS_INVALID_HANDLE_VALUE);
  EXPECT_EQ(FSPlatformLastErrorGet(), FS_SYS_ERROR_SHARING_VIOLATION);

  // Opened for reading: writing is refused.
  const uint8_t Byte = 1;
  // A start value other than 0 shows that a refused write sets the count to 0 and does not just
  // leave it alone.
  uint32_t Written = 99;
  EXPECT_FALSE(m_FileIo.FileWrite(hOwner, &Byte, 1, &Written));
  EXPECT_EQ(FSPlatformLastErrorGet(), FS_SYS_ERROR_ACCESS_DENIED);
  EXPECT_EQ(Written, 0u);
}

TEST_F(FSWinFileTest, DeviceControlOnAPlainFileFailsWithASystemError) {
  FS_HANDLE hFile = Open(FS_SYS_GENERIC_READ | FS_SYS_GENERIC_WRITE, 0, kCreateAlways);
  ASSERT_NE(hFile, FS_SYS_INVALID_HANDLE_VALUE);
  const uint32_t Request = FSSysCtlCode(FS_SYS_FILE_DEVICE_UNKNOWN, 0x80A, FS_SYS_METHOD_BUFFERED,
                                        FS_SYS_FILE_READ_ACCESS);
  uint8_t In[8] = {};
  uint8_t Out[64] = {};
  uint32_t Returned = 77;
  FSPlatformLastErrorSet(0);
  EXPECT_FALSE(m_FileIo.DeviceIoControl(hFile, Request, In, sizeof(In), Out, sizeof(Out), &Returned));
  EXPECT_NE(FSPlatformLastErrorGet(), 0u);
  EXPECT_EQ(Returned, 0u);
}

// A message pipe stands in for a HID collection: each write is one report,
// and a read blocks until one arrives.
class FSWinPipeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id separates parallel processes and the sequence number separates the tests of
    // one process. The counter is static because gtest builds a new fixture object for each test;
    // the first name ends in _1.
    const std::wstring Name = L"\\\\.\\pipe\\FSWinFileIoTest" + std::to_wstring(GetCurrentProcessId()) +
                              L"_" + std::to_wstring(++s_Sequence);
    m_hServer = CreateNamedPipeW(Name.c_str(), PIPE_ACCESS_DUPLEX,
                                 PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, 256,
                                 256, 0, nullptr);
    ASSERT_NE(m_hServer, INVALID_HANDLE_VALUE);
    m_hClient = m_FileIo.FileCreate(Name.c_str(), FS_SYS_GENERIC_READ | FS_SYS_GENERIC_WRITE,
                                    FS_SYS_FILE_SHARE_READ | FS_SYS_FILE_SHARE_WRITE,
                                    FS_SYS_OPEN_EXISTING, 0);
    ASSERT_NE(m_hClient, FS_SYS_INVALID_HANDLE_VALUE) << "error " << FSPlatformLastErrorGet();
  }
  void TearDown() override {
    // The reader thread writes into m_Reader, a member of this object, so its end is awaited
    // before the fixture goes. The tests have to end the read themselves, by a report, a cancel or
    // a close.
    if (m_hReader != nullptr) {
      EXPECT_EQ(FSPlatformWaitForSingleObject(m_hReader, kBoundedWait), FS_SYS_WAIT_OBJECT_0);
      FSPlatformHandleClose(m_hReader);
    }
    // A test that closes the client itself sets m_hClient to the invalid value, which keeps it
    // from being closed twice.
    if (m_hClient != FS_SYS_INVALID_HANDLE_VALUE && m_hClient != nullptr)
      m_FileIo.FileClose(m_hClient);
    if (m_hServer != INVALID_HANDLE_VALUE) CloseHandle(m_hServer);
  }

  struct FS_READER {
    IFSPlatformFileIo* pFileIo;
    FS_HANDLE hFile;
    bool bDone;
    uint32_t Error;
    uint32_t Read;
    uint8_t Buffer[64];
  };
  static uint32_t PrivateReaderRun(void* pParameter) {
    FS_READER* pReader = static_cast<FS_READER*>(pParameter);
    pReader->bDone = pReader->pFileIo->FileRead(pReader->hFile, pReader->Buffer,
                                                sizeof(pReader->Buffer), &pReader->Read);
    // Windows keeps the last error per thread, so the reader has to fetch it here, right after the
    // read; the test's thread could not see it.
    pReader->Error = pReader->bDone ? 0 : FSPlatformLastErrorGet();
    return 0;
  }
  void ReaderStart() {
    // bDone starts as true, so a test that expects false passes only if the thread really came
    // back from a failed read. m_Reader must be filled before the thread starts, because the
    // thread uses it at once.
    m_Reader = FS_READER{&m_FileIo, m_hClient, true, 0, 0, {}};
    m_hReader = FSPlatformThreadCreate(PrivateReaderRun, &m_Reader);
    ASSERT_NE(m_hReader, nullptr);
  }
  // Waits until the system holds Count reads (bReads) or other calls on
  // the client's handle.
  bool PendingWait(bool bReads, uint32_t Count) {
    const uint64_t Deadline = FSPlatformTickCountGet() + kBoundedWait;
    while (m_WinFileIo.PendingCountGet(m_hClient, bReads) != Count) {
      // The wait is bounded at 5 seconds, so a call that never becomes pending fails the test
      // instead of hanging the suite.
      if (FSPlatformTickCountGet() >= Deadline) return false;
      FSPlatformSleep(1);
    }
    return true;
  }
  // Cancels until the reader's read was found in progress (it may not have
  // begun yet when the thread has just started).
  bool ReadCancelWhenPending() {
    const uint64_t Deadline = FSPlatformTickCountGet() + kBoundedWait;
    while (FSPlatformTickCountGet() < Deadline) {
      // True means that a read was in progress and has been told to end. The thread itself may
      // still be running then, so callers wait for it before they look at m_Reader.
      if (m_FileIo.FileCancelIo(m_hClient)) return true;
      EXPECT_EQ(FSPlatformLastErrorGet(), kErrorNotFound);
      // This wait of 1 ms is both the pause between attempts and a check: if the thread has ended,
      // its read came back without the cancel and there is nothing left to catch.
      if (FSPlatformWaitForSingleObject(m_hReader, 1) == FS_SYS_WAIT_OBJECT_0) return false;
    }
    return false;
  }

  static int s_Sequence;
  // PendingCountGet is reached through the Windows class, hence the downcast. It is unchecked and
  // holds only while the installed backend's file object is an FSWinFileIo.
  FSWinFileIo& m_WinFileIo = static_cast<FSWinFileIo&>(FSPlatform::OsBackend().FileIo());
  // Bound from the member above, which therefore has to stay declared first: members are
  // initialised in the order of their declaration.
  IFSPlatformFileIo& m_FileIo = m_WinFileIo;
  HANDLE m_hServer = INVALID_HANDLE_VALUE;
  FS_HANDLE m_hClient = FS_SYS_INVALID_HANDLE_VALUE;
  FS_HANDLE m_hReader = nullptr;
  FS_READER m_Reader = {};
};
int FSWinPipeTest::s_Sequence = 0;

TEST_F(FSWinPipeTest, ReportsTravelWholeBothWays) {
  const uint8_t Input[8] = {0x01, 0x03, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60};
  DWORD Count = 0;
  // The report is put into the pipe before the read, so the read on this same thread finds data
  // and does not block.
  ASSERT_TRUE(WriteFile(m_hServer, Input, sizeof(Input), &Count, nullptr));
  uint8_t Buffer[64] = {};
  uint32_t Read = 0;
  ASSERT_TRUE(m_FileIo.FileRead(m_hClient, Buffer, sizeof(Buffer), &Read));
  ASSERT_EQ(Read, sizeof(Input));
  EXPECT_EQ(0, std::memcmp(Buffer, Input, sizeof(Input)));

  uint8_t Output[64];
  for (int i = 0; i < 64; ++i) Output[i] = static_cast<uint8_t>(0xFF - i);
  uint32_t Written = 0;
  ASSERT_TRUE(m_FileIo.FileWrite(m_hClient, Output, sizeof(Output), &Written));
  EXPECT_EQ(Written, sizeof(Output));
  uint8_t Received[128] = {};
  ASSERT_TRUE(ReadFile(m_hServer, Received, sizeof(Received), &Count, nullptr));
  // The server end reads by message, so one read stops at the end of one write: 64 bytes arrive
  // although there is room for 128.
  ASSERT_EQ(Count, sizeof(Output));
  EXPECT_EQ(0, std::memcmp(Received, Output, sizeof(Output)));
}

TEST_F(FSWinPipeTest, DeviceControlFillsTheOutputBufferAndTellsItsLength) {
  // The pipe's peek request stands in for the filter driver's requests: no
  // input, a fixed header and the data waiting as the output.
  const uint32_t kPipePeek = FSSysCtlCode(0x11, 3, FS_SYS_METHOD_BUFFERED, FS_SYS_FILE_READ_ACCESS);
  const uint8_t Input[8] = {0x01, 0x03, 0xAA, 0xBB};
  DWORD Count = 0;
  ASSERT_TRUE(WriteFile(m_hServer, Input, sizeof(Input), &Count, nullptr));

  // The layout has to match what the pipe driver writes for a peek: four 32-bit fields, then the
  // bytes waiting.
  struct FS_PEEK {
    uint32_t State;
    uint32_t Available;
    uint32_t Messages;
    uint32_t MessageLength;
    uint8_t Data[48];
  } Peek = {};
  uint32_t Returned = 0;
  ASSERT_TRUE(m_FileIo.DeviceIoControl(m_hClient, kPipePeek, nullptr, 0, &Peek, sizeof(Peek),
                                       &Returned))
      << "error " << FSPlatformLastErrorGet();
  // The header takes 16 bytes and the report 8, so 24 of the 64 bytes offered are filled. The
  // count tells what was written, not the buffer's size.
  EXPECT_EQ(Returned, offsetof(FS_PEEK, Data) + sizeof(Input));
  EXPECT_EQ(Peek.Available, sizeof(Input));
  EXPECT_EQ(0, std::memcmp(Peek.Data, Input, sizeof(Input)));
}

TEST_F(FSWinPipeTest, CancelWithNoReadPendingAnswersFalse) {
  // This answer is what ReadCancelWhenPending relies on to tell a read that has not begun from one
  // it has ended.
  EXPECT_FALSE(m_FileIo.FileCancelIo(m_hClient));
  EXPECT_EQ(FSPlatformLastErrorGet(), kErrorNotFound);
}

TEST_F(FSWinPipeTest, CancelEndsAReadBlockedOnAnotherThread) {
  ReaderStart();
  ASSERT_TRUE(ReadCancelWhenPending()) << "the read never blocked";
  ASSERT_EQ(FSPlatformWaitForSingleObject(m_hReader, kBoundedWait), FS_SYS_WAIT_OBJECT_0)
      << "the read did not end";
  EXPECT_FALSE(m_Reader.bDone);
  EXPECT_EQ(m_Reader.Error, FS_SYS_ERROR_OPERATION_ABORTED);

  // The handle is still good: the next report is read as usual.
  const uint8_t Input[8] = {0x01, 0x05};
  DWORD Count = 0;
  ASSERT_TRUE(WriteFile(m_hServer, Input, sizeof(Input), &Count, nullptr));
  uint8_t Buffer[64] = {};
  uint32_t Read = 0;
  EXPECT_TRUE(m_FileIo.FileRead(m_hClient, Buffer, sizeof(Buffer), &Read));
  EXPECT_EQ(Read, sizeof(Input));
}

TEST_F(FSWinPipeTest, CloseEndsAReadBlockedOnAnotherThread) {
  ReaderStart();
  // The reader stays blocked while no report comes.
  ASSERT_EQ(FSPlatformWaitForSingleObject(m_hReader, 50), FS_SYS_WAIT_TIMEOUT);
  // The wait above shows only that the thread is still running, not that its read has reached the
  // system. That is why any error is accepted below and not just the one for an aborted call.
  EXPECT_TRUE(m_FileIo.FileClose(m_hClient));
  m_hClient = FS_SYS_INVALID_HANDLE_VALUE;
  ASSERT_EQ(FSPlatformWaitForSingleObject(m_hReader, kBoundedWait), FS_SYS_WAIT_OBJECT_0)
      << "the read did not end";
  EXPECT_FALSE(m_Reader.bDone);
  EXPECT_NE(m_Reader.Error, 0u);
}

// A read blocked on a handle holds back no write on the same handle: on a
// handle opened without overlapped I/O Windows would keep the write waiting
// until a report came.
TEST_F(FSWinPipeTest, WriteCompletesWhileAReadIsPendingOnTheSameHandle) {
  ReaderStart();
  // Without this the write could go out before the read is in place, and the test would pass
  // without having tried the two together.
  ASSERT_TRUE(PendingWait(true, 1)) << "the read never blocked";

  const uint8_t Output[64] = {0x01, 0x0A, 0x0B};
  uint32_t Written = 0;
  ASSERT_TRUE(m_FileIo.FileWrite(m_hClient, Output, sizeof(Output), &Written))
      << "error " << FSPlatformLastErrorGet();
  EXPECT_EQ(Written, sizeof(Output));
  uint8_t Received[128] = {};
  DWORD Count = 0;
  ASSERT_TRUE(ReadFile(m_hServer, Received, sizeof(Received), &Count, nullptr));
  ASSERT_EQ(Count, sizeof(Output));
  EXPECT_EQ(0, std::memcmp(Received, Output, sizeof(Output)));
  // The write must not have ended the read or fed it anything; one read is still counted on the
  // handle.
  EXPECT_EQ(m_WinFileIo.PendingCountGet(m_hClient, true), 1u) << "the read ended early";

  // The read still gets the next report.
  const uint8_t Input[8] = {0x01, 0x03, 0x77};
  ASSERT_TRUE(WriteFile(m_hServer, Input, sizeof(Input), &Count, nullptr));
  ASSERT_EQ(FSPlatformWaitForSingleObject(m_hReader, kBoundedWait), FS_SYS_WAIT_OBJECT_0);
  EXPECT_TRUE(m_Reader.bDone) << "error " << m_Reader.Error;
  ASSERT_EQ(m_Reader.Read, sizeof(Input));
  EXPECT_EQ(0, std::memcmp(m_Reader.Buffer, Input, sizeof(Input)));
}

// The cancel reaches the read alone: a write pending on the same handle
// (the pipe is full until the other end reads) goes on and completes.
TEST_F(FSWinPipeTest, CancelOfAPendingReadLeavesAPendingWriteAlone) {
  struct FS_WRITER {
    IFSPlatformFileIo* pFileIo;
    FS_HANDLE hFile;
    bool bDone;
    uint32_t Error;
    uint32_t Written;
    std::vector<uint8_t> Data;
  } Writer = {&m_FileIo, m_hClient, false, 0, 0, std::vector<uint8_t>(64 * 1024)};
  // The data is filled before the thread starts. The values run through all 256 bytes before they
  // repeat, so a piece moved by a few bytes fails the comparison at the end: i = 85 gives 255, i =
  // 86 gives 258, stored as 2.
  for (size_t i = 0; i < Writer.Data.size(); ++i) Writer.Data[i] = static_cast<uint8_t>(i * 3);
  const FS_HANDLE hWriter = FSPlatformThreadCreate(
      [](void* pParameter) -> uint32_t {
        FS_WRITER* pWriter = static_cast<FS_WRITER*>(pParameter);
        pWriter->bDone = pWriter->pFileIo->FileWrite(pWriter->hFile, pWriter->Data.data(),
                                                     static_cast<uint32_t>(pWriter->Data.size()),
                                                     &pWriter->Written);
        pWriter->Error = pWriter->bDone ? 0 : FSPlatformLastErrorGet();
        return 0;
      },
      &Writer);
  ASSERT_NE(hWriter, nullptr);
  // The pipe was made with buffers of 256 bytes, so 64 KiB cannot go through until the server
  // reads. The write has to be pending before the reader starts, and both before the cancel, or
  // the cancel would prove nothing about the write.
  ASSERT_TRUE(PendingWait(false, 1)) << "the write never waited for the other end";
  ReaderStart();
  ASSERT_TRUE(PendingWait(true, 1)) << "the read never blocked";

  ASSERT_TRUE(m_FileIo.FileCancelIo(m_hClient));
  ASSERT_EQ(FSPlatformWaitForSingleObject(m_hReader, kBoundedWait), FS_SYS_WAIT_OBJECT_0)
      << "the read did not end";
  EXPECT_FALSE(m_Reader.bDone);
  EXPECT_EQ(m_Reader.Error, FS_SYS_ERROR_OPERATION_ABORTED);
  EXPECT_EQ(m_WinFileIo.PendingCountGet(m_hClient, false), 1u) << "the write was cancelled too";

  // The other end reads: the write completes whole.
  std::vector<uint8_t> Received(Writer.Data.size() + 16);
  DWORD Total = 0;
  // The loop gathers the data in as many reads as it takes. ERROR_MORE_DATA is progress and not a
  // failure: the read has delivered Count bytes and the rest of the message is still waiting.
  while (Total < Writer.Data.size()) {
    DWORD Count = 0;
    const BOOL bRead = ReadFile(m_hServer, Received.data() + Total,
                                static_cast<DWORD>(Received.size() - Total), &Count, nullptr);
    ASSERT_TRUE(bRead || GetLastError() == ERROR_MORE_DATA) << "error " << GetLastError();
    Total += Count;
  }
  // Writer lives on this stack and is filled by the thread, so its fields are read only after the
  // thread has ended.
  ASSERT_EQ(FSPlatformWaitForSingleObject(hWriter, kBoundedWait), FS_SYS_WAIT_OBJECT_0);
  FSPlatformHandleClose(hWriter);
  EXPECT_TRUE(Writer.bDone) << "error " << Writer.Error;
  EXPECT_EQ(Writer.Written, Writer.Data.size());
  ASSERT_EQ(Total, Writer.Data.size());
  EXPECT_TRUE(std::equal(Writer.Data.begin(), Writer.Data.end(), Received.begin()));
}

// Close ends every call pending on the handle, reads and writes, and
// returns once they have.
TEST_F(FSWinPipeTest, CloseEndsPendingReadsAndWritesBeforeTheHandleGoes) {
  // bDone starts as true here, the opposite of what is expected, so only a write that came back as
  // failed can turn it to false.
  struct FS_WRITER {
    IFSPlatformFileIo* pFileIo;
    FS_HANDLE hFile;
    bool bDone;
    std::vector<uint8_t> Data;
  } Writer = {&m_FileIo, m_hClient, true, std::vector<uint8_t>(64 * 1024)};
  const FS_HANDLE hWriter = FSPlatformThreadCreate(
      [](void* pParameter) -> uint32_t {
        FS_WRITER* pWriter = static_cast<FS_WRITER*>(pParameter);
        uint32_t Written = 0;
        pWriter->bDone = pWriter->pFileIo->FileWrite(
            pWriter->hFile, pWriter->Data.data(), static_cast<uint32_t>(pWriter->Data.size()),
            &Written);
        return 0;
      },
      &Writer);
  ASSERT_NE(hWriter, nullptr);
  ASSERT_TRUE(PendingWait(false, 1));
  ReaderStart();
  ASSERT_TRUE(PendingWait(true, 1));

  // Nobody reads or writes at the server end in this test, so neither call could end by itself;
  // only the close can bring them back.
  EXPECT_TRUE(m_FileIo.FileClose(m_hClient));
  m_hClient = FS_SYS_INVALID_HANDLE_VALUE;
  ASSERT_EQ(FSPlatformWaitForSingleObject(hWriter, kBoundedWait), FS_SYS_WAIT_OBJECT_0);
  FSPlatformHandleClose(hWriter);
  EXPECT_FALSE(m_Reader.bDone);
  EXPECT_EQ(m_Reader.Error, FS_SYS_ERROR_OPERATION_ABORTED);
  EXPECT_FALSE(Writer.bDone);
}

}  // namespace
