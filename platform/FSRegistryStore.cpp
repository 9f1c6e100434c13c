/*
 * Keeps a registry in memory and answers registry calls on it with system error codes, with
 * switches that make calls fail on demand. Keys sit in a map under hive and lower-case path, so
 * lookups ignore letter case while the first spelling is kept beside them. Handle-based calls turn
 * the handle into such a key with Resolve, then check modes, rights and faults before touching
 * data; calls that read or write content by hive and path skip those checks. Creating keys and
 * storing or deleting values run through ChangeFire, which queues events that FSRegistryStoreScope
 * sets after releasing the single mutex.
 */
#include "FSRegistryStore.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <utility>

#include "FSPlatformSync.h"
#include "FSWideString.h"

// How this store answers where Windows leaves a choice:
// - A key handle names its key by path. A key removed under an open handle
//   (Clear, Restore) answers FS_SYS_REG_ERROR_KEY_DELETED until a key of that
//   path exists again.
// - Handles come from one process-wide counter and are never reused, so a
//   stale handle or one of another store is always recognised.
// - Empty path components are ignored ("A\\\\B\\" is "A\\B").
// - KeyClose never fails on a mode or a fault: a handle can always be given
//   back. Like Windows, it sets the events of the notifications still
//   registered through that handle.
// - Only asynchronous notification is offered; the filter bits acted on are
//   REG_NOTIFY_CHANGE_LAST_SET (values set or deleted) and
//   REG_NOTIFY_CHANGE_NAME (subkeys created).

namespace {

// ERROR_KEY_DELETED.
constexpr uint32_t FS_SYS_REG_ERROR_KEY_DELETED = 1018;
constexpr uint32_t FS_SYS_REG_NOTIFY_CHANGE_NAME = 0x1;
// A filter bit outside this mask makes KeyNotifyChange fail. Bits 0x2 and 0x8 are accepted, though
// no change in this store raises them.
constexpr uint32_t FS_SYS_REG_NOTIFY_FILTER_ALL = 0xF;
// Beyond what FS_SYS_KEY_READ holds, this adds 0x6, the set-value and create-subkey bits. Those
// two lie outside FS_REGISTRY_MACHINE_USER_ACCESS, so asking for them is what gets a write request
// refused there.
constexpr uint32_t FS_SYS_KEY_WRITE = 0x20006;
constexpr uint32_t FS_SYS_MAXIMUM_ALLOWED = 0x02000000u;
constexpr uint32_t FS_SYS_GENERIC_ALL = 0x10000000u;
constexpr uint32_t FS_SYS_KEY_WOW64_64KEY = 0x0100;
constexpr uint32_t FS_SYS_SYNCHRONIZE = 0x00100000u;
// What a user without administrator rights is granted under
// HKEY_LOCAL_MACHINE.
constexpr uint32_t FS_REGISTRY_MACHINE_USER_ACCESS =
    FS_SYS_KEY_READ | FS_SYS_KEY_WOW64_32KEY | FS_SYS_KEY_WOW64_64KEY | FS_SYS_SYNCHRONIZE;

// The index is the first half of a key's id and so the first sort criterion of the key map.
// FS_HIVE_NONE marks a handle that is not a predefined hive and is not stored in an id.
constexpr int FS_HIVE_NONE = -1;
constexpr int FS_HIVE_LOCAL_MACHINE = 0;
constexpr int FS_HIVE_CURRENT_USER = 1;

// HandleMake adds 4 per handle, giving 0x10000, 0x10004 and so on. The values stay multiples of 4,
// so they cannot equal the predefined hives, whose low bits are 1 and 2.
std::atomic<uintptr_t> g_NextHandle{0x10000};

int PrivateHiveIndex(FS_HKEY hKey) {
  if (hKey == FS_SYS_HKEY_LOCAL_MACHINE) return FS_HIVE_LOCAL_MACHINE;
  if (hKey == FS_SYS_HKEY_CURRENT_USER) return FS_HIVE_CURRENT_USER;
  return FS_HIVE_NONE;
}

FS_HKEY PrivateHiveHandle(int Hive) {
  return Hive == FS_HIVE_CURRENT_USER ? FS_SYS_HKEY_CURRENT_USER : FS_SYS_HKEY_LOCAL_MACHINE;
}

// The path split into its components, empty ones dropped.
std::vector<FSWString> PrivatePathSplit(const FSWString& Path) {
  // A component is stored when a backslash ends it, and the last one after the loop, as no
  // separator need follow it. An empty path gives an empty list, which the callers take as the
  // starting key itself.
  std::vector<FSWString> Parts;
  FSWString Part;
  for (FS_WCHAR Character : Path) {
    if (Character == u'\\') {
      if (!Part.empty()) Parts.push_back(Part);
      Part.clear();
    } else {
      Part.push_back(Character);
    }
  }
  if (!Part.empty()) Parts.push_back(Part);
  return Parts;
}

// No separator is added beside an empty side. A key directly below a hive root is therefore "a"
// and not "\\a", which the lookups and the prefix test in Watches rely on.
FSWString PrivatePathJoin(const FSWString& Left, const FSWString& Right) {
  if (Left.empty()) return Right;
  if (Right.empty()) return Left;
  return Left + FS_WTEXT("\\") + Right;
}

// The path as keys are found by: lower case, no empty components.
FSWString PrivatePathLower(const FSWString& Path) {
  FSWString Lower;
  for (const FSWString& Part : PrivatePathSplit(Path))
    Lower = PrivatePathJoin(Lower, FSWideLowerCopy(Part));
  return Lower;
}

// Access rights with the generic bits mapped as the registry maps them.
uint32_t PrivateAccessMap(uint32_t Access) {
  // The generic bits are removed and replaced by the specific rights they stand for, because later
  // checks test single bits such as FS_SYS_KEY_QUERY_VALUE. FS_SYS_GENERIC_READ alone becomes
  // 0x20019; bits such as FS_SYS_KEY_WOW64_32KEY pass through unchanged.
  uint32_t Mapped = Access & ~(FS_SYS_GENERIC_READ | FS_SYS_GENERIC_WRITE | FS_SYS_GENERIC_ALL |
                               FS_SYS_MAXIMUM_ALLOWED);
  if (Access & FS_SYS_GENERIC_READ) Mapped |= FS_SYS_KEY_READ;
  if (Access & FS_SYS_GENERIC_WRITE) Mapped |= FS_SYS_KEY_WRITE;
  // A maximum-allowed request counts as full access, so KeyOpen and KeyCreate refuse it under the
  // local machine hive while machine writes are denied.
  if (Access & (FS_SYS_GENERIC_ALL | FS_SYS_MAXIMUM_ALLOWED)) Mapped |= FS_SYS_KEY_ALL_ACCESS;
  return Mapped;
}

}  // namespace

