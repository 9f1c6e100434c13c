/*
 * Checks a registry store through its two routes: handle calls, which return Windows status codes
 * and enforce access rights, and direct calls, which name hive, path and value and need no handle.
 * All but the last test run on a fixture holding a fresh store, so no test sees another's keys,
 * and what goes in by one route is often checked by the other. Change notifications are observed
 * through platform events that the store sets. Switches for denied machine writes, failing values
 * and an unreadable store are turned on only after the test has created the keys it needs.
 */
#include "platform/FSRegistryStore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/FSPlatformSync.h"
#include "platform/FSWideString.h"

namespace {

// The fixture's Create and Open take no hive argument and work here.
const FS_HKEY HKLM = FS_SYS_HKEY_LOCAL_MACHINE;
// The second hive shows that equal paths in two hives are separate keys, and that denying machine
// writes leaves this one writable.
const FS_HKEY HKCU = FS_SYS_HKEY_CURRENT_USER;
// On Windows the 32KEY flag selects the 32-bit view of the registry; it is combined with the
// rights but grants none itself.
constexpr uint32_t kAll = FS_SYS_KEY_ALL_ACCESS | FS_SYS_KEY_WOW64_32KEY;
// Holds no right to set a value, so a handle opened with it can query but has its writes refused.
constexpr uint32_t kRead = FS_SYS_KEY_READ | FS_SYS_KEY_WOW64_32KEY;

// The string is returned by value, so a pointer from W(...).c_str() lasts only to the end of the
// full expression: fine as a call argument, dangling if it is stored for later.
FSWString W(const char* pText) { return FSWideFromUtf8(pText); }

// Takes the bytes by value and moves them in, so a braced list can be passed directly.
FS_REGISTRY_VALUE Binary(std::vector<uint8_t> Bytes) {
  FS_REGISTRY_VALUE Value;
  Value.Type = FS_SYS_REG_BINARY;
  Value.Data = std::move(Bytes);
  return Value;
}

// An event that is closed at the end of the test.
class FSTestEvent {
 public:
  // Manual-reset and initially unset: a successful wait does not clear it, so IsSet can be asked
  // repeatedly until Reset is called.
  FSTestEvent() : m_hEvent(FSPlatformEventCreate(true, false)) {}
  ~FSTestEvent() { FSPlatformHandleClose(m_hEvent); }
  FS_HANDLE Get() const { return m_hEvent; }
  // A zero timeout polls without blocking. The tests ask right after a change, so they require the
  // store to set the event before the changing call returns.
  bool IsSet() const { return FSPlatformWaitForSingleObject(m_hEvent, 0) == FS_SYS_WAIT_OBJECT_0; }
  bool WaitSet() const {
    return FSPlatformWaitForSingleObject(m_hEvent, 5000) == FS_SYS_WAIT_OBJECT_0;
  }
  // Needed before a further registration is tested; otherwise the signal of the previous one would
  // still be seen.
  void Reset() { FSPlatformEventReset(m_hEvent); }

 private:
  FS_HANDLE m_hEvent;
};

// GoogleTest builds a new fixture object for each test, so m_Store starts empty every time.
class FSRegistryStoreTest : public ::testing::Test {
 protected:
  // Expects success, and uses EXPECT because a fatal ASSERT cannot be used in a function that
  // returns a value. The caller closes the returned handle.
  FS_HKEY Create(const char* pPath, uint32_t Access = kAll, uint32_t* pDisposition = nullptr) {
    FS_HKEY hKey = nullptr;
    EXPECT_EQ(FS_SYS_ERROR_SUCCESS,
              m_Store.KeyCreate(HKLM, W(pPath).c_str(), 0, Access, &hKey, pDisposition));
    return hKey;
  }
  // Hands the status back unchecked, so tests can also expect a refusal. A handle it delivers is
  // the caller's to close.
  uint32_t Open(const char* pPath, FS_HKEY* phKey, uint32_t Access = kAll) {
    return m_Store.KeyOpen(HKLM, W(pPath).c_str(), 0, Access, phKey);
  }
  // Passes the four bytes in the host's memory order; the store gets a plain buffer and a length,
  // as with any other type.
  uint32_t SetDword(FS_HKEY hKey, const char* pName, uint32_t Value) {
    return m_Store.ValueSet(hKey, W(pName).c_str(), FS_SYS_REG_DWORD, &Value, sizeof(Value));
  }
  // Offers room for exactly four bytes and does not ask for the type, so a four-byte binary value
  // reads as well as a DWORD, while a longer one gives FS_SYS_ERROR_MORE_DATA.
  uint32_t GetDword(FS_HKEY hKey, const char* pName, uint32_t* pValue) {
    uint32_t Size = sizeof(*pValue);
    return m_Store.ValueQuery(hKey, W(pName).c_str(), nullptr, pValue, &Size);
  }

