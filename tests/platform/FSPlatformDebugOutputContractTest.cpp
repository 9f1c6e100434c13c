// The contract of the debug output, run over every backend that implements
// it: the simulator's capture everywhere, and the OS backend of the build
// (standard error natively, caught through a pipe; the Windows debug output
// under wine, caught as a debugger would). Each adapter starts a capture and
// answers everything written meanwhile, in order, as one text.
#include <gtest/gtest.h>

#if defined(_WIN32)
#include "win32/FSWinDebugCapture.h"
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/FSPlatform.h"
#include "platform/FSPlatformContractTestSupport.h"
#include "platform/FSPlatformSyncTestSupport.h"
#include "platform/FSWideString.h"
#include "platform/sim/FSSimWorld.h"

namespace {

using FSPlatformTest::FSBackendName;
using FSPlatformTest::FSTestEvent;
using FSPlatformTest::FSTestThread;
using FSPlatformTest::kLongWait;

// --- The simulator -----------------------------------------------------------

class FSSimDebugOutputAdapter {
 public:
  static constexpr const char* kName = "Simulator";

  FSSimDebugOutputAdapter() { m_World.DebugEchoSet(false); }
  void Begin() {}
  IFSPlatformDebugOutput& Output() { return m_World.DebugOutput(); }
  FSWString End() {
    FSWString Text;
    for (const FSWString& Line : m_World.DebugLinesWideGet()) Text += Line;
    return Text;
  }

 private:
  FSSimWorld m_World;
};

// --- The OS backend ----------------------------------------------------------

#if defined(_WIN32)

class FSOsDebugOutputAdapter {
 public:
  static constexpr const char* kName = "Windows";

  void Begin() { m_pCapture.reset(new FSWinDebugCapture(true)); }
  IFSPlatformDebugOutput& Output() { return FSPlatform::OsBackend().DebugOutput(); }
  FSWString End() {
    FSWString Text;
    for (const std::wstring& Part : m_pCapture->Texts()) Text += Part;
    m_pCapture.reset();
    return Text;
  }

 private:
  std::unique_ptr<FSWinDebugCapture> m_pCapture;
};

#else

// Standard error goes into a pipe while the capture runs; a thread of the
// adapter drains it, so that writers never wait for a full pipe.
class FSOsDebugOutputAdapter {
 public:
  static constexpr const char* kName = "Posix";

  ~FSOsDebugOutputAdapter() {
    if (m_SavedError >= 0) End();
  }
  void Begin() {
    int Pipe[2];
    ASSERT_EQ(0, ::pipe(Pipe));
    m_ReadFd = Pipe[0];
    m_SavedError = ::dup(STDERR_FILENO);
    ASSERT_GE(m_SavedError, 0);
    ASSERT_EQ(STDERR_FILENO, ::dup2(Pipe[1], STDERR_FILENO));
    ::close(Pipe[1]);
    m_pDrain.reset(new FSTestThread([this]() -> uint32_t {
      char Buffer[4096];
      ssize_t Count = 0;
      while ((Count = ::read(m_ReadFd, Buffer, sizeof(Buffer))) > 0)
        m_Bytes.append(Buffer, static_cast<size_t>(Count));
      return 0;
    }));
  }
  IFSPlatformDebugOutput& Output() { return FSPlatform::OsBackend().DebugOutput(); }
  FSWString End() {
    // Standard error back in place closes the pipe's last writer: the drain
    // reads to its end.
    ::dup2(m_SavedError, STDERR_FILENO);
    ::close(m_SavedError);
    m_SavedError = -1;
    m_pDrain.reset();
    ::close(m_ReadFd);
    return FSWideFromUtf8(m_Bytes);
  }

 private:
  int m_ReadFd = -1;
  int m_SavedError = -1;
  std::unique_ptr<FSTestThread> m_pDrain;
  std::string m_Bytes;
};

#endif

// --- The suite ---------------------------------------------------------------

template <class TAdapter>
class FSPlatformDebugOutputContractTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(m_Adapter.Begin()); }
  IFSPlatformDebugOutput& Output() { return m_Adapter.Output(); }

  TAdapter m_Adapter;
};

typedef testing::Types<FSSimDebugOutputAdapter, FSOsDebugOutputAdapter> FSDebugOutputBackends;
TYPED_TEST_SUITE(FSPlatformDebugOutputContractTest, FSDebugOutputBackends, FSBackendName);

TYPED_TEST(FSPlatformDebugOutputContractTest, AStringIsWrittenAsItIsWithNothingAdded) {
  // No line feed of its own, format characters that are not formatted,
  // a tab and letters beyond ASCII.
  const FSWString Texts[] = {
      FS_WTEXT("FSDeviceWheel::GetDeviceInfo failed! NULL == m_pICmdWheelConfig"),
      FS_WTEXT("100% %s %d\ttab"),
      FS_WTEXT("Gr\u00FC\u00DFe, caf\u00E9\n"),
  };
  FSWString Expected;
  for (const FSWString& Text : Texts) {
    this->Output().DebugStringWrite(Text.c_str());
    Expected += Text;
  }
  // Nothing at all, and no crash, for an empty string and for null.
  this->Output().DebugStringWrite(FS_WTEXT(""));
  this->Output().DebugStringWrite(nullptr);
  EXPECT_EQ(FSWideToUtf8(Expected), FSWideToUtf8(this->m_Adapter.End()));
}

TYPED_TEST(FSPlatformDebugOutputContractTest, StringsOfSeveralThreadsNeverMixInsideOneString) {
  constexpr int kThreads = 6;
  constexpr int kLines = 150;
  // Each line names its thread and number, and its length varies, so that a
  // line cut by another thread's shows as two lines that were never
  // written.
  auto Line = [](int Thread, int Number) {
    return "thread " + std::to_string(Thread) + " line " + std::to_string(Number) + " " +
           std::string(static_cast<size_t>(20 + (Thread * 37 + Number * 13) % 400),
                       static_cast<char>('a' + Thread)) +
           "\n";
  };
  FSTestEvent Start(true, false);
  std::vector<std::string> Expected;
  {
    std::vector<std::unique_ptr<FSTestThread>> Writers;
    for (int Thread = 0; Thread < kThreads; ++Thread) {
      Writers.emplace_back(new FSTestThread([&, Thread]() -> uint32_t {
        if (FSPlatformWaitForSingleObject(Start, kLongWait) != FS_SYS_WAIT_OBJECT_0) return 1;
        for (int Number = 0; Number < kLines; ++Number)
          this->Output().DebugStringWrite(FSWideFromUtf8(Line(Thread, Number)).c_str());
        return 0;
      }));
      ASSERT_NE(nullptr, Writers.back()->Handle());
      for (int Number = 0; Number < kLines; ++Number) Expected.push_back(Line(Thread, Number));
    }
    FSPlatformEventSet(Start);
  }
  const std::string Text = FSWideToUtf8(this->m_Adapter.End());
  std::vector<std::string> Written;
  for (size_t Begin = 0; Begin < Text.size();) {
    const size_t End = Text.find('\n', Begin);
    ASSERT_NE(std::string::npos, End) << "the last line has no end";
    Written.push_back(Text.substr(Begin, End + 1 - Begin));
    Begin = End + 1;
  }
  std::sort(Expected.begin(), Expected.end());
  std::sort(Written.begin(), Written.end());
  EXPECT_EQ(Expected, Written);
}

}  // namespace
