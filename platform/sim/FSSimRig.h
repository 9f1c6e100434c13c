// Rig files: a simulated world described in JSON, and the built-in rig.
//
// {
//   "description": "any text",
//   "filterDriver": true,                      // optional, default true
//   "devices": [
//     { "productId": "0x0006",                 // hex text, "0x" optional
//       "vendorId": "0x0EB7",                  // optional, hex text
//       "collections": 3,                      // optional, 1..99
//       "instance": "7&1A2B3C4D&0",            // optional instance part
//       "instanceIds": ["..."],                // optional, per collection
//       "interfacePaths": ["..."],             // optional, per collection
//       "hardwareKeyPath": "SYSTEM\\...",      // optional, under HKLM
//       "present": true,                       // optional
//       "reportLengths": [{"input": 8, "output": 8}, ...],  // optional, per
//                                              // collection, 1..4096 each
//       "rateLimit": 1000,                     // optional, reports a second
//                                              // per collection, 0 none
//       "description": "any text",
//       "hardwareKey": { "WheelType": 15, "SystemReport": {"binary": "00 11 .."} },
//       "hardwareKeyOnReload": { "WheelType": 15 },   // written at the first
//                                                     // wheel settings reload
//       "status": {"calibrated": true, "sequential": false},  // optional, pedals,
//                                              // shifters and handbrakes
//       "reportsPerSecond": 100 }              // optional, their state reports
//                                              // sent on their own, 0 none
//   ],
//   "registry": { "SOFTWARE\\Raduvid Rezev AG": { "DebugLevelUnifiedSdk": 0 } }
// }
//
// Values: a number is a REG_DWORD (0..0xFFFFFFFF, or a negative 32-bit
// number), a text is a REG_SZ (stored as UTF-16 with its terminator),
// {"binary": "hex bytes"} is a REG_BINARY and {"type": n, "binary": ".."}
// a value of any other type, the form of the POSIX registry file too
// (FSRegistryValueJson.h). "registry" holds values under
// HKEY_LOCAL_MACHINE; an empty object there makes an empty key. Unknown
// fields are errors, so that a misspelt name does not go unnoticed.
#pragma once

#include <memory>
#include <string>

class FSSimWorld;

namespace FSSimRig {

// A new world built from rig text or a rig file; null with the reason in
// *pError (which may be null) when the text is not a valid rig.
std::shared_ptr<FSSimWorld> WorldFromText(const std::string& Text, std::string* pError);
std::shared_ptr<FSSimWorld> WorldFromFile(const std::string& Path, std::string* pError);

// The built-in rig: a direct-drive wheel base with the extended collection
// (product id 0x0006) and a steering wheel with colour LEDs, button LEDs
// and a display, plus load-cell pedals (0x6205), with the driver package's
// values filled in. The base takes at most one report a millisecond per
// collection, as a full-speed USB device does.
std::shared_ptr<FSSimWorld> DefaultWorldCreate();
const char* DefaultRigText();

// Rig text that builds a world like this one: its devices, their hardware
// keys and the other HKEY_LOCAL_MACHINE values and keys.
std::string RigTextFromWorld(const FSSimWorld& World);

}  // namespace FSSimRig
