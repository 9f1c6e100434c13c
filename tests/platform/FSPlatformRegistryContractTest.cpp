// The contract of the registry, run over every backend that implements it:
// the simulator's in-memory store everywhere, and the OS backend of the
// build (the POSIX file store natively, the Windows registry under wine).
// Each backend gives the suite a small adapter: it prepares values under
// HKEY_LOCAL_MACHINE before the suite reads them, changes a value as the
// driver package would, names the hive where the suite may make keys, and
// cleans up. What only one backend does is tested beside it.
#include <gtest/gtest.h>

#if defined(_WIN32)
#include "platform/win32/FSWinApi.h"
#else
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/posix/FSPosixRegistryFile.h"
#include "platform/posix/FSPosixRegistryFormat.h"
#endif

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/FSPlatform.h"
#include "platform/FSPlatformContractTestSupport.h"
#include "platform/FSPlatformSyncTestSupport.h"
#include "platform/FSRegistryStore.h"
#include "platform/FSWideString.h"
#include "platform/sim/FSSimWorld.h"

namespace {

using FSPlatformTest::FSBackendName;
using FSPlatformTest::FSTestEvent;
using FSPlatformTest::kLongWait;
using FSPlatformTest::kShortWait;

const FS_HKEY HKLM = FS_SYS_HKEY_LOCAL_MACHINE;
constexpr uint32_t kRead = FS_SYS_KEY_READ | FS_SYS_KEY_WOW64_32KEY;
constexpr uint32_t kAll = FS_SYS_KEY_ALL_ACCESS | FS_SYS_KEY_WOW64_32KEY;

struct FS_CONTRACT_VALUE {
  FSWString Name;
  uint32_t Type;
  std::vector<uint8_t> Data;
};

// --- The simulator -----------------------------------------------------------

class FSSimRegistryAdapter {
 public:
  static constexpr const char* kName = "Simulator";
  static constexpr bool kReusesClosedHandles = false;

  void SetUp(const FSWString& KeyPath, const std::vector<FS_CONTRACT_VALUE>& Values) {
    for (const FS_CONTRACT_VALUE& Value : Values)
      m_World.Registry().ValueWrite(HKLM, KeyPath, Value.Name, {Value.Type, Value.Data});
  }
  IFSPlatformRegistry& Registry() { return m_World.Registry(); }
  FS_HKEY ChangeHive() const { return HKLM; }
  // As the virtual driver package writes a hardware key.
  void ValueChange(FS_HKEY Hive, const FSWString& KeyPath, const FSWString& Name, uint32_t Value) {
    m_World.Registry().DwordWrite(Hive, KeyPath, Name, Value);
  }

 private:
  FSSimWorld m_World;
};

// --- The OS backend ----------------------------------------------------------

#if defined(_WIN32)

// The real registry: values prepared in the 32-bit view under a key of the
// test's own, deleted with everything below it afterwards. Writing under
// HKEY_LOCAL_MACHINE needs an administrator on Windows (wine's prefix always
// allows it); without one the suite is skipped. It hands the value of a
// closed key handle out again, so calls on a closed handle are not part of
// its contract.
class FSOsRegistryAdapter {
 public:
  static constexpr const char* kName = "Windows";
  static constexpr bool kReusesClosedHandles = true;

