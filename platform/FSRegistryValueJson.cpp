/*
 * Converts a stored registry value to JSON and back. Writing uses a plain number or text where
 * that form reads back to the same type and bytes, and hex text for the rest; reading picks the
 * form by the kind of JSON and refuses what fits none. The helpers fail in one way: they put the
 * reason, led by the name of the value, in *pReason and return false, which the callers pass
 * straight up. Nothing is shared between calls.
 */
#include "FSRegistryValueJson.h"

#include <cstdint>
#include <cstdio>

#include "FSWideString.h"

namespace {

typedef FSRegistryValueJson::FSJson FSJson;

// What a JSON value is, for messages: its type, and the value when short.
std::string PrivateDescribe(const FSJson& Value) {
  std::string Text = Value.dump();
  if (Text.size() > 40) Text = Text.substr(0, 37) + "...";
  return std::string(Value.type_name()) + " " + Text;
}

std::string PrivateQuoted(const std::string& Text) { return FSJson(Text).dump(); }

// Returns false in every case, so that a caller can set the reason and leave in one return
// statement. pReason must not be null.
bool PrivateFail(const std::string& Reason, std::string* pReason) {
  *pReason = Reason;
  return false;
}

// A whole number from Minimum to Maximum.
bool PrivateInteger(const FSJson& Json, const std::string& Where, int64_t Minimum, int64_t Maximum,
                    int64_t* pNumber, std::string* pReason) {
  if (!Json.is_number_integer())
    return PrivateFail(Where + ": expected a whole number, got " + PrivateDescribe(Json), pReason);
  // The parser keeps a non-negative whole number as unsigned, and one above the int64_t range
  // would turn negative if read as signed, so it is compared as uint64_t. Minimum is not looked at
  // there: both callers pass 0 or less. Maximum must not be negative.
  const bool bInRange = Json.is_number_unsigned()
                            ? Json.get<uint64_t>() <= static_cast<uint64_t>(Maximum)
                            : Json.get<int64_t>() >= Minimum && Json.get<int64_t>() <= Maximum;
  if (!bInRange)
    return PrivateFail(Where + ": " + Json.dump() + " is out of range (" +
                           std::to_string(Minimum) + " to " + std::to_string(Maximum) + ")",
                       pReason);
  *pNumber = Json.is_number_unsigned() ? static_cast<int64_t>(Json.get<uint64_t>())
                                       : Json.get<int64_t>();
  return true;
}

// One character of a text, for messages; a byte of a longer UTF-8
// sequence is not text on its own.
std::string PrivateCharacterDescribe(char Character) {
  const unsigned char Byte = static_cast<unsigned char>(Character);
  // Only printable ASCII goes through the JSON quoting, which throws on a string that is not valid
  // UTF-8, as a lone byte from 0x80 up would be.
  if (Byte >= 0x20 && Byte < 0x7F) return PrivateQuoted(std::string(1, Character));
  char Text[16];
  std::snprintf(Text, sizeof(Text), "byte 0x%02X", Byte);
  return Text;
}

int PrivateHexDigit(char Character) {
  if (Character >= '0' && Character <= '9') return Character - '0';
  if (Character >= 'a' && Character <= 'f') return Character - 'a' + 10;
  if (Character >= 'A' && Character <= 'F') return Character - 'A' + 10;
  return -1;
}

bool PrivateIsByteSeparator(char Character) {
  return Character == ' ' || Character == '\t' || Character == '\n' || Character == '\r' ||
         Character == ',' || Character == ':' || Character == '-';
}

// Collects digits in Run and turns them into bytes at the next separator. An empty text gives no
// bytes and succeeds. On failure *pData can hold the bytes read so far.
bool PrivateHexRead(const FSJson& Json, const std::string& Where, std::vector<uint8_t>* pData,
                    std::string* pReason) {
  if (!Json.is_string())
    return PrivateFail(Where + ": expected a text, got " + PrivateDescribe(Json), pReason);
  const std::string& Text = Json.get_ref<const std::string&>();
  pData->clear();
  // Digits run in pairs between separators: "0a ff10" is three bytes.
  std::string Run;
  // Goes one step past the end, where a made-up space closes the last run like any other
  // separator.
  for (size_t i = 0; i <= Text.size(); ++i) {
    const char Character = i < Text.size() ? Text[i] : ' ';
    if (PrivateHexDigit(Character) >= 0) {
      Run.push_back(Character);
      continue;
    }
    if (!PrivateIsByteSeparator(Character))
      return PrivateFail(Where + ": " + PrivateCharacterDescribe(Character) + " is not a hex digit",
                         pReason);
    // A pair cannot span a separator: "0 a" fails at the space because Run holds one digit.
    // Separators in a row leave Run empty, which adds nothing.
    if (Run.size() % 2 != 0)
      return PrivateFail(Where + ": odd number of hex digits in " + PrivateQuoted(Run), pReason);
    for (size_t j = 0; j < Run.size(); j += 2)
      pData->push_back(
          static_cast<uint8_t>(PrivateHexDigit(Run[j]) << 4 | PrivateHexDigit(Run[j + 1])));
    Run.clear();
  }
  return true;
}

std::string PrivateHexWrite(const std::vector<uint8_t>& Data) {
  std::string Text;
  char Pair[4];
  for (size_t i = 0; i < Data.size(); ++i) {
    std::snprintf(Pair, sizeof(Pair), "%02X", Data[i]);
    if (i != 0) Text += ' ';
    Text += Pair;
  }
  return Text;
}

// Low byte first, then the terminator: "A" gives 41 00 00 00.
std::vector<uint8_t> PrivateStringData(const std::string& Text) {
  std::vector<uint8_t> Data;
  for (FS_WCHAR Unit : FSWideFromUtf8(Text)) {
    Data.push_back(static_cast<uint8_t>(Unit & 0xFF));
    Data.push_back(static_cast<uint8_t>(Unit >> 8));
  }
  Data.push_back(0);
  Data.push_back(0);
  return Data;
}

// The text of a REG_SZ that is one terminated UTF-16 string that the text
// form gives back byte for byte.
bool PrivateStringText(const std::vector<uint8_t>& Data, std::string* pText) {
  if (Data.size() < 2 || Data.size() % 2 != 0) return false;
  FSWString Units;
  for (size_t i = 0; i < Data.size(); i += 2)
    Units.push_back(static_cast<FS_WCHAR>(Data[i] | Data[i + 1] << 8));
  // The last unit must be the terminator and no other unit may be zero, since the conversion to
  // UTF-8 stops at the first zero and would drop what follows.
  if (Units.back() != 0) return false;
  Units.pop_back();
  if (Units.find(FS_WCHAR(0)) != FSWString::npos) return false;
  *pText = FSWideToUtf8(Units);
  // An unpaired surrogate becomes U+FFFD in the text and no longer matches here, so such a value
  // is written as bytes instead.
  return FSWideFromUtf8(*pText) == Units;
}

}  // namespace