  FSRegistryStore m_Store;
};

TEST_F(FSRegistryStoreTest, CreateMakesKeyAndParentsAndReportsDisposition) {
  FS_HKEY hMissing = nullptr;
  // Opening must not create anything; the next call depends on the key still being missing.
  EXPECT_EQ(FS_SYS_ERROR_FILE_NOT_FOUND, Open("SOFTWARE\\Raduvid Rezev AG", &hMissing));

  uint32_t Disposition = 0;
  // One call creates three levels, and the disposition speaks of the last one.
  FS_HKEY hKey = Create("SOFTWARE\\Raduvid Rezev AG\\RaduvidWheel", kAll, &Disposition);
  EXPECT_EQ(FS_SYS_REG_CREATED_NEW_KEY, Disposition);
  EXPECT_TRUE(m_Store.KeyExists(HKLM, W("SOFTWARE")));
  EXPECT_TRUE(m_Store.KeyExists(HKLM, W("SOFTWARE\\Raduvid Rezev AG")));
  // The parents appear only in the hive that was named.
  EXPECT_FALSE(m_Store.KeyExists(HKCU, W("SOFTWARE")));

  FS_HKEY hAgain = Create("software\\raduvid rezev ag\\RADUVIDWHEEL", kAll, &Disposition);
  EXPECT_EQ(FS_SYS_REG_OPENED_EXISTING_KEY, Disposition);
  // Each open yields a handle of its own, even for the same key, so each has to be closed
  // separately below.
  EXPECT_NE(hKey, hAgain);

  FS_HKEY hParent = nullptr;
  ASSERT_EQ(FS_SYS_ERROR_SUCCESS, Open("SOFTWARE\\Raduvid Rezev AG", &hParent));
  EXPECT_EQ(FS_SYS_ERROR_SUCCESS, m_Store.KeyClose(hParent));
  EXPECT_EQ(FS_SYS_ERROR_SUCCESS, m_Store.KeyClose(hKey));
  EXPECT_EQ(FS_SYS_ERROR_SUCCESS, m_Store.KeyClose(hAgain));
}

TEST_F(FSRegistryStoreTest, PathsAndNamesIgnoreCaseAndKeepTheirOriginalCase) {
  FS_HKEY hKey = Create("SOFTWARE\\Raduvid Rezev AG");
  ASSERT_EQ(FS_SYS_ERROR_SUCCESS, SetDword(hKey, "DebugLevelUnifiedSdk", 7));
  // A second write under another spelling replaces the value, keeps the name.
  FS_HKEY hOther = nullptr;
  // The trailing backslash is ignored along with the case.
  ASSERT_EQ(FS_SYS_ERROR_SUCCESS, Open("software\\RADUVID REZEV ag\\", &hOther));
  ASSERT_EQ(FS_SYS_ERROR_SUCCESS, SetDword(hOther, "debuglevelunifiedsdk", 9));

  uint32_t Value = 0;
  // Reads 9 through the first handle although the write went through the second: both lead to one
  // value.
  EXPECT_EQ(FS_SYS_ERROR_SUCCESS, GetDword(hKey, "DEBUGLEVELUNIFIEDSDK", &Value));
  EXPECT_EQ(9u, Value);

  // "SOFTWARE" holds no value, then the one value.
  const auto Entries = m_Store.Snapshot();
  // A key without values takes one entry, while a key with values is listed by them alone. A third
  // entry would mean that the other spelling had made a second value.
  ASSERT_EQ(2u, Entries.size());
  EXPECT_EQ(W("SOFTWARE"), Entries[0].KeyPath);
  EXPECT_EQ(W("SOFTWARE\\Raduvid Rezev AG"), Entries[1].KeyPath);
  EXPECT_EQ(W("DebugLevelUnifiedSdk"), Entries[1].ValueName);
  m_Store.KeyClose(hKey);
  m_Store.KeyClose(hOther);
}

TEST_F(FSRegistryStoreTest, QueryFollowsTheBufferProtocol) {
  FS_HKEY hKey = Create("K");
  const uint8_t Bytes[6] = {1, 2, 3, 4, 5, 6};
  ASSERT_EQ(FS_SYS_ERROR_SUCCESS,
            m_Store.ValueSet(hKey, W("Blob").c_str(), FS_SYS_REG_BINARY, Bytes, sizeof(Bytes)));

  // Capacity goes in through the size argument, and SizeOut is what the same variable must hold
  // after the call.
  struct Case {
    const char* pName;
    bool bType;
    bool bData;
    uint32_t Capacity;
    uint32_t Status;
    uint32_t SizeOut;
    bool bCopied;
  };
  // With six bytes stored, a capacity of 5 copies nothing but reports 6, so a caller can allocate
  // that much and ask again. A missing name leaves the size as it was passed, here 64.
  const Case Cases[] = {
      {"blob", true, false, 0, FS_SYS_ERROR_SUCCESS, 6, false},   // size only
      {"blob", true, true, 5, FS_SYS_ERROR_MORE_DATA, 6, false},  // one byte short
      {"blob", false, true, 6, FS_SYS_ERROR_SUCCESS, 6, true},    // exact, no type asked
      {"BLOB", true, true, 64, FS_SYS_ERROR_SUCCESS, 6, true},    // roomy
      {"Missing", true, true, 64, FS_SYS_ERROR_FILE_NOT_FOUND, 64, false},
  };
  for (const Case& c : Cases) {
    SCOPED_TRACE(std::string(c.pName) + " capacity " + std::to_string(c.Capacity));
    uint8_t Buffer[64];
    // 0xEE does not occur in Bytes, so the first byte tells whether anything was copied.
    std::memset(Buffer, 0xEE, sizeof(Buffer));
    uint32_t Type = 0xDEAD;
    uint32_t Size = c.Capacity;
    EXPECT_EQ(c.Status, m_Store.ValueQuery(hKey, W(c.pName).c_str(), c.bType ? &Type : nullptr,
                                           c.bData ? Buffer : nullptr, &Size));
    EXPECT_EQ(c.SizeOut, Size);
    // The type is delivered even when only the size was asked or the buffer was too short; for a
    // missing value nothing is required of it.
    if (c.bType && c.Status != FS_SYS_ERROR_FILE_NOT_FOUND) {
      EXPECT_EQ(static_cast<uint32_t>(FS_SYS_REG_BINARY), Type);
    }
    if (c.bCopied) {
      EXPECT_EQ(0, std::memcmp(Buffer, Bytes, sizeof(Bytes)));
    } else {
      EXPECT_EQ(0xEE, Buffer[0]);
    }
  }

  // Existence alone, and a buffer without its size.
  EXPECT_EQ(FS_SYS_ERROR_SUCCESS, m_Store.ValueQuery(hKey, W("Blob").c_str(), nullptr, nullptr,
                                                     nullptr));
  uint8_t Buffer[8];
  // Without a size the store cannot know how much the buffer holds, so it refuses although the
  // value exists.
  EXPECT_EQ(FS_SYS_ERROR_INVALID_PARAMETER,
            m_Store.ValueQuery(hKey, W("Blob").c_str(), nullptr, Buffer, nullptr));
  m_Store.KeyClose(hKey);
}

TEST_F(FSRegistryStoreTest, SetReplacesTheWholeValueAndReadsBackByteForByte) {
  FS_HKEY hKey = Create("K");
  // The longer value goes first, so that bytes left over from it would show after the shorter one
  // is set.
  const uint8_t Long[10] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
  const uint8_t Short[4] = {0x78, 0x56, 0x34, 0x12};
  ASSERT_EQ(FS_SYS_ERROR_SUCCESS,
            m_Store.ValueSet(hKey, W("V").c_str(), FS_SYS_REG_BINARY, Long, sizeof(Long)));
  ASSERT_EQ(FS_SYS_ERROR_SUCCESS,
            m_Store.ValueSet(hKey, W("V").c_str(), FS_SYS_REG_BINARY, Short, sizeof(Short)));

  // A 4-byte binary value reads as a little-endian DWORD.
  uint32_t Value = 0;
  // Had the old length of ten survived, this four-byte query would report FS_SYS_ERROR_MORE_DATA.
  EXPECT_EQ(FS_SYS_ERROR_SUCCESS, GetDword(hKey, "V", &Value));
  EXPECT_EQ(0x12345678u, Value);
  FS_REGISTRY_VALUE Stored;
  ASSERT_TRUE(m_Store.ValueRead(HKLM, W("k"), W("v"), &Stored));
  EXPECT_EQ(static_cast<uint32_t>(FS_SYS_REG_BINARY), Stored.Type);
  EXPECT_EQ(std::vector<uint8_t>(Short, Short + 4), Stored.Data);

  // An empty value and a null name (the default value) are values too.
  ASSERT_EQ(FS_SYS_ERROR_SUCCESS, m_Store.ValueSet(hKey, nullptr, FS_SYS_REG_SZ, nullptr, 0));
  // Starts at a nonzero value, so the 0 expected below must have been written by the query.
  uint32_t Size = 99;
  uint32_t Type = 0;
  EXPECT_EQ(FS_SYS_ERROR_SUCCESS, m_Store.ValueQuery(hKey, W("").c_str(), &Type, &Value, &Size));
  EXPECT_EQ(0u, Size);
  EXPECT_EQ(static_cast<uint32_t>(FS_SYS_REG_SZ), Type);
  // Null data is accepted above with a length of 0, but not with a length that promises four
  // bytes.
  EXPECT_EQ(FS_SYS_ERROR_INVALID_PARAMETER,
            m_Store.ValueSet(hKey, W("V").c_str(), FS_SYS_REG_BINARY, nullptr, 4));
  m_Store.KeyClose(hKey);
}

TEST_F(FSRegistryStoreTest, DirectAccessAndHandlesSeeTheSameStore) {
  // A direct write creates the missing keys of its path.
  m_Store.DwordWrite(HKLM, W("SOFTWARE\\Raduvid Rezev AG\\ZEZ"), W("BrakeMultiplier"), 0x01020304);
  FS_HKEY hKey = nullptr;
  ASSERT_EQ(FS_SYS_ERROR_SUCCESS, Open("SOFTWARE\\Raduvid Rezev AG\\ZEZ", &hKey, kRead));
  uint8_t Bytes[4] = {};
  uint32_t Size = sizeof(Bytes);
  uint32_t Type = 0;
  ASSERT_EQ(FS_SYS_ERROR_SUCCESS,
            m_Store.ValueQuery(hKey, W("BrakeMultiplier").c_str(), &Type, Bytes, &Size));
  EXPECT_EQ(static_cast<uint32_t>(FS_SYS_REG_DWORD), Type);
  // The low byte comes first: 0x01020304 is stored as 04 03 02 01.
  const uint8_t Expected[4] = {0x04, 0x03, 0x02, 0x01};
  EXPECT_EQ(0, std::memcmp(Expected, Bytes, 4));

  // The result tells whether there was a value to remove: true here, false for the repeat, though
  // the two spell the path differently.
  EXPECT_TRUE(m_Store.ValueDelete(HKLM, W("software\\raduvid rezev ag\\zez"), W("brakemultiplier")));
  EXPECT_FALSE(m_Store.ValueDelete(HKLM, W("SOFTWARE\\Raduvid Rezev AG\\ZEZ"), W("BrakeMultiplier")));
  // The handle outlives the value, so the answer is that the value is missing, not that the handle
  // is invalid.
  EXPECT_EQ(FS_SYS_ERROR_FILE_NOT_FOUND,
            m_Store.ValueQuery(hKey, W("BrakeMultiplier").c_str(), nullptr, nullptr, &Size));
  // The key stays after its last value went.
  EXPECT_TRUE(m_Store.KeyExists(HKLM, W("SOFTWARE\\Raduvid Rezev AG\\ZEZ")));
  m_Store.KeyClose(hKey);

  // Hives are separate; a foreign hive handle is not one.
  m_Store.DwordWrite(HKCU, W("K"), W("V"), 1);
  // A null output pointer asks only whether the value exists.
  EXPECT_FALSE(m_Store.ValueRead(HKLM, W("K"), W("V"), nullptr));
  EXPECT_TRUE(m_Store.ValueRead(HKCU, W("K"), W("V"), nullptr));
  m_Store.DwordWrite(reinterpret_cast<FS_HKEY>(static_cast<intptr_t>(0x1234)), W("K"), W("V"), 1);
  // The write before went to a handle that is no hive and returned no status; reading back shows
  // that it was not stored under that handle.
  EXPECT_FALSE(m_Store.ValueRead(reinterpret_cast<FS_HKEY>(static_cast<intptr_t>(0x1234)), W("K"),
                                 W("V"), nullptr));
}

TEST_F(FSRegistryStoreTest, KeysOpenRelativeToAnOpenKeyAndToTheHiveRoot) {
  FS_HKEY hSoftware = Create("SOFTWARE");
  FS_HKEY hChild = nullptr;
  // The path is resolved below the open key, which the direct read two steps on confirms with the
  // full path from the hive.
  ASSERT_EQ(FS_SYS_ERROR_SUCCESS, m_Store.KeyCreate(hSoftware, W("Raduvid Rezev AG").c_str(), 0,
                                                    kAll, &hChild, nullptr));
  ASSERT_EQ(FS_SYS_ERROR_SUCCESS, SetDword(hChild, "X", 5));
  EXPECT_TRUE(m_Store.ValueRead(HKLM, W("SOFTWARE\\Raduvid Rezev AG"), W("X"), nullptr));

  FS_HKEY hSame = nullptr;
  // A null path opens the key of the given handle once more, as a new handle with its own rights.
  ASSERT_EQ(FS_SYS_ERROR_SUCCESS, m_Store.KeyOpen(hChild, nullptr, 0, kRead, &hSame));
  uint32_t Value = 0;
  EXPECT_EQ(FS_SYS_ERROR_SUCCESS, GetDword(hSame, "x", &Value));
  EXPECT_EQ(5u, Value);

  // Values directly on a hive root.
  ASSERT_EQ(FS_SYS_ERROR_SUCCESS, SetDword(HKCU, "RootValue", 3));
  EXPECT_EQ(FS_SYS_ERROR_SUCCESS, GetDword(HKCU, "rootvalue", &Value));
  EXPECT_EQ(3u, Value);
  // The other hive's root is a valid handle as well, so the failure is a missing value.
  EXPECT_EQ(FS_SYS_ERROR_FILE_NOT_FOUND, GetDword(HKLM, "RootValue", &Value));
  for (FS_HKEY h : {hSoftware, hChild, hSame}) EXPECT_EQ(FS_SYS_ERROR_SUCCESS, m_Store.KeyClose(h));
}

TEST_F(FSRegistryStoreTest, AccessRightsOfTheHandleAreEnforced) {
  Create("K");
  FS_HKEY hRead = nullptr;
  ASSERT_EQ(FS_SYS_ERROR_SUCCESS, Open("K", &hRead, kRead));
  EXPECT_EQ(FS_SYS_ERROR_ACCESS_DENIED, SetDword(hRead, "V", 1));
  // The direct read needs no rights, so it can prove that the refused set stored nothing.
  EXPECT_FALSE(m_Store.ValueRead(HKLM, W("K"), W("V"), nullptr));

  FS_HKEY hWriteOnly = nullptr;
  // This handle may set values and nothing else; the query and the watch below are both refused,
  // since writing implies neither.
  ASSERT_EQ(FS_SYS_ERROR_SUCCESS, Open("K", &hWriteOnly, FS_SYS_KEY_SET_VALUE));
  EXPECT_EQ(FS_SYS_ERROR_SUCCESS, SetDword(hWriteOnly, "V", 1));
  uint32_t Value = 0;
  EXPECT_EQ(FS_SYS_ERROR_ACCESS_DENIED, GetDword(hWriteOnly, "V", &Value));
  FSTestEvent Event;
  EXPECT_EQ(FS_SYS_ERROR_ACCESS_DENIED,
            m_Store.KeyNotifyChange(hWriteOnly, false, FS_SYS_REG_NOTIFY_CHANGE_LAST_SET,
                                    Event.Get(), true));

  // Generic rights map onto the key rights.
  FS_HKEY hGeneric = nullptr;
  // If the generic bits were kept as they are, neither the set nor the query below would find the
  // specific right it needs.
  ASSERT_EQ(FS_SYS_ERROR_SUCCESS,
            Open("K", &hGeneric, FS_SYS_GENERIC_READ | FS_SYS_GENERIC_WRITE));
  EXPECT_EQ(FS_SYS_ERROR_SUCCESS, SetDword(hGeneric, "V", 2));
  EXPECT_EQ(FS_SYS_ERROR_SUCCESS, GetDword(hGeneric, "V", &Value));
  EXPECT_EQ(2u, Value);
  for (FS_HKEY h : {hRead, hWriteOnly, hGeneric}) m_Store.KeyClose(h);
}

TEST_F(FSRegistryStoreTest, StaleAndForeignHandlesAreRefused) {
  // Closing ends the handle only; the key itself stays in the store.
  FS_HKEY hClosed = Create("K");
  ASSERT_EQ(FS_SYS_ERROR_SUCCESS, m_Store.KeyClose(hClosed));

  // A handle is good only in the store that issued it, even when the other store has a key of the
  // same name.
  FSRegistryStore OtherStore;
  FS_HKEY hForeign = nullptr;
  ASSERT_EQ(FS_SYS_ERROR_SUCCESS,
            OtherStore.KeyCreate(HKLM, W("K").c_str(), 0, kAll, &hForeign, nullptr));

  int Local = 0;
  // Covers a closed handle, one of another store, null, the address of an unrelated object and all
  // bits set. The store must recognise its own handles and never read memory through an unknown
  // one.
  const FS_HKEY Bad[] = {hClosed, hForeign, nullptr, reinterpret_cast<FS_HKEY>(&Local),
                         reinterpret_cast<FS_HKEY>(static_cast<intptr_t>(-1))};
  FSTestEvent Event;
  for (FS_HKEY hBad : Bad) {
    SCOPED_TRACE(reinterpret_cast<uintptr_t>(hBad));
    FS_HKEY hOut = nullptr;
    uint32_t Value = 1;
    uint32_t Size = sizeof(Value);
    EXPECT_EQ(FS_SYS_ERROR_INVALID_HANDLE, m_Store.KeyOpen(hBad, nullptr, 0, kAll, &hOut));
    EXPECT_EQ(FS_SYS_ERROR_INVALID_HANDLE,
              m_Store.KeyCreate(hBad, W("Sub").c_str(), 0, kAll, &hOut, nullptr));
    EXPECT_EQ(FS_SYS_ERROR_INVALID_HANDLE,
              m_Store.ValueQuery(hBad, W("V").c_str(), nullptr, &Value, &Size));
    EXPECT_EQ(FS_SYS_ERROR_INVALID_HANDLE, SetDword(hBad, "V", 1));
    EXPECT_EQ(FS_SYS_ERROR_INVALID_HANDLE,
              m_Store.KeyNotifyChange(hBad, false, FS_SYS_REG_NOTIFY_CHANGE_LAST_SET, Event.Get(),
                                      true));
    // For hClosed this is a second close, which must be refused like the others.
    EXPECT_EQ(FS_SYS_ERROR_INVALID_HANDLE, m_Store.KeyClose(hBad));
  }
  // Nothing was written through the refused handles.
  EXPECT_FALSE(m_Store.KeyExists(HKLM, W("Sub")));
  // Two of the bad handles once stood for a key K, so a wrongly accepted create could have landed
  // below K as well as in the root.
  EXPECT_FALSE(m_Store.KeyExists(HKLM, W("K\\Sub")));
  EXPECT_FALSE(m_Store.ValueRead(HKLM, W("K"), W("V"), nullptr));
  EXPECT_FALSE(Event.IsSet());
  // The refusals above left the handle intact in its own store.
  OtherStore.KeyClose(hForeign);
}

TEST_F(FSRegistryStoreTest, HandleOfAKeyThatWentAwayFailsWithoutHarm) {
  FS_HKEY hKey = Create("A\\B");
  // Clear removes the keys but not the open handles, which still have to be closed.
  m_Store.Clear();
  EXPECT_FALSE(m_Store.KeyExists(HKLM, W("A")));
  uint32_t Value = 0;
  // Only the failure is required here, not a particular code.
  EXPECT_NE(FS_SYS_ERROR_SUCCESS, GetDword(hKey, "V", &Value));
  EXPECT_NE(FS_SYS_ERROR_SUCCESS, SetDword(hKey, "V", 1));
  // A refused set must not bring the key back.
  EXPECT_FALSE(m_Store.KeyExists(HKLM, W("A\\B")));
  // Once the key is back, the handle names it again.
  m_Store.DwordWrite(HKLM, W("a\\b"), W("V"), 4);
  // The handle was opened before Clear yet reads the 4 written after it, so a handle must not stay
  // bound to the removed key's contents.
  EXPECT_EQ(FS_SYS_ERROR_SUCCESS, GetDword(hKey, "V", &Value));
  EXPECT_EQ(4u, Value);
  EXPECT_EQ(FS_SYS_ERROR_SUCCESS, m_Store.KeyClose(hKey));
}

TEST_F(FSRegistryStoreTest, NotificationFiresOnceAtTheNextValueChangeOfItsKey) {
  FS_HKEY hKey = Create("Hw\\Device Parameters");
  FS_HKEY hSibling = Create("Hw\\Other");
  FSTestEvent Event;
  ASSERT_EQ(FS_SYS_ERROR_SUCCESS,
            m_Store.KeyNotifyChange(hKey, false, FS_SYS_REG_NOTIFY_CHANGE_LAST_SET, Event.Get(),
                                    true));
  // Changes elsewhere, reads and new subkeys do not count.
  ASSERT_EQ(FS_SYS_ERROR_SUCCESS, SetDword(hSibling, "WheelType", 1));
  // This write is in the parent; a watch looks neither up nor sideways.
  m_Store.DwordWrite(HKLM, W("Hw"), W("WheelType"), 1);
  uint32_t Value = 0;
  // The value does not exist yet, and the status is ignored because only the event matters here.
  GetDword(hKey, "WheelType", &Value);
  FS_HKEY hSub = Create("Hw\\Device Parameters\\Sub");
  // A value change one level down would count only if the watch had been registered for the
  // subtree.
  m_Store.DwordWrite(HKLM, W("Hw\\Device Parameters\\Sub"), W("WheelType"), 1);
  EXPECT_FALSE(Event.IsSet());

  // A change through the very handle that registered the watch counts too.
  ASSERT_EQ(FS_SYS_ERROR_SUCCESS, SetDword(hKey, "WheelType", 15));
  EXPECT_TRUE(Event.IsSet());

  // One-shot: the next change does not set it again.
  Event.Reset();
  ASSERT_EQ(FS_SYS_ERROR_SUCCESS, SetDword(hKey, "WheelType", 16));
  EXPECT_FALSE(Event.IsSet());

  // Registered again, a direct write and a delete count as well.
  for (int Step = 0; Step < 2; ++Step) {
    // Each change uses up its registration, so every step has to register anew.
    ASSERT_EQ(FS_SYS_ERROR_SUCCESS,
              m_Store.KeyNotifyChange(hKey, false, FS_SYS_REG_NOTIFY_CHANGE_LAST_SET, Event.Get(),
                                      true));
    // The order matters: step 0 writes the value that step 1 deletes.
    if (Step == 0) m_Store.DwordWrite(HKLM, W("HW\\DEVICE PARAMETERS"), W("RimType"), 20);
    else ASSERT_TRUE(m_Store.ValueDelete(HKLM, W("Hw\\Device Parameters"), W("RimType")));
    EXPECT_TRUE(Event.IsSet()) << "step " << Step;
    Event.Reset();
  }
  for (FS_HKEY h : {hKey, hSibling, hSub}) m_Store.KeyClose(h);
  // Closing a handle sets the event only if a registration is pending; here the last one was used
  // up and the event reset.
  EXPECT_FALSE(Event.IsSet());
}

TEST_F(FSRegistryStoreTest, SubtreeWatchSeesChangesBelowTheKey) {
  FS_HKEY hRoot = Create("Enum");
  FSTestEvent Event;
  // The second argument extends the watch to all keys below.
  ASSERT_EQ(FS_SYS_ERROR_SUCCESS,
            m_Store.KeyNotifyChange(hRoot, true, FS_SYS_REG_NOTIFY_CHANGE_LAST_SET, Event.Get(),
                                    true));
  // Comparing the paths as plain text would match "Enum" with the start of "Enumerator"; the match
  // has to end at a separator.
  m_Store.DwordWrite(HKLM, W("Enumerator"), W("V"), 1);  // a sibling sharing the prefix
  EXPECT_FALSE(Event.IsSet());
  // Two levels down, in keys that this very write creates.
  m_Store.DwordWrite(HKLM, W("Enum\\HID\\Dev"), W("V"), 1);
  EXPECT_TRUE(Event.IsSet());
  m_Store.KeyClose(hRoot);
}

TEST_F(FSRegistryStoreTest, ClosingTheKeySetsItsPendingNotification) {
  FS_HKEY hKey = Create("K");
  // A second handle to the same key carries its own registration, so closing one must not touch
  // the other.
  FS_HKEY hOther = Create("K");
  FSTestEvent Event;
  FSTestEvent OtherEvent;
  ASSERT_EQ(FS_SYS_ERROR_SUCCESS,
            m_Store.KeyNotifyChange(hKey, false, FS_SYS_REG_NOTIFY_CHANGE_LAST_SET, Event.Get(),
                                    true));
  ASSERT_EQ(FS_SYS_ERROR_SUCCESS,
            m_Store.KeyNotifyChange(hOther, false, FS_SYS_REG_NOTIFY_CHANGE_LAST_SET,
                                    OtherEvent.Get(), true));
  EXPECT_EQ(FS_SYS_ERROR_SUCCESS, m_Store.KeyClose(hKey));
  EXPECT_TRUE(Event.IsSet());
  EXPECT_FALSE(OtherEvent.IsSet());
  // The registration ended with its handle.
  Event.Reset();
  // Written through the handle still open, whose registration is pending, so only its event may be
  // set.
  SetDword(hOther, "V", 1);
  EXPECT_FALSE(Event.IsSet());
  EXPECT_TRUE(OtherEvent.IsSet());
  m_Store.KeyClose(hOther);
}

TEST_F(FSRegistryStoreTest, NotificationArgumentsAreChecked) {
  FS_HKEY hKey = Create("K");
  FSTestEvent Event;
  EXPECT_EQ(FS_SYS_ERROR_INVALID_PARAMETER,
            m_Store.KeyNotifyChange(hKey, false, FS_SYS_REG_NOTIFY_CHANGE_LAST_SET, nullptr, true));
  // An empty filter names no change to wait for.
  EXPECT_EQ(FS_SYS_ERROR_INVALID_PARAMETER,
            m_Store.KeyNotifyChange(hKey, false, 0, Event.Get(), true));
  // A last argument of false asks for the blocking form of the Windows call, which the store does
  // not offer.
  EXPECT_EQ(FS_SYS_ERROR_NOT_SUPPORTED,
            m_Store.KeyNotifyChange(hKey, false, FS_SYS_REG_NOTIFY_CHANGE_LAST_SET, Event.Get(),
                                    false));
  // Had one of the refused calls left a registration behind, this change would set the event.
  SetDword(hKey, "V", 1);
  EXPECT_FALSE(Event.IsSet());
  m_Store.KeyClose(hKey);
}

TEST_F(FSRegistryStoreTest, NotificationWakesAWaiterOnAnotherThread) {
  FS_HKEY hKey = Create("K");
  // Auto-reset suffices for a single waiter, whose successful wait consumes the signal.
  FS_HANDLE hEvent = FSPlatformEventCreate(false, false);
  FS_HANDLE hArmed = FSPlatformEventCreate(true, false);
  ASSERT_NE(nullptr, hEvent);
  // A start value that no successful wait returns, so a wait that never ran cannot pass for a
  // success.
  std::atomic<uint32_t> WaitResult{0xFFFF};
  std::thread Waiter([&] {
    if (m_Store.KeyNotifyChange(hKey, false, FS_SYS_REG_NOTIFY_CHANGE_LAST_SET, hEvent, true) ==
        FS_SYS_ERROR_SUCCESS) {
      FSPlatformEventSet(hArmed);
      WaitResult = FSPlatformWaitForSingleObject(hEvent, 5000);
    }
  });
  // Without this handshake the write could come before the registration, and the waiter would sit
  // out its five seconds and time out.
  ASSERT_EQ(FS_SYS_WAIT_OBJECT_0, FSPlatformWaitForSingleObject(hArmed, 5000));
  m_Store.DwordWrite(HKLM, W("K"), W("V"), 1);
  // The join comes before reading the result and closing the handles, since the thread uses both.
  Waiter.join();
  EXPECT_EQ(static_cast<uint32_t>(FS_SYS_WAIT_OBJECT_0), WaitResult.load());
  FSPlatformHandleClose(hEvent);
  FSPlatformHandleClose(hArmed);
  m_Store.KeyClose(hKey);
}

TEST_F(FSRegistryStoreTest, SnapshotListsValuesAndEmptyKeysAndRestoreReplacesAll) {
  m_Store.DwordWrite(HKLM, W("SOFTWARE\\Raduvid Rezev AG"), W("DebugLevelUnifiedSdk"), 3);
  m_Store.ValueWrite(HKLM, W("SYSTEM\\Hw"), W("SystemReport"), Binary({1, 2, 3}));
  // The leaf holds no value, so it survives the copy only if the snapshot lists empty keys.
  FS_HKEY hEmpty = Create("Empty\\Leaf");
  m_Store.DwordWrite(HKCU, W("User"), W("V"), 8);

  const auto Entries = m_Store.Snapshot();
  FSRegistryStore Copy;
  Copy.Restore(Entries);
  EXPECT_TRUE(Copy.KeyExists(HKLM, W("Empty\\Leaf")));
  FS_REGISTRY_VALUE Value;
  ASSERT_TRUE(Copy.ValueRead(HKLM, W("system\\hw"), W("systemreport"), &Value));
  EXPECT_EQ(std::vector<uint8_t>({1, 2, 3}), Value.Data);
  ASSERT_TRUE(Copy.ValueRead(HKCU, W("User"), W("V"), &Value));
  EXPECT_EQ(static_cast<uint32_t>(FS_SYS_REG_DWORD), Value.Type);

  // A copy snapshots the same as the original.
  const auto Again = Copy.Snapshot();
  ASSERT_EQ(Entries.size(), Again.size());
  // Entries are compared by index, so both stores must list them in the same order as well as with
  // the same content.
  for (size_t i = 0; i < Entries.size(); ++i) {
    EXPECT_EQ(Entries[i].Hive, Again[i].Hive);
    EXPECT_EQ(Entries[i].KeyPath, Again[i].KeyPath);
    EXPECT_EQ(Entries[i].ValueName, Again[i].ValueName);
    EXPECT_EQ(Entries[i].Value.Type, Again[i].Value.Type);
    EXPECT_EQ(Entries[i].Value.Data, Again[i].Value.Data);
  }

  // Restore replaces the whole content and notifies nobody.
  FSTestEvent Event;
  ASSERT_EQ(FS_SYS_ERROR_SUCCESS,
            m_Store.KeyNotifyChange(hEmpty, false, FS_SYS_REG_NOTIFY_CHANGE_LAST_SET, Event.Get(),
                                    true));
  std::vector<FSRegistryStore::FS_REGISTRY_ENTRY> Fresh;
  // The new value lies in the watched key, so a Restore that reported its writes like ordinary
  // ones would set the event.
  Fresh.push_back({HKLM, W("Empty\\Leaf"), W("New"), Binary({7})});
  m_Store.Restore(Fresh);
  EXPECT_FALSE(Event.IsSet());
  EXPECT_FALSE(m_Store.KeyExists(HKLM, W("SYSTEM\\Hw")));
  EXPECT_FALSE(m_Store.ValueRead(HKCU, W("User"), W("V"), nullptr));
  EXPECT_TRUE(m_Store.ValueRead(HKLM, W("Empty\\Leaf"), W("New"), nullptr));
  m_Store.KeyClose(hEmpty);
}

// Without administrator rights, as a user runs the module on Windows.
TEST_F(FSRegistryStoreTest, WithoutAdministratorRightsMachineKeysAreReadButNeverWritten) {
  // Opened with full rights while writing is still allowed, to show later that the switch also
  // reaches existing handles.
  FS_HKEY hBefore = Create("SOFTWARE\\Raduvid Rezev AG");
  ASSERT_EQ(FS_SYS_ERROR_SUCCESS, SetDword(hBefore, "Level", 4));
  m_Store.MachineWriteDeniedSet(true);
  EXPECT_TRUE(m_Store.MachineWriteDeniedGet());

  struct Case {
    const char* pName;
    bool bCreate;
    const char* pPath;
    uint32_t Access;
    uint32_t Status;
  };
  // Creating with read rights succeeds only where nothing has to be created. Asking for a write
  // right is refused at the open itself, while a missing key opened for reading is still reported
  // as missing, not as denied.
  const Case Cases[] = {
      {"create-on-read of a missing key", true, "SOFTWARE\\Raduvid Rezev AG\\ZEZ", kRead,
       FS_SYS_ERROR_ACCESS_DENIED},
      {"create for writing of a missing key", true, "SOFTWARE\\New", kAll,
       FS_SYS_ERROR_ACCESS_DENIED},
      {"create for writing of a key", true, "SOFTWARE\\Raduvid Rezev AG", kAll,
       FS_SYS_ERROR_ACCESS_DENIED},
      {"create-on-read of a key", true, "SOFTWARE\\Raduvid Rezev AG", kRead, FS_SYS_ERROR_SUCCESS},
      {"open for reading", false, "SOFTWARE\\Raduvid Rezev AG", kRead, FS_SYS_ERROR_SUCCESS},
      {"open to watch", false, "SOFTWARE\\Raduvid Rezev AG",
       FS_SYS_KEY_NOTIFY | FS_SYS_KEY_WOW64_32KEY, FS_SYS_ERROR_SUCCESS},
      {"open to set a value", false, "SOFTWARE\\Raduvid Rezev AG", FS_SYS_KEY_SET_VALUE,
       FS_SYS_ERROR_ACCESS_DENIED},
      {"open for all", false, "SOFTWARE\\Raduvid Rezev AG", kAll, FS_SYS_ERROR_ACCESS_DENIED},
      {"open of a missing key", false, "SOFTWARE\\Missing", kRead, FS_SYS_ERROR_FILE_NOT_FOUND},
  };
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.pName);
    FS_HKEY hKey = nullptr;
    uint32_t Disposition = 0;
    const uint32_t Status =
        c.bCreate ? m_Store.KeyCreate(HKLM, W(c.pPath).c_str(), 0, c.Access, &hKey, &Disposition)
                  : m_Store.KeyOpen(HKLM, W(c.pPath).c_str(), 0, c.Access, &hKey);
    EXPECT_EQ(c.Status, Status);
    if (Status != FS_SYS_ERROR_SUCCESS) {
      // A refused call must leave no handle that somebody could use or would have to close.
      EXPECT_EQ(nullptr, hKey);
      continue;
    }
    if (c.bCreate) {
      EXPECT_EQ(FS_SYS_REG_OPENED_EXISTING_KEY, Disposition);
    }
    uint32_t Value = 0;
    // The handle opened only to watch lacks the query right, so it is not read through.
    if (c.Access & FS_SYS_KEY_QUERY_VALUE) {
      EXPECT_EQ(FS_SYS_ERROR_SUCCESS, GetDword(hKey, "Level", &Value));
      EXPECT_EQ(4u, Value);
    }
    EXPECT_EQ(FS_SYS_ERROR_SUCCESS, m_Store.KeyClose(hKey));
  }
  // The refused creates must not leave the key behind.
  EXPECT_FALSE(m_Store.KeyExists(HKLM, W("SOFTWARE\\Raduvid Rezev AG\\ZEZ")));
  EXPECT_FALSE(m_Store.KeyExists(HKLM, W("SOFTWARE\\New")));

  // A handle opened for writing before is refused too, and changes nothing.
  EXPECT_EQ(FS_SYS_ERROR_ACCESS_DENIED, SetDword(hBefore, "Level", 5));
  uint32_t Value = 0;
  EXPECT_EQ(FS_SYS_ERROR_SUCCESS, GetDword(hBefore, "Level", &Value));
  EXPECT_EQ(4u, Value);

  // The user's own hive, and the driver package (direct access), still write.
  FS_HKEY hUser = nullptr;
  ASSERT_EQ(FS_SYS_ERROR_SUCCESS,
            m_Store.KeyCreate(HKCU, W("Software\\Mine").c_str(), 0, kAll, &hUser, nullptr));
  EXPECT_EQ(FS_SYS_ERROR_SUCCESS, SetDword(hUser, "V", 1));
  m_Store.DwordWrite(HKLM, W("SYSTEM\\Hw"), W("WheelType"), 15);
  EXPECT_TRUE(m_Store.ValueRead(HKLM, W("SYSTEM\\Hw"), W("WheelType"), nullptr));

  m_Store.MachineWriteDeniedSet(false);
  // The handle that was refused before works again, so the denial is judged at each call and not
  // recorded in the handle.
  EXPECT_EQ(FS_SYS_ERROR_SUCCESS, SetDword(hBefore, "Level", 5));
  FS_HKEY hNew = Create("SOFTWARE\\New");
  for (FS_HKEY hKey : {hBefore, hUser, hNew}) EXPECT_EQ(FS_SYS_ERROR_SUCCESS, m_Store.KeyClose(hKey));
}

