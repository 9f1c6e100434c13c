#include "FSPosixRegistryFormat.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "../FSWideString.h"

namespace {

typedef nlohmann::ordered_json FSJson;

struct FS_HIVE_NAME {
  FS_HKEY Hive;
  const char* pName;
};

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

std::string PrivateHexWrite(const std::vector<uint8_t>& Data) {
  static const char kDigits[] = "0123456789abcdef";
  std::string Text;
  Text.reserve(Data.size() * 2);
  for (uint8_t Byte : Data) {
    Text.push_back(kDigits[Byte >> 4]);
    Text.push_back(kDigits[Byte & 0xF]);
  }
  return Text;
}

int PrivateHexDigit(char Character) {
  if (Character >= '0' && Character <= '9') return Character - '0';
  if (Character >= 'a' && Character <= 'f') return Character - 'a' + 10;
  if (Character >= 'A' && Character <= 'F') return Character - 'A' + 10;
  return -1;
}

bool PrivateHexRead(const std::string& Text, std::vector<uint8_t>* pData, std::string* pReason) {
  pData->clear();
  int High = -1;
  for (char Character : Text) {
    if (Character == ' ' && High < 0) continue;
    const int Digit = PrivateHexDigit(Character);
    if (Digit < 0) {
      *pReason = "hex text holds '" + std::string(1, Character) + "'";
      return false;
    }
    if (High < 0) {
      High = Digit;
    } else {
      pData->push_back(static_cast<uint8_t>(High << 4 | Digit));
      High = -1;
    }
  }
  if (High >= 0) {
    *pReason = "hex text ends in half a byte";
    return false;
  }
  return true;
}

// The text of a REG_SZ that is exactly one terminated UTF-16 string (little
// endian), so that the string form gives the same bytes back.
bool PrivateStringText(const std::vector<uint8_t>& Data, std::string* pText) {
  if (Data.size() < 2 || Data.size() % 2 != 0) return false;
  FSWString Units;
  for (size_t i = 0; i < Data.size(); i += 2)
    Units.push_back(static_cast<FS_WCHAR>(Data[i] | Data[i + 1] << 8));
  if (Units.back() != 0) return false;
  Units.pop_back();
  if (Units.find(FS_WCHAR(0)) != FSWString::npos) return false;
  *pText = FSWideToUtf8(Units);
  return FSWideFromUtf8(*pText) == Units;
}

std::vector<uint8_t> PrivateStringData(const std::string& Text) {
  const FSWString Units = FSWideFromUtf8(Text);
  std::vector<uint8_t> Data;
  Data.reserve((Units.size() + 1) * 2);
  for (FS_WCHAR Unit : Units) {
    Data.push_back(static_cast<uint8_t>(Unit & 0xFF));
    Data.push_back(static_cast<uint8_t>(Unit >> 8));
  }
  Data.push_back(0);
  Data.push_back(0);
  return Data;
}

FSJson PrivateValueWrite(const FS_REGISTRY_VALUE& Value) {
  if (Value.Type == FS_SYS_REG_DWORD && Value.Data.size() == 4) {
    return static_cast<uint32_t>(Value.Data[0] | Value.Data[1] << 8 | Value.Data[2] << 16 |
                                 static_cast<uint32_t>(Value.Data[3]) << 24);
  }
  std::string Text;
  if (Value.Type == FS_SYS_REG_SZ && PrivateStringText(Value.Data, &Text)) return Text;
  FSJson Object = FSJson::object();
  if (Value.Type == FS_SYS_REG_BINARY) {
    Object["binary"] = PrivateHexWrite(Value.Data);
  } else {
    Object["type"] = Value.Type;
    Object["hex"] = PrivateHexWrite(Value.Data);
  }
  return Object;
}

bool PrivateTypeRead(const FSJson& Number, uint32_t* pType, std::string* pReason) {
  if (!Number.is_number_unsigned() || Number.get<uint64_t>() > 0xFFFFFFFFu) {
    *pReason = "\"type\" is not a number from 0 to 4294967295";
    return false;
  }
  *pType = static_cast<uint32_t>(Number.get<uint64_t>());
  return true;
}

bool PrivateValueRead(const FSJson& Json, FS_REGISTRY_VALUE* pValue, std::string* pReason) {
  if (Json.is_number_unsigned()) {
    const uint64_t Number = Json.get<uint64_t>();
    if (Number > 0xFFFFFFFFu) {
      *pReason = "a number above 4294967295";
      return false;
    }
    pValue->Type = FS_SYS_REG_DWORD;
    pValue->Data.clear();
    for (int i = 0; i < 4; ++i) pValue->Data.push_back(static_cast<uint8_t>(Number >> (8 * i)));
    return true;
  }
  if (Json.is_number_integer()) {
    *pReason = "a negative number";
    return false;
  }
  if (Json.is_number()) {
    *pReason = "not a whole number";
    return false;
  }
  if (Json.is_string()) {
    pValue->Type = FS_SYS_REG_SZ;
    pValue->Data = PrivateStringData(Json.get<std::string>());
    return true;
  }
  if (Json.is_object()) {
    const auto Binary = Json.find("binary");
    if (Binary != Json.end() && Json.size() == 1) {
      if (!Binary->is_string()) {
        *pReason = "\"binary\" is not hex text";
        return false;
      }
      pValue->Type = FS_SYS_REG_BINARY;
      return PrivateHexRead(Binary->get<std::string>(), &pValue->Data, pReason);
    }
    const auto Type = Json.find("type");
    const auto Hex = Json.find("hex");
    if (Type != Json.end() && Hex != Json.end() && Json.size() == 2) {
      if (!PrivateTypeRead(*Type, &pValue->Type, pReason)) return false;
      if (!Hex->is_string()) {
        *pReason = "\"hex\" is not hex text";
        return false;
      }
      return PrivateHexRead(Hex->get<std::string>(), &pValue->Data, pReason);
    }
    *pReason = "an object needs either \"binary\" alone or \"type\" and \"hex\"";
    return false;
  }
  *pReason = "not a number, a string or an object";
  return false;
}

// nlohmann's message without its "[json.exception...]" tag.
std::string PrivateParseReason(const char* pWhat) {
  std::string Reason(pWhat);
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
    if (Rank < 0) continue;
    Sorted.push_back({Rank, FSWideLowerCopy(KeyPathNormalize(Entry.KeyPath)),
                      FSWideLowerCopy(Entry.ValueName), &Entry});
  }
  std::stable_sort(Sorted.begin(), Sorted.end(), [](const FS_SORTED& a, const FS_SORTED& b) {
    if (a.Rank != b.Rank) return a.Rank < b.Rank;
    if (a.LowerPath != b.LowerPath) return a.LowerPath < b.LowerPath;
    return a.LowerName < b.LowerName;
  });

