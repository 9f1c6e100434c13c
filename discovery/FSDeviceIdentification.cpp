/*
 * Turns the ids and paths of USB devices into facts about the product. Text matching picks the
 * vendor's devices out of instance ids and reads a product id from an interface path; number
 * lookups then give the type, flags, models, motor count and class name for that id. The lookups
 * are separate switches and ranges, so a new product id must be entered in each one that should
 * know it. The recognition texts are built once and shared, while the constant force check reads
 * its setting anew on each call.
 */
#include "FSDeviceIdentification.h"

#include <cstdio>
#include <string_view>
#include <vector>

#include "../common/FSTrace.h"
#include "../config/FSRegistrySettings.h"
#include "../platform/FSWideString.h"

namespace {

// A view lets the path search run on the caller's text without copying it.
typedef std::basic_string_view<FS_WCHAR> FSWStringView;

// Both ends belong to the range.
bool PrivateInRange(uint16_t ProductId, uint16_t First, uint16_t Last) {
  return ProductId >= First && ProductId <= Last;
}

// The texts the enumerator recognises, each already prefixed with the vendor
// text so that another vendor's product ids never match. Searched in order.
struct FS_RECOGNITION_LISTS {
  std::vector<FSWString> WheelBases;
  std::vector<FSWString> Numbered;  // "vid_0eb7&pid_0008" to "vid_0eb7&pid_0063"
  std::vector<FSWString> AddOns;    // pedals, then shifter and handbrake
};

// The lists are built on the first call and kept until the program ends, so the returned reference
// stays valid. The language makes the initialisation of a local static happen once, even when
// threads arrive together.
const FS_RECOGNITION_LISTS& PrivateRecognitionLists() {
  static const FS_RECOGNITION_LISTS Lists = [] {
    static const FS_WCHAR* const kWheelBases[] = {
        FS_WTEXT("pid_0197"), FS_WTEXT("pid_0011"), FS_WTEXT("pid_038e"), FS_WTEXT("pid_0001"),
        FS_WTEXT("pid_0002"), FS_WTEXT("pid_0e03"), FS_WTEXT("pid_0003"), FS_WTEXT("pid_0004"),
        FS_WTEXT("pid_0005"), FS_WTEXT("pid_0006"), FS_WTEXT("pid_0007"), FS_WTEXT("pid_0020"),
    };
    static const FS_WCHAR* const kPedals[] = {
        FS_WTEXT("pid_183b"), FS_WTEXT("pid_6204"), FS_WTEXT("pid_6205"),
        FS_WTEXT("pid_6206"), FS_WTEXT("pid_1839"), FS_WTEXT("pid_1a95"),
    };
    static const FS_WCHAR* const kShifterHandbrake[] = {
        FS_WTEXT("pid_1a92"),
        FS_WTEXT("pid_1a93"),
    };
    const FSWString Vendor = FS_WTEXT("vid_0eb7&");
    FS_RECOGNITION_LISTS Built;
    for (const FS_WCHAR* pText : kWheelBases) Built.WheelBases.push_back(Vendor + pText);
    // Four lower-case hexadecimal digits are needed to match a lowered id: 8 gives "pid_0008" and
    // 99 gives "pid_0063". The text is 17 characters and a terminator, which fits the 20 bytes.
    // The range also covers 0x0011 and 0x0020 from the fixed list; the repeats change nothing,
    // since one hit is enough.
    for (int Number = 8; Number <= 99; ++Number) {
      char Narrow[20];
      std::snprintf(Narrow, sizeof(Narrow), "vid_0eb7&pid_%04x", static_cast<unsigned>(Number));
      Built.Numbered.push_back(FSWideFromUtf8(Narrow));
    }
    for (const FS_WCHAR* pText : kPedals) Built.AddOns.push_back(Vendor + pText);
    for (const FS_WCHAR* pText : kShifterHandbrake) Built.AddOns.push_back(Vendor + pText);
    return Built;
  }();
  return Lists;
}

// Matches anywhere in the text, because an instance id carries a bus name in front of the vendor
// part and more after the product part. Text has to be lowered already.
bool PrivateContainsAny(const FSWString& Text, const std::vector<FSWString>& Patterns) {
  for (const FSWString& Pattern : Patterns) {
    if (Text.find(Pattern) != FSWString::npos) return true;
  }
  return false;
}

// Interface path texts in the order they are tried; the first that occurs
// anywhere in the path decides. 0x0008 to 0x000C read as 0x0004.
struct FS_PATH_PRODUCT {
  const FS_WCHAR* pText;
  uint16_t ProductId;
};

// Searched apart from the recognition lists, so a new product needs its text in both places;
// without an entry here its path reads as 0. Texts must be lower case, as the search doesn't fold
// case.
const FS_PATH_PRODUCT kPathProducts[] = {
    {FS_WTEXT("vid_0eb7&pid_0197"), 0x0197}, {FS_WTEXT("vid_0eb7&pid_0011"), 0x0011},
    {FS_WTEXT("vid_0eb7&pid_038e"), 0x038E}, {FS_WTEXT("vid_0eb7&pid_0001"), 0x0001},
    {FS_WTEXT("vid_0eb7&pid_0004"), 0x0004}, {FS_WTEXT("vid_0eb7&pid_0002"), 0x0002},
    {FS_WTEXT("vid_0eb7&pid_0e03"), 0x0E03}, {FS_WTEXT("vid_0eb7&pid_0005"), 0x0005},
    {FS_WTEXT("vid_0eb7&pid_0006"), 0x0006}, {FS_WTEXT("vid_0eb7&pid_0007"), 0x0007},
    {FS_WTEXT("vid_0eb7&pid_0020"), 0x0020}, {FS_WTEXT("vid_0eb7&pid_0008"), 0x0004},
    {FS_WTEXT("vid_0eb7&pid_0009"), 0x0004}, {FS_WTEXT("vid_0eb7&pid_000a"), 0x0004},
    {FS_WTEXT("vid_0eb7&pid_000b"), 0x0004}, {FS_WTEXT("vid_0eb7&pid_000c"), 0x0004},
    {FS_WTEXT("vid_0eb7&pid_0e04"), 0x0E04}, {FS_WTEXT("vid_0eb7&pid_0e05"), 0x0E05},
    {FS_WTEXT("vid_0eb7&pid_0e07"), 0x0E07}, {FS_WTEXT("vid_0eb7&pid_0e06"), 0x0E06},
    {FS_WTEXT("vid_0eb7&pid_0e08"), 0x0E08}, {FS_WTEXT("vid_0eb7&pid_0e09"), 0x0E09},
    {FS_WTEXT("vid_0eb7&pid_1839"), 0x1839}, {FS_WTEXT("vid_0eb7&pid_183b"), 0x183B},
    {FS_WTEXT("vid_0eb7&pid_6204"), 0x6204}, {FS_WTEXT("vid_0eb7&pid_6205"), 0x6205},
    {FS_WTEXT("vid_0eb7&pid_6206"), 0x6206}, {FS_WTEXT("vid_0eb7&pid_1a95"), 0x1A95},
    {FS_WTEXT("vid_0eb7&pid_1a92"), 0x1A92}, {FS_WTEXT("vid_0eb7&pid_1a93"), 0x1A93},
};

// Decides both the type in GetDeviceTypeByPID and the two motors in RumbleMotorsCountGetByPID, so
// an id added here changes both answers. 0x0008 to 0x000C are left out; a path naming them has
// already been read as 0x0004.
bool PrivateIsWheelBaseId(uint16_t ProductId) {
  switch (ProductId) {
    case 0x0001:
    case 0x0002:
    case 0x0011:
    case 0x0197:
    case 0x038E:
      return true;
    default:
      return PrivateInRange(ProductId, 0x0004, 0x0007) ||
             PrivateInRange(ProductId, 0x0020, 0x002F) ||
             PrivateInRange(ProductId, 0x0E03, 0x0E30);
  }
}

// Returns a string literal, so the result is not null and must not be freed. An id without a rule
// keeps the unknown name.
const FS_WCHAR* PrivateDeviceNameGet(uint16_t ProductId) {
  const FS_WCHAR* pName = FS_WTEXT("FSDeviceUnknown");
  switch (ProductId) {
    case 0x0001:
    case 0x0004:
    case 0x038E:
      pName = FS_WTEXT("FSDeviceWheelDUD");
      break;
    case 0x0002:
    case 0x0005:
    case 0x0E03:
    case 0x0E04:
      pName = FS_WTEXT("FSDeviceWheelZOD");
      break;
    case 0x0006:
    case 0x0007:
    case 0x0020:
    case 0x0E05:
    case 0x0E06:
    case 0x0E07:
      pName = FS_WTEXT("FSDeviceWheelDD");
      break;
    case 0x0011:
      pName = FS_WTEXT("FSDeviceWheelZAV");
      break;
    case 0x0197:
      pName = FS_WTEXT("FSDeviceWheelPorsche");
      break;
    case 0x1839:
    case 0x183B:
      pName = FS_WTEXT("FSDevicePedalZEZ");
      break;
    case 0x1A92:
      pName = FS_WTEXT("FSDeviceShifter");
      break;
    case 0x1A93:
      pName = FS_WTEXT("FSDeviceHandbrake");
      break;
    case 0x1A95:
    case 0x6204:
    case 0x6205:
    case 0x6206:
      pName = FS_WTEXT("FSDevicePedalZOD");
      break;
    default:
      // 0x0020 has a case of its own above, so this range starts at 0x0021.
      if (PrivateInRange(ProductId, 0x0021, 0x002F)) pName = FS_WTEXT("FSDeviceWheelDD");
      break;
  }
  // The later product ranges and the alias ids all carry the same class
  // name, whatever the per-id choice was.
  if (PrivateInRange(ProductId, 0x0E08, 0x0E30) || PrivateInRange(ProductId, 0x6E00, 0x6E08)) {
    pName = FS_WTEXT("FSDeviceWheelZOD");
  }
  return pName;
}

}  // namespace

