#include "platform/FSWideString.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string PrivateHex(uint32_t Value) {
  char Text[12];
  std::snprintf(Text, sizeof(Text), "U+%04X", Value);
  return Text;
}

// Every locale of this machine among some that fold letters differently
// ("tr" has its dotted and dotless i), beside "C".
std::vector<std::string> PrivateLocalesAvailable() {
  const std::string Previous = std::setlocale(LC_ALL, nullptr);
  std::vector<std::string> Names = {"C"};
  for (const char* pName : {"C.UTF-8", "C.utf8", "en_US.UTF-8", "de_DE.UTF-8", "tr_TR.UTF-8",
                            "ru_RU.UTF-8", ".UTF8", "English_United States.1252",
                            "Turkish_Turkey.1254", "Russian_Russia.1251", ""}) {
    if (std::setlocale(LC_ALL, pName) != nullptr) Names.push_back(pName);
  }
  std::setlocale(LC_ALL, Previous.c_str());
  return Names;
}

// Sets a locale for one scope and puts the previous one back.
class FSLocaleScope {
 public:
  explicit FSLocaleScope(const std::string& Name) : m_Previous(std::setlocale(LC_ALL, nullptr)) {
    std::setlocale(LC_ALL, Name.c_str());
  }
  ~FSLocaleScope() { std::setlocale(LC_ALL, m_Previous.c_str()); }
  FSLocaleScope(const FSLocaleScope&) = delete;
  FSLocaleScope& operator=(const FSLocaleScope&) = delete;

 private:
  const std::string m_Previous;
};

struct FS_CASE {
  FS_WCHAR Character;
  FS_WCHAR Lower;
};

// One or more letters of every script and block the table covers, the
// letters Unicode folds many-to-one, and what must stay as it is.
const FS_CASE kCases[] = {
    {u'A', u'a'},       {u'Z', u'z'},       {u'a', u'a'},       {u'@', u'@'},
    {u'[', u'['},       {0x00C4, 0x00E4},   {0x00DE, 0x00FE},   {0x00D7, 0x00D7},  // Ä Þ ×
    {0x00DF, 0x00DF},   {0x0178, 0x00FF},   {0x0100, 0x0101},   {0x0101, 0x0101},  // ß Ÿ Ā ā
    {0x0141, 0x0142},   {0x017D, 0x017E},   {0x0186, 0x0254},   {0x01C4, 0x01C6},  // Ł Ž Ɔ Ǆ
    {0x01C5, 0x01C6},   {0x0244, 0x0289},   {0x1E9E, 0x1E9E},   {0x1EA0, 0x1EA1},  // ǅ Ʉ ẞ Ạ
    {0x2C6F, 0x0250},   {0xA78B, 0xA78C},   {0xFF21, 0xFF41},   {0xFF3A, 0xFF5A},  // Ɐ Ꞌ Ａ Ｚ
    {0x0391, 0x03B1},   {0x03A3, 0x03C3},   {0x03C2, 0x03C3},   {0x0386, 0x03AC},  // Α Σ ς Ά
    {0x03D0, 0x03B2},   {0x1F08, 0x1F00},   {0x0410, 0x0430},   {0x042F, 0x044F},  // ϐ Ἀ А Я
    {0x0401, 0x0451},   {0x0460, 0x0461},   {0x0500, 0x0501},   {0x1C80, 0x0432},  // Ё Ѡ Ԁ ᲀ
    {0x00B5, 0x03BC},   {0x017F, u's'},     {0x0131, u'i'},     {0x0130, 0x0130},  // µ ſ ı İ
    {0x212A, 0x212A},   {0x212B, 0x212B},   {0x0531, 0x0531},   {0x4E00, 0x4E00},  // K Å Ա 一
    {0xD800, 0xD800},   {0xDC00, 0xDC00},   {0xFFFF, 0xFFFF},   {0, 0},
};

