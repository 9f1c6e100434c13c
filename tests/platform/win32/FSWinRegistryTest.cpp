// The registry of the Windows backend, on the real registry: values
// written through the seam land in the 32-bit view, read back whole, and
// change notifications set platform events.
#include <gtest/gtest.h>

#include "platform/win32/FSWinApi.h"

#include <cstring>
#include <string>
#include <vector>

#include "FSWinDebugCapture.h"
#include "common/FSTrace.h"
#include "platform/FSPlatform.h"
#include "platform/FSPlatformSync.h"

namespace {

// Checks the backend's registry calls against the real registry, mostly by doing a thing through
// the interface and looking at the outcome through another key handle or plain Win32 calls. The
// first fixture gives each test a subkey named after it, collects the handles opened through its
// helper and deletes the subkey before and after the test. The notification tests subscribe a
// platform event to a key and then tell a signal from silence by waiting with a time limit. The
// second fixture saves the trace mask in the vendor's key, lets the test change it, and restores
// the value before the mask is loaded again.
const wchar_t kTestRoot[] = L"SOFTWARE\\RaduvidSdkTests";
const wchar_t kVendorKey[] = L"SOFTWARE\\Raduvid Rezev AG";
const wchar_t kTraceValue[] = L"DebugLevelUnifiedSdk";

// A key of its own under HKEY_LOCAL_MACHINE (32-bit view) for each test,
// deleted with everything below it afterwards; tests may run in parallel
// processes (ctest -j), so none touches another's key. Writing there needs
// an administrator on Windows; wine's prefix always allows it.
class FSWinRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const ::testing::TestInfo* pInfo = ::testing::UnitTest::GetInstance()->current_test_info();
    // The test's name is the subkey's name, so two tests of this fixture share no key, even when
    // they run in separate processes.
    m_KeyLeaf = PrivateWide(pInfo->name());
    m_KeyName = std::wstring(kTestRoot) + L"\\" + m_KeyLeaf;
    // A run that was broken off may have left its key behind, and tests that expect a missing or a
    // new key would then fail.
    PrivateTestKeyDelete();
    FS_HKEY hKey = nullptr;
    // The root is made only to find out whether writing is allowed. The test's own key is not made
    // here, so a test can start from a missing key. The root itself stays afterwards, since other
    // processes may be working below it.
    const uint32_t Status = m_Registry.KeyCreate(FS_SYS_HKEY_LOCAL_MACHINE, kTestRoot, 0,
                                                 FS_SYS_KEY_ALL_ACCESS | FS_SYS_KEY_WOW64_32KEY,
                                                 &hKey, nullptr);
    if (Status == FS_SYS_ERROR_ACCESS_DENIED)
      GTEST_SKIP() << "needs write access to HKEY_LOCAL_MACHINE";
    ASSERT_EQ(Status, FS_SYS_ERROR_SUCCESS);
    m_Registry.KeyClose(hKey);
  }
  void TearDown() override {
    // The handles are closed before the tree they point into is deleted.
    for (FS_HKEY hKey : m_Open) m_Registry.KeyClose(hKey);
    PrivateTestKeyDelete();
  }

  // The handle goes on the list that TearDown closes, so callers must not close it. A failure is
  // recorded but does not stop the test, hence the null checks at the callers.
  FS_HKEY KeyCreate(const std::wstring& Path, uint32_t* pDisposition = nullptr) {
    FS_HKEY hKey = nullptr;
    EXPECT_EQ(m_Registry.KeyCreate(FS_SYS_HKEY_LOCAL_MACHINE, Path.c_str(), 0,
                                   FS_SYS_KEY_ALL_ACCESS | FS_SYS_KEY_WOW64_32KEY, &hKey,
                                   pDisposition),
              FS_SYS_ERROR_SUCCESS);
    if (hKey != nullptr) m_Open.push_back(hKey);
    return hKey;
  }

  static std::wstring PrivateWide(const char* pText) {
    // Each char is widened by itself, which is right for ASCII text; the names passed in are C++
    // identifiers.
    return std::wstring(pText, pText + std::strlen(pText));
  }
  void PrivateTestKeyDelete() const {
    HKEY hRoot = nullptr;
    // This goes through Win32 and not through the interface under test, with the 32-bit view
    // named, since that is where the tests write. Without the root there is nothing to delete.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kTestRoot, 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY,
                      &hRoot) != ERROR_SUCCESS)
      return;
    RegDeleteTreeW(hRoot, m_KeyLeaf.c_str());
    RegCloseKey(hRoot);
  }

  IFSPlatformRegistry& m_Registry = FSPlatform::OsBackend().Registry();
  std::wstring m_KeyLeaf;
  std::wstring m_KeyName;
  std::vector<FS_HKEY> m_Open;
};

