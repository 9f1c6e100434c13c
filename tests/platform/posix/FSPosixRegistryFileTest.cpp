/*
 * Runs the file-backed registry store against a real JSON file in a temporary folder made for each
 * test. A test writes the file, constructs a store on its path, then opens keys and reads or
 * writes values through handles that it closes again. The store reads the file when it is
 * constructed, so the file has to be in place before that. Afterwards the file's text or the list
 * of paths in the folder is compared with what was there before, which shows that using the store
 * left the disk alone. The last test needs no file: it checks how the path is chosen from three
 * candidate texts.
 */
#include "platform/posix/FSPosixRegistryFile.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "config/FSRegistrySettings.h"
#include "platform/FSPlatform.h"
#include "platform/FSWideString.h"
#include "platform/posix/FSPosixBackend.h"

namespace {

const FS_HKEY HKLM = FS_SYS_HKEY_LOCAL_MACHINE;
const FS_HKEY HKCU = FS_SYS_HKEY_CURRENT_USER;
// The same key as in kFile. There the doubled backslash is a JSON escape inside a raw string, here
// it is a C++ escape; both come to one backslash.
const FS_WCHAR kKeyPath[] = FS_WTEXT("SOFTWARE\\Raduvid Rezev AG");
// Enough to open a key that exists under the machine hive. kAll below is refused there and granted
// under the current user.
constexpr uint32_t kRead = FS_SYS_KEY_READ | FS_SYS_KEY_WOW64_32KEY;
constexpr uint32_t kAll = FS_SYS_KEY_ALL_ACCESS | FS_SYS_KEY_WOW64_32KEY;

// The settings of the driver package, in the form the file has had since
// values took one form, beside one of the older form.
const char kFile[] = R"({
  "HKEY_LOCAL_MACHINE": {
    "SOFTWARE\\Raduvid Rezev AG": {
      "DebugLevelUnifiedSdk": 3,
      "Calibration": {"binary": "00 7F 80 FF"},
      "Table": {"type": 7, "hex": "4100000000"}
    }
  }
})";

class FSPosixRegistryFileTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X's in place, so it needs a writable buffer that holds the whole
    // template; the name it made is then taken from the same string.
    std::string Template =
        (std::filesystem::temp_directory_path() / "fsposixregistry.XXXXXX").string();
    ASSERT_NE(nullptr, ::mkdtemp(&Template[0]));
    m_Directory = Template;
    // Below folders that do not exist: nothing must make them.
    m_Path = (m_Directory / "config" / "raduvid" / "registry.json").string();
  }
  void TearDown() override {
    // Removing entries needs write and search rights on the folder, so the owner gets them back
    // before the removal.
    std::filesystem::permissions(m_Directory, std::filesystem::perms::owner_all);
    std::filesystem::remove_all(m_Directory);
  }

  void FileWrite(const std::string& Text) const {
    // Makes the parent folders as well. A test that checks that nothing creates them must do so
    // before its first call of this.
    std::filesystem::create_directories(std::filesystem::path(m_Path).parent_path());
    // The stream is a temporary: it is flushed and closed at the end of the statement, so a store
    // constructed next finds the whole text. Truncating keeps the tail of a longer earlier text
    // from staying behind.
    std::ofstream(m_Path, std::ios::binary | std::ios::trunc) << Text;
  }
  std::string FileRead() const {
    // Binary on both sides, so the comparison with the written text is byte for byte.
    std::ifstream File(m_Path, std::ios::binary);
    std::ostringstream Text;
    Text << File.rdbuf();
    return Text.str();
  }
  // Every file and folder below the test's folder.
  std::vector<std::string> Tree() const {
    // Paths are relative to the test's folder. After FileWrite the list is config, config/raduvid
    // and config/raduvid/registry.json; one more file, such as a lock, would make it differ.
    std::vector<std::string> Names;
    for (const auto& Item : std::filesystem::recursive_directory_iterator(m_Directory))
      Names.push_back(Item.path().lexically_relative(m_Directory).string());
    return Names;
  }

  // The value's status, type and bytes, read the way the module reads.
  static uint32_t ValueGet(FSRegistryStore& Store, const FS_WCHAR* pName, uint32_t* pType,
                           std::vector<uint8_t>* pData) {
    FS_HKEY hKey = nullptr;
    // Creating with read access opens a key that exists. If the key is refused there is no handle
    // to close, so the status goes straight back.
    uint32_t Status = Store.KeyCreate(HKLM, kKeyPath, 0, kRead, &hKey, nullptr);
    if (Status != FS_SYS_ERROR_SUCCESS) return Status;
    // Goes in as the room in the buffer and comes out as the number of bytes of the value, to
    // which the vector is then cut: a DWORD leaves 4 of the 64.
    uint32_t Size = 64;
    pData->assign(Size, 0);
    Status = Store.ValueQuery(hKey, pName, pType, pData->data(), &Size);
    // A failed query gives an empty vector, so the zeros filled in above cannot pass for data.
    pData->resize(Status == FS_SYS_ERROR_SUCCESS ? Size : 0);
    Store.KeyClose(hKey);
    return Status;
  }

  std::filesystem::path m_Directory;
  std::string m_Path;
};

