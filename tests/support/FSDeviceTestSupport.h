// Helpers for tests that build device objects on a simulated world.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "device/FSDeviceAddOn.h"
#include "device/FSDeviceWheel.h"
#include "platform/FSWideString.h"
#include "platform/sim/FSSimWorld.h"

// A little-endian field of the record, read at its byte offset as the host
// layer reads it.
inline uint32_t FSTestRecordField(const FS_DEVICE_INFO& Info, size_t Offset, size_t Size) {
  uint8_t Bytes[sizeof(FS_DEVICE_INFO)];
  std::memcpy(Bytes, &Info, sizeof(Info));
  uint32_t Value = 0;
  for (size_t i = 0; i < Size; ++i) Value |= static_cast<uint32_t>(Bytes[Offset + i]) << (8 * i);
  return Value;
}

// Whether Size bytes of the record from Offset are all zero.
inline bool FSTestRecordIsZero(const FS_DEVICE_INFO& Info, size_t Offset, size_t Size) {
  uint8_t Bytes[sizeof(FS_DEVICE_INFO)];
  std::memcpy(Bytes, &Info, sizeof(Info));
  for (size_t i = 0; i < Size; ++i)
    if (Bytes[Offset + i] != 0) return false;
  return true;
}

// The creation record the enumerator would make for a world's device.
inline FS_DEVICE_CREATE_PARAMS FSTestCreateParams(const FSSimWorld& World, int Device) {
  FS_DEVICE_CREATE_PARAMS Params;
  std::memset(&Params, 0, sizeof(Params));
  const FSWString Path = World.InterfacePathGet(Device, 1);
  std::memcpy(Params.SymbolicLink, Path.data(), Path.size() * sizeof(FS_WCHAR));
  Params.ProductId = World.ProductIdGet(Device);
  return Params;
}

inline FSDeviceWheel* FSTestWheelBuild(const FSSimWorld& World, int Device) {
  const FS_DEVICE_CREATE_PARAMS Params = FSTestCreateParams(World, Device);
  return new FSDeviceWheel(&Params);
}

inline FSDeviceAddOn* FSTestAddOnBuild(const FSSimWorld& World, int Device) {
  const FS_DEVICE_CREATE_PARAMS Params = FSTestCreateParams(World, Device);
  return new FSDeviceAddOn(&Params);
}

// Fills a hardware key with what the driver keeps for a direct-drive base
// (wheel type 14) with the steering wheel of code 20.
inline void FSTestDirectDriveValuesSet(FSSimWorld& World, int Device) {
  const auto Set = [&](const char* pName, uint32_t Value) {
    World.HardwareDwordSet(Device, FSWideFromUtf8(pName), Value);
  };
  Set("WheelType", 15);
  Set("BaseType", 0);
  Set("RimType", 20);
  Set("FirmwareVersion", 710);
  Set("FirmwareVersionMotor", 12);
  Set("FirmwareVersionRim", 37);
  Set("FirmwareVersionWqr", 5);
  Set("SystemConfig", 0);
}

// The whole registry as comparable rows (hive, key, value name, type, bytes).
inline std::vector<std::tuple<intptr_t, std::string, std::string, uint32_t, std::vector<uint8_t>>>
FSTestRegistryRows(const FSSimWorld& World) {
  std::vector<std::tuple<intptr_t, std::string, std::string, uint32_t, std::vector<uint8_t>>> Rows;
  for (const auto& Entry : World.Registry().Snapshot())
    Rows.emplace_back(reinterpret_cast<intptr_t>(Entry.Hive), FSWideToUtf8(Entry.KeyPath),
                      FSWideToUtf8(Entry.ValueName), Entry.Value.Type, Entry.Value.Data);
  return Rows;
}

// Requests of one code in the filter driver's log.
inline size_t FSTestFilterRequestCount(const FSSimWorld& World, uint32_t Code) {
  size_t Count = 0;
  for (const FS_SIM_IOCTL& Request : World.FilterDriverLogGet())
    if (Request.Code == Code) ++Count;
  return Count;
}