  ~FSOsRegistryAdapter() {
    if (!m_KeyPath.empty()) PrivateTreeDelete(HKEY_LOCAL_MACHINE, m_KeyPath);
  }
  void SetUp(const FSWString& KeyPath, const std::vector<FS_CONTRACT_VALUE>& Values) {
    PrivateTreeDelete(HKEY_LOCAL_MACHINE, KeyPath);
    HKEY hKey = nullptr;
    const LSTATUS Status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, KeyPath.c_str(), 0, nullptr, 0,
                                           KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr, &hKey,
                                           nullptr);
    if (Status == ERROR_ACCESS_DENIED) GTEST_SKIP() << "needs write access to HKEY_LOCAL_MACHINE";
    ASSERT_EQ(ERROR_SUCCESS, Status);
    m_KeyPath = KeyPath;
    for (const FS_CONTRACT_VALUE& Value : Values)
      EXPECT_EQ(ERROR_SUCCESS,
                RegSetValueExW(hKey, Value.Name.c_str(), 0, Value.Type, Value.Data.data(),
                               static_cast<DWORD>(Value.Data.size())));
    RegCloseKey(hKey);
  }
  IFSPlatformRegistry& Registry() { return FSPlatform::OsBackend().Registry(); }
  FS_HKEY ChangeHive() const { return HKLM; }
  // Through a key handle of its own, as the driver package's service would.
  void ValueChange(FS_HKEY Hive, const FSWString& KeyPath, const FSWString& Name, uint32_t Value) {
    HKEY hKey = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(reinterpret_cast<HKEY>(Hive), KeyPath.c_str(), 0,
                                             nullptr, 0, KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr,
                                             &hKey, nullptr));
    EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(hKey, Name.c_str(), 0, REG_DWORD,
                                            reinterpret_cast<const BYTE*>(&Value), sizeof(Value)));
    RegCloseKey(hKey);
  }

 private:
  static void PrivateTreeDelete(HKEY hHive, const std::wstring& KeyPath) {
    const size_t Split = KeyPath.rfind(L'\\');
    HKEY hParent = nullptr;
    if (RegOpenKeyExW(hHive, KeyPath.substr(0, Split).c_str(), 0,
                      KEY_ALL_ACCESS | KEY_WOW64_32KEY, &hParent) != ERROR_SUCCESS)
      return;
    RegDeleteTreeW(hParent, KeyPath.substr(Split + 1).c_str());
    RegCloseKey(hParent);
  }

  std::wstring m_KeyPath;
};

#else

// The file store, loaded from a file the adapter writes: HKEY_LOCAL_MACHINE
// is read-only, as for a user without administrator rights, so the suite
// makes its keys under HKEY_CURRENT_USER, which lives in memory.
class FSOsRegistryAdapter {
 public:
  static constexpr const char* kName = "Posix";
  static constexpr bool kReusesClosedHandles = false;

  ~FSOsRegistryAdapter() {
    m_pStore.reset();
    if (!m_Directory.empty()) std::filesystem::remove_all(m_Directory);
  }
  void SetUp(const FSWString& KeyPath, const std::vector<FS_CONTRACT_VALUE>& Values) {
    std::string Template =
        (std::filesystem::temp_directory_path() / "fsregistrycontract.XXXXXX").string();
    ASSERT_NE(nullptr, ::mkdtemp(&Template[0]));
    m_Directory = Template;
    FSRegistryStore Prepared;
    Prepared.KeyWrite(HKLM, KeyPath);
    for (const FS_CONTRACT_VALUE& Value : Values)
      Prepared.ValueWrite(HKLM, KeyPath, Value.Name, {Value.Type, Value.Data});
    const std::string Path = (m_Directory / "registry.json").string();
    std::ofstream(Path, std::ios::binary) << FSPosixRegistryFormat::EntriesWrite(Prepared.Snapshot());
    m_pStore.reset(new FSPosixRegistryFile(Path));
    ASSERT_EQ("", m_pStore->LoadErrorGet());
  }
  IFSPlatformRegistry& Registry() { return *m_pStore; }
  FS_HKEY ChangeHive() const { return FS_SYS_HKEY_CURRENT_USER; }
  void ValueChange(FS_HKEY Hive, const FSWString& KeyPath, const FSWString& Name, uint32_t Value) {
    m_pStore->DwordWrite(Hive, KeyPath, Name, Value);
  }

 private:
  std::filesystem::path m_Directory;
  std::unique_ptr<FSPosixRegistryFile> m_pStore;
};

#endif

// --- The suite ---------------------------------------------------------------