TEST_F(FSWinRegistryTest, DwordAndBinaryValuesRoundTripInThe32BitView) {
  FS_HKEY hKey = KeyCreate(m_KeyName);
  ASSERT_NE(hKey, nullptr);
  const uint32_t Dword = 0xA5C31234u;
  std::vector<uint8_t> Binary(37);
  // The length of 37 is no multiple of 4, and the values go down past zero: i = 34 gives 2, i = 35
  // gives -5, stored as 0xFB.
  for (size_t i = 0; i < Binary.size(); ++i) Binary[i] = static_cast<uint8_t>(0xF0 - 7 * i);
  ASSERT_EQ(m_Registry.ValueSet(hKey, L"Dword", FS_SYS_REG_DWORD, &Dword, sizeof(Dword)),
            FS_SYS_ERROR_SUCCESS);
  ASSERT_EQ(m_Registry.ValueSet(hKey, L"Binary", FS_SYS_REG_BINARY, Binary.data(),
                                static_cast<uint32_t>(Binary.size())),
            FS_SYS_ERROR_SUCCESS);

  // Read back through a key opened without naming the view: the backend
  // always adds it.
  FS_HKEY hRead = nullptr;
  ASSERT_EQ(m_Registry.KeyOpen(FS_SYS_HKEY_LOCAL_MACHINE, m_KeyName.c_str(), 0,
                               FS_SYS_KEY_QUERY_VALUE, &hRead),
            FS_SYS_ERROR_SUCCESS);
  m_Open.push_back(hRead);
  uint32_t Type = 0;
  uint32_t DwordRead = 0;
  // Size goes in as the room in the buffer and comes back as the length of the value, so it has to
  // be set again before the next query.
  uint32_t Size = sizeof(DwordRead);
  // The name is spelled in another case than when it was written, because value names are compared
  // without regard to case.
  ASSERT_EQ(m_Registry.ValueQuery(hRead, L"dWORD", &Type, &DwordRead, &Size),
            FS_SYS_ERROR_SUCCESS);
  EXPECT_EQ(Type, FS_SYS_REG_DWORD);
  EXPECT_EQ(Size, sizeof(DwordRead));
  EXPECT_EQ(DwordRead, Dword);

  std::vector<uint8_t> BinaryRead(64, 0);
  Size = static_cast<uint32_t>(BinaryRead.size());
  ASSERT_EQ(m_Registry.ValueQuery(hRead, L"Binary", &Type, BinaryRead.data(), &Size),
            FS_SYS_ERROR_SUCCESS);
  EXPECT_EQ(Type, FS_SYS_REG_BINARY);
  ASSERT_EQ(Size, Binary.size());
  // The buffer was larger than the value, so it is cut to the 37 bytes read before the two vectors
  // are compared.
  BinaryRead.resize(Size);
  EXPECT_EQ(BinaryRead, Binary);

  // Where the values are: the 32-bit view of SOFTWARE is its Wow6432Node,
  // and the 64-bit view does not have the key.
  const std::wstring Relative = m_KeyName.substr(std::wstring(L"SOFTWARE\\").size());
  HKEY hNative = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, m_KeyName.c_str(), 0, KEY_READ | KEY_WOW64_64KEY,
                          &hNative),
            ERROR_FILE_NOT_FOUND);
  // Opened in the 64-bit view with the redirected path spelled out, which reaches the same key
  // without help from the backend. This needs a 64-bit system, where the two views are separate.
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, (L"SOFTWARE\\Wow6432Node\\" + Relative).c_str(), 0,
                          KEY_READ | KEY_WOW64_64KEY, &hNative),
            ERROR_SUCCESS);
  DWORD NativeValue = 0;
  DWORD NativeSize = sizeof(NativeValue);
  EXPECT_EQ(RegQueryValueExW(hNative, L"Dword", nullptr, nullptr,
                             reinterpret_cast<BYTE*>(&NativeValue), &NativeSize),
            ERROR_SUCCESS);
  EXPECT_EQ(NativeValue, Dword);
  RegCloseKey(hNative);
}