// All state of one store. Every member is guarded by Mutex, and the methods below take no lock
// themselves: they expect the calling public operation to hold an FSRegistryStoreScope.
struct FSRegistryStore::Impl {
  struct FSNamedValue {
    FSWString Name;  // as first written
    FS_REGISTRY_VALUE Value;
  };
  struct FSKey {
    FSWString Path;  // as created
    std::map<FSWString, FSNamedValue> Values;  // by lower-case name
  };
  // By hive and lower-case path; the hive roots (path "") always exist.
  typedef std::pair<int, FSWString> FSKeyId;

  // Holds the key's id and not a pointer to it, so clearing the key map leaves no dangling
  // reference; Resolve looks the key up again at each use. Access has already been through
  // PrivateAccessMap.
  struct FSHandle {
    FSKeyId Key;
    uint32_t Access;
  };
  // One pending registration. Handle lets KeyClose find those it must end, while Key is what
  // changes are matched against. The event is not owned: it is set, never closed, here.
  struct FSNotification {
    uintptr_t Handle;
    FSKeyId Key;
    bool bWatchSubtree;
    uint32_t Filter;
    FS_HANDLE hEvent;
  };
  // Remaining counts the calls still to fail, or is FS_REGISTRY_FAULT_ALWAYS. It is not stored as
  // zero, since ValueFaultSet treats a count of zero as removal.
  struct FSFault {
    uint32_t Error;
    uint32_t Remaining;
  };
  // By key and lower-case value name.
  typedef std::pair<FSKeyId, FSWString> FSValueId;

  mutable std::mutex Mutex;
  std::map<FSKeyId, FSKey> Keys;
  std::map<uintptr_t, FSHandle> Handles;
  std::vector<FSNotification> Notifications;
  // Events due, set once the operation has let the lock go.
  std::vector<FS_HANDLE> EventsDue;
  bool bMachineWriteDenied = false;
  // Any value other than success is returned by the handle-based calls, apart from KeyClose,
  // before they look at the handle.
  uint32_t UnreadableError = FS_SYS_ERROR_SUCCESS;
  std::map<FSValueId, FSFault> Faults;