std::vector<uint8_t> PrivateBytes(size_t Count) {
  std::vector<uint8_t> Bytes(Count);
  for (size_t i = 0; i < Count; ++i) Bytes[i] = static_cast<uint8_t>(0xF0 - 7 * i);
  return Bytes;
}

const std::vector<uint8_t> kBinary = PrivateBytes(37);
const std::vector<uint8_t> kDword = {0x34, 0x12, 0xC3, 0xA5};

template <class TAdapter>
class FSPlatformRegistryContractTest : public testing::Test {
 protected:
  void SetUp() override {
    const testing::TestInfo* pInfo = testing::UnitTest::GetInstance()->current_test_info();
    m_KeyPath = FS_WTEXT("SOFTWARE\\RaduvidContract\\") + FSWideFromUtf8(TAdapter::kName) +
                FS_WTEXT("_") + FSWideFromUtf8(pInfo->name());
    ASSERT_NO_FATAL_FAILURE(m_Adapter.SetUp(
        m_KeyPath, {{FS_WTEXT("Calibration"), FS_SYS_REG_BINARY, kBinary},
                    {FS_WTEXT("Level"), FS_SYS_REG_DWORD, kDword}}));
  }
  void TearDown() override {
    for (FS_HKEY hKey : m_Open) Registry().KeyClose(hKey);
  }
  IFSPlatformRegistry& Registry() { return m_Adapter.Registry(); }
  // The prepared key (or another path), opened for reading; closed at the
  // end.
  FS_HKEY Open(const FSWString& KeyPath, uint32_t Access = kRead) {
    FS_HKEY hKey = nullptr;
    EXPECT_EQ(FS_SYS_ERROR_SUCCESS, Registry().KeyOpen(HKLM, KeyPath.c_str(), 0, Access, &hKey));
    if (hKey != nullptr) m_Open.push_back(hKey);
    return hKey;
  }
  // The prepared DWORD, by the name given.
  void ExpectLevel(FS_HKEY hKey, const FS_WCHAR* pName) {
    ASSERT_NE(nullptr, hKey);
    uint32_t Value = 0;
    uint32_t Size = sizeof(Value);
    EXPECT_EQ(FS_SYS_ERROR_SUCCESS, Registry().ValueQuery(hKey, pName, nullptr, &Value, &Size));
    EXPECT_EQ(0xA5C31234u, Value);
  }
  FS_HKEY Create(FS_HKEY Hive, const FSWString& KeyPath) {
    FS_HKEY hKey = nullptr;
    EXPECT_EQ(FS_SYS_ERROR_SUCCESS,
              Registry().KeyCreate(Hive, KeyPath.c_str(), 0, kAll, &hKey, nullptr));
    if (hKey != nullptr) m_Open.push_back(hKey);
    return hKey;
  }

  TAdapter m_Adapter;
  FSWString m_KeyPath;
  std::vector<FS_HKEY> m_Open;
};

typedef testing::Types<FSSimRegistryAdapter, FSOsRegistryAdapter> FSRegistryBackends;
TYPED_TEST_SUITE(FSPlatformRegistryContractTest, FSRegistryBackends, FSBackendName);

TYPED_TEST(FSPlatformRegistryContractTest, AMissingKeyOrValueIsFileNotFound) {
  FS_HKEY hKey = nullptr;
  EXPECT_EQ(FS_SYS_ERROR_FILE_NOT_FOUND,
            this->Registry().KeyOpen(HKLM, (this->m_KeyPath + FS_WTEXT("\\Missing")).c_str(), 0,
                                     kRead, &hKey));
  const FS_HKEY hPrepared = this->Open(this->m_KeyPath);
  ASSERT_NE(nullptr, hPrepared);
  uint8_t Buffer[64];
  uint32_t Size = sizeof(Buffer);
  uint32_t Type = 99;
  EXPECT_EQ(FS_SYS_ERROR_FILE_NOT_FOUND,
            this->Registry().ValueQuery(hPrepared, FS_WTEXT("Missing"), &Type, Buffer, &Size));
}

