#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "platform/FSPlatformSync.h"
#include "platform/FSWideString.h"
#include "platform/posix/FSPosixRegistryFile.h"

namespace {

const FS_WCHAR kKeyPath[] = FS_WTEXT("SOFTWARE\\Raduvid Rezev AG\\Test");
constexpr uint32_t kAccess = FS_SYS_KEY_ALL_ACCESS | FS_SYS_KEY_WOW64_32KEY;

class FSPosixRegistryFileTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string Template =
        (std::filesystem::temp_directory_path() / "fsposixregistry.XXXXXX").string();
    ASSERT_NE(nullptr, ::mkdtemp(&Template[0]));
    m_Directory = Template;
    // Below folders that do not exist yet: the first save makes them.
    m_Path = (m_Directory / "config" / "raduvid" / "registry.json").string();
  }
  void TearDown() override { std::filesystem::remove_all(m_Directory); }

  std::string FileRead() const {
    std::ifstream File(m_Path, std::ios::binary);
    std::ostringstream Text;
    Text << File.rdbuf();
    return Text.str();
  }
  void FileWrite(const std::string& Text) const {
    std::filesystem::create_directories(std::filesystem::path(m_Path).parent_path());
    std::ofstream(m_Path, std::ios::binary | std::ios::trunc) << Text;
  }

  static FS_HKEY KeyCreate(FSRegistryStore& Store, const FS_WCHAR* pPath = kKeyPath,
                           uint32_t* pDisposition = nullptr) {
    FS_HKEY hKey = nullptr;
    EXPECT_EQ(FS_SYS_ERROR_SUCCESS,
              Store.KeyCreate(FS_SYS_HKEY_LOCAL_MACHINE, pPath, 0, kAccess, &hKey, pDisposition));
    return hKey;
  }
  static uint32_t DwordSet(FSRegistryStore& Store, const FS_WCHAR* pName, uint32_t Value) {
    FS_HKEY hKey = KeyCreate(Store);
    const uint32_t Status = Store.ValueSet(hKey, pName, FS_SYS_REG_DWORD, &Value, sizeof(Value));
    Store.KeyClose(hKey);
    return Status;
  }
  // The value's status, type and bytes read through a handle.
  static uint32_t ValueGet(FSRegistryStore& Store, const FS_WCHAR* pName, uint32_t* pType,
                           std::vector<uint8_t>* pData) {
    FS_HKEY hKey = nullptr;
    uint32_t Status = Store.KeyOpen(FS_SYS_HKEY_LOCAL_MACHINE, kKeyPath, 0, kAccess, &hKey);
    if (Status != FS_SYS_ERROR_SUCCESS) return Status;
    uint32_t Size = 0;
    Status = Store.ValueQuery(hKey, pName, pType, nullptr, &Size);
    if (Status == FS_SYS_ERROR_SUCCESS) {
      pData->assign(Size, 0);
      Status = Store.ValueQuery(hKey, pName, pType, pData->data(), &Size);
    }
    Store.KeyClose(hKey);
    return Status;
  }

  // A save leaves the file and its lock beside it, no temporary file.
  void OnlyTheFileAndItsLockExpect() const {
    for (const auto& Item :
         std::filesystem::directory_iterator(std::filesystem::path(m_Path).parent_path())) {
      EXPECT_TRUE(Item.path().filename() == "registry.json" ||
                  Item.path().filename() == "registry.json.lock")
          << Item.path();
    }
  }

  std::filesystem::path m_Directory;
  std::string m_Path;
};

