/*
 * Checks the conversion between registry values and JSON in both directions. Values go through
 * ValueWrite, are compared with the expected JSON, and go back through ValueRead, which must
 * rebuild the same type and bytes. A second table feeds ValueRead JSON that the first never
 * expects as output, and a third feeds it JSON it must refuse with a message naming the place and
 * the cause. The tests share two small builders for values and UTF-16 bytes, and keep no state
 * between them.
 */
#include "platform/FSRegistryValueJson.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/FSWideString.h"

namespace {

typedef FSRegistryValueJson::FSJson FSJson;

FS_REGISTRY_VALUE PrivateValue(uint32_t Type, std::vector<uint8_t> Data) {
  FS_REGISTRY_VALUE Value;
  Value.Type = Type;
  Value.Data = std::move(Data);
  return Value;
}

// UTF-16 little-endian bytes of a text, with the terminator.
std::vector<uint8_t> PrivateSz(const FSWString& Text) {
  std::vector<uint8_t> Data;
  for (FS_WCHAR Unit : Text) {
    // Low byte first: U+20AC becomes AC 20.
    Data.push_back(static_cast<uint8_t>(Unit & 0xFF));
    Data.push_back(static_cast<uint8_t>(Unit >> 8));
  }
  // One zero code unit, two bytes, ends the text. It belongs to the data: without it a string
  // value is not written as plain JSON text.
  Data.push_back(0);
  Data.push_back(0);
  return Data;
}

// The short forms, a number or a text, are used where they can give back the exact bytes. Other
// data falls back to hex with its type, so nothing is lost on the way through JSON.
TEST(FSRegistryValueJsonTest, EachValueHasItsFormAndReadsBackTheSameBytes) {
  struct Case {
    const char* pName;
    FS_REGISTRY_VALUE Value;
    const char* pJson;
  };
  // Number bytes are little-endian: 78 56 34 12 is 0x12345678, or 305419896. A string is written
  // as text when it has whole code units, valid surrogates and a single terminator at its end;
  // each case that breaks one of these expects type and hex instead. Plain binary leaves its type
  // out, even when empty.
  const Case Cases[] = {
      {"dword", PrivateValue(FS_SYS_REG_DWORD, {4, 0, 0, 0}), "4"},
      {"dword max", PrivateValue(FS_SYS_REG_DWORD, {0xFF, 0xFF, 0xFF, 0xFF}), "4294967295"},
      {"dword order", PrivateValue(FS_SYS_REG_DWORD, {0x78, 0x56, 0x34, 0x12}), "305419896"},
      {"string", PrivateValue(FS_SYS_REG_SZ, PrivateSz(FS_WTEXT("Wheel base"))), "\"Wheel base\""},
      {"string wide",
       PrivateValue(FS_SYS_REG_SZ, PrivateSz(FSWideFromUtf8("Gr\xC3\xB6\xC3\x9F"
                                                            "e \xE2\x82\xAC"))),
       "\"Gr\xC3\xB6\xC3\x9F"
       "e \xE2\x82\xAC\""},
      {"string empty", PrivateValue(FS_SYS_REG_SZ, {0, 0}), "\"\""},
      {"string unterminated", PrivateValue(FS_SYS_REG_SZ, {0x41, 0}),
       R"({"type": 1, "binary": "41 00"})"},
      {"string inner nul", PrivateValue(FS_SYS_REG_SZ, {0x41, 0, 0, 0, 0x42, 0, 0, 0}),
       R"({"type": 1, "binary": "41 00 00 00 42 00 00 00"})"},
      {"string odd", PrivateValue(FS_SYS_REG_SZ, {0x41, 0, 0}),
       R"({"type": 1, "binary": "41 00 00"})"},
      {"string lone surrogate", PrivateValue(FS_SYS_REG_SZ, {0x00, 0xD8, 0, 0}),
       R"({"type": 1, "binary": "00 D8 00 00"})"},
      {"binary", PrivateValue(FS_SYS_REG_BINARY, {0x00, 0xFF, 0x10, 0x80}),
       R"({"binary": "00 FF 10 80"})"},
      {"binary empty", PrivateValue(FS_SYS_REG_BINARY, {}), R"({"binary": ""})"},
      {"dword short", PrivateValue(FS_SYS_REG_DWORD, {1, 2, 3}),
       R"({"type": 4, "binary": "01 02 03"})"},
      {"multi string", PrivateValue(7, {0x41, 0, 0, 0, 0, 0}),
       R"({"type": 7, "binary": "41 00 00 00 00 00"})"},
      {"none with bytes", PrivateValue(FS_SYS_REG_NONE, {1}), R"({"type": 0, "binary": "01"})"},
  };
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.pName);
    const FSJson Json = FSRegistryValueJson::ValueWrite(c.Value);
    // Both sides are compared as parsed JSON, so the spacing in the expected literals does not
    // matter.
    EXPECT_EQ(FSJson::parse(c.pJson), Json);
    FS_REGISTRY_VALUE Read;
    std::string Reason;
    // A fatal check, because Read has no meaningful content after a refusal. Type and bytes are
    // compared separately, since equal bytes under another type would be a different value.
    ASSERT_TRUE(FSRegistryValueJson::ValueRead(Json, "V", &Read, &Reason)) << Reason;
    EXPECT_EQ(c.Value.Type, Read.Type);
    EXPECT_EQ(c.Value.Data, Read.Data);
  }
}

