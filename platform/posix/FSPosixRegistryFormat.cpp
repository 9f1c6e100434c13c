/*
 * Turns registry entries into the JSON document and back. EntriesWrite sorts the entries and then
 * fills nested objects of hive, key and value; EntriesRead walks the same three levels, stopping
 * at the first fault with its place in the reason. Both pass key paths through KeyPathNormalize,
 * so spellings that differ only in extra separators meet in one key. A key without values travels
 * as a marker entry, which has an empty name and no data.
 */
#include "FSPosixRegistryFormat.h"

#include <algorithm>

#include "../FSRegistryValueJson.h"
#include "../FSWideString.h"

namespace {

typedef FSRegistryValueJson::FSJson FSJson;

struct FS_HIVE_NAME {
  FS_HKEY Hive;
  const char* pName;
};

// The position in this table is also the hive's rank: HKEY_LOCAL_MACHINE is 0, HKEY_CURRENT_USER
// 1. Loops stop at the null name, so that entry has to stay last.
const FS_HIVE_NAME* PrivateHiveNames() {
  static const FS_HIVE_NAME Names[] = {
      {FS_SYS_HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE"},
      {FS_SYS_HKEY_CURRENT_USER, "HKEY_CURRENT_USER"},
      {nullptr, nullptr},
  };
  return Names;
}

// Rank of a hive in the document; -1 for one the file cannot hold.
int PrivateHiveRank(FS_HKEY Hive) {
  const FS_HIVE_NAME* pNames = PrivateHiveNames();
  for (int i = 0; pNames[i].pName != nullptr; ++i)
    if (pNames[i].Hive == Hive) return i;
  return -1;
}

bool PrivateHiveFromName(const std::string& Name, FS_HKEY* pHive) {
  // Compared without regard to case, so "hkey_current_user" is accepted as well.
  const FSWString Wide = FSWideFromUtf8(Name);
  for (const FS_HIVE_NAME* p = PrivateHiveNames(); p->pName != nullptr; ++p) {
    if (FSWideCompareNoCase(Wide.c_str(), FSWideFromUtf8(p->pName).c_str()) == 0) {
      *pHive = p->Hive;
      return true;
    }
  }
  return false;
}

bool PrivateIsKeyMarker(const FSRegistryStore::FS_REGISTRY_ENTRY& Entry) {
  return Entry.ValueName.empty() && Entry.Value.Type == FS_SYS_REG_NONE && Entry.Value.Data.empty();
}

// nlohmann's message without its "[json.exception...]" tag.
std::string PrivateParseReason(const char* pWhat) {
  std::string Reason(pWhat);
  // For example "[json.exception.parse_error.101] parse error at ..." becomes "parse error at
  // ...". Text without the closing "] " stays whole.
  if (!Reason.empty() && Reason[0] == '[') {
    const size_t End = Reason.find("] ");
    if (End != std::string::npos) Reason.erase(0, End + 2);
  }
  return Reason;
}

}  // namespace

FSWString FSPosixRegistryFormat::KeyPathNormalize(const FSWString& KeyPath) {
  FSWString Normal;
  size_t Start = 0;
  // Start ends one past the size, which stops the loop. For "A\B" of size 3 the parts end at 1 and
  // 3, and Start goes 0, 2, 4.
  while (Start <= KeyPath.size()) {
    size_t End = KeyPath.find(u'\\', Start);
    if (End == FSWString::npos) End = KeyPath.size();
    if (End > Start) {
      if (!Normal.empty()) Normal.push_back(u'\\');
      Normal.append(KeyPath, Start, End - Start);
    }
    Start = End + 1;
  }
  return Normal;
}

std::string FSPosixRegistryFormat::EntriesWrite(const FS_ENTRIES& Entries) {
  struct FS_SORTED {
    int Rank;
    FSWString LowerPath;
    FSWString LowerName;
    const FSRegistryStore::FS_REGISTRY_ENTRY* pEntry;
  };
  std::vector<FS_SORTED> Sorted;
  Sorted.reserve(Entries.size());
  for (const auto& Entry : Entries) {
    const int Rank = PrivateHiveRank(Entry.Hive);
    // Entries of other hives are left out without an error.
    if (Rank < 0) continue;
    // The lower-case forms are made once here rather than in each comparison. pEntry points into
    // Entries, which must not change until the document is built.
    Sorted.push_back({Rank, FSWideLowerCopy(KeyPathNormalize(Entry.KeyPath)),
                      FSWideLowerCopy(Entry.ValueName), &Entry});
  }
  // Entries equal in all three parts keep their input order, so of two with the same spelling the
  // later one overwrites the earlier in the document.
  std::stable_sort(Sorted.begin(), Sorted.end(), [](const FS_SORTED& a, const FS_SORTED& b) {
    if (a.Rank != b.Rank) return a.Rank < b.Rank;
    if (a.LowerPath != b.LowerPath) return a.LowerPath < b.LowerPath;
    return a.LowerName < b.LowerName;
  });

  FSJson Root = FSJson::object();
  for (const FS_SORTED& Item : Sorted) {
    const auto& Entry = *Item.pEntry;
    FSJson& Hive = Root[PrivateHiveNames()[Item.Rank].pName];
    // Indexing a missing member creates it as null, so null means this hive is met for the first
    // time; the same goes for the key below.
    if (Hive.is_null()) Hive = FSJson::object();
    FSJson& Key = Hive[FSWideToUtf8(KeyPathNormalize(Entry.KeyPath))];
    if (Key.is_null()) Key = FSJson::object();
    // Comes after the key's object is made: the marker leaves an empty object and adds no value.
    if (PrivateIsKeyMarker(Entry)) continue;
    Key[FSWideToUtf8(Entry.ValueName)] = FSRegistryValueJson::ValueWrite(Entry.Value);
  }
  return Root.dump(2) + "\n";
}

bool FSPosixRegistryFormat::EntriesRead(const std::string& Text, FS_ENTRIES* pEntries,
                                        std::string* pReason) {
  // Cleared before anything can fail, so a malformed document leaves the caller's list empty.
  pEntries->clear();
  if (Text.find_first_not_of(" \t\r\n") == std::string::npos) return true;
  FSJson Root;
  try {
    Root = FSJson::parse(Text);
  } catch (const nlohmann::json::exception& Error) {
    *pReason = PrivateParseReason(Error.what());
    return false;
  }
  if (!Root.is_object()) {
    *pReason = "the document is not an object of hives";
    return false;
  }
  // Collected apart and swapped in at the end, so a fault in a late value hands over none of the
  // earlier ones.
  FS_ENTRIES Entries;
  for (const auto& HiveItem : Root.items()) {
    FS_HKEY Hive = nullptr;
    if (!PrivateHiveFromName(HiveItem.key(), &Hive)) {
      *pReason = "unknown hive \"" + HiveItem.key() + "\"";
      return false;
    }
    if (!HiveItem.value().is_object()) {
      *pReason = HiveItem.key() + ": not an object of keys";
      return false;
    }
    for (const auto& KeyItem : HiveItem.value().items()) {
      const std::string Where = HiveItem.key() + "\\" + KeyItem.key();
      if (!KeyItem.value().is_object()) {
        *pReason = Where + ": not an object of values";
        return false;
      }
      const FSWString KeyPath = KeyPathNormalize(FSWideFromUtf8(KeyItem.key()));
      // Without an entry of its own, a key with no values would be lost on the way to the store.
      if (KeyItem.value().empty()) {
        Entries.push_back({Hive, KeyPath, FSWString(), FS_REGISTRY_VALUE()});
        continue;
      }
      for (const auto& ValueItem : KeyItem.value().items()) {
        FS_REGISTRY_VALUE Value;
        // ValueRead is given the place and pReason, so no reason is set here on failure.
        if (!FSRegistryValueJson::ValueRead(ValueItem.value(),
                                            Where + ", value \"" + ValueItem.key() + "\"",
                                            &Value, pReason))
          return false;
        Entries.push_back({Hive, KeyPath, FSWideFromUtf8(ValueItem.key()), std::move(Value)});
      }
    }
  }
  pEntries->swap(Entries);
  return true;
}