TEST_F(FSWinRegistryTest, OpenFailsOnAMissingKeyAndCreateMakesItWithItsParents) {
  // Three levels are missing here: the test's key, Parent and Child. One create call has to make
  // them all.
  const std::wstring Deep = m_KeyName + L"\\Parent\\Child";
  FS_HKEY hKey = reinterpret_cast<FS_HKEY>(static_cast<intptr_t>(0x1234));
  EXPECT_EQ(m_Registry.KeyOpen(FS_SYS_HKEY_LOCAL_MACHINE, Deep.c_str(), 0,
                               FS_SYS_KEY_QUERY_VALUE | FS_SYS_KEY_WOW64_32KEY, &hKey),
            FS_SYS_ERROR_FILE_NOT_FOUND);

  uint32_t Disposition = 0;
  FS_HKEY hCreated = KeyCreate(Deep, &Disposition);
  ASSERT_NE(hCreated, nullptr);
  EXPECT_EQ(Disposition, FS_SYS_REG_CREATED_NEW_KEY);
  // A read in a key just made finds no value.
  uint32_t Value = 0;
  uint32_t Size = sizeof(Value);
  EXPECT_EQ(m_Registry.ValueQuery(hCreated, L"Missing", nullptr, &Value, &Size),
            FS_SYS_ERROR_FILE_NOT_FOUND);

  // The same path again: the disposition is the only thing that tells an existing key from a new
  // one, as both calls succeed.
  KeyCreate(Deep, &Disposition);
  EXPECT_EQ(Disposition, FS_SYS_REG_OPENED_EXISTING_KEY);
  FS_HKEY hOpened = nullptr;
  // Key names ignore case as well, and this open also leaves out the view flag, so it finds the
  // key only if the backend adds it.
  EXPECT_EQ(m_Registry.KeyOpen(FS_SYS_HKEY_LOCAL_MACHINE, (m_KeyName + L"\\PARENT").c_str(), 0,
                               FS_SYS_KEY_QUERY_VALUE, &hOpened),
            FS_SYS_ERROR_SUCCESS);
  // This handle came from KeyOpen directly and is not on the fixture's list, so the test closes
  // it.
  EXPECT_EQ(m_Registry.KeyClose(hOpened), FS_SYS_ERROR_SUCCESS);
}

