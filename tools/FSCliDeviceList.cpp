#include "FSCliDeviceList.h"

#include <cstdio>
#include <string>

#include "../device/FSDeviceBaseCommon.h"
#include "../discovery/FSDeviceEnumerator.h"
#include "../discovery/FSDeviceIdentification.h"
#include "../platform/FSWideString.h"

namespace {

const char* PrivateKindName(FS_DEVICE_TYPE Type) {
  switch (Type) {
    case FS_DEVICE_TYPE_WHEELBASE: return "wheel base";
    case FS_DEVICE_TYPE_PEDALS: return "pedals";
    case FS_DEVICE_TYPE_SHIFTER: return "shifter";
    case FS_DEVICE_TYPE_HANDBRAKE: return "handbrake";
    default: return "unknown";
  }
}

std::string PrivateCapsText(FS_DEVICE_CAPS Caps) {
  static const struct {
    FS_DEVICE_CAPS Bit;
    const char* pName;
  } kNames[] = {
      {FS_DEVICE_CAPS_FFB, "ffb"},
      {FS_DEVICE_CAPS_RUMBLE, "rumble"},
      {FS_DEVICE_CAPS_SEVEN_SEGMENT, "seven-segment"},
      {FS_DEVICE_CAPS_RING_OF_LIGHT, "ring-of-light"},
      {FS_DEVICE_CAPS_LED_REVS, "rev-leds"},
      {FS_DEVICE_CAPS_LED_FLAG, "flag-leds"},
      {FS_DEVICE_CAPS_DEVICE_EXT, "extended"},
  };
  char Hex[16];
  std::snprintf(Hex, sizeof(Hex), "0x%02X", Caps);
  std::string Text = Hex;
  const char* pSeparator = " (";
  for (const auto& Name : kNames) {
    if ((Caps & Name.Bit) == 0) continue;
    Text += pSeparator;
    Text += Name.pName;
    pSeparator = ",";
  }
  if (pSeparator[0] == ',') Text += ")";
  return Text;
}

}  // namespace

int FSCliDeviceListPrint(std::ostream& Out) {
  int Count = 0;
  for (int Index = 0;; ++Index) {
    int Error = 0;
    IFSDevice* pDevice = FSDeviceEnumerator::EnumerateInstance(Index, &Error);
    if (pDevice == nullptr) break;
    // Every device the enumerator builds is one of the common base's.
    auto* pCommon = static_cast<FSDeviceBaseCommon*>(pDevice);
    const uint16_t ProductId = pCommon->ProductIdGet();
    FS_WCHAR Name[512] = {};
    FSUtilCommon::GetDeviceNameByPID(ProductId, Name);
    FS_DEVICE_TYPE Type = FS_DEVICE_TYPE_UNKNOWN;
    FSUtil::Device::GetDeviceTypeByPID(ProductId, &Type);
    FS_DEVICE_CAPS Caps = 0;
    pDevice->GetDeviceCaps(&Caps);
    char ProductIdText[8];
    std::snprintf(ProductIdText, sizeof(ProductIdText), "0x%04X", ProductId);
    Out << Index << "  " << FSWideToUtf8(Name) << "  " << ProductIdText << "  "
        << PrivateKindName(Type) << "  caps " << PrivateCapsText(Caps) << "  "
        << FSWideToUtf8(pCommon->SymbolicLinkGet()) << "\n";
    pDevice->Release();
    ++Count;
  }
  if (Count == 0) Out << "No Raduvid device found.\n";
  return 0;
}