  Impl() { RootsEnsure(); }

  void RootsEnsure() {
    // Indexing the map creates the entry when it is missing and leaves an existing one alone, so
    // this can run again after Restore has emptied the map.
    Keys[FSKeyId(FS_HIVE_LOCAL_MACHINE, FSWString())];
    Keys[FSKeyId(FS_HIVE_CURRENT_USER, FSWString())];
  }

  // Resolves a hive or an open handle to the key it names.
  uint32_t Resolve(FS_HKEY hKey, FSKeyId* pKey, uint32_t* pAccess) const {
    // Predefined hives are tested first because they have no entry in Handles. They carry full
    // access here, so a write through one is held back by WriteDenied, not by its rights.
    const int Hive = PrivateHiveIndex(hKey);
    if (Hive != FS_HIVE_NONE) {
      *pKey = FSKeyId(Hive, FSWString());
      if (pAccess) *pAccess = FS_SYS_KEY_ALL_ACCESS;
      return FS_SYS_ERROR_SUCCESS;
    }
    const auto Found = Handles.find(reinterpret_cast<uintptr_t>(hKey));
    if (Found == Handles.end()) return FS_SYS_ERROR_INVALID_HANDLE;
    *pKey = Found->second.Key;
    if (pAccess) *pAccess = Found->second.Access;
    // The id is filled in even when the key is gone. Since the test is by path, a handle to a
    // removed key works again once a key of that path is created.
    return Keys.count(*pKey) ? FS_SYS_ERROR_SUCCESS : FS_SYS_REG_ERROR_KEY_DELETED;
  }

  // Whether the mode refuses writing in the key's hive.
  bool WriteDenied(const FSKeyId& Key) const {
    return bMachineWriteDenied && Key.first == FS_HIVE_LOCAL_MACHINE;
  }

  // The key below Parent at SubPath, and whether it exists.
  bool KeyFind(const FSKeyId& Parent, const FSWString& SubPath, FSKeyId* pKey) const {
    *pKey = FSKeyId(Parent.first, PrivatePathJoin(Parent.second, PrivatePathLower(SubPath)));
    return Keys.count(*pKey) != 0;
  }

  // The key below Parent at SubPath, created with its parents when missing.
  // Answers whether any key was created.
  bool KeyMake(const FSKeyId& Parent, const FSWString& SubPath, FSKeyId* pKey) {
    // Walks down one component at a time. For "A\\B" below an empty root it creates "a" and
    // reports a name change in the root, then creates "a\\b" and reports one in "a". With an empty
    // SubPath the loop does not run: the result is Parent itself and the answer is false.
    FSKeyId Current = Parent;
    bool bCreated = false;
    for (const FSWString& Part : PrivatePathSplit(SubPath)) {
      // Indexing would create a missing parent with an empty path, so Parent must exist. Callers
      // pass a hive root or a key that Resolve has just confirmed.
      const FSWString OriginalParent = Keys[Current].Path;
      FSKeyId Next(Current.first, PrivatePathJoin(Current.second, FSWideLowerCopy(Part)));
      if (!Keys.count(Next)) {
        Keys[Next].Path = PrivatePathJoin(OriginalParent, Part);
        // Reported on the parent, because a new subkey changes the parent's list of names.
        ChangeFire(Current, FS_SYS_REG_NOTIFY_CHANGE_NAME);
        bCreated = true;
      }
      Current = Next;
    }
    *pKey = Current;
    return bCreated;
  }

  FS_HKEY HandleMake(const FSKeyId& Key, uint32_t Access) {
    const uintptr_t Handle = g_NextHandle.fetch_add(4);
    Handles[Handle] = FSHandle{Key, PrivateAccessMap(Access)};
    return reinterpret_cast<FS_HKEY>(Handle);
  }

  // Stores a value; the notifications of its key fire.
  void ValueStore(const FSKeyId& Key, const FSWString& Name, FS_REGISTRY_VALUE Value) {
    // The key must exist already, as indexing Keys would otherwise add it without its spelling.
    // Overwriting replaces type and data but keeps the name as first written, and the change is
    // reported even when the new data equals the old.
    const FSWString LowerName = FSWideLowerCopy(Name);
    FSKey& Stored = Keys[Key];
    const auto Found = Stored.Values.find(LowerName);
    if (Found != Stored.Values.end()) Found->second.Value = std::move(Value);
    else Stored.Values[LowerName] = FSNamedValue{Name, std::move(Value)};
    ChangeFire(Key, FS_SYS_REG_NOTIFY_CHANGE_LAST_SET);
  }

