// The debug output of the Windows backend reaches the system's debug
// channel (OutputDebugStringW) as written.
#include <gtest/gtest.h>

#include "FSWinDebugCapture.h"
#include "platform/FSPlatform.h"

namespace {

TEST(FSWinDebugOutput, WritesEachStringToTheSystemDebugOutputAsItIs) {
  IFSPlatformDebugOutput& Output = FSPlatform::OsBackend().DebugOutput();
  FSWinDebugCapture Capture;
  Output.DebugStringWrite(FS_WTEXT("FSWinDebugOutput first\n"));
  Output.DebugStringWrite(FS_WTEXT("second, no line end"));
  const std::vector<std::wstring> Texts = Capture.Texts();
  ASSERT_EQ(Texts.size(), 2u);
  EXPECT_EQ(Texts[0], L"FSWinDebugOutput first\n");
  EXPECT_EQ(Texts[1], L"second, no line end");
}

}  // namespace