TEST_F(FSRegistryStoreTest, AValueFaultFailsThatValueOnlyForItsCount) {
  FS_HKEY hKey = Create("SYSTEM\\Hw");
  ASSERT_EQ(FS_SYS_ERROR_SUCCESS, SetDword(hKey, "WheelType", 15));
  ASSERT_EQ(FS_SYS_ERROR_SUCCESS, SetDword(hKey, "BaseType", 2));
  // The fault's path may carry outer backslashes and another case. The count of 2 is used up by
  // the query and the set of this value below; the neighbour's query takes nothing from it, so the
  // third call on the value succeeds.
  m_Store.ValueFaultSet(HKLM, W("\\system\\HW\\"), W("wheeltype"), FS_SYS_ERROR_GEN_FAILURE, 2);

  uint32_t Value = 0;
  EXPECT_EQ(FS_SYS_ERROR_GEN_FAILURE, GetDword(hKey, "WheelType", &Value));
  EXPECT_EQ(FS_SYS_ERROR_SUCCESS, GetDword(hKey, "BaseType", &Value));  // its neighbour
  EXPECT_EQ(2u, Value);
  // A set counts too, and leaves the value as it was.
  EXPECT_EQ(FS_SYS_ERROR_GEN_FAILURE, SetDword(hKey, "WheelType", 99));
  // Reads 15, so the 99 was not stored by the failing set.
  EXPECT_EQ(FS_SYS_ERROR_SUCCESS, GetDword(hKey, "WheelType", &Value));
  EXPECT_EQ(15u, Value);

  // A missing value can be made to fail otherwise; always, until removed.
  m_Store.ValueFaultSet(HKLM, W("SYSTEM\\Hw"), W("RimType"), FS_SYS_ERROR_ACCESS_DENIED);
  // No count was given, so the fault does not wear off. The value never existed, so the fault has
  // to win over the plain report that it is missing.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(FS_SYS_ERROR_ACCESS_DENIED, GetDword(hKey, "RimType", &Value));
  // A status of 0 removes the fault, and the usual answer for a missing value returns.
  m_Store.ValueFaultSet(HKLM, W("SYSTEM\\Hw"), W("RimType"), 0);
  EXPECT_EQ(FS_SYS_ERROR_FILE_NOT_FOUND, GetDword(hKey, "RimType", &Value));
  m_Store.ValueFaultSet(HKCU, W("SYSTEM\\Hw"), W("BaseType"), FS_SYS_ERROR_GEN_FAILURE);
  EXPECT_EQ(FS_SYS_ERROR_SUCCESS, GetDword(hKey, "BaseType", &Value));  // another hive's
  // Set only so that the clearing that follows has a standing fault to remove.
  m_Store.ValueFaultSet(HKLM, W("SYSTEM\\Hw"), W("BaseType"), FS_SYS_ERROR_GEN_FAILURE);
  m_Store.ValueFaultsClear();
  EXPECT_EQ(FS_SYS_ERROR_SUCCESS, GetDword(hKey, "BaseType", &Value));
  // The direct access is the driver package's: no fault reaches it.
  m_Store.ValueFaultSet(HKLM, W("SYSTEM\\Hw"), W("WheelType"), FS_SYS_ERROR_GEN_FAILURE);
  EXPECT_TRUE(m_Store.ValueRead(HKLM, W("SYSTEM\\Hw"), W("WheelType"), nullptr));
  m_Store.KeyClose(hKey);
}