  // Whether a fault set on the value fails this call now, and how.
  bool FaultTake(const FSKeyId& Key, const FS_WCHAR* pValueName, uint32_t* pError) {
    // Reads and writes draw on the same count. With a count of 2 the next two calls on the value
    // fail, whether queries or sets, and the second removes the entry. The error is copied out
    // before the erase because Found is invalid afterwards.
    const auto Found =
        Faults.find(FSValueId(Key, FSWideLowerCopy(pValueName ? pValueName : FS_WTEXT(""))));
    if (Found == Faults.end()) return false;
    *pError = Found->second.Error;
    if (Found->second.Remaining != FS_REGISTRY_FAULT_ALWAYS && --Found->second.Remaining == 0)
      Faults.erase(Found);
    return true;
  }

  static bool Watches(const FSNotification& Notification, const FSKeyId& Changed) {
    if (Notification.Key.first != Changed.first) return false;
    const FSWString& Watched = Notification.Key.second;
    if (Watched == Changed.second) return true;
    if (!Notification.bWatchSubtree) return false;
    if (Watched.empty()) return true;
    // The separator test keeps siblings apart: a watch on "a\\b" covers "a\\b\\c" but not "a\\bc".
    // The size comparison comes first so that the index after the prefix is within the string.
    return Changed.second.size() > Watched.size() &&
           Changed.second.compare(0, Watched.size(), Watched) == 0 &&
           Changed.second[Watched.size()] == u'\\';
  }

  // A change of kind Filter (a FS_SYS_REG_NOTIFY_* bit) in a key: each
  // notification it meets becomes due once and ends.
  void ChangeFire(const FSKeyId& Changed, uint32_t Filter) {
    for (auto It = Notifications.begin(); It != Notifications.end();) {
      // Erasing on the match makes a registration fire once. When one KeyMake call creates several
      // keys below a watched subtree, the first creation uses the registration up.
      if ((It->Filter & Filter) != 0 && Watches(*It, Changed)) {
        EventsDue.push_back(It->hEvent);
        It = Notifications.erase(It);
      } else {
        ++It;
      }
    }
  }
};

namespace {

// Holds the store's lock for one public operation and sets the events that
// became due once it lets the lock go.
class FSRegistryStoreScope {
 public:
  // The mutex is not recursive, so a public operation must not call another one while its own
  // scope is alive. Clear and DwordWrite forward without opening a scope for that reason.
  template <typename TImpl>
  explicit FSRegistryStoreScope(TImpl& State) : m_Lock(State.Mutex), m_EventsDue(State.EventsDue) {}
  ~FSRegistryStoreScope() {
    // The list is taken over while the lock is still held, since another thread may add to
    // EventsDue once it is released. Setting the events after the unlock lets a woken thread call
    // the store at once without waiting for this one.
    std::vector<FS_HANDLE> Events;
    Events.swap(m_EventsDue);
    m_Lock.unlock();
    for (FS_HANDLE hEvent : Events) FSPlatformEventSet(hEvent);
  }
  FSRegistryStoreScope(const FSRegistryStoreScope&) = delete;
  FSRegistryStoreScope& operator=(const FSRegistryStoreScope&) = delete;

 private:
  std::unique_lock<std::mutex> m_Lock;
  std::vector<FS_HANDLE>& m_EventsDue;
};

}  // namespace

FSRegistryStore::FSRegistryStore() : m_pImpl(new Impl()) {}

FSRegistryStore::~FSRegistryStore() = default;

// Takes effect on handles already open as well, because ValueSet asks WriteDenied at each call.
// The calls by hive and path still write.
void FSRegistryStore::MachineWriteDeniedSet(bool bDenied) {
  FSRegistryStoreScope Scope(*m_pImpl);
  m_pImpl->bMachineWriteDenied = bDenied;
}

bool FSRegistryStore::MachineWriteDeniedGet() const {
  FSRegistryStoreScope Scope(*m_pImpl);
  return m_pImpl->bMachineWriteDenied;
}

