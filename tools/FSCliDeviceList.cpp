/*
 * Prints one line per enumerated device, with its index, name, product ID, kind, capabilities and
 * symbolic link. Name and kind are looked up from the product ID, while the capabilities are asked
 * of the device itself. The release comes after the line is written, because the link is still
 * read from the object there.
 */
#include "FSCliDeviceList.h"

#include <string>

#include "../device/FSDeviceBaseCommon.h"
#include "../discovery/FSDeviceEnumerator.h"
#include "../discovery/FSDeviceIdentification.h"
#include "../platform/FSWideString.h"
#include "FSCliText.h"

namespace {

// Puts the names of the set bits after the hex value: ffb and rumble together add " (ffb,rumble)".
// If no listed bit is set, the hex value stands alone.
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
  std::string Text = FSCliHex(Caps, 2);
  // Doubles as the sign that a name was written: the first name turns it into a comma, and the
  // closing bracket is added only then.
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
    Out << Index << "  " << FSWideToUtf8(Name) << "  " << FSCliHex(ProductId, 4) << "  "
        << FSCliKindName(Type) << "  caps " << PrivateCapsText(Caps) << "  "
        << FSWideToUtf8(pCommon->SymbolicLinkGet()) << "\n";
    pDevice->Release();
    ++Count;
  }
  if (Count == 0) Out << "No Raduvid device found.\n";
  return 0;
}
