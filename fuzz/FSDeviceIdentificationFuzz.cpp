// Instance ids and interface paths come from the system: any UTF-16 text must
// be recognised or not without reading past it, and a path that names no
// known product gives product id 0.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "discovery/FSDeviceIdentification.h"
#include "platform/FSWideString.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t Size) {
  FSWString Text(Size / sizeof(FS_WCHAR), 0);
  if (!Text.empty()) std::memcpy(&Text[0], pData, Text.size() * sizeof(FS_WCHAR));
  const FSWString Terminated = Text.c_str();  // as the system hands it over

  bool bIsWheelBase = false;
  const bool bRecognised = FSUtil::Device::IsRaduvidDevice(Terminated, &bIsWheelBase);
  if (bIsWheelBase && !bRecognised) std::abort();

  const uint16_t ProductId = FSUtil::Device::GetDevicePIDBySymbolicLinkName(Terminated.c_str());
  FS_DEVICE_CAPS Caps = 0;
  FSUtil::Device::GetDeviceCapsByPID(ProductId, &Caps);
  if (ProductId == 0 && Caps != 0) std::abort();

  // UTF-16 to UTF-8 and back keeps every well-formed text.
  const std::string Utf8 = FSWideToUtf8(Terminated);
  if (FSWideToUtf8(FSWideFromUtf8(Utf8)) != Utf8) std::abort();
  return 0;
}
