// The contract of file and device I/O, run over every backend that
// implements it: the simulator everywhere, and the OS backend of the build
// (POSIX natively, Windows under wine). Each backend gives the suite a small
// adapter: a path that opens, a way to make a report arrive on it, what the
// device took of the writes, a handle whose writes the device refuses, and
// whether it can show that a read is blocked. What only one backend does is
// tested beside it, in its own folder.
#include <gtest/gtest.h>

#if defined(_WIN32)
#include "platform/win32/FSWinApi.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#endif

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "FSPlatformContractTestSupport.h"
#include "platform/FSPlatform.h"
#include "platform/FSPlatformSync.h"
#include "platform/FSWideString.h"
#include "platform/sim/FSSimWorld.h"

namespace {

constexpr uint32_t kWait = 10000;
// ERROR_NOT_FOUND: a cancel that found nothing to cancel.
constexpr uint32_t kErrorNotFound = 1168;
constexpr uint32_t kAccess = FS_SYS_GENERIC_READ | FS_SYS_GENERIC_WRITE;
constexpr uint32_t kShare = FS_SYS_FILE_SHARE_READ | FS_SYS_FILE_SHARE_WRITE;
// The filter driver's request, which no handle of the suite answers.
constexpr uint32_t kRequest = 0x226028;

std::vector<uint8_t> PrivateReport(uint8_t Seed) {
  std::vector<uint8_t> Bytes(8);
  for (size_t i = 0; i < Bytes.size(); ++i) Bytes[i] = static_cast<uint8_t>(Seed + 7 * i);
  Bytes[0] = 0x01;  // report id
  return Bytes;
}

// --- The simulator -----------------------------------------------------------

// A wheel base's main collection: its handles see the reports queued after
// they opened, it takes 8-byte reports, and it shows a blocked read.
class FSSimFileIoAdapter {
 public:
  static constexpr const char* kName = "Simulator";
  static constexpr bool kShowsBlockedReads = true;
  static constexpr bool kReusesClosedHandles = false;

  void SetUp() {
    m_Base = m_World.DeviceAdd(0x0006);
    ASSERT_GE(m_Base, 0);
  }
  IFSPlatformFileIo& FileIo() { return m_World.FileIo(); }
  FSWString Path() const { return m_World.InterfacePathGet(m_Base, FS_SIM_COLLECTION_MAIN); }
  FSWString MissingPath() const {
    // A product no device of the world has.
    return FS_WTEXT("\\\\?\\hid#vid_0eb7&pid_0999#7&0&0&0000#")
           FS_WTEXT("{4d1e55b2-f16f-11cf-88cb-001111000030}");
  }
  // A report the collection takes whole.
  std::vector<uint8_t> OutputReport() const { return PrivateReport(0x20); }
  void ReportArrive(const std::vector<uint8_t>& Bytes) {
    ASSERT_TRUE(m_World.InputReportAdd(m_Base, FS_SIM_COLLECTION_MAIN, Bytes));
  }
  // Each write the device took, as it took it.
  std::vector<std::vector<uint8_t>> Received() const {
    std::vector<std::vector<uint8_t>> Writes;
    for (const FS_SIM_WRITE& Write : m_World.WriteLogGet(m_Base, FS_SIM_COLLECTION_MAIN))
      Writes.push_back(Write.Bytes);
    return Writes;
  }
  // Another base whose writes all fail.
  FS_HANDLE RefusingOpen() {
    const int Refusing = m_World.DeviceAdd(0x0006);
    m_World.WriteFailSet(Refusing, FS_SYS_ERROR_GEN_FAILURE);
    return FileIo().FileCreate(m_World.InterfacePathGet(Refusing, FS_SIM_COLLECTION_MAIN).c_str(),
                               kAccess, kShare, FS_SYS_OPEN_EXISTING, 0);
  }
  bool ReadBlockedWait() const {
    return m_World.ReadPendingWait(m_Base, FS_SIM_COLLECTION_MAIN, kWait);
  }