void FSRegistryStore::ValueFaultSet(FS_HKEY Hive, const FSWString& KeyPath,
                                    const FSWString& ValueName, uint32_t Error, uint32_t Count) {
  // Accepts a predefined hive and silently ignores other handles. The key and value need not
  // exist, a new fault replaces an earlier one on the same value, and faults outlast Clear and
  // Restore.
  const int HiveIndex = PrivateHiveIndex(Hive);
  if (HiveIndex == FS_HIVE_NONE) return;
  FSRegistryStoreScope Scope(*m_pImpl);
  const Impl::FSValueId Id(Impl::FSKeyId(HiveIndex, PrivatePathLower(KeyPath)),
                           FSWideLowerCopy(ValueName));
  if (Error == FS_SYS_ERROR_SUCCESS || Count == 0) m_pImpl->Faults.erase(Id);
  else m_pImpl->Faults[Id] = Impl::FSFault{Error, Count};
}

void FSRegistryStore::ValueFaultsClear() {
  FSRegistryStoreScope Scope(*m_pImpl);
  m_pImpl->Faults.clear();
}

void FSRegistryStore::UnreadableSet(uint32_t Error) {
  FSRegistryStoreScope Scope(*m_pImpl);
  m_pImpl->UnreadableError = Error;
}

uint32_t FSRegistryStore::KeyOpen(FS_HKEY hKey, const FS_WCHAR* pSubKey, uint32_t Options,
                                  uint32_t Access, FS_HKEY* phResult) {
  (void)Options;
  // The result handle is written on success alone; a failing call leaves *phResult untouched.
  if (phResult == nullptr) return FS_SYS_ERROR_INVALID_PARAMETER;
  FSRegistryStoreScope Scope(*m_pImpl);
  if (m_pImpl->UnreadableError) return m_pImpl->UnreadableError;
  Impl::FSKeyId Parent;
  // No access is asked for from Resolve: the rights of the parent handle do not limit what can be
  // opened below it. A null or empty subkey gives a further handle to the same key.
  if (const uint32_t Status = m_pImpl->Resolve(hKey, &Parent, nullptr)) return Status;
  Impl::FSKeyId Key;
  if (!m_pImpl->KeyFind(Parent, pSubKey ? FSWString(pSubKey) : FSWString(), &Key))
    return FS_SYS_ERROR_FILE_NOT_FOUND;
  // Tested after existence, so a missing key answers FS_SYS_ERROR_FILE_NOT_FOUND even to a request
  // for write access.
  if (m_pImpl->WriteDenied(Key) && (PrivateAccessMap(Access) & ~FS_REGISTRY_MACHINE_USER_ACCESS))
    return FS_SYS_ERROR_ACCESS_DENIED;
  *phResult = m_pImpl->HandleMake(Key, Access);
  return FS_SYS_ERROR_SUCCESS;
}

uint32_t FSRegistryStore::KeyCreate(FS_HKEY hKey, const FS_WCHAR* pSubKey, uint32_t Options,
                                    uint32_t Access, FS_HKEY* phResult,
                                    uint32_t* pDisposition) {
  (void)Options;
  if (phResult == nullptr) return FS_SYS_ERROR_INVALID_PARAMETER;
  FSRegistryStoreScope Scope(*m_pImpl);
  if (m_pImpl->UnreadableError) return m_pImpl->UnreadableError;
  Impl::FSKeyId Parent;
  if (const uint32_t Status = m_pImpl->Resolve(hKey, &Parent, nullptr)) return Status;
  const FSWString SubPath = pSubKey ? FSWString(pSubKey) : FSWString();
  Impl::FSKeyId Key;
  // With machine writes denied, an existing key can still be opened here with read rights;
  // creating one or asking for more is refused. This must precede KeyMake, which would already
  // have added keys. Testing Parent is enough, as a subkey stays in its parent's hive.
  if (m_pImpl->WriteDenied(Parent) &&
      (!m_pImpl->KeyFind(Parent, SubPath, &Key) ||
       (PrivateAccessMap(Access) & ~FS_REGISTRY_MACHINE_USER_ACCESS)))
    return FS_SYS_ERROR_ACCESS_DENIED;
  const bool bCreated = m_pImpl->KeyMake(Parent, SubPath, &Key);
  *phResult = m_pImpl->HandleMake(Key, Access);
  if (pDisposition)
    *pDisposition = bCreated ? FS_SYS_REG_CREATED_NEW_KEY : FS_SYS_REG_OPENED_EXISTING_KEY;
  return FS_SYS_ERROR_SUCCESS;
}

