#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/posix/FSPosixDebugOutput.h"

namespace {

// What the writes made in Body put on standard error.
template <typename TBody>
std::string PrivateStandardErrorCapture(TBody Body) {
  std::FILE* pCapture = std::tmpfile();
  if (pCapture == nullptr) return "<no capture file>";
  std::fflush(stderr);
  const int Saved = ::dup(STDERR_FILENO);
  ::dup2(::fileno(pCapture), STDERR_FILENO);
  Body();
  ::dup2(Saved, STDERR_FILENO);
  ::close(Saved);
  std::string Text;
  std::rewind(pCapture);
  for (int c; (c = std::fgetc(pCapture)) != EOF;) Text.push_back(static_cast<char>(c));
  std::fclose(pCapture);
  return Text;
}

TEST(FSPosixDebugOutputTest, WritesTheTextAsUtf8WithNothingAdded) {
  FSPosixDebugOutput Output;
  // "é", "€", an emoji as a surrogate pair, and a line without an end.
  const FS_WCHAR Text[] = {u'A', 0x00E9, 0x20AC, 0xD83D, 0xDE00, u'\n', u'z', 0};
  const std::string Written = PrivateStandardErrorCapture([&] {
    Output.DebugStringWrite(Text);
    Output.DebugStringWrite(FS_WTEXT(""));
    Output.DebugStringWrite(nullptr);
    Output.DebugStringWrite(FS_WTEXT("!"));
  });
  EXPECT_EQ(std::string("A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\nz!"), Written);
}

}  // namespace