 private:
  FSSimWorld m_World;
  int m_Base = -1;
};

// --- The OS backend ----------------------------------------------------------

#if defined(_WIN32)

// A message pipe stands in for a HID collection: the suite's handle is its
// client end, each message the server writes is one report, and each write
// of the client reaches the server whole. Windows does not show a blocked
// read, so the suite ends reads with a bounded retry of the cancel. It hands
// the value of a closed handle out again to the next object made, so calls
// on a closed handle are not part of its contract.
class FSOsFileIoAdapter {
 public:
  static constexpr const char* kName = "Windows";
  static constexpr bool kShowsBlockedReads = false;
  static constexpr bool kReusesClosedHandles = true;

  ~FSOsFileIoAdapter() {
    for (HANDLE hServer : {m_hServer, m_hRefusingServer})
      if (hServer != INVALID_HANDLE_VALUE) CloseHandle(hServer);
  }
  void SetUp() {
    m_Path = PrivatePipeName();
    m_hServer = PrivatePipeCreate(m_Path);
    ASSERT_NE(INVALID_HANDLE_VALUE, m_hServer) << "error " << GetLastError();
  }
  IFSPlatformFileIo& FileIo() { return FSPlatform::OsBackend().FileIo(); }
  FSWString Path() const { return m_Path; }
  FSWString MissingPath() const { return PrivatePipeName() + L"_missing"; }
  std::vector<uint8_t> OutputReport() const { return PrivateReport(0x20); }
  void ReportArrive(const std::vector<uint8_t>& Bytes) {
    DWORD Written = 0;
    ASSERT_TRUE(WriteFile(m_hServer, Bytes.data(), static_cast<DWORD>(Bytes.size()), &Written,
                          nullptr));
  }
  std::vector<std::vector<uint8_t>> Received() const {
    std::vector<std::vector<uint8_t>> Messages;
    DWORD Available = 0;
    while (PeekNamedPipe(m_hServer, nullptr, 0, nullptr, &Available, nullptr) && Available > 0) {
      std::vector<uint8_t> Message(256);
      DWORD Read = 0;
      if (!ReadFile(m_hServer, Message.data(), static_cast<DWORD>(Message.size()), &Read, nullptr))
        break;
      Message.resize(Read);
      Messages.push_back(Message);
    }
    return Messages;
  }
  // The client of a pipe whose server end is gone.
  FS_HANDLE RefusingOpen() {
    const std::wstring Name = PrivatePipeName();
    m_hRefusingServer = PrivatePipeCreate(Name);
    const FS_HANDLE hClient =
        FileIo().FileCreate(Name.c_str(), kAccess, kShare, FS_SYS_OPEN_EXISTING, 0);
    CloseHandle(m_hRefusingServer);
    m_hRefusingServer = INVALID_HANDLE_VALUE;
    return hClient;
  }
  bool ReadBlockedWait() const { return false; }

 private:
  static std::wstring PrivatePipeName() {
    static int s_Sequence = 0;
    return L"\\\\.\\pipe\\FSPlatformFileIoContract" + std::to_wstring(GetCurrentProcessId()) +
           L"_" + std::to_wstring(++s_Sequence);
  }
  static HANDLE PrivatePipeCreate(const std::wstring& Name) {
    return CreateNamedPipeW(Name.c_str(), PIPE_ACCESS_DUPLEX,
                            PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, 256, 256, 0,
                            nullptr);
  }

  std::wstring m_Path;
  HANDLE m_hServer = INVALID_HANDLE_VALUE;
  HANDLE m_hRefusingServer = INVALID_HANDLE_VALUE;
};

#else

// A FIFO stands in for a device node: the suite's handle opens it for
// reading and writing, reports arrive through a writer of the adapter's own,
// and what the handle writes stays in the FIFO for the adapter to read.
// /dev/full refuses every write. POSIX does not show a blocked read, so the
// suite ends reads with a bounded retry of the cancel.
class FSOsFileIoAdapter {
 public:
  static constexpr const char* kName = "Posix";
  static constexpr bool kShowsBlockedReads = false;
  static constexpr bool kReusesClosedHandles = false;