  FSJson Root = FSJson::object();
  for (const FS_SORTED& Item : Sorted) {
    const auto& Entry = *Item.pEntry;
    FSJson& Hive = Root[PrivateHiveNames()[Item.Rank].pName];
    if (Hive.is_null()) Hive = FSJson::object();
    FSJson& Key = Hive[FSWideToUtf8(KeyPathNormalize(Entry.KeyPath))];
    if (Key.is_null()) Key = FSJson::object();
    if (PrivateIsKeyMarker(Entry)) continue;
    Key[FSWideToUtf8(Entry.ValueName)] = PrivateValueWrite(Entry.Value);
  }
  return Root.dump(2) + "\n";
}

bool FSPosixRegistryFormat::EntriesRead(const std::string& Text, FS_ENTRIES* pEntries,
                                        std::string* pReason) {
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
      if (KeyItem.value().empty()) {
        Entries.push_back({Hive, KeyPath, FSWString(), FS_REGISTRY_VALUE()});
        continue;
      }
      for (const auto& ValueItem : KeyItem.value().items()) {
        FS_REGISTRY_VALUE Value;
        std::string Reason;
        if (!PrivateValueRead(ValueItem.value(), &Value, &Reason)) {
          *pReason = Where + ", value \"" + ValueItem.key() + "\": " + Reason;
          return false;
        }
        Entries.push_back({Hive, KeyPath, FSWideFromUtf8(ValueItem.key()), std::move(Value)});
      }
    }
  }
  pEntries->swap(Entries);
  return true;
}