TEST_F(FSRegistryStoreTest, AnUnreadableStoreFailsEveryCallButTheClose) {
  FS_HKEY hKey = Create("K");
  m_Store.UnreadableSet(FS_SYS_ERROR_BADDB);
  FS_HKEY hOut = nullptr;
  uint32_t Value = 1;
  uint32_t Size = sizeof(Value);
  FSTestEvent Event;
  EXPECT_EQ(FS_SYS_ERROR_BADDB, m_Store.KeyOpen(HKLM, W("K").c_str(), 0, kAll, &hOut));
  EXPECT_EQ(FS_SYS_ERROR_BADDB, m_Store.KeyCreate(HKLM, W("L").c_str(), 0, kAll, &hOut, nullptr));
  // The handle was opened before the store became unreadable and is affected all the same.
  EXPECT_EQ(FS_SYS_ERROR_BADDB, m_Store.ValueQuery(hKey, W("V").c_str(), nullptr, &Value, &Size));
  EXPECT_EQ(FS_SYS_ERROR_BADDB, SetDword(hKey, "V", 2));
  EXPECT_EQ(FS_SYS_ERROR_BADDB, m_Store.KeyNotifyChange(hKey, false, FS_SYS_REG_NOTIFY_CHANGE_LAST_SET,
                                                        Event.Get(), true));
  EXPECT_EQ(nullptr, hOut);
  EXPECT_FALSE(m_Store.KeyExists(HKLM, W("L")));
  // Closing has to work even now, so that callers can release what they hold.
  EXPECT_EQ(FS_SYS_ERROR_SUCCESS, m_Store.KeyClose(hKey));
  // The success code switches the failure off; the open that follows shows that key K was kept
  // meanwhile.
  m_Store.UnreadableSet(FS_SYS_ERROR_SUCCESS);
  EXPECT_EQ(FS_SYS_ERROR_SUCCESS, Open("K", &hOut));
  m_Store.KeyClose(hOut);
}