  ~FSOsFileIoAdapter() {
    if (!m_Directory.empty()) std::filesystem::remove_all(m_Directory);
  }
  void SetUp() {
    std::string Template =
        (std::filesystem::temp_directory_path() / "fsfileiocontract.XXXXXX").string();
    ASSERT_NE(nullptr, ::mkdtemp(&Template[0]));
    m_Directory = Template;
    ASSERT_EQ(0, ::mkfifo((m_Directory / "node").c_str(), 0600));
  }
  IFSPlatformFileIo& FileIo() { return FSPlatform::OsBackend().FileIo(); }
  FSWString Path() const { return FSWideFromUtf8((m_Directory / "node").string()); }
  FSWString MissingPath() const { return FSWideFromUtf8((m_Directory / "missing").string()); }
  std::vector<uint8_t> OutputReport() const { return PrivateReport(0x20); }
  // Needs the suite's handle open: a FIFO without a reader takes nothing.
  void ReportArrive(const std::vector<uint8_t>& Bytes) {
    const int Fd = ::open((m_Directory / "node").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(Fd, 0) << "errno " << errno;
    EXPECT_EQ(static_cast<ssize_t>(Bytes.size()), ::write(Fd, Bytes.data(), Bytes.size()));
    ::close(Fd);
  }
  // The FIFO keeps no boundaries: whatever waits in it, as one piece.
  std::vector<std::vector<uint8_t>> Received() const {
    const int Fd = ::open((m_Directory / "node").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (Fd < 0) return {};
    std::vector<uint8_t> Bytes(4096);
    const ssize_t Count = ::read(Fd, Bytes.data(), Bytes.size());
    ::close(Fd);
    if (Count <= 0) return {};
    Bytes.resize(static_cast<size_t>(Count));
    return {Bytes};
  }
  FS_HANDLE RefusingOpen() {
    return FileIo().FileCreate(FS_WTEXT("/dev/full"), kAccess, kShare, FS_SYS_OPEN_EXISTING, 0);
  }
  bool ReadBlockedWait() const { return false; }

 private:
  std::filesystem::path m_Directory;
};

#endif

// --- The suite ---------------------------------------------------------------

// One read on a thread of its own.
class FSContractReader {
 public:
  FSContractReader(IFSPlatformFileIo& FileIo, FS_HANDLE hFile) : m_Read{&FileIo, hFile} {
    m_hThread = FSPlatformThreadCreate(&FSContractReader::PrivateRun, &m_Read);
    EXPECT_NE(nullptr, m_hThread);
  }
  ~FSContractReader() {
    if (m_hThread == nullptr) return;
    EXPECT_EQ(FS_SYS_WAIT_OBJECT_0, FSPlatformWaitForSingleObject(m_hThread, kWait))
        << "the read never ended";
    FSPlatformHandleClose(m_hThread);
  }
  bool EndedWithin(uint32_t Milliseconds) const {
    return FSPlatformWaitForSingleObject(m_hThread, Milliseconds) == FS_SYS_WAIT_OBJECT_0;
  }
  // How the read ended; a read that does not end within the bound fails.
  bool Ended() const {
    const bool bEnded = EndedWithin(kWait);
    EXPECT_TRUE(bEnded) << "the read did not end";
    return bEnded;
  }
  bool Succeeded() const { return m_Read.bSucceeded; }
  uint32_t Error() const { return m_Read.Error; }
  std::vector<uint8_t> Bytes() const {
    return std::vector<uint8_t>(m_Read.Buffer, m_Read.Buffer + m_Read.Count);
  }

 private:
  struct FS_READ {
    IFSPlatformFileIo* pFileIo;
    FS_HANDLE hFile;
    bool bSucceeded = false;
    uint32_t Error = 0;
    uint32_t Count = 0;
    uint8_t Buffer[64] = {};
  };
  static uint32_t PrivateRun(void* pParameter) {
    FS_READ* pRead = static_cast<FS_READ*>(pParameter);
    pRead->bSucceeded =
        pRead->pFileIo->FileRead(pRead->hFile, pRead->Buffer, sizeof(pRead->Buffer), &pRead->Count);
    pRead->Error = pRead->bSucceeded ? 0 : FSPlatformLastErrorGet();
    return 0;
  }

  FS_READ m_Read;
  FS_HANDLE m_hThread = nullptr;
};

template <class TAdapter>
class FSPlatformFileIoContractTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(m_Adapter.SetUp()); }
  void TearDown() override {
    for (FS_HANDLE hFile : m_Open) m_Adapter.FileIo().FileClose(hFile);
  }
  IFSPlatformFileIo& FileIo() { return m_Adapter.FileIo(); }
  // A handle on the adapter's path, closed at the end unless the test
  // closes it (Closed).
  FS_HANDLE Open() {
    const FS_HANDLE hFile =
        FileIo().FileCreate(m_Adapter.Path().c_str(), kAccess, kShare, FS_SYS_OPEN_EXISTING, 0);
    EXPECT_NE(FS_SYS_INVALID_HANDLE_VALUE, hFile) << "error " << FSPlatformLastErrorGet();
    if (hFile != FS_SYS_INVALID_HANDLE_VALUE) m_Open.push_back(hFile);
    return hFile;
  }
  void Closed(FS_HANDLE hFile) {
    for (size_t i = 0; i < m_Open.size(); ++i)
      if (m_Open[i] == hFile) m_Open.erase(m_Open.begin() + static_cast<std::ptrdiff_t>(i));
  }
  // Waits until a read is blocked, where the backend shows it.
  void ReadBlockedWaitWhereShown() {
    if (TAdapter::kShowsBlockedReads) {
      ASSERT_TRUE(m_Adapter.ReadBlockedWait());
    }
  }
  static void ExpectDelivered(const FSContractReader& Reader, const std::vector<uint8_t>& Report) {
    ASSERT_TRUE(Reader.Ended());
    EXPECT_TRUE(Reader.Succeeded()) << "error " << Reader.Error();
    EXPECT_EQ(Report, Reader.Bytes());
  }
  // Cancels the reader's read once it is blocked. A backend that shows a
  // blocked read is waited for, and its first cancel must find the read.
  // One that does not is asked again: a cancel that finds no read answers
  // false and changes nothing, so it is repeated until one answers true,
  // within the bound.
  bool CancelWhenBlocked(FS_HANDLE hFile, const FSContractReader& Reader) {
    if (TAdapter::kShowsBlockedReads) {
      EXPECT_TRUE(m_Adapter.ReadBlockedWait());
      return FileIo().FileCancelIo(hFile);
    }
    const auto End = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWait);
    while (std::chrono::steady_clock::now() < End) {
      if (FileIo().FileCancelIo(hFile)) return true;
      EXPECT_EQ(kErrorNotFound, FSPlatformLastErrorGet());
      if (Reader.EndedWithin(1)) return false;
    }
    return false;
  }