TEST_F(FSPosixRegistryFileTest, TheFileIsReadOnceAndLaterChangesOnDiskAreNotSeen) {
  FileWrite(kFile);
  FSPosixRegistryFile Store(m_Path);
  EXPECT_EQ("", Store.LoadErrorGet());
  struct Case {
    const FS_WCHAR* pName;
    uint32_t Type;
    std::vector<uint8_t> Data;
  };
  // The number 3 is expected as a DWORD with its lowest byte first. The ten hex digits of the
  // older form give five bytes, and its type number comes back as written.
  const Case Cases[] = {
      {FS_WTEXT("DebugLevelUnifiedSdk"), FS_SYS_REG_DWORD, {3, 0, 0, 0}},
      {FS_WTEXT("Calibration"), FS_SYS_REG_BINARY, {0x00, 0x7F, 0x80, 0xFF}},
      {FS_WTEXT("Table"), 7, {0x41, 0, 0, 0, 0}},  // the older form
  };
  for (const Case& c : Cases) {
    SCOPED_TRACE(FSWideToUtf8(c.pName));
    uint32_t Type = 0;
    std::vector<uint8_t> Data;
    ASSERT_EQ(FS_SYS_ERROR_SUCCESS, ValueGet(Store, c.pName, &Type, &Data));
    EXPECT_EQ(c.Type, Type);
    EXPECT_EQ(c.Data, Data);
  }

  // Edited on disk, then removed: the store keeps what it read.
  FileWrite(R"({"HKEY_LOCAL_MACHINE": {"SOFTWARE\\Raduvid Rezev AG": {"DebugLevelUnifiedSdk": 9}}})");
  // Constructed after the edit and before the removal. It must answer 9 although the file is gone
  // by the time it is asked, while Store still answers 3; so the reading is done in the
  // constructor.
  FSPosixRegistryFile Later(m_Path);
  std::filesystem::remove(m_Path);
  uint32_t Type = 0;
  std::vector<uint8_t> Data;
  ASSERT_EQ(FS_SYS_ERROR_SUCCESS, ValueGet(Store, FS_WTEXT("DebugLevelUnifiedSdk"), &Type, &Data));
  EXPECT_EQ(std::vector<uint8_t>({3, 0, 0, 0}), Data);
  ASSERT_EQ(FS_SYS_ERROR_SUCCESS, ValueGet(Later, FS_WTEXT("DebugLevelUnifiedSdk"), &Type, &Data));
  EXPECT_EQ(std::vector<uint8_t>({9, 0, 0, 0}), Data);
}