TEST_F(FSWinRegistryTest, ValueLongerThanTheBufferFailsAndTellsItsSize) {
  FS_HKEY hKey = KeyCreate(m_KeyName);
  ASSERT_NE(hKey, nullptr);
  const uint8_t Binary[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  ASSERT_EQ(m_Registry.ValueSet(hKey, L"Binary", FS_SYS_REG_BINARY, Binary, sizeof(Binary)),
            FS_SYS_ERROR_SUCCESS);

  uint8_t Buffer[sizeof(Binary)] = {};
  uint32_t Type = 0;
  // Room for 4 of the 16 bytes: the call must fail and still report 16 and the type, so that a
  // caller can get a larger buffer and ask again.
  uint32_t Size = 4;
  EXPECT_EQ(m_Registry.ValueQuery(hKey, L"Binary", &Type, Buffer, &Size), FS_SYS_ERROR_MORE_DATA);
  EXPECT_EQ(Size, sizeof(Binary));
  EXPECT_EQ(Type, FS_SYS_REG_BINARY);

  // No buffer: only the size.
  Size = 0;
  EXPECT_EQ(m_Registry.ValueQuery(hKey, L"Binary", nullptr, nullptr, &Size), FS_SYS_ERROR_SUCCESS);
  EXPECT_EQ(Size, sizeof(Binary));

  Size = sizeof(Buffer);
  EXPECT_EQ(m_Registry.ValueQuery(hKey, L"Binary", nullptr, Buffer, &Size), FS_SYS_ERROR_SUCCESS);
  EXPECT_EQ(0, std::memcmp(Buffer, Binary, sizeof(Binary)));

  // A DWORD into too small a buffer fails the same way.
  const uint32_t Dword = 7;
  ASSERT_EQ(m_Registry.ValueSet(hKey, L"Dword", FS_SYS_REG_DWORD, &Dword, sizeof(Dword)),
            FS_SYS_ERROR_SUCCESS);
  uint16_t Short = 0;
  // Goes in as 2 and has to come back as 4, the size of the stored value.
  Size = sizeof(Short);
  EXPECT_EQ(m_Registry.ValueQuery(hKey, L"Dword", nullptr, &Short, &Size), FS_SYS_ERROR_MORE_DATA);
  EXPECT_EQ(Size, sizeof(Dword));
}

TEST_F(FSWinRegistryTest, ChangeOfAValueInTheKeySignalsThePlatformEventOnce) {
  FS_HKEY hWatched = KeyCreate(m_KeyName + L"\\Watched");
  FS_HKEY hOther = KeyCreate(m_KeyName + L"\\Other");
  ASSERT_NE(hWatched, nullptr);
  ASSERT_NE(hOther, nullptr);
  // Neither manual reset nor set at the start: a wait that succeeds resets the event, so the later
  // waits that run out show that no second signal came.
  FS_HANDLE hEvent = FSPlatformEventCreate(false, false);
  ASSERT_NE(hEvent, nullptr);

  // The request covers this key without its subkeys, and value changes only. It returns at once
  // and the event carries the answer.
  ASSERT_EQ(m_Registry.KeyNotifyChange(hWatched, false, FS_SYS_REG_NOTIFY_CHANGE_LAST_SET, hEvent,
                                       true),
            FS_SYS_ERROR_SUCCESS);
  EXPECT_EQ(FSPlatformWaitForSingleObject(hEvent, 0), FS_SYS_WAIT_TIMEOUT);

  // A change elsewhere is not a change of the watched key.
  const uint32_t Value = 3;
  ASSERT_EQ(m_Registry.ValueSet(hOther, L"Gain", FS_SYS_REG_DWORD, &Value, sizeof(Value)),
            FS_SYS_ERROR_SUCCESS);
  EXPECT_EQ(FSPlatformWaitForSingleObject(hEvent, 200), FS_SYS_WAIT_TIMEOUT);

  // The change comes through a handle of its own, as the driver package's
  // would.
  FS_HKEY hWriter = KeyCreate(m_KeyName + L"\\Watched");
  ASSERT_EQ(m_Registry.ValueSet(hWriter, L"Gain", FS_SYS_REG_DWORD, &Value, sizeof(Value)),
            FS_SYS_ERROR_SUCCESS);
  EXPECT_EQ(FSPlatformWaitForSingleObject(hEvent, 5000), FS_SYS_WAIT_OBJECT_0);

  // One notification per request.
  ASSERT_EQ(m_Registry.ValueSet(hWriter, L"Gain", FS_SYS_REG_DWORD, &Value, sizeof(Value)),
            FS_SYS_ERROR_SUCCESS);
  EXPECT_EQ(FSPlatformWaitForSingleObject(hEvent, 200), FS_SYS_WAIT_TIMEOUT);

  // Asked again, it signals again.
  ASSERT_EQ(m_Registry.KeyNotifyChange(hWatched, false, FS_SYS_REG_NOTIFY_CHANGE_LAST_SET, hEvent,
                                       true),
            FS_SYS_ERROR_SUCCESS);
  const uint32_t Other = 4;
  ASSERT_EQ(m_Registry.ValueSet(hWriter, L"Gain", FS_SYS_REG_DWORD, &Other, sizeof(Other)),
            FS_SYS_ERROR_SUCCESS);
  EXPECT_EQ(FSPlatformWaitForSingleObject(hEvent, 5000), FS_SYS_WAIT_OBJECT_0);
  FSPlatformHandleClose(hEvent);
}

// A subscription made on a thread that has ended: on Windows a plain
// registration ends with its thread and sets the event then; this one must
// neither fire at the thread's end nor be lost.
TEST_F(FSWinRegistryTest, NotificationOutlivesTheThreadThatSubscribed) {
  FS_HKEY hWatched = KeyCreate(m_KeyName + L"\\Watched");
  ASSERT_NE(hWatched, nullptr);
  FS_HANDLE hEvent = FSPlatformEventCreate(true, false);
  ASSERT_NE(hEvent, nullptr);

  // Status starts as a value that is not success, so the check below passes only if the thread
  // made the call and it worked.
  struct FS_SUBSCRIBER {
    IFSPlatformRegistry* pRegistry;
    FS_HKEY hKey;
    FS_HANDLE hEvent;
    uint32_t Status;
  } Subscriber = {&m_Registry, hWatched, hEvent, 0xFFFFFFFFu};
  const FS_HANDLE hThread = FSPlatformThreadCreate(
      [](void* pParameter) -> uint32_t {
        FS_SUBSCRIBER* pSubscriber = static_cast<FS_SUBSCRIBER*>(pParameter);
        pSubscriber->Status = pSubscriber->pRegistry->KeyNotifyChange(
            pSubscriber->hKey, false, FS_SYS_REG_NOTIFY_CHANGE_LAST_SET, pSubscriber->hEvent, true);
        return 0;
      },
      &Subscriber);
  ASSERT_NE(hThread, nullptr);
  // The thread has to be gone before the event is watched, as its end is the moment at which a
  // plain registration would fire. It also makes Status complete before it is read.
  ASSERT_EQ(FSPlatformWaitForSingleObject(hThread, 5000), FS_SYS_WAIT_OBJECT_0);
  FSPlatformHandleClose(hThread);
  ASSERT_EQ(Subscriber.Status, FS_SYS_ERROR_SUCCESS);
  EXPECT_EQ(FSPlatformWaitForSingleObject(hEvent, 200), FS_SYS_WAIT_TIMEOUT)
      << "the registration ended with its thread";

  FS_HKEY hWriter = KeyCreate(m_KeyName + L"\\Watched");
  const uint32_t Value = 5;
  ASSERT_EQ(m_Registry.ValueSet(hWriter, L"Gain", FS_SYS_REG_DWORD, &Value, sizeof(Value)),
            FS_SYS_ERROR_SUCCESS);
  EXPECT_EQ(FSPlatformWaitForSingleObject(hEvent, 5000), FS_SYS_WAIT_OBJECT_0);
  FSPlatformHandleClose(hEvent);
}

TEST_F(FSWinRegistryTest, BadKeyHandlesFail) {
  uint32_t Value = 0;
  uint32_t Size = sizeof(Value);
  EXPECT_NE(m_Registry.ValueQuery(nullptr, L"x", nullptr, &Value, &Size), FS_SYS_ERROR_SUCCESS);
  EXPECT_NE(m_Registry.ValueSet(nullptr, L"x", FS_SYS_REG_DWORD, &Value, sizeof(Value)),
            FS_SYS_ERROR_SUCCESS);
  // No test key was made here, so a lookup would end in file not found. The expected code shows
  // that the missing output pointer is reported instead.
  EXPECT_EQ(m_Registry.KeyOpen(FS_SYS_HKEY_LOCAL_MACHINE, m_KeyName.c_str(), 0,
                               FS_SYS_KEY_QUERY_VALUE, nullptr),
            FS_SYS_ERROR_INVALID_PARAMETER);
}

// The trace mask comes from the driver package's key in the real registry.
// The test keeps what was there and puts it back.
class FSWinTraceMaskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FSPlatform::BackendInstall(nullptr);  // the Windows backend in use
    HKEY hKey = nullptr;
    // Opens the key or makes it. The disposition is kept, because TearDown may remove the key only
    // if this call created it.
    const LSTATUS Status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, kVendorKey, 0, nullptr, 0,
                                           KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr, &hKey,
                                           &m_Disposition);
    if (Status == ERROR_ACCESS_DENIED) GTEST_SKIP() << "needs write access to HKEY_LOCAL_MACHINE";
    ASSERT_EQ(Status, ERROR_SUCCESS);
    DWORD Size = sizeof(m_Saved);
    m_bSaved = RegQueryValueExW(hKey, kTraceValue, nullptr, nullptr,
                                reinterpret_cast<BYTE*>(&m_Saved), &Size) == ERROR_SUCCESS;
    RegCloseKey(hKey);
    // Set last, so that TearDown leaves the registry alone when SetUp was skipped or failed before
    // it knew what to restore.
    m_bPrepared = true;
  }
  void TearDown() override {
    if (!m_bPrepared) return;
    HKEY hKey = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kVendorKey, 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY,
                      &hKey) == ERROR_SUCCESS) {
      // A value that was there is written back; one that was not is deleted, since leaving a mask
      // behind would change what other processes load.
      if (m_bSaved)
        RegSetValueExW(hKey, kTraceValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&m_Saved),
                       sizeof(m_Saved));
      else
        RegDeleteValueW(hKey, kTraceValue);
      RegCloseKey(hKey);
    }
    if (m_Disposition == REG_CREATED_NEW_KEY) {
      HKEY hSoftware = nullptr;
      if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE", 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY,
                        &hSoftware) == ERROR_SUCCESS) {
        RegDeleteTreeW(hSoftware, L"Raduvid Rezev AG");
        RegCloseKey(hSoftware);
      }
    }
    // Comes after the registry has been restored, so that this process, too, goes on with the mask
    // that was there before the test.
    FSTraceMaskReload();
  }
  void MaskWrite(DWORD Mask) {
    HKEY hKey = nullptr;
    // Opens without creating, which works because SetUp has made sure that the key exists.
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kVendorKey, 0, KEY_SET_VALUE | KEY_WOW64_32KEY,
                            &hKey),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(hKey, kTraceValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&Mask),
                             sizeof(Mask)),
              ERROR_SUCCESS);
    RegCloseKey(hKey);
  }

  bool m_bPrepared = false;
  DWORD m_Disposition = 0;
  bool m_bSaved = false;
  DWORD m_Saved = 0;
};