  TAdapter m_Adapter;
  std::vector<FS_HANDLE> m_Open;
};

typedef testing::Types<FSSimFileIoAdapter, FSOsFileIoAdapter> FSFileIoBackends;
TYPED_TEST_SUITE(FSPlatformFileIoContractTest, FSFileIoBackends, FSPlatformTest::FSBackendName);

TYPED_TEST(FSPlatformFileIoContractTest, AMissingPathFailsWithFileNotFound) {
  FSPlatformLastErrorSet(0);
  EXPECT_EQ(FS_SYS_INVALID_HANDLE_VALUE,
            this->FileIo().FileCreate(this->m_Adapter.MissingPath().c_str(), kAccess, kShare,
                                      FS_SYS_OPEN_EXISTING, 0));
  EXPECT_EQ(FS_SYS_ERROR_FILE_NOT_FOUND, FSPlatformLastErrorGet());
}

TYPED_TEST(FSPlatformFileIoContractTest, EveryCallOnAClosedOrInvalidHandleFailsWithInvalidHandle) {
  IFSPlatformFileIo& FileIo = this->FileIo();
  struct FS_BAD_HANDLE {
    const char* pName;
    FS_HANDLE hFile;
  };
  std::vector<FS_BAD_HANDLE> Handles = {{"never made", nullptr}};
  if (!TypeParam::kReusesClosedHandles) {
    const FS_HANDLE hClosed = this->Open();
    ASSERT_TRUE(FileIo.FileClose(hClosed));
    this->Closed(hClosed);
    Handles.push_back({"closed", hClosed});
  }
  const std::vector<uint8_t> Report = this->m_Adapter.OutputReport();
  for (const FS_BAD_HANDLE& Handle : Handles) {
    SCOPED_TRACE(Handle.pName);
    const FS_HANDLE hFile = Handle.hFile;
    uint8_t Buffer[64];
    uint32_t Count = 99;
    FSPlatformLastErrorSet(0);
    EXPECT_FALSE(FileIo.FileRead(hFile, Buffer, sizeof(Buffer), &Count));
    EXPECT_EQ(FS_SYS_ERROR_INVALID_HANDLE, FSPlatformLastErrorGet());
    EXPECT_EQ(0u, Count);
    Count = 99;
    FSPlatformLastErrorSet(0);
    EXPECT_FALSE(FileIo.FileWrite(hFile, Report.data(), static_cast<uint32_t>(Report.size()),
                                  &Count));
    EXPECT_EQ(FS_SYS_ERROR_INVALID_HANDLE, FSPlatformLastErrorGet());
    EXPECT_EQ(0u, Count);
    FSPlatformLastErrorSet(0);
    EXPECT_FALSE(FileIo.FileCancelIo(hFile));
    EXPECT_EQ(FS_SYS_ERROR_INVALID_HANDLE, FSPlatformLastErrorGet()) << "FileCancelIo";
    Count = 99;
    FSPlatformLastErrorSet(0);
    EXPECT_FALSE(FileIo.DeviceIoControl(hFile, kRequest, nullptr, 0, Buffer, sizeof(Buffer),
                                        &Count));
    EXPECT_EQ(FS_SYS_ERROR_INVALID_HANDLE, FSPlatformLastErrorGet());
    EXPECT_EQ(0u, Count);
    FSPlatformLastErrorSet(0);
    EXPECT_FALSE(FileIo.FileClose(hFile));
    EXPECT_EQ(FS_SYS_ERROR_INVALID_HANDLE, FSPlatformLastErrorGet());
  }
}

