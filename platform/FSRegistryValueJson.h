// One registry value in JSON, as rig files and the POSIX registry file
// write it:
//
//   4                                   REG_DWORD (4 bytes, little-endian)
//   "Wheel base"                        REG_SZ (UTF-16 with its terminator)
//   {"binary": "00 FF 10"}              REG_BINARY
//   {"type": 7, "binary": "41 00 00"}   any type, the raw bytes
//
// - A number reads as a REG_DWORD from -2147483648 to 4294967295 (a
//   negative one as its 32-bit two's complement) and is written from 0 to
//   4294967295.
// - The bytes form also carries a REG_DWORD that is not 4 bytes long and a
//   REG_SZ that is not one terminated UTF-16 string that reads back the
//   same.
// - Hex text is two digits per byte, either case; spaces, tabs, line
//   breaks, ",", ":" and "-" may stand between the bytes. It is written
//   "00 FF 10".
// - "hex" is read as another name of "binary": registry files written
//   before both forms were one ({"type": 3, "hex": "00ff"}) still load.
// - Any other field, or anything else, is refused.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "FSRegistryStore.h"

class FSRegistryValueJson {
 public:
  typedef nlohmann::ordered_json FSJson;

  static FSJson ValueWrite(const FS_REGISTRY_VALUE& Value);

  // False with the reason in *pReason: Where (what names the value to the
  // reader) and what is wrong, "Where: ..." or "Where.binary: ...".
  static bool ValueRead(const FSJson& Json, const std::string& Where, FS_REGISTRY_VALUE* pValue,
                        std::string* pReason);
};