TEST_F(FSPosixRegistryFileTest, MachineKeysAreReadOnlyAndAMissingSettingLeavesNothingBehind) {
  // The module's own create-on-read and write, against the OS backend's
  // registry with no file at all.
  auto pBackend = std::make_shared<FSPosixBackend>(m_Path);
  // The settings functions below go through the installed backend. It is taken out again before
  // the checks, and pBackend keeps it alive so that its registry can still be asked.
  FSPlatform::BackendInstall(pBackend);
  // A mark that is not the setting's value: a failed read must leave the caller's variable, and
  // with it the caller's default, untouched.
  uint32_t Value = 77;
  EXPECT_FALSE(FSUtil::Windows::RegistrySettingGet(FS_WTEXT("SOFTWARE\\Raduvid Rezev AG\\ZEZ"),
                                                   FS_WTEXT("BrakeMultiplier"), &Value, false));
  EXPECT_EQ(77u, Value);
  const uint32_t Brake = 50;
  EXPECT_FALSE(FSUtil::Windows::RegistrySettingSet(FS_WTEXT("SOFTWARE\\Raduvid Rezev AG\\ZEZ"),
                                                   FS_WTEXT("BrakeMultiplier"), &Brake,
                                                   sizeof(Brake), FS_SYS_REG_DWORD));
  FSPlatform::BackendInstall(nullptr);
  // Asks for the topmost part of the path, since a create that was undone only in part would leave
  // a parent key.
  EXPECT_FALSE(pBackend->RegistryFile().KeyExists(HKLM, FS_WTEXT("SOFTWARE")));
  EXPECT_EQ(std::vector<std::string>(), Tree());  // no file, folder or lock

  // With the file there: the keys it holds open for reading, nothing else.
  FileWrite(kFile);
  // Taken before the store exists, so that anything its construction adds to the folder shows up
  // as well.
  const std::vector<std::string> Before = Tree();
  FSPosixRegistryFile Store(m_Path);
  FS_HKEY hKey = nullptr;
  uint32_t Disposition = 0;
  // The key is missing, so opening it this way would mean creating it; under the machine hive that
  // is refused even when only read access is asked for.
  EXPECT_EQ(FS_SYS_ERROR_ACCESS_DENIED,
            Store.KeyCreate(HKLM, FS_WTEXT("SOFTWARE\\Raduvid Rezev AG\\ZEZ"), 0, kRead, &hKey,
                            nullptr));
  // This key exists, and here it is the write access that is refused. The same call with read
  // access succeeds next and reports an existing key.
  EXPECT_EQ(FS_SYS_ERROR_ACCESS_DENIED, Store.KeyCreate(HKLM, kKeyPath, 0, kAll, &hKey, nullptr));
  ASSERT_EQ(FS_SYS_ERROR_SUCCESS, Store.KeyCreate(HKLM, kKeyPath, 0, kRead, &hKey, &Disposition));
  EXPECT_EQ(FS_SYS_REG_OPENED_EXISTING_KEY, Disposition);
  EXPECT_EQ(FS_SYS_ERROR_ACCESS_DENIED,
            Store.ValueSet(hKey, FS_WTEXT("DebugLevelUnifiedSdk"), FS_SYS_REG_DWORD, &Brake, 4));
  Store.KeyClose(hKey);
  EXPECT_FALSE(Store.KeyExists(HKLM, FS_WTEXT("SOFTWARE\\Raduvid Rezev AG\\ZEZ")));
  EXPECT_EQ(Before, Tree());
  EXPECT_EQ(kFile, FileRead());
}

TEST_F(FSPosixRegistryFileTest, CurrentUserWritesLiveAsLongAsTheStoreAndAreNeverSaved) {
  FileWrite(kFile);
  {
    // The inner scope destroys the store before the file is compared, so a save made on
    // destruction would be noticed too.
    FSPosixRegistryFile Store(m_Path);
    FS_HKEY hKey = nullptr;
    ASSERT_EQ(FS_SYS_ERROR_SUCCESS,
              Store.KeyCreate(HKCU, FS_WTEXT("Software\\Raduvid"), 0, kAll, &hKey, nullptr));
    const uint32_t Value = 5;
    ASSERT_EQ(FS_SYS_ERROR_SUCCESS,
              Store.ValueSet(hKey, FS_WTEXT("Mine"), FS_SYS_REG_DWORD, &Value, sizeof(Value)));
    // A null type pointer is accepted when only the data is wanted.
    uint32_t Read = 0;
    uint32_t Size = sizeof(Read);
    EXPECT_EQ(FS_SYS_ERROR_SUCCESS, Store.ValueQuery(hKey, FS_WTEXT("Mine"), nullptr, &Read, &Size));
    EXPECT_EQ(5u, Read);
    Store.KeyClose(hKey);
  }
  EXPECT_EQ(kFile, FileRead());
  // A second store on the same file starts from the file alone, so the key written through the
  // first one is gone.
  FSPosixRegistryFile Again(m_Path);
  EXPECT_FALSE(Again.KeyExists(HKCU, FS_WTEXT("Software\\Raduvid")));
}