namespace FSUtil {
namespace Device {

bool IsRaduvidDevice(FSWString DeviceInstanceId, bool* pIsWheelBase) {
  const FSWString Id = FSWideLowerCopy(DeviceInstanceId);
  // Cleared before any test, so each later refusal and each add-on leaves false behind.
  if (pIsWheelBase != nullptr) *pIsWheelBase = false;

  const FS_RECOGNITION_LISTS& Lists = PrivateRecognitionLists();
  // Wheel bases are tested first because the collection rule applies to them alone.
  // "HID\VID_0EB7&PID_0E03&COL02" is lowered, matches the wheel base list and is then refused;
  // with COL01 it is accepted as a wheel base.
  if (PrivateContainsAny(Id, Lists.WheelBases) || PrivateContainsAny(Id, Lists.Numbered)) {
    // A wheel base is one device on its first collection; its other
    // collections must not be counted as devices of their own.
    if (Id.find(FS_WTEXT("col02")) != FSWString::npos ||
        Id.find(FS_WTEXT("col03")) != FSWString::npos) {
      FSTrace(FS_TRACE_FAILURE, "FSUtil::Device::IsRaduvidDevice col02/col03 found!");
      return false;
    }
    if (pIsWheelBase != nullptr) *pIsWheelBase = true;
    return true;
  }
  // An add-on is accepted whichever collection its id names, and the flag stays false, which makes
  // the enumerator build an FSDeviceAddOn.
  return PrivateContainsAny(Id, Lists.AddOns);
}

uint16_t GetDevicePIDBySymbolicLinkName(const FS_WCHAR* m_HidSymbolicLink) {
  if (m_HidSymbolicLink == nullptr) {
    FSTrace(FS_TRACE_FAILURE,
            "FSUtil::Device::GetDevicePIDBySymbolicLinkName failed! NULL == m_HidSymbolicLink\n");
    return 0;
  }
  const FSWStringView Path(m_HidSymbolicLink);
  // A path containing "vid_0eb7&pid_000a" gives 0x0004, so the lookups by product id treat that
  // device as 0x0004 from here on.
  for (const FS_PATH_PRODUCT& Entry : kPathProducts) {
    if (Path.find(Entry.pText) != FSWStringView::npos) return Entry.ProductId;
  }
  return 0;
}

// Works in two steps: an alias is replaced by its representative in the local copy of ProductId,
// then one switch picks the flags. 0x0E10 becomes 0x0E04 and gets 0xBF; 0x6E01 becomes 0x183B and
// gets rumble alone. The replacements form one else-if chain, so a replaced id isn't replaced
// again.
bool GetDeviceCapsByPID(uint16_t ProductId, FS_DEVICE_CAPS* pDevCapsOut) {
  if (pDevCapsOut == nullptr) {
    FSTrace(FS_TRACE_FAILURE, "FSUtil::Device::GetDeviceCapsByPID failed! NULL == pDevCapsOut\n");
    return false;
  }
  // Aliases first: each range behaves like its representative.
  if (PrivateInRange(ProductId, 0x0E08, 0x0E30)) {
    ProductId = 0x0E04;
  } else if (PrivateInRange(ProductId, 0x6E00, 0x6E02)) {
    ProductId = 0x183B;
  } else if (PrivateInRange(ProductId, 0x6E03, 0x6E05)) {
    ProductId = 0x1A92;
  } else if (PrivateInRange(ProductId, 0x6E06, 0x6E08)) {
    ProductId = 0x1A93;
  } else if (PrivateInRange(ProductId, 0x0021, 0x002F)) {
    // These ids take the flags of 0x0004, ring of light included (0xBF), whereas 0x0020 goes
    // through its own case and gets 0xB7.
    ProductId = 0x0004;
  }

  const FS_DEVICE_CAPS kLeds = FS_DEVICE_CAPS_FFB | FS_DEVICE_CAPS_RUMBLE |
                               FS_DEVICE_CAPS_SEVEN_SEGMENT | FS_DEVICE_CAPS_RING_OF_LIGHT |
                               FS_DEVICE_CAPS_LED_REVS | FS_DEVICE_CAPS_LED_FLAG;  // 0x3F
  // Ids without a case keep 0, among them the shifter 0x1A92 and the handbrake 0x1A93; the call
  // still succeeds.
  FS_DEVICE_CAPS Caps = 0;
  switch (ProductId) {
    case 0x0001:
    case 0x0002:
    case 0x038E:
    case 0x0E03:
      Caps = kLeds;
      break;
    case 0x0004:
    case 0x0005:
    case 0x0E04:
    case 0x0E06:
    case 0x0E08:
    case 0x0E09:
      Caps = kLeds | FS_DEVICE_CAPS_DEVICE_EXT;  // 0xBF
      break;
    // 0x3F without the ring bit 0x08 is 0x37, and the extension bit 0x80 brings it to 0xB7.
    case 0x0006:
    case 0x0007:
    case 0x0020:
    case 0x0E05:
    case 0x0E07:
      // No ring of light on these bases.
      Caps = (kLeds & ~static_cast<FS_DEVICE_CAPS>(FS_DEVICE_CAPS_RING_OF_LIGHT)) |
             FS_DEVICE_CAPS_DEVICE_EXT;  // 0xB7
      break;
    case 0x0011:
    case 0x0197:
      Caps = FS_DEVICE_CAPS_FFB | FS_DEVICE_CAPS_RUMBLE | FS_DEVICE_CAPS_SEVEN_SEGMENT;  // 0x07
      break;
    case 0x1839:
    case 0x183B:
      Caps = FS_DEVICE_CAPS_RUMBLE;
      break;
    default:
      break;
  }
  *pDevCapsOut = Caps;
  return true;
}

// Aliases are tested as ranges here instead of being replaced first. The ranges don't overlap, so
// the order of the branches doesn't affect the result: 0x6E04 is a shifter and 0x6E07 a handbrake.
bool GetDeviceTypeByPID(uint16_t ProductId, FS_DEVICE_TYPE* pDeviceTypeOut) {
  if (pDeviceTypeOut == nullptr) {
    FSTrace(FS_TRACE_FAILURE,
            "FSUtil::Device::GetDeviceTypeByPID failed! NULL == pDeviceTypeOut\n");
    return false;
  }
  FS_DEVICE_TYPE Type = FS_DEVICE_TYPE_UNKNOWN;
  if (PrivateIsWheelBaseId(ProductId)) {
    Type = FS_DEVICE_TYPE_WHEELBASE;
  } else if (ProductId == 0x1839 || ProductId == 0x183B || ProductId == 0x1A95 ||
             PrivateInRange(ProductId, 0x6204, 0x6206) ||
             PrivateInRange(ProductId, 0x6E00, 0x6E02)) {
    Type = FS_DEVICE_TYPE_PEDALS;
  } else if (ProductId == 0x1A92 || PrivateInRange(ProductId, 0x6E03, 0x6E05)) {
    Type = FS_DEVICE_TYPE_SHIFTER;
  } else if (ProductId == 0x1A93 || PrivateInRange(ProductId, 0x6E06, 0x6E08)) {
    Type = FS_DEVICE_TYPE_HANDBRAKE;
  }
  *pDeviceTypeOut = Type;
  return true;
}

// Works on exact ids without an alias step, so 0x6E01, which counts as pedals by type, has no
// model here.
FS_PEDALSTYPE GetPedalsTypeByPID(uint16_t ProductId) {
  switch (ProductId) {
    case 0x1839:
      return FS_PEDALSTYPE_ANALOG;
    case 0x183B:
      return FS_PEDALSTYPE_CSPV3;
    case 0x6204:
      return FS_PEDALSTYPE_CSLEPLC;
    case 0x6205:
      return FS_PEDALSTYPE_CSLPLCK;
    case 0x1A95:
      return FS_PEDALSTYPE_CSLEP;
    case 0x6206:
      return FS_PEDALSTYPE_CSLEPV2;
    default:
      return FS_PEDALSTYPE_UNINITIALIZED;
  }
}

bool GetWheelTypeByPID(uint16_t ProductId, FS_WHEELTYPE* pWheelTypeOut) {
  if (pWheelTypeOut == nullptr) {
    FSTrace(FS_TRACE_FAILURE, "FSUtil::Device::GetWheelTypeByPID failed! NULL == pWheelTypeOut\n");
    return false;
  }
  FS_WHEELTYPE Type = FS_WHEELTYPE_UNKNOWN;
  switch (ProductId) {
    case 0x0001:
      Type = FS_WHEELTYPE_CSWV2;
      break;
    case 0x0002:
      Type = FS_WHEELTYPE_CSLE;
      break;
    case 0x0004:
      Type = FS_WHEELTYPE_CSWV25;
      break;
    case 0x0005:
    case 0x0E03:
    case 0x0E04:
      Type = FS_WHEELTYPE_CSLEPS4;
      break;
    case 0x0006:
      Type = FS_WHEELTYPE_DD10;
      break;
    case 0x0007:
      Type = FS_WHEELTYPE_DD20;
      break;
    case 0x0020:
      Type = FS_WHEELTYPE_DDCSL;
      break;
    case 0x038E:
      Type = FS_WHEELTYPE_DUD;
      break;
    case 0x0E05:
    case 0x0E06:
      Type = FS_WHEELTYPE_DD10_PS4;
      break;
    case 0x0E07:
      Type = FS_WHEELTYPE_GTDDPR0;
      break;
    default:
      // This range gets the same model as 0x0E04, its representative in GetDeviceCapsByPID.
      if (PrivateInRange(ProductId, 0x0E08, 0x0E30)) Type = FS_WHEELTYPE_CSLEPS4;
      break;
  }
  *pWheelTypeOut = Type;
  return true;
}

// Gives the same answer as the FS_DEVICE_CAPS_DEVICE_EXT flag from GetDeviceCapsByPID, but by
// ranges; a change to one belongs in the other too. 0x0E03 lies just below the last range and has
// neither.
bool IsDeviceExtSupported(uint16_t ProductId) {
  return PrivateInRange(ProductId, 0x0004, 0x0007) || PrivateInRange(ProductId, 0x0020, 0x002F) ||
         PrivateInRange(ProductId, 0x0E04, 0x0E30);
}

// Any id with a nonzero count here also carries the rumble flag in GetDeviceCapsByPID, so the two
// have to be kept in step.
int RumbleMotorsCountGetByPID(uint16_t ProductId) {
  if (PrivateIsWheelBaseId(ProductId) || ProductId == 0x183B ||
      PrivateInRange(ProductId, 0x6E00, 0x6E02)) {
    return 2;
  }
  return ProductId == 0x1839 ? 1 : 0;
}

// The setting is asked before the firmware and wins over it: with a mode of 1, even firmware 700
// gets false. With mode 0, firmware 664 gets true and 663 false.
bool Is16bitConstantForceSupported(int FirmwareVersion) {
  uint32_t Mode = 0;
  if (!FSUtil::Windows::RegistrySettingGet(FS_WTEXT("SOFTWARE\\Raduvid Rezev AG\\RaduvidWheel"),
                                           FS_WTEXT("FFB8BitMode"), &Mode, false)) {
    FSTrace(FS_TRACE_FAILURE,
            "FSUtil::Device::Is16bitConstantForceSupported RegistryKeyGet FFB8BitMode Failed!");
    // A failed read counts as switched off, whatever the call left in Mode, so the firmware
    // version alone decides.
    Mode = 0;
  }
  if (Mode != 0) {
    FSTrace(FS_TRACE_FAILURE, "FSUtil::Device::Is16bitConstantForceSupported FFB8BitMode:%d",
            static_cast<int>(Mode));
    return false;
  }
  return FirmwareVersion >= 664;
}

}  // namespace Device
}  // namespace FSUtil

namespace FSUtilCommon {

// Writes the name and its terminator and leaves the rest of the buffer untouched:
// "FSDeviceShifter" fills 16 wide characters. An unknown id still succeeds, with the unknown name.
bool GetDeviceNameByPID(uint16_t ProductId, FS_WCHAR* lpDeviceNameOut) {
  if (lpDeviceNameOut == nullptr) {
    FSTrace(FS_TRACE_FAILURE, "FSUtilCommon::GetDeviceNameByPID failed! NULL == lpDeviceNameOut\n");
    return false;
  }
  const FS_WCHAR* pName = PrivateDeviceNameGet(ProductId);
  size_t Length = 0;
  // Stopping at 511 characters keeps the last place free for the terminator.
  for (; pName[Length] != 0 && Length < FS_DEVICE_NAME_LENGTH - 1; ++Length) {
    lpDeviceNameOut[Length] = pName[Length];
  }
  lpDeviceNameOut[Length] = 0;
  return true;
}

}  // namespace FSUtilCommon
