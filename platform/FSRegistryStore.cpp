#include "FSRegistryStore.h"

#include <atomic>
#include <cstring>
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
// - The lock is recursive: PrivateCommit and PrivateRefresh may call
//   Snapshot, Restore and the direct access of this store.
// - Restore neither commits nor notifies: it is how a persistent store loads.
// - KeyClose neither refreshes nor fails on a refresh: a handle can always be
//   given back. Like Windows, it sets the events of the notifications still
//   registered through that handle.
// - Only asynchronous notification is offered; the filter bits acted on are
//   REG_NOTIFY_CHANGE_LAST_SET (values set or deleted) and
//   REG_NOTIFY_CHANGE_NAME (subkeys created).

namespace {

// ERROR_KEY_DELETED.
constexpr uint32_t FS_SYS_REG_ERROR_KEY_DELETED = 1018;
constexpr uint32_t FS_SYS_REG_NOTIFY_CHANGE_NAME = 0x1;
constexpr uint32_t FS_SYS_REG_NOTIFY_FILTER_ALL = 0xF;
constexpr uint32_t FS_SYS_KEY_WRITE = 0x20006;
constexpr uint32_t FS_SYS_MAXIMUM_ALLOWED = 0x02000000u;
constexpr uint32_t FS_SYS_GENERIC_ALL = 0x10000000u;

constexpr int FS_HIVE_NONE = -1;
constexpr int FS_HIVE_LOCAL_MACHINE = 0;
constexpr int FS_HIVE_CURRENT_USER = 1;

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

FSWString PrivatePathJoin(const FSWString& Left, const FSWString& Right) {
  if (Left.empty()) return Right;
  if (Right.empty()) return Left;
  return Left + FS_WTEXT("\\") + Right;
}

// Access rights with the generic bits mapped as the registry maps them.
uint32_t PrivateAccessMap(uint32_t Access) {
  uint32_t Mapped = Access & ~(FS_SYS_GENERIC_READ | FS_SYS_GENERIC_WRITE | FS_SYS_GENERIC_ALL |
                               FS_SYS_MAXIMUM_ALLOWED);
  if (Access & FS_SYS_GENERIC_READ) Mapped |= FS_SYS_KEY_READ;
  if (Access & FS_SYS_GENERIC_WRITE) Mapped |= FS_SYS_KEY_WRITE;
  if (Access & (FS_SYS_GENERIC_ALL | FS_SYS_MAXIMUM_ALLOWED)) Mapped |= FS_SYS_KEY_ALL_ACCESS;
  return Mapped;
}

}  // namespace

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

  struct FSHandle {
    FSKeyId Key;
    uint32_t Access;
  };
  struct FSNotification {
    uintptr_t Handle;
    FSKeyId Key;
    bool bWatchSubtree;
    uint32_t Filter;
    FS_HANDLE hEvent;
  };

  mutable std::recursive_mutex Mutex;
  std::map<FSKeyId, FSKey> Keys;
  std::map<uintptr_t, FSHandle> Handles;
  std::vector<FSNotification> Notifications;
  // Events due, set once the outermost operation has let the lock go.
  std::vector<FS_HANDLE> EventsDue;
  int Depth = 0;

  Impl() { RootsEnsure(); }

  void RootsEnsure() {
    Keys[FSKeyId(FS_HIVE_LOCAL_MACHINE, FSWString())];
    Keys[FSKeyId(FS_HIVE_CURRENT_USER, FSWString())];
  }

  // Resolves a hive or an open handle to the key it names.
  uint32_t Resolve(FS_HKEY hKey, FSKeyId* pKey, uint32_t* pAccess) const {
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
    return Keys.count(*pKey) ? FS_SYS_ERROR_SUCCESS : FS_SYS_REG_ERROR_KEY_DELETED;
  }

  // The key below Parent at SubPath; created, with its parents, when
  // bCreate. pCreated receives the keys that were created, outermost first.
  bool KeyFind(const FSKeyId& Parent, const FSWString& SubPath, bool bCreate, FSKeyId* pKey,
               std::vector<FSKeyId>* pCreated) {
    FSKeyId Current = Parent;
    for (const FSWString& Part : PrivatePathSplit(SubPath)) {
      const FSWString OriginalParent = Keys[Current].Path;
      FSKeyId Next(Current.first, PrivatePathJoin(Current.second, FSWideLowerCopy(Part)));
      if (!Keys.count(Next)) {
        if (!bCreate) return false;
        Keys[Next].Path = PrivatePathJoin(OriginalParent, Part);
        if (pCreated) pCreated->push_back(Next);
        ChangeRecord(Current, FS_SYS_REG_NOTIFY_CHANGE_NAME);
      }
      Current = Next;
    }
    *pKey = Current;
    return true;
  }

  void KeysErase(const std::vector<FSKeyId>& Created) {
    for (auto It = Created.rbegin(); It != Created.rend(); ++It) Keys.erase(*It);
  }

  static bool Watches(const FSNotification& Notification, const FSKeyId& Changed) {
    if (Notification.Key.first != Changed.first) return false;
    const FSWString& Watched = Notification.Key.second;
    if (Watched == Changed.second) return true;
    if (!Notification.bWatchSubtree) return false;
    if (Watched.empty()) return true;
    return Changed.second.size() > Watched.size() &&
           Changed.second.compare(0, Watched.size(), Watched) == 0 &&
           Changed.second[Watched.size()] == u'\\';
  }

  // A change of kind Filter (a FS_SYS_REG_NOTIFY_* bit) in a key, made by
  // the operation under way; it meets the notifications only once the
  // operation is committed.
  struct FSPendingChange {
    FSKeyId Key;
    uint32_t Filter;
  };
  std::vector<FSPendingChange> PendingChanges;

  void ChangeRecord(const FSKeyId& Changed, uint32_t Filter) {
    PendingChanges.push_back(FSPendingChange{Changed, Filter});
  }

  // Turns the pending changes of a committed operation into due events;
  // each notification they meet fires once and ends.
  void ChangesFire() {
    for (const FSPendingChange& Change : PendingChanges) {
      for (auto It = Notifications.begin(); It != Notifications.end();) {
        if ((It->Filter & Change.Filter) != 0 && Watches(*It, Change.Key)) {
          EventsDue.push_back(It->hEvent);
          It = Notifications.erase(It);
        } else {
          ++It;
        }
      }
    }
    PendingChanges.clear();
  }
};