TEST_F(FSPosixRegistryFileTest, AFileThatCannotBeLoadedFailsEveryCallWithItsReason) {
  struct Case {
    const char* pName;
    std::string Text;  // empty: a folder stands where the file should be
    uint32_t Status;
    const char* pReason;
  };
  // The first text fails on the comma before the closing brace. In the second, 4294967296 is 2 to
  // the power of 32, one more than 32 bits can hold.
  const Case Cases[] = {
      {"not JSON", "{\"HKEY_LOCAL_MACHINE\": {\"SOFTWARE\": {\"A\": 1,}}}", FS_SYS_ERROR_BADDB,
       "parse error at line 1"},
      {"a value out of range", R"({"HKEY_LOCAL_MACHINE": {"SOFTWARE": {"Level": 4294967296}}})",
       FS_SYS_ERROR_BADDB, "HKEY_LOCAL_MACHINE\\SOFTWARE, value \"Level\": 4294967296"},
      {"a folder", "", FS_SYS_ERROR_BADDB, "not a regular file"},
  };
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.pName);
    // Clears what the case before left. The last case needs a folder at the very path where the
    // others put a file.
    std::filesystem::remove_all(m_Directory / "config");
    if (c.Text.empty()) std::filesystem::create_directories(m_Path);
    else FileWrite(c.Text);
    FSPosixRegistryFile Store(m_Path);
    const std::string Reason = Store.LoadErrorGet();
    EXPECT_NE(std::string::npos, Reason.find(m_Path)) << Reason;
    EXPECT_NE(std::string::npos, Reason.find(c.pReason)) << Reason;
    FS_HKEY hKey = nullptr;
    EXPECT_EQ(c.Status, Store.KeyOpen(HKLM, FS_WTEXT("SOFTWARE"), 0, kRead, &hKey));
    // The current user's keys are otherwise writable in memory, file or no file; after a failed
    // load they give the same status as the machine's.
    EXPECT_EQ(c.Status, Store.KeyCreate(HKCU, FS_WTEXT("Software"), 0, kAll, &hKey, nullptr));
    if (!c.Text.empty()) {
      EXPECT_EQ(c.Text, FileRead());
    }
  }
}

TEST_F(FSPosixRegistryFileTest, AFileThatMayNotBeReadIsAccessDenied) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the super-user";
  FileWrite(kFile);
  // Takes the rights from the file only. Removing it afterwards depends on the rights of its
  // folder, so TearDown still works.
  ASSERT_EQ(0, ::chmod(m_Path.c_str(), 0));
  FSPosixRegistryFile Store(m_Path);
  FS_HKEY hKey = nullptr;
  // A file that may not be opened has a status of its own, apart from the BADDB of one with bad
  // content.
  EXPECT_EQ(FS_SYS_ERROR_ACCESS_DENIED, Store.KeyOpen(HKLM, kKeyPath, 0, kRead, &hKey));
  EXPECT_NE(std::string::npos, Store.LoadErrorGet().find("cannot be read")) << Store.LoadErrorGet();
}

TEST(FSPosixRegistryFilePathTest, SettingThenXdgThenHome) {
  struct Case {
    const char* pSetting;
    const char* pConfigHome;
    const char* pHome;
    const char* pExpected;
  };
  // The first usable text wins. A setting is taken as it stands, even a relative one, and an empty
  // one counts as none. The second text is passed over when empty or relative, and the home folder
  // then gets .config put in between. With no home either, the path is empty.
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
    // Null texts are printed as a dash, because streaming a null character pointer is undefined.
    EXPECT_EQ(c.pExpected, FSPosixRegistryFile::PathResolve(c.pSetting, c.pConfigHome, c.pHome))
        << (c.pSetting ? c.pSetting : "-") << " " << (c.pConfigHome ? c.pConfigHome : "-") << " "
        << (c.pHome ? c.pHome : "-");
  }
}

}  // namespace
