/*
 * Tests file access on POSIX that answers with Windows results and error codes. The fixture gives
 * each test its own temporary directory and file object, and the tests open, read, write, cancel
 * and close through that object, then compare the last error. Blocking reads run on a second
 * thread over a FIFO, which stands in for a device that has no data yet. A test then ends such a
 * read by writing data, cancelling or closing the handle, and collects the outcome once the thread
 * has finished.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/FSPlatformSync.h"
#include "platform/FSWideString.h"
#include "platform/posix/FSPosixError.h"
#include "platform/posix/FSPosixFileIo.h"

namespace {

// Milliseconds. Long enough for a busy machine, yet bounded, so a read that never ends fails the
// test instead of hanging it.
constexpr uint32_t kLongWait = 10000;
constexpr uint32_t kRead = FS_SYS_GENERIC_READ;
constexpr uint32_t kWrite = FS_SYS_GENERIC_WRITE;
constexpr uint32_t kShareAll = FS_SYS_FILE_SHARE_READ | FS_SYS_FILE_SHARE_WRITE;
constexpr uint32_t kOpenExisting = FS_SYS_OPEN_EXISTING;

// The files a test needs are made with the standard library, because FileCreate opens existing
// files and creates none.
class FSPosixFileIoTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string Template =
        (std::filesystem::temp_directory_path() / "fsposixfileio.XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs a writable buffer, and the string
    // holds the real name only after the call.
    ASSERT_NE(nullptr, ::mkdtemp(&Template[0]));
    m_Directory = Template;
  }
  void TearDown() override { std::filesystem::remove_all(m_Directory); }

  FSWString PathOf(const std::string& Name) const {
    return FSWideFromUtf8((m_Directory / Name).string());
  }
  // The defaults open an existing file and share it for reading and writing; the sharing tests
  // pass 0 to ask for it alone.
  FS_HANDLE Open(const std::string& Name, uint32_t Access, uint32_t Disposition = kOpenExisting,
                 uint32_t Share = kShareAll) {
    return m_Io.FileCreate(PathOf(Name).c_str(), Access, Share, Disposition,
                           FS_SYS_FILE_ATTRIBUTE_NORMAL);
  }
  // A FIFO with both ends open, a device node that blocks like a hidraw
  // node: reads on m_hReader block until the test writes to m_hWriter.
  void FifoOpen() {
    ASSERT_EQ(0, ::mkfifo((m_Directory / "fifo").c_str(), 0600));
    // The reading end comes first. One thread opens both ends, so this open must return without
    // waiting for a writer, and a writing end opened without blocking would fail while no reader
    // exists.
    m_hReader = Open("fifo", kRead);
    ASSERT_NE(FS_SYS_INVALID_HANDLE_VALUE, m_hReader);
    m_hWriter = Open("fifo", kWrite);
    ASSERT_NE(FS_SYS_INVALID_HANDLE_VALUE, m_hWriter);
  }

  std::filesystem::path m_Directory;
  FSPosixFileIo m_Io;
  FS_HANDLE m_hReader = FS_SYS_INVALID_HANDLE_VALUE;
  FS_HANDLE m_hWriter = FS_SYS_INVALID_HANDLE_VALUE;
};

// A read on another thread; its result and error are the thread's exit code.
struct FSPendingRead {
  FSPosixFileIo* pIo;
  FS_HANDLE hFile;
  // Set just before the read is called. It shows that the thread is running, not that the read is
  // already waiting, so tests must allow for both.
  FS_HANDLE hStarted;
  uint8_t Buffer[64];
  // The three results are filled in by the thread. Tests take them through Ended(), which waits
  // for the thread first, so no lock guards them.
  uint32_t Read;
  bool bResult;
  uint32_t Error;

  static uint32_t Run(void* pParameter) {
    FSPendingRead* p = static_cast<FSPendingRead*>(pParameter);
    FSPlatformEventSet(p->hStarted);
    p->bResult = p->pIo->FileRead(p->hFile, p->Buffer, sizeof(p->Buffer), &p->Read);
    // Taken on the reading thread straight after the read, before another call can replace it. The
    // test's own thread would see the error of its own calls.
    p->Error = FSPlatformLastErrorGet();
    return 0;
  }
};

// Runs one read for the lifetime of the object. The thread works on m_Read inside this object, so
// the destructor waits for it before closing the handles. A test must therefore see to it that the
// read ends, by data, cancel or close, before the object goes out of scope, or the destructor sits
// out the whole wait.
class FSPendingReadThread {
 public:
  FSPendingReadThread(FSPosixFileIo& Io, FS_HANDLE hFile) {
    m_Read.pIo = &Io;
    m_Read.hFile = hFile;
    m_Read.hStarted = FSPlatformEventCreate(true, false);
    // The fields above must be set before this call, as the thread may use them at once.
    m_hThread = FSPlatformThreadCreate(&FSPendingRead::Run, &m_Read);
    EXPECT_EQ(FS_SYS_WAIT_OBJECT_0, FSPlatformWaitForSingleObject(m_Read.hStarted, kLongWait));
  }
  ~FSPendingReadThread() {
    FSPlatformWaitForSingleObject(m_hThread, kLongWait);
    FSPlatformHandleClose(m_hThread);
    FSPlatformHandleClose(m_Read.hStarted);
  }
  // The read has ended (within a bounded wait) and answered what it did.
  const FSPendingRead& Ended() {
    EXPECT_EQ(FS_SYS_WAIT_OBJECT_0, FSPlatformWaitForSingleObject(m_hThread, kLongWait));
    return m_Read;
  }
  // A false answer has also spent the given time waiting, so the cancel loops use this as their
  // pause between attempts.
  bool EndedWithin(uint32_t Milliseconds) {
    return FSPlatformWaitForSingleObject(m_hThread, Milliseconds) == FS_SYS_WAIT_OBJECT_0;
  }

 private:
  FSPendingRead m_Read = {};
  FS_HANDLE m_hThread = nullptr;
};

TEST_F(FSPosixFileIoTest, WritesAndReadsBackAnExistingFile) {
  std::ofstream(m_Directory / "data") << "....";
  FS_HANDLE hFile = Open("data", kRead | kWrite);
  ASSERT_NE(FS_SYS_INVALID_HANDLE_VALUE, hFile);
  const uint8_t Report[] = {0x01, 0x02, 0xFE, 0xFF};
  uint32_t Written = 0;
  ASSERT_TRUE(m_Io.FileWrite(hFile, Report, sizeof(Report), &Written));
  EXPECT_EQ(sizeof(Report), Written);
  ASSERT_TRUE(m_Io.FileClose(hFile));

  // A new handle starts at the beginning of the file, so the read sees the bytes just written.
  // They replace the four dots exactly, and the 16-byte buffer receives 4.
  hFile = Open("data", kRead);
  ASSERT_NE(FS_SYS_INVALID_HANDLE_VALUE, hFile);
  uint8_t Buffer[16] = {};
  uint32_t Read = 0;
  ASSERT_TRUE(m_Io.FileRead(hFile, Buffer, sizeof(Buffer), &Read));
  ASSERT_EQ(sizeof(Report), Read);
  EXPECT_EQ(0, std::memcmp(Report, Buffer, sizeof(Report)));
  // End of file: success with nothing read, as ReadFile answers.
  ASSERT_TRUE(m_Io.FileRead(hFile, Buffer, sizeof(Buffer), &Read));
  EXPECT_EQ(0u, Read);
  EXPECT_TRUE(m_Io.FileClose(hFile));
  // The old handle value is used again on purpose: a second close and a read must both refuse it.
  EXPECT_FALSE(m_Io.FileClose(hFile));
  EXPECT_EQ(FS_SYS_ERROR_INVALID_HANDLE, FSPlatformLastErrorGet());
  EXPECT_FALSE(m_Io.FileRead(hFile, Buffer, sizeof(Buffer), &Read));
  EXPECT_EQ(FS_SYS_ERROR_INVALID_HANDLE, FSPlatformLastErrorGet());
}

TEST_F(FSPosixFileIoTest, ACharacterDeviceReadsAndWrites) {
  FS_HANDLE hZero = m_Io.FileCreate(FS_WTEXT("/dev/zero"), kRead | kWrite, kShareAll,
                                    kOpenExisting, FS_SYS_FILE_ATTRIBUTE_NORMAL);
  if (hZero == FS_SYS_INVALID_HANDLE_VALUE) GTEST_SKIP() << "no /dev/zero here";
  uint8_t Buffer[8];
  // The buffer starts as 0xAA, so the zeros found later must have come from the read.
  std::memset(Buffer, 0xAA, sizeof(Buffer));
  uint32_t Count = 0;
  ASSERT_TRUE(m_Io.FileRead(hZero, Buffer, sizeof(Buffer), &Count));
  EXPECT_EQ(sizeof(Buffer), Count);
  EXPECT_EQ(std::vector<uint8_t>(8, 0), std::vector<uint8_t>(Buffer, Buffer + 8));
  ASSERT_TRUE(m_Io.FileWrite(hZero, Buffer, sizeof(Buffer), &Count));
  EXPECT_EQ(sizeof(Buffer), Count);
  EXPECT_TRUE(m_Io.FileClose(hZero));
}

TEST_F(FSPosixFileIoTest, OpenFailuresAnswerTheWindowsCodes) {
  ASSERT_TRUE(std::filesystem::create_directory(m_Directory / "folder"));
  std::ofstream(m_Directory / "existing") << "x";
  struct Case {
    FSWString Path;
    uint32_t Access;
    uint32_t Disposition;
    uint32_t Error;
  };
  // Windows device names are reported as missing files. A path below a plain file is a bad path,
  // not a missing file, and a folder is denied, as CreateFile does when asked for one without
  // special flags. Dispositions other than opening an existing file are refused as a bad
  // parameter, whether or not the file exists.
  const Case Cases[] = {
      {FS_WTEXT("\\\\.\\DAZovuzaZov"), kRead | kWrite, kOpenExisting, FS_SYS_ERROR_FILE_NOT_FOUND},
      {FS_WTEXT("\\\\?\\hid#vid_0eb7&pid_0001#1&2&3#{4d1e55b2-f16f-11cf-88cb-001111000030}"),
       kRead | kWrite, kOpenExisting, FS_SYS_ERROR_FILE_NOT_FOUND},
      {PathOf("missing"), kRead | kWrite, kOpenExisting, FS_SYS_ERROR_FILE_NOT_FOUND},
      {PathOf("existing/below"), kRead, kOpenExisting, FS_SYS_ERROR_PATH_NOT_FOUND},
      {PathOf("folder"), kRead, kOpenExisting, FS_SYS_ERROR_ACCESS_DENIED},
      {FSWString(), kRead, kOpenExisting, FS_SYS_ERROR_PATH_NOT_FOUND},
      // Nothing is created or truncated, whatever is asked.
      {PathOf("new"), kRead | kWrite, 1, FS_SYS_ERROR_INVALID_PARAMETER},      // CREATE_NEW
      {PathOf("existing"), kRead | kWrite, 2, FS_SYS_ERROR_INVALID_PARAMETER}, // CREATE_ALWAYS
      {PathOf("new"), kRead | kWrite, 4, FS_SYS_ERROR_INVALID_PARAMETER},      // OPEN_ALWAYS
      {PathOf("existing"), kWrite, 5, FS_SYS_ERROR_INVALID_PARAMETER},         // TRUNCATE_EXISTING
      {PathOf("existing"), kRead, 0, FS_SYS_ERROR_INVALID_PARAMETER},
      {PathOf("existing"), 0, kOpenExisting, FS_SYS_ERROR_INVALID_PARAMETER},  // no access
  };
  for (const Case& c : Cases) {
    SCOPED_TRACE(FSWideToUtf8(c.Path) + " " + std::to_string(c.Disposition));
    // Cleared so that a code left by the case before cannot pass for this one.
    FSPlatformLastErrorSet(0);
    EXPECT_EQ(FS_SYS_INVALID_HANDLE_VALUE,
              m_Io.FileCreate(c.Path.c_str(), c.Access, kShareAll, c.Disposition, 0));
    EXPECT_EQ(c.Error, FSPlatformLastErrorGet());
  }
  // The refusals must leave the disk alone: "new" was not created, and "existing" still has its
  // single byte.
  EXPECT_FALSE(std::filesystem::exists(m_Directory / "new"));
  EXPECT_EQ(1u, std::filesystem::file_size(m_Directory / "existing"));
  // Tested apart from the table, whose paths are strings and so never give a null pointer. Null is
  // a bad parameter, while the empty path above is a path not found.
  EXPECT_EQ(FS_SYS_INVALID_HANDLE_VALUE,
            m_Io.FileCreate(nullptr, kRead, kShareAll, kOpenExisting, 0));
  EXPECT_EQ(FS_SYS_ERROR_INVALID_PARAMETER, FSPlatformLastErrorGet());
}

TEST_F(FSPosixFileIoTest, UnreadableFileIsAccessDenied) {
  // The super-user can open a file whatever its mode, so the refusal could not be seen.
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the super-user";
  std::ofstream(m_Directory / "secret") << "x";
  ASSERT_EQ(0, ::chmod((m_Directory / "secret").c_str(), 0));
  EXPECT_EQ(FS_SYS_INVALID_HANDLE_VALUE, Open("secret", kRead));
  EXPECT_EQ(FS_SYS_ERROR_ACCESS_DENIED, FSPlatformLastErrorGet());
}

TEST_F(FSPosixFileIoTest, HandlesDoOnlyWhatTheirAccessAllows) {
  std::ofstream(m_Directory / "data") << "abc";
  uint8_t Buffer[4];
  uint32_t Count = 0;

  // Both handles are open on the same file at once, so each refusal comes from the handle's own
  // access and not from the file's permissions.
  FS_HANDLE hReadOnly = Open("data", kRead);
  ASSERT_NE(FS_SYS_INVALID_HANDLE_VALUE, hReadOnly);
  EXPECT_FALSE(m_Io.FileWrite(hReadOnly, "z", 1, &Count));
  EXPECT_EQ(FS_SYS_ERROR_ACCESS_DENIED, FSPlatformLastErrorGet());

  FS_HANDLE hWriteOnly = Open("data", kWrite);
  ASSERT_NE(FS_SYS_INVALID_HANDLE_VALUE, hWriteOnly);
  EXPECT_FALSE(m_Io.FileRead(hWriteOnly, Buffer, sizeof(Buffer), &Count));
  EXPECT_EQ(FS_SYS_ERROR_ACCESS_DENIED, FSPlatformLastErrorGet());

  for (FS_HANDLE hFile : {hReadOnly, hWriteOnly}) EXPECT_TRUE(m_Io.FileClose(hFile));
}

TEST_F(FSPosixFileIoTest, DeviceControlIsNotSupported) {
  std::ofstream(m_Directory / "data") << "abc";
  FS_HANDLE hFile = Open("data", kRead | kWrite);
  ASSERT_NE(FS_SYS_INVALID_HANDLE_VALUE, hFile);
  uint8_t Out[8];
  // Starts at 99 so that the zero checked below proves the failed call wrote the count.
  uint32_t Returned = 99;
  EXPECT_FALSE(m_Io.DeviceIoControl(hFile, 0x226028, nullptr, 0, Out, sizeof(Out), &Returned));
  EXPECT_EQ(FS_SYS_ERROR_NOT_SUPPORTED, FSPlatformLastErrorGet());
  EXPECT_EQ(0u, Returned);
  EXPECT_TRUE(m_Io.FileClose(hFile));
  // The same request on a closed handle gives another error, so the handle is checked before the
  // request is turned down.
  EXPECT_FALSE(m_Io.DeviceIoControl(hFile, 0x226028, nullptr, 0, Out, sizeof(Out), &Returned));
  EXPECT_EQ(FS_SYS_ERROR_INVALID_HANDLE, FSPlatformLastErrorGet());
}

// Sharing is checked in both directions: a handle that wants the file alone is refused while
// others are open, and once it has the file, later opens are refused.
TEST_F(FSPosixFileIoTest, ShareModeNoneExcludesOtherHandles) {
  std::ofstream(m_Directory / "data") << "keep";
  FS_HANDLE hShared = Open("data", kRead | kWrite);
  ASSERT_NE(FS_SYS_INVALID_HANDLE_VALUE, hShared);
  FS_HANDLE hAlsoShared = Open("data", kRead);
  ASSERT_NE(FS_SYS_INVALID_HANDLE_VALUE, hAlsoShared);

  // Alone while others have it open: refused.
  EXPECT_EQ(FS_SYS_INVALID_HANDLE_VALUE, Open("data", kRead | kWrite, kOpenExisting, 0));
  EXPECT_EQ(FS_SYS_ERROR_SHARING_VIOLATION, FSPlatformLastErrorGet());

  EXPECT_TRUE(m_Io.FileClose(hShared));
  EXPECT_TRUE(m_Io.FileClose(hAlsoShared));
  FS_HANDLE hAlone = Open("data", kRead | kWrite, kOpenExisting, 0);
  ASSERT_NE(FS_SYS_INVALID_HANDLE_VALUE, hAlone);
  // This open offers full sharing and is still refused, because the handle already open allows
  // none.
  EXPECT_EQ(FS_SYS_INVALID_HANDLE_VALUE, Open("data", kRead));
  EXPECT_EQ(FS_SYS_ERROR_SHARING_VIOLATION, FSPlatformLastErrorGet());
  EXPECT_TRUE(m_Io.FileClose(hAlone));
}

TEST_F(FSPosixFileIoTest, BlockingReadReturnsDataWrittenLater) {
  ASSERT_NO_FATAL_FAILURE(FifoOpen());
  FSPendingReadThread Reader(m_Io, m_hReader);
  const uint8_t Report[] = {0x05, 0x06, 0x07};
  uint32_t Written = 0;
  // The order of read and write does not matter: the FIFO keeps the three bytes until the reader
  // arrives. The read returns with those three and does not wait to fill its 64-byte buffer.
  ASSERT_TRUE(m_Io.FileWrite(m_hWriter, Report, sizeof(Report), &Written));
  const FSPendingRead& Read = Reader.Ended();
  ASSERT_TRUE(Read.bResult);
  ASSERT_EQ(sizeof(Report), Read.Read);
  EXPECT_EQ(0, std::memcmp(Report, Read.Buffer, sizeof(Report)));
}

TEST_F(FSPosixFileIoTest, CancelEndsABlockingReadAndSparesTheNextOne) {
  ASSERT_NO_FATAL_FAILURE(FifoOpen());
  EXPECT_FALSE(m_Io.FileCancelIo(m_hReader));  // nothing pending
  EXPECT_EQ(FS_POSIX_ERROR_NOT_FOUND, FSPlatformLastErrorGet());
  {
    FSPendingReadThread Reader(m_Io, m_hReader);
    // The reader may not have reached its wait yet: a cancel that finds
    // nothing pending changes nothing, so ask again until one ends it.
    bool bCancelled = false;
    // Up to 500 attempts, each followed by a pause of 10 ms, give the reader about five seconds to
    // reach its wait. A read that ends during a pause fails the test, since nothing has been
    // written and no cancel has succeeded.
    for (int Attempt = 0; Attempt < 500 && !bCancelled; ++Attempt) {
      bCancelled = m_Io.FileCancelIo(m_hReader);
      if (!bCancelled) {
        EXPECT_EQ(FS_POSIX_ERROR_NOT_FOUND, FSPlatformLastErrorGet());
        ASSERT_FALSE(Reader.EndedWithin(10)) << "the read ended without data or cancel";
      }
    }
    ASSERT_TRUE(bCancelled);
    const FSPendingRead& Read = Reader.Ended();
    EXPECT_FALSE(Read.bResult);
    // This is the reader's error, saved on its own thread; the checks in the loop look at the
    // error of the thread that cancels.
    EXPECT_EQ(FS_SYS_ERROR_OPERATION_ABORTED, Read.Error);
  }
  // The cancel is spent: the next read ends with the data, not aborted.
  FSPendingReadThread Reader(m_Io, m_hReader);
  uint32_t Written = 0;
  // If the earlier cancel had left a trace, this read would end as aborted instead of returning
  // the byte.
  ASSERT_TRUE(m_Io.FileWrite(m_hWriter, "\x2A", 1, &Written));
  const FSPendingRead& Read = Reader.Ended();
  ASSERT_TRUE(Read.bResult);
  ASSERT_EQ(1u, Read.Read);
  EXPECT_EQ(0x2A, Read.Buffer[0]);
}

// Each round starts a new thread on the same FIFO and cancels at once, so over 100 rounds the
// cancel can meet the read at different moments. No data is ever written, which leaves the cancel
// as the one thing that may end a read. A cancel that leaked into the next round could show up as
// a read that ended too early.
TEST_F(FSPosixFileIoTest, CancelsRacingReadsNeverHang) {
  ASSERT_NO_FATAL_FAILURE(FifoOpen());
  for (int Round = 0; Round < 100; ++Round) {
    FSPendingReadThread Reader(m_Io, m_hReader);
    bool bCancelled = false;
    for (int Attempt = 0; Attempt < 2000 && !bCancelled; ++Attempt) {
      bCancelled = m_Io.FileCancelIo(m_hReader);
      if (!bCancelled) {
        ASSERT_FALSE(Reader.EndedWithin(1)) << Round;
      }
    }
    ASSERT_TRUE(bCancelled) << Round;
    EXPECT_EQ(FS_SYS_ERROR_OPERATION_ABORTED, Reader.Ended().Error) << Round;
  }
}

TEST_F(FSPosixFileIoTest, CloseEndsABlockingRead) {
  ASSERT_NO_FATAL_FAILURE(FifoOpen());
  FSPendingReadThread Reader(m_Io, m_hReader);
  // One close is enough, with no loop as for the cancel: a read that is waiting is ended, and one
  // that comes later finds the handle gone.
  ASSERT_TRUE(m_Io.FileClose(m_hReader));
  const FSPendingRead& Read = Reader.Ended();
  EXPECT_FALSE(Read.bResult);
  // Aborted when the close met the read waiting, an invalid handle when it
  // came first.
  EXPECT_TRUE(Read.Error == FS_SYS_ERROR_OPERATION_ABORTED ||
              Read.Error == FS_SYS_ERROR_INVALID_HANDLE)
      << Read.Error;
  // The reading end is closed already, so the writing end is the one left.
  EXPECT_TRUE(m_Io.FileClose(m_hWriter));
}

}  // namespace