TEST(FSWideStringTest, LowerCaseIsAFixedTableWhateverTheLocale) {
  for (const std::string& Locale : PrivateLocalesAvailable()) {
    SCOPED_TRACE("locale \"" + Locale + "\"");
    FSLocaleScope Scope(Locale);
    for (const FS_CASE& c : kCases) {
      EXPECT_EQ(PrivateHex(c.Lower), PrivateHex(FSWideToLower(c.Character)))
          << PrivateHex(c.Character);
    }
    const FSWString Mixed = {u'K', 0x00C9, 0x03A9, 0x0416, u'-', 0x4E00};
    const FSWString Lower = {u'k', 0x00E9, 0x03C9, 0x0436, u'-', 0x4E00};
    EXPECT_EQ(Lower, FSWideLowerCopy(Mixed));
  }
}

TEST(FSWideStringTest, CompareIgnoresCaseAsTheLowerCaseCopiesDo) {
  struct Compare {
    FSWString Left;
    FSWString Right;
    int Sign;
  };
  const Compare Cases[] = {
      {FS_WTEXT("HID\\VID_0EB7&PID_0006"), FS_WTEXT("hid\\vid_0eb7&pid_0006"), 0},
      {{0x039F, 0x0394, 0x039F, 0x03A3}, {0x03BF, 0x03B4, 0x03BF, 0x03C2}, 0},  // ΟΔΟΣ, οδος
      {{0x041F, 0x0423, 0x0422, 0x042C}, {0x043F, 0x0443, 0x0442, 0x044C}, 0},  // ПУТЬ, путь
      {{u'S', u't', u'r', u'a', 0x00DF, u'e'}, {u's', u'T', u'R', u'A', 0x00DF, u'E'}, 0},
      {{0x00DF}, {0x1E9E}, -1},  // no simple upper case joins ß and ẞ
      {{u'K'}, {0x212A}, -1},  // the Kelvin sign is not the letter
      {{u'i'}, {0x0130}, -1},
      {FS_WTEXT("abc"), FS_WTEXT("ABD"), -1},
      {FS_WTEXT("abc"), FS_WTEXT("AB"), 1},
      {FS_WTEXT(""), FS_WTEXT(""), 0},
  };
  for (const std::string& Locale : PrivateLocalesAvailable()) {
    SCOPED_TRACE("locale \"" + Locale + "\"");
    FSLocaleScope Scope(Locale);
    for (const Compare& c : Cases) {
      SCOPED_TRACE(FSWideToUtf8(c.Left) + " / " + FSWideToUtf8(c.Right));
      const int Result = FSWideCompareNoCase(c.Left.c_str(), c.Right.c_str());
      EXPECT_EQ(c.Sign, (Result > 0) - (Result < 0));
      const int Reverse = FSWideCompareNoCase(c.Right.c_str(), c.Left.c_str());
      EXPECT_EQ(-c.Sign, (Reverse > 0) - (Reverse < 0));
      EXPECT_EQ(c.Sign == 0, FSWideLowerCopy(c.Left) == FSWideLowerCopy(c.Right));
    }
  }
}

// A table of runs can go wrong in ways single letters do not show: a run
// that maps into another run, or a stride that lands on the wrong letters.
TEST(FSWideStringTest, EveryCodeUnitLowersToALetterThatStaysLower) {
  for (uint32_t c = 0; c <= 0xFFFF; ++c) {
    const FS_WCHAR Lower = FSWideToLower(static_cast<FS_WCHAR>(c));
    ASSERT_EQ(Lower, FSWideToLower(Lower)) << PrivateHex(c) << " -> " << PrivateHex(Lower);
    if (c >= 0xD800 && c <= 0xDFFF) {
      ASSERT_EQ(c, Lower) << PrivateHex(c);
    }
  }
}

TEST(FSWideStringTest, Utf8RoundTripAndReplacement) {
  const FSWString Text = {u'A', 0x00E9, 0x20AC, 0xD83D, 0xDE00};  // A é € 😀
  EXPECT_EQ("A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", FSWideToUtf8(Text));
  EXPECT_EQ(Text, FSWideFromUtf8(FSWideToUtf8(Text)));
  EXPECT_EQ(FSWString({u'x', 0xFFFD, u'y'}), FSWideFromUtf8("x\xFFy"));
  EXPECT_EQ("\xEF\xBF\xBDz", FSWideToUtf8(FSWString({0xDC00, u'z'})));
  EXPECT_EQ(5u, FSWideLength(FS_WTEXT("hello")));
}

}  // namespace
