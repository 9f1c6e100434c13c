// The text form of the file-backed registry: one JSON document.
//
//   {
//     "HKEY_LOCAL_MACHINE": {
//       "SOFTWARE\\Raduvid Rezev AG": {
//         "DebugLevelUnifiedSdk": 4,
//         "Label": "Wheel base",
//         "Calibration": {"binary": "00 FF 10 80"},
//         "Table": {"type": 7, "binary": "41 00 00 00 00 00"}
//       },
//       "SOFTWARE\\Raduvid Rezev AG\\Empty": {}
//     },
//     "HKEY_CURRENT_USER": {}
//   }
//
// - The top level holds the hives, HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER.
// - A hive maps key paths (relative to the hive, parts separated by "\", so
//   "\\" in JSON; "" is the hive itself) to the key's values. A key with no
//   values is an empty object. Parents need no entry of their own.
// - A value has the form rig files give it (FSRegistryValueJson.h); the
//   name "" is the key's default value. Files of the older form, whose
//   bytes were {"type": n, "hex": "..."}, read as they did.
// - Paths and names compare without regard to letter case, as in the store.
// - Whatever departs from this form (another member, a stray character)
//   makes the whole file malformed. An empty file is an empty registry.
#pragma once

#include <string>
#include <vector>

#include "../FSRegistryStore.h"

class FSPosixRegistryFormat {
 public:
  typedef std::vector<FSRegistryStore::FS_REGISTRY_ENTRY> FS_ENTRIES;

  // The document for the entries, as FSRegistryStore::Snapshot gives them,
  // in a stable order (by hive, then path and name without regard to case).
  static std::string EntriesWrite(const FS_ENTRIES& Entries);

  // The entries of a document, key paths in the store's form ("A\\B").
  // False on a malformed document, with the reason (where and what) in
  // *pReason.
  static bool EntriesRead(const std::string& Text, FS_ENTRIES* pEntries, std::string* pReason);

  // The key path without empty parts: "\\A\\\\B\\" is "A\\B".
  static FSWString KeyPathNormalize(const FSWString& KeyPath);
};