TYPED_TEST(FSPlatformFileIoContractTest, AWriteReachesTheDeviceWholeOrFails) {
  const FS_HANDLE hFile = this->Open();
  const std::vector<uint8_t> Report = this->m_Adapter.OutputReport();
  uint32_t Written = 0;
  ASSERT_TRUE(this->FileIo().FileWrite(hFile, Report.data(), static_cast<uint32_t>(Report.size()),
                                       &Written));
  EXPECT_EQ(Report.size(), Written);
  EXPECT_EQ(std::vector<std::vector<uint8_t>>{Report}, this->m_Adapter.Received());

  // A device that refuses the report has taken none of it.
  const FS_HANDLE hRefusing = this->m_Adapter.RefusingOpen();
  ASSERT_NE(FS_SYS_INVALID_HANDLE_VALUE, hRefusing) << "error " << FSPlatformLastErrorGet();
  this->m_Open.push_back(hRefusing);
  Written = 99;
  EXPECT_FALSE(this->FileIo().FileWrite(hRefusing, Report.data(),
                                        static_cast<uint32_t>(Report.size()), &Written));
  EXPECT_EQ(0u, Written);
}

TYPED_TEST(FSPlatformFileIoContractTest, CancelWithNothingPendingAnswersFalse) {
  const FS_HANDLE hFile = this->Open();
  FSPlatformLastErrorSet(0);
  EXPECT_FALSE(this->FileIo().FileCancelIo(hFile));
  EXPECT_EQ(kErrorNotFound, FSPlatformLastErrorGet());
  // Nothing was spent: a report that arrives now is read as usual.
  const std::vector<uint8_t> Report = PrivateReport(0x40);
  ASSERT_NO_FATAL_FAILURE(this->m_Adapter.ReportArrive(Report));
  FSContractReader Reader(this->FileIo(), hFile);
  this->ExpectDelivered(Reader, Report);
}