// These forms are accepted on input, though the writing test expects other output for such values,
// so no JSON is compared here.
TEST(FSRegistryValueJsonTest, ReadsHandWrittenAndOlderForms) {
  struct Case {
    const char* pJson;
    uint32_t Type;
    std::vector<uint8_t> Data;
  };
  // Negative numbers are stored as 32-bit two's complement: -2 is 0xFFFFFFFE, bytes FE FF FF FF.
  // Hex digits may be of either case, pairs may be split by the separators shown or by none, so
  // "6f7A" is 6F 7A, and a missing type means binary.
  const Case Cases[] = {
      {"-2", FS_SYS_REG_DWORD, {0xFE, 0xFF, 0xFF, 0xFF}},
      {"-2147483648", FS_SYS_REG_DWORD, {0, 0, 0, 0x80}},
      {R"({"binary": "0a Ff,10:2b-3C\t4d\r\n5E 6f7A"})", FS_SYS_REG_BINARY,
       {0x0A, 0xFF, 0x10, 0x2B, 0x3C, 0x4D, 0x5E, 0x6F, 0x7A}},
      {R"({"binary": " 01  "})", FS_SYS_REG_BINARY, {0x01}},
      {R"({"binary": "01", "type": 11})", 11, {0x01}},
      // Registry files of the older form.
      {R"({"type": 7, "hex": "41 00 00 00"})", 7, {0x41, 0, 0, 0}},
      {R"({"type": 3, "hex": "00ff1080"})", FS_SYS_REG_BINARY, {0x00, 0xFF, 0x10, 0x80}},
      {R"({"hex": "02"})", FS_SYS_REG_BINARY, {0x02}},
  };
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.pJson);
    FS_REGISTRY_VALUE Read;
    std::string Reason;
    ASSERT_TRUE(FSRegistryValueJson::ValueRead(FSJson::parse(c.pJson), "V", &Read, &Reason))
        << Reason;
    EXPECT_EQ(c.Type, Read.Type);
    EXPECT_EQ(c.Data, Read.Data);
  }
}

// A message starts with the path the caller passed, here "Key.V", and adds the field name when the
// fault lies inside the object.
TEST(FSRegistryValueJsonTest, RefusedValuesSayWhereAndWhat) {
  struct Case {
    const char* pJson;
    const char* pReason;
  };
  // A number may be signed or unsigned 32-bit, hence the range from -2147483648 to 4294967295,
  // while a type starts at 0. A separator cannot split a byte: "0 1" fails on the lone "0" and is
  // not read as 01. A byte outside ASCII is named by its value, as 0xD4, where "g" is quoted.
  const Case Cases[] = {
      {"1.5", "Key.V: expected a whole number, got number 1.5"},
      {"4294967296", "Key.V: 4294967296 is out of range (-2147483648 to 4294967295)"},
      {"-2147483649", "Key.V: -2147483649 is out of range"},
      {"true", "Key.V: a value is a number (REG_DWORD), a text (REG_SZ) or "},
      {"null", "got null"},
      {"[1]", "got array [1]"},
      {R"({"type": 7})", "Key.V: a value is a number"},
      {R"({})", "Key.V: a value is a number"},
      {R"({"binary": "0 1"})", "Key.V.binary: odd number of hex digits in \"0\""},
      {R"({"binary": "abc"})", "Key.V.binary: odd number of hex digits in \"abc\""},
      {R"({"binary": "0g"})", "Key.V.binary: \"g\" is not a hex digit"},
      {"{\"binary\": \"0a\xD4\x95"
       "f\"}", "Key.V.binary: byte 0xD4 is not a hex digit"},
      {R"({"binary": 5})", "Key.V.binary: expected a text, got number 5"},
      {R"({"hex": "0x"})", "Key.V.hex: \"x\" is not a hex digit"},
      {R"({"binary": "00", "size": 1})", "Key.V: unknown field \"size\" (known: type, binary, hex)"},
      {R"({"binary": "00", "hex": "00"})", "Key.V: \"hex\" is the old name of \"binary\""},
      {R"({"type": -1, "binary": ""})", "Key.V.type: -1 is out of range (0 to 4294967295)"},
      {R"({"type": "3", "binary": ""})", "Key.V.type: expected a whole number, got string"},
  };
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.pJson);
    FS_REGISTRY_VALUE Read;
    std::string Reason;
    EXPECT_FALSE(FSRegistryValueJson::ValueRead(FSJson::parse(c.pJson), "Key.V", &Read, &Reason));
    // The expected reason is searched for as a part of the message, so a case may give just the
    // piece that matters, such as "got null".
    EXPECT_NE(std::string::npos, Reason.find(c.pReason)) << Reason;
  }
}

}  // namespace