TYPED_TEST(FSPlatformRegistryContractTest, AValueIsReadWholeWithItsTypeAndSize) {
  const FS_HKEY hKey = this->Open(this->m_KeyPath);
  ASSERT_NE(nullptr, hKey);
  const struct {
    const FS_WCHAR* pName;
    uint32_t Type;
    const std::vector<uint8_t>& Data;
  } kCases[] = {
      {FS_WTEXT("Calibration"), FS_SYS_REG_BINARY, kBinary},
      {FS_WTEXT("Level"), FS_SYS_REG_DWORD, kDword},
  };
  for (const auto& Case : kCases) {
    SCOPED_TRACE(FSWideToUtf8(Case.pName));
    const uint32_t Needed = static_cast<uint32_t>(Case.Data.size());

    // Room to spare: the whole value, and its size.
    std::vector<uint8_t> Buffer(64, 0xEE);
    uint32_t Size = static_cast<uint32_t>(Buffer.size());
    uint32_t Type = 0;
    ASSERT_EQ(FS_SYS_ERROR_SUCCESS,
              this->Registry().ValueQuery(hKey, Case.pName, &Type, Buffer.data(), &Size));
    EXPECT_EQ(Case.Type, Type);
    ASSERT_EQ(Needed, Size);
    EXPECT_EQ(Case.Data, std::vector<uint8_t>(Buffer.begin(), Buffer.begin() + Size));

    // One byte short: MORE_DATA, the size needed and the type.
    Size = Needed - 1;
    Type = 0;
    EXPECT_EQ(FS_SYS_ERROR_MORE_DATA,
              this->Registry().ValueQuery(hKey, Case.pName, &Type, Buffer.data(), &Size));
    EXPECT_EQ(Needed, Size);
    EXPECT_EQ(Case.Type, Type);

    // No buffer: the size and the type only.
    Size = 0;
    Type = 0;
    EXPECT_EQ(FS_SYS_ERROR_SUCCESS,
              this->Registry().ValueQuery(hKey, Case.pName, &Type, nullptr, &Size));
    EXPECT_EQ(Needed, Size);
    EXPECT_EQ(Case.Type, Type);

    // Neither type nor size asked for.
    Size = Needed;
    EXPECT_EQ(FS_SYS_ERROR_SUCCESS,
              this->Registry().ValueQuery(hKey, Case.pName, nullptr, Buffer.data(), &Size));
  }
}

TYPED_TEST(FSPlatformRegistryContractTest, PathsAndNamesMatchWithoutRegardToCase) {
  FSWString Upper;
  for (FS_WCHAR c : this->m_KeyPath)
    Upper.push_back(c >= 'a' && c <= 'z' ? static_cast<FS_WCHAR>(c - 'a' + 'A') : c);
  this->ExpectLevel(this->Open(Upper), FS_WTEXT("lEVEL"));
}

TYPED_TEST(FSPlatformRegistryContractTest, TheKeyIsTheSameWithAndWithoutThe32BitViewFlag) {
  for (uint32_t Access : {kRead, static_cast<uint32_t>(FS_SYS_KEY_READ),
                          static_cast<uint32_t>(FS_SYS_KEY_QUERY_VALUE | FS_SYS_KEY_WOW64_32KEY)}) {
    SCOPED_TRACE(Access);
    this->ExpectLevel(this->Open(this->m_KeyPath, Access), FS_WTEXT("Level"));
  }
}