FSJson FSRegistryValueJson::ValueWrite(const FS_REGISTRY_VALUE& Value) {
  const std::vector<uint8_t>& Data = Value.Data;
  // The top byte is widened before the shift, because shifting it by 24 as an int could reach the
  // sign bit. Bytes 00 00 00 80 give 2147483648.
  if (Value.Type == FS_SYS_REG_DWORD && Data.size() == 4)
    return FSJson(static_cast<uint32_t>(Data[0] | Data[1] << 8 | Data[2] << 16 |
                                        static_cast<uint32_t>(Data[3]) << 24));
  std::string Text;
  if (Value.Type == FS_SYS_REG_SZ && PrivateStringText(Data, &Text)) return FSJson(Text);
  FSJson Object = FSJson::object();
  // ValueRead takes a missing type as REG_BINARY, so only other types need the field.
  if (Value.Type != FS_SYS_REG_BINARY) Object["type"] = Value.Type;
  Object["binary"] = PrivateHexWrite(Data);
  return Object;
}

// *pValue is meaningful only when this returns true: a failure in the hex text comes after the
// type is set.
bool FSRegistryValueJson::ValueRead(const FSJson& Json, const std::string& Where,
                                    FS_REGISTRY_VALUE* pValue, std::string* pReason) {
  if (Json.is_number()) {
    int64_t Number = 0;
    // Fractions arrive here too and are refused by PrivateInteger. The range covers signed and
    // unsigned 32-bit numbers, so -1 and 4294967295 both store FF FF FF FF.
    if (!PrivateInteger(Json, Where, INT32_MIN, UINT32_MAX, &Number, pReason)) return false;
    const uint32_t Dword = static_cast<uint32_t>(Number);
    pValue->Type = FS_SYS_REG_DWORD;
    pValue->Data.clear();
    for (int i = 0; i < 4; ++i) pValue->Data.push_back(static_cast<uint8_t>(Dword >> (8 * i)));
    return true;
  }
  if (Json.is_string()) {
    pValue->Type = FS_SYS_REG_SZ;
    pValue->Data = PrivateStringData(Json.get<std::string>());
    return true;
  }
  const char* pBytesField = nullptr;
  if (Json.is_object()) {
    // Looks at every field before anything is stored, so an unknown field is refused wherever it
    // stands in the object.
    for (auto It = Json.begin(); It != Json.end(); ++It) {
      if (It.key() == "type") continue;
      if (It.key() != "binary" && It.key() != "hex")
        return PrivateFail(Where + ": unknown field " + PrivateQuoted(It.key()) +
                               " (known: type, binary, hex)",
                           pReason);
      if (pBytesField != nullptr)
        return PrivateFail(Where + ": \"hex\" is the old name of \"binary\"; give one of them",
                           pReason);
      pBytesField = It.key() == "binary" ? "binary" : "hex";
    }
  }
  // Also reached by null, true, false, an array, and an object that has no bytes field.
  if (pBytesField == nullptr)
    return PrivateFail(Where +
                           ": a value is a number (REG_DWORD), a text (REG_SZ) or "
                           "{\"binary\": \"hex bytes\"}; got " +
                           PrivateDescribe(Json),
                       pReason);
  int64_t Type = FS_SYS_REG_BINARY;
  if (Json.contains("type") &&
      !PrivateInteger(Json["type"], Where + ".type", 0, UINT32_MAX, &Type, pReason))
    return false;
  pValue->Type = static_cast<uint32_t>(Type);
  // The field is known to exist here, which the const lookup requires. Its own name goes into the
  // message.
  return PrivateHexRead(Json[pBytesField], Where + "." + pBytesField, &pValue->Data, pReason);
}