uint32_t FSRegistryStore::ValueQuery(FS_HKEY hKey, const FS_WCHAR* pValueName, uint32_t* pType,
                                     void* pData, uint32_t* pcbData) {
  // Without pData this is a size or existence query, and both pType and pcbData may then be null.
  if (pData != nullptr && pcbData == nullptr) return FS_SYS_ERROR_INVALID_PARAMETER;
  FSRegistryStoreScope Scope(*m_pImpl);
  if (m_pImpl->UnreadableError) return m_pImpl->UnreadableError;
  Impl::FSKeyId Key;
  uint32_t Access = 0;
  if (const uint32_t Status = m_pImpl->Resolve(hKey, &Key, &Access)) return Status;
  if ((Access & FS_SYS_KEY_QUERY_VALUE) == 0) return FS_SYS_ERROR_ACCESS_DENIED;
  uint32_t Error = 0;
  // Taken before the value is looked up, so a fault also hits a missing value. A query for the
  // size uses up one count just as the query for the data does.
  if (m_pImpl->FaultTake(Key, pValueName, &Error)) return Error;
  const Impl::FSKey& Stored = m_pImpl->Keys[Key];
  const auto Found =
      Stored.Values.find(FSWideLowerCopy(pValueName ? FSWString(pValueName) : FSWString()));
  if (Found == Stored.Values.end()) return FS_SYS_ERROR_FILE_NOT_FOUND;
  const FS_REGISTRY_VALUE& Value = Found->second.Value;
  const uint32_t Size = static_cast<uint32_t>(Value.Data.size());
  if (pType) *pType = Value.Type;
  if (pData == nullptr) {
    if (pcbData) *pcbData = Size;
    return FS_SYS_ERROR_SUCCESS;
  }
  // The capacity must be read before the size overwrites it. For a 4-byte value and a 2-byte
  // buffer, *pcbData becomes 4, the buffer is left as it was and the answer is
  // FS_SYS_ERROR_MORE_DATA; the type has been stored by then.
  const uint32_t Capacity = *pcbData;
  *pcbData = Size;
  if (Capacity < Size) return FS_SYS_ERROR_MORE_DATA;
  if (Size != 0) std::memcpy(pData, Value.Data.data(), Size);
  return FS_SYS_ERROR_SUCCESS;
}

uint32_t FSRegistryStore::ValueSet(FS_HKEY hKey, const FS_WCHAR* pValueName, uint32_t Type,
                                   const void* pData, uint32_t cbData) {
  // A null pointer with a size of zero is valid and stores an empty value.
  if (pData == nullptr && cbData != 0) return FS_SYS_ERROR_INVALID_PARAMETER;
  FSRegistryStoreScope Scope(*m_pImpl);
  if (m_pImpl->UnreadableError) return m_pImpl->UnreadableError;
  Impl::FSKeyId Key;
  uint32_t Access = 0;
  if (const uint32_t Status = m_pImpl->Resolve(hKey, &Key, &Access)) return Status;
  // The mode is tested besides the handle's rights because the handle may have been opened before
  // writing was denied, or be the hive itself. A call refused here does not use up a fault.
  if ((Access & FS_SYS_KEY_SET_VALUE) == 0 || m_pImpl->WriteDenied(Key))
    return FS_SYS_ERROR_ACCESS_DENIED;
  uint32_t Error = 0;
  if (m_pImpl->FaultTake(Key, pValueName, &Error)) return Error;
  FS_REGISTRY_VALUE Value;
  Value.Type = Type;
  const auto* pBytes = static_cast<const uint8_t*>(pData);
  if (cbData != 0) Value.Data.assign(pBytes, pBytes + cbData);
  m_pImpl->ValueStore(Key, pValueName ? FSWString(pValueName) : FSWString(), std::move(Value));
  return FS_SYS_ERROR_SUCCESS;
}

uint32_t FSRegistryStore::KeyClose(FS_HKEY hKey) {
  FSRegistryStoreScope Scope(*m_pImpl);
  // Closing a predefined hive succeeds and changes nothing.
  if (PrivateHiveIndex(hKey) != FS_HIVE_NONE) return FS_SYS_ERROR_SUCCESS;
  const uintptr_t Handle = reinterpret_cast<uintptr_t>(hKey);
  // Resolve is not used, so a handle whose key was removed can still be closed. A second close
  // finds no entry and answers FS_SYS_ERROR_INVALID_HANDLE.
  if (m_pImpl->Handles.erase(Handle) == 0) return FS_SYS_ERROR_INVALID_HANDLE;
  auto& Notifications = m_pImpl->Notifications;
  for (auto It = Notifications.begin(); It != Notifications.end();) {
    if (It->Handle == Handle) {
      // The events are queued, not set, here; the scope sets them as the function returns.
      m_pImpl->EventsDue.push_back(It->hEvent);
      It = Notifications.erase(It);
    } else {
      ++It;
    }
  }
  return FS_SYS_ERROR_SUCCESS;
}

