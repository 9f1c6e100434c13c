#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/FSWideString.h"
#include "platform/posix/FSPosixRegistryFormat.h"

namespace {

typedef FSRegistryStore::FS_REGISTRY_ENTRY FSEntry;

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
    Data.push_back(static_cast<uint8_t>(Unit & 0xFF));
    Data.push_back(static_cast<uint8_t>(Unit >> 8));
  }
  Data.push_back(0);
  Data.push_back(0);
  return Data;
}

TEST(FSPosixRegistryFormatTest, EachValueHasItsFormAndReadsBackTheSameBytes) {
  struct Case {
    const char* pName;
    FS_REGISTRY_VALUE Value;
    const char* pJson;
  };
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
       R"({"type": 1, "hex": "4100"})"},
      {"string inner nul", PrivateValue(FS_SYS_REG_SZ, {0x41, 0, 0, 0, 0x42, 0, 0, 0}),
       R"({"type": 1, "hex": "4100000042000000"})"},
      {"string odd", PrivateValue(FS_SYS_REG_SZ, {0x41, 0, 0}), R"({"type": 1, "hex": "410000"})"},
      {"string lone surrogate", PrivateValue(FS_SYS_REG_SZ, {0x00, 0xD8, 0, 0}),
       R"({"type": 1, "hex": "00d80000"})"},
      {"binary", PrivateValue(FS_SYS_REG_BINARY, {0x00, 0xFF, 0x10, 0x80}),
       R"({"binary": "00ff1080"})"},
      {"binary empty", PrivateValue(FS_SYS_REG_BINARY, {}), R"({"binary": ""})"},
      {"dword short", PrivateValue(FS_SYS_REG_DWORD, {1, 2, 3}), R"({"type": 4, "hex": "010203"})"},
      {"multi string", PrivateValue(7, {0x41, 0, 0, 0, 0, 0}),
       R"({"type": 7, "hex": "410000000000"})"},
      {"none with bytes", PrivateValue(FS_SYS_REG_NONE, {1}), R"({"type": 0, "hex": "01"})"},
  };
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.pName);
    const std::vector<FSEntry> Entries = {
        {FS_SYS_HKEY_LOCAL_MACHINE, FS_WTEXT("SOFTWARE\\Test"), FS_WTEXT("V"), c.Value}};
    const std::string Text = FSPosixRegistryFormat::EntriesWrite(Entries);
    const nlohmann::json Document = nlohmann::json::parse(Text);
    EXPECT_EQ(nlohmann::json::parse(c.pJson), Document["HKEY_LOCAL_MACHINE"]["SOFTWARE\\Test"]["V"])
        << Text;

    std::vector<FSEntry> Read;
    std::string Reason;
    ASSERT_TRUE(FSPosixRegistryFormat::EntriesRead(Text, &Read, &Reason)) << Reason;
    ASSERT_EQ(1u, Read.size());
    EXPECT_EQ(FS_SYS_HKEY_LOCAL_MACHINE, Read[0].Hive);
    EXPECT_EQ(FSWString(FS_WTEXT("SOFTWARE\\Test")), Read[0].KeyPath);
    EXPECT_EQ(FSWString(FS_WTEXT("V")), Read[0].ValueName);
    EXPECT_EQ(c.Value.Type, Read[0].Value.Type);
    EXPECT_EQ(c.Value.Data, Read[0].Value.Data);
  }
}

TEST(FSPosixRegistryFormatTest, DocumentHoldsHivesKeysAndDefaultValuesInAStableOrder) {
  const std::vector<FSEntry> Entries = {
      {FS_SYS_HKEY_CURRENT_USER, FS_WTEXT("Software\\b"), FS_WTEXT("x"),
       PrivateValue(FS_SYS_REG_DWORD, {1, 0, 0, 0})},
      {FS_SYS_HKEY_LOCAL_MACHINE, FS_WTEXT("SOFTWARE\\Zeta"), FSWString(), FS_REGISTRY_VALUE()},
      {FS_SYS_HKEY_LOCAL_MACHINE, FS_WTEXT("SOFTWARE\\alpha"), FSWString(),
       PrivateValue(FS_SYS_REG_DWORD, {2, 0, 0, 0})},
      {FS_SYS_HKEY_LOCAL_MACHINE, FSWString(), FS_WTEXT("Root"),
       PrivateValue(FS_SYS_REG_DWORD, {3, 0, 0, 0})},
  };
  EXPECT_EQ(R"({
  "HKEY_LOCAL_MACHINE": {
    "": {
      "Root": 3
    },
    "SOFTWARE\\alpha": {
      "": 2
    },
    "SOFTWARE\\Zeta": {}
  },
  "HKEY_CURRENT_USER": {
    "Software\\b": {
      "x": 1
    }
  }
}
)",
            FSPosixRegistryFormat::EntriesWrite(Entries));
  EXPECT_EQ("{}\n", FSPosixRegistryFormat::EntriesWrite({}));
}