namespace {

// Holds the store's lock for one public operation and sets the events that
// became due once the outermost operation lets the lock go.
class FSRegistryStoreScope {
 public:
  template <typename TImpl>
  explicit FSRegistryStoreScope(TImpl& State)
      : m_Mutex(State.Mutex), m_Depth(State.Depth), m_EventsDue(State.EventsDue) {
    m_Mutex.lock();
    ++m_Depth;
  }
  ~FSRegistryStoreScope() {
    std::vector<FS_HANDLE> Events;
    if (--m_Depth == 0) Events.swap(m_EventsDue);
    m_Mutex.unlock();
    for (FS_HANDLE hEvent : Events) FSPlatformEventSet(hEvent);
  }
  FSRegistryStoreScope(const FSRegistryStoreScope&) = delete;
  FSRegistryStoreScope& operator=(const FSRegistryStoreScope&) = delete;

 private:
  std::recursive_mutex& m_Mutex;
  int& m_Depth;
  std::vector<FS_HANDLE>& m_EventsDue;
};

}  // namespace

FSRegistryStore::FSRegistryStore() : m_pImpl(new Impl()) {}

FSRegistryStore::~FSRegistryStore() = default;

uint32_t FSRegistryStore::PrivateCommit() { return FS_SYS_ERROR_SUCCESS; }

uint32_t FSRegistryStore::PrivateRefresh() { return FS_SYS_ERROR_SUCCESS; }

uint32_t FSRegistryStore::KeyOpen(FS_HKEY hKey, const FS_WCHAR* pSubKey, uint32_t Options,
                                  uint32_t Access, FS_HKEY* phResult) {
  (void)Options;
  if (phResult == nullptr) return FS_SYS_ERROR_INVALID_PARAMETER;
  FSRegistryStoreScope Scope(*m_pImpl);
  if (const uint32_t Status = PrivateRefresh()) return Status;
  Impl::FSKeyId Parent;
  if (const uint32_t Status = m_pImpl->Resolve(hKey, &Parent, nullptr)) return Status;
  Impl::FSKeyId Key;
  if (!m_pImpl->KeyFind(Parent, pSubKey ? FSWString(pSubKey) : FSWString(), false, &Key,
                        nullptr)) {
    return FS_SYS_ERROR_FILE_NOT_FOUND;
  }
  const uintptr_t Handle = g_NextHandle.fetch_add(4);
  m_pImpl->Handles[Handle] = Impl::FSHandle{Key, PrivateAccessMap(Access)};
  *phResult = reinterpret_cast<FS_HKEY>(Handle);
  return FS_SYS_ERROR_SUCCESS;
}

