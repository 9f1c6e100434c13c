// File and device I/O of the Windows backend, on real files and pipes: the
// filter driver's path when the driver is missing, access and share modes,
// whole reports through a message pipe, and ending a blocked read.
#include <gtest/gtest.h>

#include "platform/win32/FSWinApi.h"

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "platform/FSPlatform.h"
#include "platform/FSPlatformClock.h"
#include "platform/FSPlatformSync.h"

namespace {

constexpr uint32_t kCreateAlways = 2;   // CREATE_ALWAYS
constexpr uint32_t kErrorNotFound = 1168;  // ERROR_NOT_FOUND
constexpr uint32_t kBoundedWait = 5000;

std::wstring PrivateTempPath(const wchar_t* pName) {
  wchar_t Directory[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH, Directory);
  return std::wstring(Directory) + pName + std::to_wstring(GetCurrentProcessId());
}

TEST(FSWinFileIo, FilterDriverPathFailsWithASystemErrorWhenTheDriverIsMissing) {
  IFSPlatformFileIo& FileIo = FSPlatform::OsBackend().FileIo();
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
    for (FS_HANDLE hFile : m_Open) m_FileIo.FileClose(hFile);
    DeleteFileW(m_Path.c_str());
  }
  FS_HANDLE Open(uint32_t Access, uint32_t ShareMode, uint32_t Disposition) {
    const FS_HANDLE hFile =
        m_FileIo.FileCreate(m_Path.c_str(), Access, ShareMode, Disposition,
                            FS_SYS_FILE_ATTRIBUTE_NORMAL);
    if (hFile != FS_SYS_INVALID_HANDLE_VALUE) m_Open.push_back(hFile);
    return hFile;
  }
  void Close(FS_HANDLE hFile) {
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
  for (int i = 0; i < 64; ++i) Report[i] = static_cast<uint8_t>(i * 5 + 1);
  FS_HANDLE hWrite = Open(FS_SYS_GENERIC_WRITE, 0, kCreateAlways);
  ASSERT_NE(hWrite, FS_SYS_INVALID_HANDLE_VALUE);
  uint32_t Written = 0;
  ASSERT_TRUE(m_FileIo.FileWrite(hWrite, Report, sizeof(Report), &Written));
  EXPECT_EQ(Written, sizeof(Report));
  Close(hWrite);

  FS_HANDLE hRead = Open(FS_SYS_GENERIC_READ, FS_SYS_FILE_SHARE_READ, FS_SYS_OPEN_EXISTING);
  ASSERT_NE(hRead, FS_SYS_INVALID_HANDLE_VALUE);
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
    if (m_hReader != nullptr) {
      EXPECT_EQ(FSPlatformWaitForSingleObject(m_hReader, kBoundedWait), FS_SYS_WAIT_OBJECT_0);
      FSPlatformHandleClose(m_hReader);
    }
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
    pReader->Error = pReader->bDone ? 0 : FSPlatformLastErrorGet();
    return 0;
  }
  void ReaderStart() {
    m_Reader = FS_READER{&m_FileIo, m_hClient, true, 0, 0, {}};
    m_hReader = FSPlatformThreadCreate(PrivateReaderRun, &m_Reader);
    ASSERT_NE(m_hReader, nullptr);
  }
  // Cancels until the reader's read was found in progress (it may not have
  // begun yet when the thread has just started).
  bool ReadCancelWhenPending() {
    const uint64_t Deadline = FSPlatformTickCountGet() + kBoundedWait;
    while (FSPlatformTickCountGet() < Deadline) {
      if (m_FileIo.FileCancelIo(m_hClient)) return true;
      EXPECT_EQ(FSPlatformLastErrorGet(), kErrorNotFound);
      if (FSPlatformWaitForSingleObject(m_hReader, 1) == FS_SYS_WAIT_OBJECT_0) return false;
    }
    return false;
  }

  static int s_Sequence;
  IFSPlatformFileIo& m_FileIo = FSPlatform::OsBackend().FileIo();
  HANDLE m_hServer = INVALID_HANDLE_VALUE;
  FS_HANDLE m_hClient = FS_SYS_INVALID_HANDLE_VALUE;
  FS_HANDLE m_hReader = nullptr;
  FS_READER m_Reader = {};
};
int FSWinPipeTest::s_Sequence = 0;

TEST_F(FSWinPipeTest, ReportsTravelWholeBothWays) {
  const uint8_t Input[8] = {0x01, 0x03, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60};
  DWORD Count = 0;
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
  EXPECT_EQ(Returned, offsetof(FS_PEEK, Data) + sizeof(Input));
  EXPECT_EQ(Peek.Available, sizeof(Input));
  EXPECT_EQ(0, std::memcmp(Peek.Data, Input, sizeof(Input)));
}

TEST_F(FSWinPipeTest, CancelWithNoReadPendingAnswersFalse) {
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
  EXPECT_TRUE(m_FileIo.FileClose(m_hClient));
  m_hClient = FS_SYS_INVALID_HANDLE_VALUE;
  ASSERT_EQ(FSPlatformWaitForSingleObject(m_hReader, kBoundedWait), FS_SYS_WAIT_OBJECT_0)
      << "the read did not end";
  EXPECT_FALSE(m_Reader.bDone);
  EXPECT_NE(m_Reader.Error, 0u);
}

}  // namespace