TEST(FSPosixRegistryFormatTest, ReadsHandWrittenForms) {
  const std::string Text = R"({
    "hkey_local_machine": {
      "\\SOFTWARE\\\\Raduvid\\": {"Blob": {"binary": "0A ff 10"}, "Other": {"type": 3, "hex": ""}},
      "Empty": {}
    }
  })";
  std::vector<FSEntry> Entries;
  std::string Reason;
  ASSERT_TRUE(FSPosixRegistryFormat::EntriesRead(Text, &Entries, &Reason)) << Reason;
  ASSERT_EQ(3u, Entries.size());
  EXPECT_EQ(FSWString(FS_WTEXT("SOFTWARE\\Raduvid")), Entries[0].KeyPath);
  EXPECT_EQ(FS_SYS_REG_BINARY, Entries[0].Value.Type);
  EXPECT_EQ(std::vector<uint8_t>({0x0A, 0xFF, 0x10}), Entries[0].Value.Data);
  EXPECT_EQ(FS_SYS_REG_BINARY, Entries[1].Value.Type);
  EXPECT_TRUE(Entries[1].Value.Data.empty());
  // A key with no values reads as the key alone.
  EXPECT_EQ(FSWString(FS_WTEXT("Empty")), Entries[2].KeyPath);
  EXPECT_TRUE(Entries[2].ValueName.empty());
  EXPECT_EQ(FS_SYS_REG_NONE, Entries[2].Value.Type);

  for (const char* pBlank : {"", "  \n\t"}) {
    Entries.resize(1);
    EXPECT_TRUE(FSPosixRegistryFormat::EntriesRead(pBlank, &Entries, &Reason));
    EXPECT_TRUE(Entries.empty());
  }
}

TEST(FSPosixRegistryFormatTest, MalformedDocumentsAreRefusedWithWhereAndWhat) {
  struct Case {
    const char* pText;
    const char* pReason;
  };
  const Case Cases[] = {
      {"{", "parse error at line 1, column 2"},
      {"{\"HKEY_LOCAL_MACHINE\": {}} x", "parse error"},
      {"[]", "not an object of hives"},
      {R"({"HKEY_USERS": {}})", "unknown hive \"HKEY_USERS\""},
      {R"({"HKEY_LOCAL_MACHINE": []})", "HKEY_LOCAL_MACHINE: not an object of keys"},
      {R"({"HKEY_LOCAL_MACHINE": {"A": 1}})", "HKEY_LOCAL_MACHINE\\A: not an object of values"},
      {R"({"HKEY_LOCAL_MACHINE": {"A": {"V": -1}}})",
       "HKEY_LOCAL_MACHINE\\A, value \"V\": a negative number"},
      {R"({"HKEY_LOCAL_MACHINE": {"A": {"V": 1.5}}})", "value \"V\": not a whole number"},
      {R"({"HKEY_LOCAL_MACHINE": {"A": {"V": 4294967296}}})", "a number above 4294967295"},
      {R"({"HKEY_LOCAL_MACHINE": {"A": {"V": true}}})", "not a number, a string or an object"},
      {R"({"HKEY_LOCAL_MACHINE": {"A": {"V": null}}})", "not a number, a string or an object"},
      {R"({"HKEY_LOCAL_MACHINE": {"A": {"V": {"binary": "0g"}}}})", "hex text holds 'g'"},
      {R"({"HKEY_LOCAL_MACHINE": {"A": {"V": {"binary": "abc"}}}})", "half a byte"},
      {R"({"HKEY_LOCAL_MACHINE": {"A": {"V": {"binary": "a b"}}}})", "hex text holds ' '"},
      {R"({"HKEY_LOCAL_MACHINE": {"A": {"V": {"binary": 5}}}})", "\"binary\" is not hex text"},
      {R"({"HKEY_LOCAL_MACHINE": {"A": {"V": {"binary": "00", "x": 1}}}})",
       "either \"binary\" alone or \"type\" and \"hex\""},
      {R"({"HKEY_LOCAL_MACHINE": {"A": {"V": {"type": 7}}}})", "either \"binary\" alone"},
      {R"({"HKEY_LOCAL_MACHINE": {"A": {"V": {"type": -1, "hex": ""}}}})",
       "\"type\" is not a number from 0 to 4294967295"},
      {R"({"HKEY_LOCAL_MACHINE": {"A": {"V": {"type": 7, "hex": 5}}}})", "\"hex\" is not hex text"},
  };
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.pText);
    std::vector<FSEntry> Entries = {{FS_SYS_HKEY_LOCAL_MACHINE, FS_WTEXT("Kept"), FSWString(), {}}};
    std::string Reason;
    EXPECT_FALSE(FSPosixRegistryFormat::EntriesRead(c.pText, &Entries, &Reason));
    EXPECT_NE(std::string::npos, Reason.find(c.pReason)) << Reason;
    EXPECT_TRUE(Entries.empty());
  }
}

}  // namespace