TEST_F(FSPosixRegistryFileTest, DwordAndBinaryValuesTravelThroughTheFile) {
  const uint8_t Blob[] = {0x00, 0x7F, 0x80, 0xFF, 0x10};
  {
    FSPosixRegistryFile Writer(m_Path);
    FS_HKEY hKey = KeyCreate(Writer);
    const uint32_t Level = 0x12345678;
    ASSERT_EQ(FS_SYS_ERROR_SUCCESS,
              Writer.ValueSet(hKey, FS_WTEXT("Level"), FS_SYS_REG_DWORD, &Level, sizeof(Level)));
    ASSERT_EQ(FS_SYS_ERROR_SUCCESS,
              Writer.ValueSet(hKey, FS_WTEXT("Blob"), FS_SYS_REG_BINARY, Blob, sizeof(Blob)));
    EXPECT_EQ(FS_SYS_ERROR_SUCCESS, Writer.KeyClose(hKey));
  }
  FSPosixRegistryFile Reader(m_Path);
  // Read when made: the direct access sees the file before any operation.
  FS_REGISTRY_VALUE Direct;
  ASSERT_TRUE(Reader.ValueRead(FS_SYS_HKEY_LOCAL_MACHINE, kKeyPath, FS_WTEXT("Level"), &Direct));
  EXPECT_EQ(FS_SYS_REG_DWORD, Direct.Type);
  uint32_t Type = 0;
  std::vector<uint8_t> Data;
  ASSERT_EQ(FS_SYS_ERROR_SUCCESS, ValueGet(Reader, FS_WTEXT("level"), &Type, &Data));
  EXPECT_EQ(FS_SYS_REG_DWORD, Type);
  EXPECT_EQ(std::vector<uint8_t>({0x78, 0x56, 0x34, 0x12}), Data);
  ASSERT_EQ(FS_SYS_ERROR_SUCCESS, ValueGet(Reader, FS_WTEXT("BLOB"), &Type, &Data));
  EXPECT_EQ(FS_SYS_REG_BINARY, Type);
  EXPECT_EQ(std::vector<uint8_t>(Blob, Blob + sizeof(Blob)), Data);

  // The file is the documented, readable form.
  const std::string Text = FileRead();
  EXPECT_NE(std::string::npos, Text.find("\"Level\": 305419896")) << Text;
  EXPECT_NE(std::string::npos, Text.find("\"Blob\": {\n")) << Text;
  EXPECT_NE(std::string::npos, Text.find("\"binary\": \"007f80ff10\"")) << Text;
  OnlyTheFileAndItsLockExpect();
}

TEST_F(FSPosixRegistryFileTest, StoresOnOneFileSeeEachOthersChanges) {
  FSPosixRegistryFile First(m_Path);
  FSPosixRegistryFile Second(m_Path);
  ASSERT_EQ(FS_SYS_ERROR_SUCCESS, DwordSet(First, FS_WTEXT("A"), 1));
  ASSERT_EQ(FS_SYS_ERROR_SUCCESS, DwordSet(Second, FS_WTEXT("B"), 2));  // reads A first
  ASSERT_EQ(FS_SYS_ERROR_SUCCESS, DwordSet(First, FS_WTEXT("A"), 3));   // keeps B
  for (FSPosixRegistryFile* pStore : {&First, &Second}) {
    uint32_t Type = 0;
    std::vector<uint8_t> Data;
    ASSERT_EQ(FS_SYS_ERROR_SUCCESS, ValueGet(*pStore, FS_WTEXT("A"), &Type, &Data));
    EXPECT_EQ(std::vector<uint8_t>({3, 0, 0, 0}), Data);
    ASSERT_EQ(FS_SYS_ERROR_SUCCESS, ValueGet(*pStore, FS_WTEXT("B"), &Type, &Data));
    EXPECT_EQ(std::vector<uint8_t>({2, 0, 0, 0}), Data);
  }
}

TEST_F(FSPosixRegistryFileTest, HandEditsAreSeenAtTheNextOperation) {
  FSPosixRegistryFile Store(m_Path);
  FileWrite(R"({"HKEY_LOCAL_MACHINE": {"SOFTWARE\\Raduvid Rezev AG\\Test": {"Mode": 1}}})");
  uint32_t Type = 0;
  std::vector<uint8_t> Data;
  ASSERT_EQ(FS_SYS_ERROR_SUCCESS, ValueGet(Store, FS_WTEXT("Mode"), &Type, &Data));
  EXPECT_EQ(std::vector<uint8_t>({1, 0, 0, 0}), Data);
  FileWrite(R"({"HKEY_LOCAL_MACHINE": {"SOFTWARE\\Raduvid Rezev AG\\Test": {"Mode": 2}}})");
  ASSERT_EQ(FS_SYS_ERROR_SUCCESS, ValueGet(Store, FS_WTEXT("Mode"), &Type, &Data));
  EXPECT_EQ(std::vector<uint8_t>({2, 0, 0, 0}), Data);
  std::filesystem::remove(m_Path);
  EXPECT_EQ(FS_SYS_ERROR_FILE_NOT_FOUND, ValueGet(Store, FS_WTEXT("Mode"), &Type, &Data));
}

