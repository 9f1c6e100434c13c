/*
 * Reads the information record of one device or of all, turns each into a JSON object and prints
 * from that. The text output is a second reading of the same JSON, so a key renamed or dropped in
 * the builder must change in the text printer as well. Each device is released once its record is
 * read, before anything is printed. A device that gives no record still gets an entry, marked by
 * an "error" key that the text loop checks.
 */
#include "FSCliDeviceInfo.h"

#include <nlohmann/json.hpp>

#include <string>

#include "../device/FSDeviceBaseCommon.h"
#include "../discovery/FSDeviceEnumerator.h"
#include "../discovery/FSProductCatalogue.h"
#include "../platform/FSWideString.h"
#include "FSCliText.h"

namespace {

// Keeps keys in insertion order, so the output follows the order of the assignments below.
typedef nlohmann::ordered_json FSJson;

const char* PrivateShifterName(int32_t State) {
  switch (State) {
    case FS_SHIFTERSTATE_STANDARD: return "standard";
    case FS_SHIFTERSTATE_SQ: return "SQ";
    default: return "unknown";
  }
}

std::string PrivateVersionText(const FS_FIRMWARE_VERSION& Version) {
  return std::to_string(Version.Major) + "." + std::to_string(Version.Minor) + "." +
         std::to_string(Version.Revision) + "." + std::to_string(Version.Build);
}

// Carries both the joined text and the separate numbers, so a script need not split the string.
// Status is not part of the joined text.
FSJson PrivateVersionJson(const FS_FIRMWARE_VERSION& Version) {
  FSJson Out = FSJson::object();
  Out["version"] = PrivateVersionText(Version);
  Out["major"] = Version.Major;
  Out["minor"] = Version.Minor;
  Out["revision"] = Version.Revision;
  Out["build"] = Version.Build;
  Out["status"] = Version.Status;
  return Out;
}

// The product names come from the catalogue, into one buffer each.
std::string PrivateWheelBaseName(int32_t WheelType) {
  // Zero-filled, so the name comes out empty if the lookup leaves the buffer untouched.
  FS_WCHAR Name[FSUtility::FS_PRODUCT_NAME_LENGTH] = {};
  // The lookup wants the address of a pointer, which an array can't give, hence the separate
  // variable.
  FS_WCHAR* pName = Name;
  FSUtility::WheelBaseProductNameGet(static_cast<FS_WHEELTYPE>(WheelType), &pName);
  return FSWideToUtf8(Name);
}

// One rim code serves two lookups: the rim's own name, or with bButtonModule set the name of the
// button module on it.
std::string PrivateRimName(int32_t Rim, bool bButtonModule) {
  FS_WCHAR Name[FSUtility::FS_PRODUCT_NAME_LENGTH] = {};
  FS_WCHAR* pName = Name;
  FSUtility::WheelRimProductNameGet(static_cast<FS_WHEEL_SWTYPE>(Rim), &pName, bButtonModule);
  return FSWideToUtf8(Name);
}

std::string PrivatePedalsName(int32_t PedalsType) {
  FS_WCHAR Name[FSUtility::FS_PRODUCT_NAME_LENGTH] = {};
  FS_WCHAR* pName = Name;
  FSUtility::PedalsProductNameGet(static_cast<FS_PEDALSTYPE>(PedalsType), &pName);
  return FSWideToUtf8(Name);
}

// One device's record as JSON; the text form is printed from it.
FSJson PrivateDeviceJson(int Index, const FS_DEVICE_INFO& Info) {
  FSJson Device = FSJson::object();
  Device["index"] = Index;
  Device["deviceName"] = FSWideToUtf8(Info.DeviceName);
  Device["productId"] = FSCliHex(Info.ProductId, 4);
  Device["deviceType"] = Info.DeviceType;
  Device["kind"] = FSCliKindName(Info.DeviceType);
  FSJson Firmware = FSJson::object();
  Firmware["main"] = PrivateVersionJson(Info.FirmwareVersion);

  // DeviceType decides which member of Info.u is read. Kinds without a case keep just the common
  // fields and the main firmware version.
  switch (Info.DeviceType) {
    case FS_DEVICE_TYPE_WHEELBASE: {
      const FS_DEVICE_INFO_WHEEL& Wheel = Info.u.Wheel;
      // Just the value 1 counts as connected. The raw value also goes out under "flags", so a
      // value of 2 would show there while "connected" stays false.
      const bool bButtonModule = Wheel.IsButtonModuleConnected == 1;
      Device["wheelBase"] = {{"name", PrivateWheelBaseName(Wheel.WheelType)},
                             {"wheelType", Wheel.WheelType},
                             {"baseType", Wheel.BaseType}};
      Device["steeringWheel"] = {{"name", PrivateRimName(Wheel.SteeringWheelType, false)},
                                 {"type", Wheel.SteeringWheelType}};
      // The name is JSON null without a module. A reader must check "connected" first, since
      // get<std::string> throws on null.
      Device["buttonModule"] = {
          {"connected", bButtonModule},
          {"name", bButtonModule ? FSJson(PrivateRimName(Wheel.SteeringWheelType, true))
                                 : FSJson(nullptr)}};
      Device["pedals"] = {{"name", PrivatePedalsName(Wheel.PedalsType)},
                          {"type", Wheel.PedalsType}};
      Device["shifter"] = {{"state", PrivateShifterName(Wheel.ShifterState)},
                           {"value", Wheel.ShifterState}};
      // These four versions exist for wheel bases alone; the text printer skips the keys it
      // doesn't find.
      Firmware["motor"] = PrivateVersionJson(Wheel.FirmwareVersionMotor);
      Firmware["wheelQuickRelease"] = PrivateVersionJson(Wheel.FirmwareVersionWqr);
      Firmware["steeringWheel"] = PrivateVersionJson(Wheel.FirmwareVersionRim);
      Firmware["module"] = PrivateVersionJson(Wheel.FirmwareVersionModule);
      Device["torqueLevel"] = Wheel.TorqueLevel;
      Device["flags"] = {{"stateFlag", Wheel.StateFlag},
                         {"systemConfigBit7", Wheel.SystemConfigBit7},
                         {"boostKitConnected", Wheel.IsBoostKitConnected},
                         {"buttonModuleConnected", Wheel.IsButtonModuleConnected},
                         {"revLedsRGB", Wheel.HasRevLedsRGB},
                         {"deviceConfigExt", FSCliHex(Wheel.DeviceConfigExt, 4)}};
      break;
    }
    case FS_DEVICE_TYPE_PEDALS:
      Device["pedals"] = {{"name", PrivatePedalsName(Info.u.Pedals.PedalsType)},
                          {"type", Info.u.Pedals.PedalsType}};
      break;
    case FS_DEVICE_TYPE_SHIFTER:
      Device["shifter"] = {{"state", PrivateShifterName(Info.u.Shifter.ShifterState)},
                           {"value", Info.u.Shifter.ShifterState}};
      break;
    default:
      break;
  }
  // Added last so that it follows the kind's own keys in the ordered output.
  Device["firmware"] = Firmware;
  return Device;
}

// Pads the label to 28 columns so that the values line up: "  Shifter:" has 10 characters and gets
// 18 spaces. A label needs fewer than 25 characters to keep a space before its value; the longest
// here, "Firmware steering wheel", has 23.
void PrivateLine(std::ostream& Out, const std::string& Label, const std::string& Value) {
  std::string Padded = "  " + Label + ":";
  if (Padded.size() < 28) Padded.resize(28, ' ');
  Out << Padded << Value << "\n";
}

// Chooses the lines by the keys the record holds, not by the device kind. Device is const, and
// operator[] on a const object must not be given a missing key, so optional keys are tested with
// contains first.
void PrivateDeviceTextPrint(std::ostream& Out, const FSJson& Device) {
  const auto Text = [](const FSJson& Value) { return Value.get<std::string>(); };
  const auto Number = [](const FSJson& Value) { return std::to_string(Value.get<int64_t>()); };
  Out << "Device " << Device["index"].get<int>() << ": " << Text(Device["deviceName"]) << "  "
      << Text(Device["productId"]) << "  " << Text(Device["kind"]) << "\n";
  // Stands for a group of keys: the builder adds "steeringWheel" and "buttonModule" along with
  // "wheelBase", so those two are not tested.
  if (Device.contains("wheelBase")) {
    const FSJson& Base = Device["wheelBase"];
    PrivateLine(Out, "Wheel base",
                Text(Base["name"]) + " (wheel type " + Number(Base["wheelType"]) + ", base type " +
                    Number(Base["baseType"]) + ")");
    PrivateLine(Out, "Steering wheel",
                Text(Device["steeringWheel"]["name"]) + " (type " +
                    Number(Device["steeringWheel"]["type"]) + ")");
    const FSJson& Module = Device["buttonModule"];
    PrivateLine(Out, "Button module",
                Module["connected"].get<bool>() ? Text(Module["name"]) : std::string("none"));
  }
  // Kept out of the block above because wheel base and pedals records both carry this key, in the
  // same shape. The shifter line works the same way.
  if (Device.contains("pedals"))
    PrivateLine(Out, "Pedals",
                Text(Device["pedals"]["name"]) + " (type " + Number(Device["pedals"]["type"]) +
                    ")");
  if (Device.contains("shifter")) PrivateLine(Out, "Shifter", Text(Device["shifter"]["state"]));
  // Fixes the order and the labels of the firmware lines. A key added to the builder's firmware
  // object stays out of the text until it has a row here.
  static const struct {
    const char* pKey;
    const char* pLabel;
  } kFirmware[] = {{"main", "Firmware"},
                   {"motor", "Firmware motor"},
                   {"wheelQuickRelease", "Firmware quick release"},
                   {"steeringWheel", "Firmware steering wheel"},
                   {"module", "Firmware module"}};
  for (const auto& Entry : kFirmware) {
    if (!Device["firmware"].contains(Entry.pKey)) continue;
    const FSJson& Version = Device["firmware"][Entry.pKey];
    std::string Value = Text(Version["version"]);
    if (Version["status"].get<int>() != 0) Value += " (status " + Number(Version["status"]) + ")";
    PrivateLine(Out, Entry.pLabel, Value);
  }
  if (Device.contains("torqueLevel"))
    PrivateLine(Out, "Torque level", Number(Device["torqueLevel"]));
  if (Device.contains("flags")) {
    const FSJson& Flags = Device["flags"];
    PrivateLine(Out, "Flags",
                "state " + Number(Flags["stateFlag"]) + ", system config bit 7 " +
                    Number(Flags["systemConfigBit7"]) + ", boost kit " +
                    Number(Flags["boostKitConnected"]) + ", colour rev LEDs " +
                    Number(Flags["revLedsRGB"]) + ", device config ext " +
                    Text(Flags["deviceConfigExt"]));
  }
}

}  // namespace