TYPED_TEST(FSPlatformFileIoContractTest, ACancelEndsABlockedReadWithOperationAborted) {
  const FS_HANDLE hFile = this->Open();
  {
    FSContractReader Reader(this->FileIo(), hFile);
    ASSERT_TRUE(this->CancelWhenBlocked(hFile, Reader)) << "no cancel found the read";
    ASSERT_TRUE(Reader.Ended());
    EXPECT_FALSE(Reader.Succeeded());
    EXPECT_EQ(FS_SYS_ERROR_OPERATION_ABORTED, Reader.Error());
  }
  // The handle stays usable: the next read gets the next report.
  FSContractReader Reader(this->FileIo(), hFile);
  ASSERT_NO_FATAL_FAILURE(this->ReadBlockedWaitWhereShown());
  const std::vector<uint8_t> Report = PrivateReport(0x50);
  ASSERT_NO_FATAL_FAILURE(this->m_Adapter.ReportArrive(Report));
  this->ExpectDelivered(Reader, Report);
}

TYPED_TEST(FSPlatformFileIoContractTest, ClosingTheHandleEndsABlockedRead) {
  const FS_HANDLE hFile = this->Open();
  FSContractReader Reader(this->FileIo(), hFile);
  // Where the backend cannot show the read blocked, the close may come
  // before the read has begun; the read then finds the handle closed.
  ASSERT_NO_FATAL_FAILURE(this->ReadBlockedWaitWhereShown());
  ASSERT_TRUE(this->FileIo().FileClose(hFile));
  this->Closed(hFile);
  ASSERT_TRUE(Reader.Ended());
  EXPECT_FALSE(Reader.Succeeded());
  if (TypeParam::kShowsBlockedReads) {
    EXPECT_EQ(FS_SYS_ERROR_OPERATION_ABORTED, Reader.Error());
  } else {
    EXPECT_TRUE(Reader.Error() == FS_SYS_ERROR_OPERATION_ABORTED ||
                Reader.Error() == FS_SYS_ERROR_INVALID_HANDLE)
        << Reader.Error();
  }
}

TYPED_TEST(FSPlatformFileIoContractTest, AReportArrivingWhileAReadIsBlockedIsDeliveredToIt) {
  const FS_HANDLE hFile = this->Open();
  FSContractReader Reader(this->FileIo(), hFile);
  // Where the backend cannot show the read blocked, the report may come
  // before the read has begun; it is delivered all the same.
  ASSERT_NO_FATAL_FAILURE(this->ReadBlockedWaitWhereShown());
  const std::vector<uint8_t> Report = PrivateReport(0x60);
  ASSERT_NO_FATAL_FAILURE(this->m_Adapter.ReportArrive(Report));
  this->ExpectDelivered(Reader, Report);
}

}  // namespace