TYPED_TEST(FSPlatformRegistryContractTest, EveryCallOnANullOrClosedHandleIsInvalidHandle) {
  struct FS_BAD_KEY {
    const char* pName;
    FS_HKEY hKey;
  };
  std::vector<FS_BAD_KEY> Keys = {{"null", nullptr}};
  if (!TypeParam::kReusesClosedHandles) {
    FS_HKEY hClosed = nullptr;
    ASSERT_EQ(FS_SYS_ERROR_SUCCESS,
              this->Registry().KeyOpen(HKLM, this->m_KeyPath.c_str(), 0, kRead, &hClosed));
    ASSERT_EQ(FS_SYS_ERROR_SUCCESS, this->Registry().KeyClose(hClosed));
    Keys.push_back({"closed", hClosed});
  }
  FSTestEvent Event(true, false);
  for (const FS_BAD_KEY& Key : Keys) {
    SCOPED_TRACE(Key.pName);
    uint32_t Value = 0;
    uint32_t Size = sizeof(Value);
    FS_HKEY hResult = nullptr;
    EXPECT_EQ(FS_SYS_ERROR_INVALID_HANDLE,
              this->Registry().KeyOpen(Key.hKey, FS_WTEXT("Sub"), 0, kRead, &hResult));
    EXPECT_EQ(FS_SYS_ERROR_INVALID_HANDLE,
              this->Registry().ValueQuery(Key.hKey, FS_WTEXT("Level"), nullptr, &Value, &Size));
    EXPECT_EQ(FS_SYS_ERROR_INVALID_HANDLE,
              this->Registry().ValueSet(Key.hKey, FS_WTEXT("Level"), FS_SYS_REG_DWORD, &Value,
                                        sizeof(Value)));
    EXPECT_EQ(FS_SYS_ERROR_INVALID_HANDLE,
              this->Registry().KeyNotifyChange(Key.hKey, false, FS_SYS_REG_NOTIFY_CHANGE_LAST_SET,
                                               Event, true));
    EXPECT_EQ(FS_SYS_ERROR_INVALID_HANDLE, this->Registry().KeyClose(Key.hKey));
  }
  EXPECT_EQ(FS_SYS_WAIT_TIMEOUT, FSPlatformWaitForSingleObject(Event, 0));
}

TYPED_TEST(FSPlatformRegistryContractTest, ANotificationFiresOnceForAChangeInTheWatchedKeyOnly) {
  const FS_HKEY Hive = this->m_Adapter.ChangeHive();
  const FSWString Watched = this->m_KeyPath + FS_WTEXT("\\Watched");
  const FSWString Sibling = this->m_KeyPath + FS_WTEXT("\\Sibling");
  const FS_HKEY hWatched = this->Create(Hive, Watched);
  ASSERT_NE(nullptr, this->Create(Hive, Sibling));
  ASSERT_NE(nullptr, hWatched);
  FSTestEvent Event(true, false);
  ASSERT_EQ(FS_SYS_ERROR_SUCCESS,
            this->Registry().KeyNotifyChange(hWatched, false, FS_SYS_REG_NOTIFY_CHANGE_LAST_SET,
                                             Event, true));
  EXPECT_EQ(FS_SYS_WAIT_TIMEOUT, FSPlatformWaitForSingleObject(Event, 0));

  // A change in the sibling key is not one of the watched key.
  ASSERT_NO_FATAL_FAILURE(this->m_Adapter.ValueChange(Hive, Sibling, FS_WTEXT("Gain"), 3));
  EXPECT_EQ(FS_SYS_WAIT_TIMEOUT, FSPlatformWaitForSingleObject(Event, kShortWait * 5));

  ASSERT_NO_FATAL_FAILURE(this->m_Adapter.ValueChange(Hive, Watched, FS_WTEXT("Gain"), 4));
  EXPECT_EQ(FS_SYS_WAIT_OBJECT_0, FSPlatformWaitForSingleObject(Event, kLongWait));

  // One notification per request.
  ASSERT_TRUE(FSPlatformEventReset(Event));
  ASSERT_NO_FATAL_FAILURE(this->m_Adapter.ValueChange(Hive, Watched, FS_WTEXT("Gain"), 5));
  EXPECT_EQ(FS_SYS_WAIT_TIMEOUT, FSPlatformWaitForSingleObject(Event, kShortWait * 5));
}

}  // namespace
