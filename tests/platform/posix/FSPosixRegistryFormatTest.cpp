/*
 * Checks the conversion between a flat list of registry entries and the JSON text of the registry
 * file. EntriesWrite groups the entries by hive and key into nested objects, and EntriesRead turns
 * such a text back into a list, or returns false with a reason. The tests go round in both
 * directions, pin the exact text and its order, and feed in hand-written and malformed documents.
 * No file is touched; texts and lists are passed in memory.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/FSWideString.h"
#include "platform/posix/FSPosixRegistryFormat.h"

namespace {

// A hive, a key path, a value name and a value. An entry with an empty name and no value type
// stands for the key alone.
typedef FSRegistryStore::FS_REGISTRY_ENTRY FSEntry;

FS_REGISTRY_VALUE PrivateValue(uint32_t Type, std::vector<uint8_t> Data) {
  FS_REGISTRY_VALUE Value;
  Value.Type = Type;
  Value.Data = std::move(Data);
  return Value;
}

// Every kind of value, written out and read back, is the same entry; the
// values' own forms are FSRegistryValueJsonTest's.
TEST(FSPosixRegistryFormatTest, EntriesSurviveAWriteAndARead) {
  // Listed in the order in which they are written, the machine hive first and the empty key path
  // ahead of the others, because the loop below compares by index.
  const std::vector<FSEntry> Entries = {
      {FS_SYS_HKEY_LOCAL_MACHINE, FSWString(), FS_WTEXT("Root"),
       PrivateValue(FS_SYS_REG_DWORD, {3, 0, 0, 0})},
      {FS_SYS_HKEY_LOCAL_MACHINE, FS_WTEXT("SOFTWARE\\Test"), FS_WTEXT("Label"),
       PrivateValue(FS_SYS_REG_SZ, {0x41, 0, 0, 0})},
      {FS_SYS_HKEY_LOCAL_MACHINE, FS_WTEXT("SOFTWARE\\Test"), FS_WTEXT("Report"),
       PrivateValue(FS_SYS_REG_BINARY, {0x00, 0xFF})},
      {FS_SYS_HKEY_LOCAL_MACHINE, FS_WTEXT("SOFTWARE\\Test"), FS_WTEXT("Table"),
       PrivateValue(7, {0x41, 0, 0, 0, 0, 0})},
      {FS_SYS_HKEY_CURRENT_USER, FS_WTEXT("Software\\Empty"), FSWString(), FS_REGISTRY_VALUE()},
  };
  const std::string Text = FSPosixRegistryFormat::EntriesWrite(Entries);
  std::vector<FSEntry> Read;
  std::string Reason;
  ASSERT_TRUE(FSPosixRegistryFormat::EntriesRead(Text, &Read, &Reason)) << Reason;
  ASSERT_EQ(Entries.size(), Read.size()) << Text;
  for (size_t i = 0; i < Entries.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Entries[i].Hive, Read[i].Hive);
    EXPECT_EQ(FSWideToUtf8(Entries[i].KeyPath), FSWideToUtf8(Read[i].KeyPath));
    EXPECT_EQ(FSWideToUtf8(Entries[i].ValueName), FSWideToUtf8(Read[i].ValueName));
    EXPECT_EQ(Entries[i].Value.Type, Read[i].Value.Type);
    EXPECT_EQ(Entries[i].Value.Data, Read[i].Value.Data);
  }
  // Writing what was read must give the same text, so loading and writing again does not reorder
  // or reword a document.
  EXPECT_EQ(Text, FSPosixRegistryFormat::EntriesWrite(Read));
}

TEST(FSPosixRegistryFormatTest, DocumentHoldsHivesKeysAndDefaultValuesInAStableOrder) {
  // Given out of order on purpose: the user's hive first, Zeta before alpha, the empty path last.
  // Comparing plain character codes would put Zeta before alpha, as capitals come first; the
  // expected text has alpha first, so case does not count.
  const std::vector<FSEntry> Entries = {
      {FS_SYS_HKEY_CURRENT_USER, FS_WTEXT("Software\\b"), FS_WTEXT("x"),
       PrivateValue(FS_SYS_REG_DWORD, {1, 0, 0, 0})},
      {FS_SYS_HKEY_LOCAL_MACHINE, FS_WTEXT("SOFTWARE\\Zeta"), FSWString(), FS_REGISTRY_VALUE()},
      {FS_SYS_HKEY_LOCAL_MACHINE, FS_WTEXT("SOFTWARE\\alpha"), FSWString(),
       PrivateValue(FS_SYS_REG_DWORD, {2, 0, 0, 0})},
      {FS_SYS_HKEY_LOCAL_MACHINE, FSWString(), FS_WTEXT("Root"),
       PrivateValue(FS_SYS_REG_DWORD, {3, 0, 0, 0})},
  };
  // An entry with an empty name is written in two ways: with a value it becomes the member ""
  // (alpha), without one it leaves the key as an empty object (Zeta).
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
  // The hive's name may be in lower case. Once JSON has undone its escapes, the path has a
  // backslash at each end and two in the middle; those at the ends are dropped and the two become
  // one. Hex digits may be in either case with blanks between them, and an empty hex text is a
  // value of no bytes.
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
    // Leaves one old entry in the list, so the check shows that reading a blank text clears it.
    // Blank text is an empty registry, not a parse error.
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
  // The reason names the place as deep as the reader got: line and column for broken JSON, then
  // the hive, the key, the value and the member in it. The text "{" ends after column 1, so the
  // error is reported at column 2.
  const Case Cases[] = {
      {"{", "parse error at line 1, column 2"},
      {"{\"HKEY_LOCAL_MACHINE\": {}} x", "parse error"},
      {"[]", "not an object of hives"},
      {R"({"HKEY_USERS": {}})", "unknown hive \"HKEY_USERS\""},
      {R"({"HKEY_LOCAL_MACHINE": []})", "HKEY_LOCAL_MACHINE: not an object of keys"},
      {R"({"HKEY_LOCAL_MACHINE": {"A": 1}})", "HKEY_LOCAL_MACHINE\\A: not an object of values"},
      // A value says where it is; what is wrong with it is the value form's.
      {R"({"HKEY_LOCAL_MACHINE": {"A": {"V": 4294967296}}})",
       "HKEY_LOCAL_MACHINE\\A, value \"V\": 4294967296 is out of range"},
      {R"({"HKEY_LOCAL_MACHINE": {"A": {"V": {"type": 7, "hex": 5}}}})",
       "HKEY_LOCAL_MACHINE\\A, value \"V\".hex: expected a text"},
  };
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.pText);
    // Starts with an entry in the list: a refused document must leave it empty, with neither old
    // entries nor half of the new ones.
    std::vector<FSEntry> Entries = {{FS_SYS_HKEY_LOCAL_MACHINE, FS_WTEXT("Kept"), FSWString(), {}}};
    std::string Reason;
    EXPECT_FALSE(FSPosixRegistryFormat::EntriesRead(c.pText, &Entries, &Reason));
    EXPECT_NE(std::string::npos, Reason.find(c.pReason)) << Reason;
    EXPECT_TRUE(Entries.empty());
  }
}

}  // namespace