TEST(FSRegistryStoreThreadsTest, ConcurrentWritersAndReadersKeepValuesWhole) {
  // One store is shared by all threads without a lock in the test, so the store has to do the
  // locking itself.
  FSRegistryStore Store;
  constexpr int kThreads = 4;
  constexpr int kRounds = 500;
  std::atomic<int> TornReads{0};
  std::vector<std::thread> Threads;
  for (int t = 0; t < kThreads; ++t) {
    Threads.emplace_back([&Store, &TornReads, t] {
      // Each thread has its own key, which makes its final content predictable; the "Shared" key
      // further down is where the threads collide.
      const FSWString Key = W(("Thread\\" + std::to_string(t)).c_str());
      for (int i = 0; i < kRounds; ++i) {
        FS_HKEY hKey = nullptr;
        if (Store.KeyCreate(HKLM, Key.c_str(), 0, kAll, &hKey, nullptr) != FS_SYS_ERROR_SUCCESS)
          continue;
        // Eight bytes all equal: a torn read shows mixed bytes.
        uint8_t Bytes[8];
        // The mask keeps the round number within a byte: round 300 writes 44.
        std::memset(Bytes, i & 0xFF, sizeof(Bytes));
        Store.ValueSet(hKey, W("V").c_str(), FS_SYS_REG_BINARY, Bytes, sizeof(Bytes));
        // Each thread writes its own number eight times into the same value, so whichever write
        // came last, all bytes must be equal.
        Store.ValueWrite(HKLM, W("Shared"), W("V"), Binary(std::vector<uint8_t>(8, uint8_t(t))));
        FS_REGISTRY_VALUE Shared;
        if (Store.ValueRead(HKLM, W("Shared"), W("V"), &Shared)) {
          // A value mixed from two threads, say 1 1 1 1 2 2 2 2, would add 4 to the counter.
          for (uint8_t b : Shared.Data)
            if (b != Shared.Data[0]) ++TornReads;
        }
        Store.KeyClose(hKey);
      }
    });
  }
  for (std::thread& Thread : Threads) Thread.join();
  EXPECT_EQ(0, TornReads.load());
  for (int t = 0; t < kThreads; ++t) {
    FS_REGISTRY_VALUE Value;
    ASSERT_TRUE(Store.ValueRead(HKLM, W(("Thread\\" + std::to_string(t)).c_str()), W("V"), &Value));
    // The last round is 499, and 499 & 0xFF is 243, so eight bytes of 243 must remain.
    EXPECT_EQ(std::vector<uint8_t>(8, uint8_t((kRounds - 1) & 0xFF)), Value.Data);
  }
}

}  // namespace