uint32_t FSRegistryStore::KeyNotifyChange(FS_HKEY hKey, bool bWatchSubtree, uint32_t Filter,
                                          FS_HANDLE hEvent, bool bAsynchronous) {
  if (!bAsynchronous) return FS_SYS_ERROR_NOT_SUPPORTED;
  if (hEvent == nullptr || Filter == 0 || (Filter & ~FS_SYS_REG_NOTIFY_FILTER_ALL) != 0)
    return FS_SYS_ERROR_INVALID_PARAMETER;
  FSRegistryStoreScope Scope(*m_pImpl);
  if (m_pImpl->UnreadableError) return m_pImpl->UnreadableError;
  // A hive root has no handle to end the registration with.
  if (PrivateHiveIndex(hKey) != FS_HIVE_NONE) return FS_SYS_ERROR_INVALID_HANDLE;
  Impl::FSKeyId Key;
  uint32_t Access = 0;
  if (const uint32_t Status = m_pImpl->Resolve(hKey, &Key, &Access)) return Status;
  if ((Access & FS_SYS_KEY_NOTIFY) == 0) return FS_SYS_ERROR_ACCESS_DENIED;
  // The registration ends when it fires, so a caller that wants further changes must register
  // again; a change made in between is not reported. Registering twice through one handle adds two
  // independent entries.
  m_pImpl->Notifications.push_back(Impl::FSNotification{reinterpret_cast<uintptr_t>(hKey), Key,
                                                        bWatchSubtree, Filter, hEvent});
  return FS_SYS_ERROR_SUCCESS;
}

// Creates the key and its parents when missing and notifies watchers as ValueSet does, but ignores
// the write mode, the unreadable state and the faults.
void FSRegistryStore::ValueWrite(FS_HKEY Hive, const FSWString& KeyPath,
                                 const FSWString& ValueName, const FS_REGISTRY_VALUE& Value) {
  const int HiveIndex = PrivateHiveIndex(Hive);
  if (HiveIndex == FS_HIVE_NONE) return;
  FSRegistryStoreScope Scope(*m_pImpl);
  Impl::FSKeyId Key;
  m_pImpl->KeyMake(Impl::FSKeyId(HiveIndex, FSWString()), KeyPath, &Key);
  m_pImpl->ValueStore(Key, ValueName, Value);
}

void FSRegistryStore::KeyWrite(FS_HKEY Hive, const FSWString& KeyPath) {
  const int HiveIndex = PrivateHiveIndex(Hive);
  if (HiveIndex == FS_HIVE_NONE) return;
  FSRegistryStoreScope Scope(*m_pImpl);
  Impl::FSKeyId Key;
  m_pImpl->KeyMake(Impl::FSKeyId(HiveIndex, FSWString()), KeyPath, &Key);
}

void FSRegistryStore::DwordWrite(FS_HKEY Hive, const FSWString& KeyPath,
                                 const FSWString& ValueName, uint32_t Value) {
  // 0x12345678 is stored as the bytes 78 56 34 12. The lock is left to ValueWrite.
  FS_REGISTRY_VALUE Stored;
  Stored.Type = FS_SYS_REG_DWORD;
  // Little-endian, as the registry keeps a REG_DWORD.
  for (int i = 0; i < 4; ++i) Stored.Data.push_back(static_cast<uint8_t>(Value >> (8 * i)));
  ValueWrite(Hive, KeyPath, ValueName, Stored);
}

bool FSRegistryStore::ValueRead(FS_HKEY Hive, const FSWString& KeyPath,
                                const FSWString& ValueName, FS_REGISTRY_VALUE* pValue) const {
  const int HiveIndex = PrivateHiveIndex(Hive);
  if (HiveIndex == FS_HIVE_NONE) return false;
  FSRegistryStoreScope Scope(*m_pImpl);
  const auto Key = m_pImpl->Keys.find(Impl::FSKeyId(HiveIndex, PrivatePathLower(KeyPath)));
  if (Key == m_pImpl->Keys.end()) return false;
  const auto Found = Key->second.Values.find(FSWideLowerCopy(ValueName));
  if (Found == Key->second.Values.end()) return false;
  // The value is copied out under the lock; a null pValue turns the call into an existence test.
  if (pValue) *pValue = Found->second.Value;
  return true;
}