TEST_F(FSPosixRegistryFileTest, MissingFileIsAnEmptyStoreThatReadsDoNotCreate) {
  FSPosixRegistryFile Store(m_Path);
  FS_HKEY hKey = nullptr;
  EXPECT_EQ(FS_SYS_ERROR_FILE_NOT_FOUND,
            Store.KeyOpen(FS_SYS_HKEY_LOCAL_MACHINE, kKeyPath, 0, kAccess, &hKey));
  uint32_t Size = 0;
  EXPECT_EQ(FS_SYS_ERROR_FILE_NOT_FOUND,
            Store.ValueQuery(FS_SYS_HKEY_LOCAL_MACHINE, FS_WTEXT("X"), nullptr, nullptr, &Size));
  EXPECT_FALSE(std::filesystem::exists(m_Path));
  EXPECT_EQ("", Store.LoadErrorGet());
}

TEST_F(FSPosixRegistryFileTest, KeyCreateCreatesTheKeyOnDisk) {
  FSPosixRegistryFile Store(m_Path);
  uint32_t Disposition = 0;
  FS_HKEY hKey = KeyCreate(Store, kKeyPath, &Disposition);
  EXPECT_EQ(FS_SYS_REG_CREATED_NEW_KEY, Disposition);
  uint32_t Size = 0;
  EXPECT_EQ(FS_SYS_ERROR_FILE_NOT_FOUND,
            Store.ValueQuery(hKey, FS_WTEXT("Missing"), nullptr, nullptr, &Size));
  Store.KeyClose(hKey);

  FSPosixRegistryFile Other(m_Path);
  ASSERT_EQ(FS_SYS_ERROR_SUCCESS,
            Other.KeyOpen(FS_SYS_HKEY_LOCAL_MACHINE, kKeyPath, 0, kAccess, &hKey));
  Other.KeyClose(hKey);
  hKey = KeyCreate(Other, FS_WTEXT("software\\raduvid rezev ag\\TEST"), &Disposition);
  EXPECT_EQ(FS_SYS_REG_OPENED_EXISTING_KEY, Disposition);
  Other.KeyClose(hKey);
  EXPECT_NE(std::string::npos, FileRead().find("\"SOFTWARE\\\\Raduvid Rezev AG\\\\Test\": {}"))
      << FileRead();
}