uint32_t FSRegistryStore::KeyCreate(FS_HKEY hKey, const FS_WCHAR* pSubKey, uint32_t Options,
                                    uint32_t Access, FS_HKEY* phResult,
                                    uint32_t* pDisposition) {
  (void)Options;
  if (phResult == nullptr) return FS_SYS_ERROR_INVALID_PARAMETER;
  FSRegistryStoreScope Scope(*m_pImpl);
  if (const uint32_t Status = PrivateRefresh()) return Status;
  Impl::FSKeyId Parent;
  if (const uint32_t Status = m_pImpl->Resolve(hKey, &Parent, nullptr)) return Status;
  Impl::FSKeyId Key;
  std::vector<Impl::FSKeyId> Created;
  m_pImpl->KeyFind(Parent, pSubKey ? FSWString(pSubKey) : FSWString(), true, &Key, &Created);
  if (!Created.empty()) {
    if (const uint32_t Status = PrivateCommit()) {
      m_pImpl->KeysErase(Created);
      m_pImpl->PendingChanges.clear();
      return Status;
    }
    m_pImpl->ChangesFire();
  }
  const uintptr_t Handle = g_NextHandle.fetch_add(4);
  m_pImpl->Handles[Handle] = Impl::FSHandle{Key, PrivateAccessMap(Access)};
  *phResult = reinterpret_cast<FS_HKEY>(Handle);
  if (pDisposition)
    *pDisposition = Created.empty() ? FS_SYS_REG_OPENED_EXISTING_KEY : FS_SYS_REG_CREATED_NEW_KEY;
  return FS_SYS_ERROR_SUCCESS;
}

uint32_t FSRegistryStore::ValueQuery(FS_HKEY hKey, const FS_WCHAR* pValueName, uint32_t* pType,
                                     void* pData, uint32_t* pcbData) {
  if (pData != nullptr && pcbData == nullptr) return FS_SYS_ERROR_INVALID_PARAMETER;
  FSRegistryStoreScope Scope(*m_pImpl);
  if (const uint32_t Status = PrivateRefresh()) return Status;
  Impl::FSKeyId Key;
  uint32_t Access = 0;
  if (const uint32_t Status = m_pImpl->Resolve(hKey, &Key, &Access)) return Status;
  if ((Access & FS_SYS_KEY_QUERY_VALUE) == 0) return FS_SYS_ERROR_ACCESS_DENIED;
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
  const uint32_t Capacity = *pcbData;
  *pcbData = Size;
  if (Capacity < Size) return FS_SYS_ERROR_MORE_DATA;
  if (Size != 0) std::memcpy(pData, Value.Data.data(), Size);
  return FS_SYS_ERROR_SUCCESS;
}

uint32_t FSRegistryStore::ValueSet(FS_HKEY hKey, const FS_WCHAR* pValueName, uint32_t Type,
                                   const void* pData, uint32_t cbData) {
  if (pData == nullptr && cbData != 0) return FS_SYS_ERROR_INVALID_PARAMETER;
  FSRegistryStoreScope Scope(*m_pImpl);
  if (const uint32_t Status = PrivateRefresh()) return Status;
  Impl::FSKeyId Key;
  uint32_t Access = 0;
  if (const uint32_t Status = m_pImpl->Resolve(hKey, &Key, &Access)) return Status;
  if ((Access & FS_SYS_KEY_SET_VALUE) == 0) return FS_SYS_ERROR_ACCESS_DENIED;

  FS_REGISTRY_VALUE Value;
  Value.Type = Type;
  const auto* pBytes = static_cast<const uint8_t*>(pData);
  if (cbData != 0) Value.Data.assign(pBytes, pBytes + cbData);

  const FSWString Name = pValueName ? FSWString(pValueName) : FSWString();
  const FSWString LowerName = FSWideLowerCopy(Name);
  Impl::FSKey& Stored = m_pImpl->Keys[Key];
  const auto Found = Stored.Values.find(LowerName);
  const bool bExisted = Found != Stored.Values.end();
  Impl::FSNamedValue Previous;
  if (bExisted) {
    Previous = Found->second;
    Found->second.Value = std::move(Value);
  } else {
    Stored.Values[LowerName] = Impl::FSNamedValue{Name, std::move(Value)};
  }
  if (const uint32_t Status = PrivateCommit()) {
    Impl::FSKey& Undo = m_pImpl->Keys[Key];
    if (bExisted) Undo.Values[LowerName] = std::move(Previous);
    else Undo.Values.erase(LowerName);
    return Status;
  }
  m_pImpl->ChangeRecord(Key, FS_SYS_REG_NOTIFY_CHANGE_LAST_SET);
  m_pImpl->ChangesFire();
  return FS_SYS_ERROR_SUCCESS;
}