int FSCliDeviceInfoPrint(std::ostream& Out, std::ostream& Error, int Index, bool bJson) {
  FSJson Devices = FSJson::array();
  const int First = Index < 0 ? 0 : Index;
  // With a negative Index this runs from 0 until the enumerator has no more devices; with an index
  // given it makes one pass and leaves by the break at its end.
  for (int i = First;; ++i) {
    IFSDevice* pDevice = FSDeviceEnumerator::EnumerateInstance(i, nullptr);
    if (pDevice == nullptr) break;
    FS_DEVICE_INFO Info;
    const bool bInfo = pDevice->GetDeviceInfo(&Info);
    // Read before the release, while the pointer is still ours to use. The failure entry needs it,
    // as Info can't be relied on there.
    const uint16_t ProductId = static_cast<FSDeviceBaseCommon*>(pDevice)->ProductIdGet();
    pDevice->Release();
    if (bInfo) {
      Devices.push_back(PrivateDeviceJson(i, Info));
    } else {
      Devices.push_back({{"index", i},
                         {"productId", FSCliHex(ProductId, 4)},
                         {"error", "no device information"}});
    }
    if (Index >= 0) break;
  }
  // A failed read still adds an entry, so the list is empty here only if the enumerator had
  // nothing at Index. A device without information therefore doesn't lead to exit code 1.
  if (Index >= 0 && Devices.empty()) {
    Error << "raduvid-cli: no device at index " << Index << "\n";
    return 1;
  }
  // Comes before the "No Raduvid device found" message, so that a script gets an empty "devices"
  // array and not a line of text.
  if (bJson) {
    Out << FSJson({{"devices", Devices}}).dump(2) << "\n";
    return 0;
  }
  if (Devices.empty()) Out << "No Raduvid device found.\n";
  for (const FSJson& Device : Devices) {
    // A failure entry has no "deviceName", "kind" or "firmware", so it must not reach
    // PrivateDeviceTextPrint.
    if (Device.contains("error")) {
      Out << "Device " << Device["index"].get<int>() << ": "
          << Device["productId"].get<std::string>() << "  " << Device["error"].get<std::string>()
          << "\n";
      continue;
    }
    PrivateDeviceTextPrint(Out, Device);
  }
  return 0;
}