TEST_F(FSPosixRegistryFileTest, ValueLongerThanTheBufferAnswersMoreDataAndItsSize) {
  FSPosixRegistryFile Store(m_Path);
  FS_HKEY hKey = KeyCreate(Store);
  const uint8_t Blob[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  ASSERT_EQ(FS_SYS_ERROR_SUCCESS,
            Store.ValueSet(hKey, FS_WTEXT("Blob"), FS_SYS_REG_BINARY, Blob, sizeof(Blob)));
  uint8_t Buffer[4] = {};
  uint32_t Size = sizeof(Buffer);
  uint32_t Type = 0;
  EXPECT_EQ(FS_SYS_ERROR_MORE_DATA, Store.ValueQuery(hKey, FS_WTEXT("Blob"), &Type, Buffer, &Size));
  EXPECT_EQ(sizeof(Blob), Size);
  Store.KeyClose(hKey);
}

TEST_F(FSPosixRegistryFileTest, MalformedFileIsRefusedWithAReasonAndLeftUntouched) {
  const std::string Broken = "{\"HKEY_LOCAL_MACHINE\": {\"SOFTWARE\": {\"A\": 1,}}}";
  FileWrite(Broken);
  FSPosixRegistryFile Store(m_Path);
  EXPECT_NE("", Store.LoadErrorGet());  // known as soon as the store is made
  FS_HKEY hKey = nullptr;
  EXPECT_EQ(FS_SYS_ERROR_BADDB,
            Store.KeyOpen(FS_SYS_HKEY_LOCAL_MACHINE, FS_WTEXT("SOFTWARE"), 0, kAccess, &hKey));
  EXPECT_EQ(FS_SYS_ERROR_BADDB,
            Store.KeyCreate(FS_SYS_HKEY_LOCAL_MACHINE, kKeyPath, 0, kAccess, &hKey, nullptr));
  const uint32_t Value = 7;
  EXPECT_EQ(FS_SYS_ERROR_BADDB,
            Store.ValueSet(FS_SYS_HKEY_LOCAL_MACHINE, FS_WTEXT("A"), FS_SYS_REG_DWORD, &Value, 4));
  uint32_t Size = 4;
  EXPECT_EQ(FS_SYS_ERROR_BADDB,
            Store.ValueQuery(FS_SYS_HKEY_LOCAL_MACHINE, FS_WTEXT("A"), nullptr, nullptr, &Size));
  // The direct access of the simulator and the tools is refused as well.
  Store.DwordWrite(FS_SYS_HKEY_LOCAL_MACHINE, kKeyPath, FS_WTEXT("A"), 7);
  EXPECT_FALSE(Store.ValueRead(FS_SYS_HKEY_LOCAL_MACHINE, kKeyPath, FS_WTEXT("A"), nullptr));

  const std::string Reason = Store.LoadErrorGet();
  EXPECT_NE(std::string::npos, Reason.find(m_Path)) << Reason;
  EXPECT_NE(std::string::npos, Reason.find("parse error at line 1")) << Reason;
  EXPECT_EQ(Broken, FileRead());
  // Nothing was saved beside it either.
  OnlyTheFileAndItsLockExpect();

  // Mended by hand: the store takes it up again.
  FileWrite("{\"HKEY_LOCAL_MACHINE\": {\"SOFTWARE\": {\"A\": 1}}}");
  EXPECT_EQ(FS_SYS_ERROR_SUCCESS,
            Store.KeyOpen(FS_SYS_HKEY_LOCAL_MACHINE, FS_WTEXT("SOFTWARE"), 0, kAccess, &hKey));
  Store.KeyClose(hKey);
  EXPECT_EQ("", Store.LoadErrorGet());
}

TEST_F(FSPosixRegistryFileTest, WellFormedJsonOfTheWrongShapeIsMalformedToo) {
  FileWrite(R"({"HKEY_LOCAL_MACHINE": {"SOFTWARE": {"Level": -4}}})");
  FSPosixRegistryFile Store(m_Path);
  FS_HKEY hKey = nullptr;
  EXPECT_EQ(FS_SYS_ERROR_BADDB,
            Store.KeyOpen(FS_SYS_HKEY_LOCAL_MACHINE, FS_WTEXT("SOFTWARE"), 0, kAccess, &hKey));
  EXPECT_NE(
      std::string::npos,
      Store.LoadErrorGet().find("HKEY_LOCAL_MACHINE\\SOFTWARE, value \"Level\": a negative number"))
      << Store.LoadErrorGet();
}

TEST_F(FSPosixRegistryFileTest, SaveThatCannotBeWrittenFailsAndUndoesTheChange) {
  // The folder of the file is a regular file: nothing can be made there.
  std::ofstream(m_Directory / "blocker") << "x";
  FSPosixRegistryFile Store((m_Directory / "blocker" / "registry.json").string());
  FS_HKEY hKey = nullptr;
  EXPECT_EQ(FS_SYS_ERROR_CANTWRITE,
            Store.KeyCreate(FS_SYS_HKEY_LOCAL_MACHINE, kKeyPath, 0, kAccess, &hKey, nullptr));
  EXPECT_FALSE(Store.KeyExists(FS_SYS_HKEY_LOCAL_MACHINE, kKeyPath));
  EXPECT_NE(std::string::npos, Store.SaveErrorGet().find("blocker")) << Store.SaveErrorGet();

  const uint32_t Value = 1;
  EXPECT_EQ(FS_SYS_ERROR_CANTWRITE,
            Store.ValueSet(FS_SYS_HKEY_LOCAL_MACHINE, FS_WTEXT("A"), FS_SYS_REG_DWORD, &Value, 4));
  uint32_t Size = 0;
  EXPECT_EQ(FS_SYS_ERROR_FILE_NOT_FOUND,
            Store.ValueQuery(FS_SYS_HKEY_LOCAL_MACHINE, FS_WTEXT("A"), nullptr, nullptr, &Size));

  FSPosixRegistryFile Nowhere{std::string()};
  EXPECT_EQ(FS_SYS_ERROR_CANTWRITE, Nowhere.ValueSet(FS_SYS_HKEY_LOCAL_MACHINE, FS_WTEXT("A"),
                                                     FS_SYS_REG_DWORD, &Value, 4));
}

// A store into whose save another writer slips, between the reading of the
// file at the start of an operation and the save at its end.
class FSRacedRegistryFile : public FSPosixRegistryFile {
 public:
  using FSPosixRegistryFile::FSPosixRegistryFile;
  std::function<void()> m_Intruder;

 protected:
  uint32_t PrivateRefresh() override {
    const uint32_t Status = FSPosixRegistryFile::PrivateRefresh();
    if (m_Intruder) {
      std::function<void()> Intruder;
      Intruder.swap(m_Intruder);
      Intruder();
    }
    return Status;
  }
};

TEST_F(FSPosixRegistryFileTest, SaveKeepsWhatAnotherWriterSavedMeanwhile) {
  FSPosixRegistryFile Other(m_Path);
  ASSERT_EQ(FS_SYS_ERROR_SUCCESS, DwordSet(Other, FS_WTEXT("Gone"), 1));
  ASSERT_EQ(FS_SYS_ERROR_SUCCESS, DwordSet(Other, FS_WTEXT("Theirs"), 1));

  FSRacedRegistryFile Store(m_Path);
  FS_HKEY hKey = KeyCreate(Store);
  Store.m_Intruder = [&] {
    ASSERT_EQ(FS_SYS_ERROR_SUCCESS, DwordSet(Other, FS_WTEXT("Theirs"), 2));
    ASSERT_EQ(FS_SYS_ERROR_SUCCESS, DwordSet(Other, FS_WTEXT("Late"), 3));
  };
  const uint32_t Mine = 4;
  ASSERT_EQ(FS_SYS_ERROR_SUCCESS,
            Store.ValueSet(hKey, FS_WTEXT("Mine"), FS_SYS_REG_DWORD, &Mine, sizeof(Mine)));
  // A change measured against what this store had read: only "Gone" goes.
  EXPECT_TRUE(Store.ValueDelete(FS_SYS_HKEY_LOCAL_MACHINE, kKeyPath, FS_WTEXT("Gone")));
  Store.KeyClose(hKey);

  FSPosixRegistryFile Fresh(m_Path);
  const struct {
    const FS_WCHAR* pName;
    uint32_t Status;
    uint8_t Value;
  } Expected[] = {{FS_WTEXT("Mine"), FS_SYS_ERROR_SUCCESS, 4},
                  {FS_WTEXT("Theirs"), FS_SYS_ERROR_SUCCESS, 2},
                  {FS_WTEXT("Late"), FS_SYS_ERROR_SUCCESS, 3},
                  {FS_WTEXT("Gone"), FS_SYS_ERROR_FILE_NOT_FOUND, 0}};
  for (FSPosixRegistryFile* pStore : {static_cast<FSPosixRegistryFile*>(&Store), &Fresh}) {
    for (const auto& e : Expected) {
      SCOPED_TRACE(FSWideToUtf8(e.pName));
      uint32_t Type = 0;
      std::vector<uint8_t> Data;
      ASSERT_EQ(e.Status, ValueGet(*pStore, e.pName, &Type, &Data));
      if (e.Status == FS_SYS_ERROR_SUCCESS) {
        EXPECT_EQ(std::vector<uint8_t>({e.Value, 0, 0, 0}), Data);
      }
    }
  }
}

TEST(FSPosixRegistryFilePathTest, SettingThenXdgThenHome) {
  struct Case {
    const char* pSetting;
    const char* pConfigHome;
    const char* pHome;
    const char* pExpected;
  };
  const Case Cases[] = {
      {"/opt/rig/registry.json", "/x", "/home/u", "/opt/rig/registry.json"},
      {"relative.json", nullptr, nullptr, "relative.json"},
      {"", "/cfg", "/home/u", "/cfg/raduvid/registry.json"},
      {nullptr, "/cfg", "/home/u", "/cfg/raduvid/registry.json"},
      {nullptr, "relative", "/home/u", "/home/u/.config/raduvid/registry.json"},
      {nullptr, "", "/home/u", "/home/u/.config/raduvid/registry.json"},
      {nullptr, nullptr, "/home/u", "/home/u/.config/raduvid/registry.json"},
      {nullptr, nullptr, "", ""},
      {nullptr, nullptr, nullptr, ""},
  };
  for (const Case& c : Cases) {
    EXPECT_EQ(c.pExpected, FSPosixRegistryFile::PathResolve(c.pSetting, c.pConfigHome, c.pHome))
        << (c.pSetting ? c.pSetting : "-") << " " << (c.pConfigHome ? c.pConfigHome : "-") << " "
        << (c.pHome ? c.pHome : "-");
  }
}

}  // namespace