// One test, since it changes a value that every process of the suite
// reads at load.
TEST_F(FSWinTraceMaskTest, MaskIsLoadedFromTheRegistryAndTracesGoToTheDebugOutput) {
  MaskWrite(FS_TRACE_FAILURE | FS_TRACE_TUNING);
  {
    // The capture has to begin before the reload, since the banner is expected as the first text
    // it holds.
    FSWinDebugCapture Capture;
    EXPECT_EQ(FSTraceMaskReload(), FS_TRACE_FAILURE | FS_TRACE_TUNING);
    EXPECT_EQ(FSTraceMaskGet(), FS_TRACE_FAILURE | FS_TRACE_TUNING);

    FSTrace(FS_TRACE_FAILURE, "FSWinTraceMaskTest::Shown failed! %d == %s", 1, "x");
    // The mask holds the failure and tuning bits but not the flow bit, so this trace must leave no
    // text.
    FSTrace(FS_TRACE_FLOW, "FSWinTraceMaskTest::Hidden >>");
    const std::vector<std::wstring> Texts = Capture.Texts();
    // Stops the test here if nothing was captured, because front and back may not be called on an
    // empty vector.
    ASSERT_FALSE(Texts.empty());
    // The banner, since the mask is not 0, then the one trace that passes.
    EXPECT_NE(Texts.front().find(L"+---"), std::wstring::npos) << "no banner first";
    // Compares the start of the text only, so whatever follows the message, such as a line end,
    // does not matter.
    EXPECT_EQ(Texts.back().rfind(L"FSWinTraceMaskTest::Shown failed! 1 == x", 0), 0u);
    for (const std::wstring& Text : Texts) EXPECT_EQ(Text.find(L"Hidden"), std::wstring::npos);
  }

  // Without the value the mask is 0, and nothing is written.
  HKEY hKey = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kVendorKey, 0, KEY_SET_VALUE | KEY_WOW64_32KEY,
                          &hKey),
            ERROR_SUCCESS);
  RegDeleteValueW(hKey, kTraceValue);
  RegCloseKey(hKey);
  // A new capture, begun after the first one ended with its block, so the earlier texts cannot
  // count against the silence expected here.
  FSWinDebugCapture Capture;
  EXPECT_EQ(FSTraceMaskReload(), 0u);
  FSTrace(FS_TRACE_FAILURE, "FSWinTraceMaskTest::Silent failed!");
  EXPECT_TRUE(Capture.Texts().empty());
}

}  // namespace