uint32_t FSRegistryStore::KeyClose(FS_HKEY hKey) {
  FSRegistryStoreScope Scope(*m_pImpl);
  if (PrivateHiveIndex(hKey) != FS_HIVE_NONE) return FS_SYS_ERROR_SUCCESS;
  const uintptr_t Handle = reinterpret_cast<uintptr_t>(hKey);
  if (m_pImpl->Handles.erase(Handle) == 0) return FS_SYS_ERROR_INVALID_HANDLE;
  auto& Notifications = m_pImpl->Notifications;
  for (auto It = Notifications.begin(); It != Notifications.end();) {
    if (It->Handle == Handle) {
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
  if (const uint32_t Status = PrivateRefresh()) return Status;
  // A hive root has no handle to end the registration with.
  if (PrivateHiveIndex(hKey) != FS_HIVE_NONE) return FS_SYS_ERROR_INVALID_HANDLE;
  Impl::FSKeyId Key;
  uint32_t Access = 0;
  if (const uint32_t Status = m_pImpl->Resolve(hKey, &Key, &Access)) return Status;
  if ((Access & FS_SYS_KEY_NOTIFY) == 0) return FS_SYS_ERROR_ACCESS_DENIED;
  m_pImpl->Notifications.push_back(Impl::FSNotification{reinterpret_cast<uintptr_t>(hKey), Key,
                                                        bWatchSubtree, Filter, hEvent});
  return FS_SYS_ERROR_SUCCESS;
}

void FSRegistryStore::ValueWrite(FS_HKEY Hive, const FSWString& KeyPath,
                                 const FSWString& ValueName, const FS_REGISTRY_VALUE& Value) {
  const int HiveIndex = PrivateHiveIndex(Hive);
  if (HiveIndex == FS_HIVE_NONE) return;
  FSRegistryStoreScope Scope(*m_pImpl);
  Impl::FSKeyId Key;
  std::vector<Impl::FSKeyId> Created;
  m_pImpl->KeyFind(Impl::FSKeyId(HiveIndex, FSWString()), KeyPath, true, &Key, &Created);
  const FSWString LowerName = FSWideLowerCopy(ValueName);
  Impl::FSKey& Stored = m_pImpl->Keys[Key];
  const auto Found = Stored.Values.find(LowerName);
  const bool bExisted = Found != Stored.Values.end();
  Impl::FSNamedValue Previous;
  if (bExisted) {
    Previous = Found->second;
    Found->second.Value = Value;
  } else {
    Stored.Values[LowerName] = Impl::FSNamedValue{ValueName, Value};
  }
  if (PrivateCommit() != FS_SYS_ERROR_SUCCESS) {
    Impl::FSKey& Undo = m_pImpl->Keys[Key];
    if (bExisted) Undo.Values[LowerName] = std::move(Previous);
    else Undo.Values.erase(LowerName);
    m_pImpl->KeysErase(Created);
    m_pImpl->PendingChanges.clear();
    return;
  }
  m_pImpl->ChangeRecord(Key, FS_SYS_REG_NOTIFY_CHANGE_LAST_SET);
  m_pImpl->ChangesFire();
}

void FSRegistryStore::DwordWrite(FS_HKEY Hive, const FSWString& KeyPath,
                                 const FSWString& ValueName, uint32_t Value) {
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
  FSWString Path;
  for (const FSWString& Part : PrivatePathSplit(KeyPath))
    Path = PrivatePathJoin(Path, FSWideLowerCopy(Part));
  const auto Key = m_pImpl->Keys.find(Impl::FSKeyId(HiveIndex, Path));
  if (Key == m_pImpl->Keys.end()) return false;
  const auto Found = Key->second.Values.find(FSWideLowerCopy(ValueName));
  if (Found == Key->second.Values.end()) return false;
  if (pValue) *pValue = Found->second.Value;
  return true;
}

bool FSRegistryStore::ValueDelete(FS_HKEY Hive, const FSWString& KeyPath,
                                  const FSWString& ValueName) {
  const int HiveIndex = PrivateHiveIndex(Hive);
  if (HiveIndex == FS_HIVE_NONE) return false;
  FSRegistryStoreScope Scope(*m_pImpl);
  Impl::FSKeyId Key;
  if (!m_pImpl->KeyFind(Impl::FSKeyId(HiveIndex, FSWString()), KeyPath, false, &Key, nullptr))
    return false;
  const FSWString LowerName = FSWideLowerCopy(ValueName);
  Impl::FSKey& Stored = m_pImpl->Keys[Key];
  const auto Found = Stored.Values.find(LowerName);
  if (Found == Stored.Values.end()) return false;
  Impl::FSNamedValue Previous = std::move(Found->second);
  Stored.Values.erase(Found);
  if (PrivateCommit() != FS_SYS_ERROR_SUCCESS) {
    m_pImpl->Keys[Key].Values[LowerName] = std::move(Previous);
    return false;
  }
  m_pImpl->ChangeRecord(Key, FS_SYS_REG_NOTIFY_CHANGE_LAST_SET);
  m_pImpl->ChangesFire();
  return true;
}

bool FSRegistryStore::KeyExists(FS_HKEY Hive, const FSWString& KeyPath) const {
  const int HiveIndex = PrivateHiveIndex(Hive);
  if (HiveIndex == FS_HIVE_NONE) return false;
  FSRegistryStoreScope Scope(*m_pImpl);
  FSWString Path;
  for (const FSWString& Part : PrivatePathSplit(KeyPath))
    Path = PrivatePathJoin(Path, FSWideLowerCopy(Part));
  return m_pImpl->Keys.count(Impl::FSKeyId(HiveIndex, Path)) != 0;
}

void FSRegistryStore::Clear() {
  FSRegistryStoreScope Scope(*m_pImpl);
  std::map<Impl::FSKeyId, Impl::FSKey> Previous;
  Previous.swap(m_pImpl->Keys);
  m_pImpl->RootsEnsure();
  if (PrivateCommit() != FS_SYS_ERROR_SUCCESS) m_pImpl->Keys.swap(Previous);
}

std::vector<FSRegistryStore::FS_REGISTRY_ENTRY> FSRegistryStore::Snapshot() const {
  FSRegistryStoreScope Scope(*m_pImpl);
  std::vector<FS_REGISTRY_ENTRY> Entries;
  for (const auto& Key : m_pImpl->Keys) {
    const FS_HKEY Hive = PrivateHiveHandle(Key.first.first);
    if (Key.second.Values.empty()) {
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
  m_pImpl->Keys.clear();
  m_pImpl->RootsEnsure();
  for (const FS_REGISTRY_ENTRY& Entry : Entries) {
    const int HiveIndex = PrivateHiveIndex(Entry.Hive);
    if (HiveIndex == FS_HIVE_NONE) continue;
    Impl::FSKeyId Key;
    m_pImpl->KeyFind(Impl::FSKeyId(HiveIndex, FSWString()), Entry.KeyPath, true, &Key, nullptr);
    // An empty name with REG_NONE and no bytes only marks a key.
    if (Entry.ValueName.empty() && Entry.Value.Type == FS_SYS_REG_NONE && Entry.Value.Data.empty())
      continue;
    const FSWString LowerName = FSWideLowerCopy(Entry.ValueName);
    Impl::FSKey& Stored = m_pImpl->Keys[Key];
    const auto Found = Stored.Values.find(LowerName);
    if (Found != Stored.Values.end()) Found->second.Value = Entry.Value;
    else Stored.Values[LowerName] = Impl::FSNamedValue{Entry.ValueName, Entry.Value};
  }
  m_pImpl->PendingChanges.clear();
}