bool FSRegistryStore::ValueDelete(FS_HKEY Hive, const FSWString& KeyPath,
                                  const FSWString& ValueName) {
  const int HiveIndex = PrivateHiveIndex(Hive);
  if (HiveIndex == FS_HIVE_NONE) return false;
  FSRegistryStoreScope Scope(*m_pImpl);
  const auto Key = m_pImpl->Keys.find(Impl::FSKeyId(HiveIndex, PrivatePathLower(KeyPath)));
  // The key remains when its last value goes. Watchers hear of the change only if a value was
  // really removed.
  if (Key == m_pImpl->Keys.end() || Key->second.Values.erase(FSWideLowerCopy(ValueName)) == 0)
    return false;
  m_pImpl->ChangeFire(Key->first, FS_SYS_REG_NOTIFY_CHANGE_LAST_SET);
  return true;
}

// An empty path answers true for either hive, because the roots exist at all times.
bool FSRegistryStore::KeyExists(FS_HKEY Hive, const FSWString& KeyPath) const {
  const int HiveIndex = PrivateHiveIndex(Hive);
  if (HiveIndex == FS_HIVE_NONE) return false;
  FSRegistryStoreScope Scope(*m_pImpl);
  return m_pImpl->Keys.count(Impl::FSKeyId(HiveIndex, PrivatePathLower(KeyPath))) != 0;
}

void FSRegistryStore::Clear() { Restore(std::vector<FS_REGISTRY_ENTRY>()); }

std::vector<FSRegistryStore::FS_REGISTRY_ENTRY> FSRegistryStore::Snapshot() const {
  FSRegistryStoreScope Scope(*m_pImpl);
  std::vector<FS_REGISTRY_ENTRY> Entries;
  // Map order puts a parent before its subkeys, and the entries carry the original spelling.
  // Handles, notifications, faults and modes are not part of the snapshot.
  for (const auto& Key : m_pImpl->Keys) {
    const FS_HKEY Hive = PrivateHiveHandle(Key.first.first);
    if (Key.second.Values.empty()) {
      // A key without values still needs an entry, or Restore would lose it. An empty root is left
      // out, as RootsEnsure brings it back anyway.
      if (!Key.first.second.empty())
        Entries.push_back(FS_REGISTRY_ENTRY{Hive, Key.second.Path, FSWString(), FS_REGISTRY_VALUE()});
      continue;
    }
    for (const auto& Value : Key.second.Values)
      Entries.push_back(FS_REGISTRY_ENTRY{Hive, Key.second.Path, Value.second.Name,
                                          Value.second.Value});
  }
  return Entries;
}

void FSRegistryStore::Restore(const std::vector<FS_REGISTRY_ENTRY>& Entries) {
  FSRegistryStoreScope Scope(*m_pImpl);
  // Open handles survive this: one whose path is loaded again goes on working, and the others
  // answer FS_SYS_REG_ERROR_KEY_DELETED.
  m_pImpl->Keys.clear();
  m_pImpl->RootsEnsure();
  // Loading notifies nobody: the registrations are kept for later changes.
  std::vector<Impl::FSNotification> Notifications;
  // With the list moved aside, the ChangeFire calls made by KeyMake and ValueStore find nothing to
  // match. The swap at the end must be reached, or the registrations would be dropped without
  // their events being set.
  Notifications.swap(m_pImpl->Notifications);
  for (const FS_REGISTRY_ENTRY& Entry : Entries) {
    const int HiveIndex = PrivateHiveIndex(Entry.Hive);
    if (HiveIndex == FS_HIVE_NONE) continue;
    Impl::FSKeyId Key;
    m_pImpl->KeyMake(Impl::FSKeyId(HiveIndex, FSWString()), Entry.KeyPath, &Key);
    // An empty name with REG_NONE and no bytes only marks a key.
    if (Entry.ValueName.empty() && Entry.Value.Type == FS_SYS_REG_NONE && Entry.Value.Data.empty())
      continue;
    m_pImpl->ValueStore(Key, Entry.ValueName, Entry.Value);
  }
  m_pImpl->Notifications.swap(Notifications);
}
