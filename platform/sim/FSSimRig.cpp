/*
 * Turns rig JSON into a simulated world and a world back into rig JSON. Text is first parsed and
 * checked into plain structs, and a world is made from them only once the whole text has passed,
 * so a text refused in parsing leaves no half-built world. The checks throw, each with the path of
 * the offending field in its message, and WorldFromText turns the exception into a null world and
 * a reason; loading a file and the built-in rig both go through it. Writing takes one registry
 * snapshot, shares it out between the devices' hardware keys and the general registry section, and
 * leaves out many fields that hold their defaults.
 */
#include "FSSimRig.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <nlohmann/json.hpp>

#include "../FSRegistryValueJson.h"
#include "../FSWideString.h"
#include "FSSimDeviceModelAddOn.h"
#include "FSSimDeviceModelCatalogue.h"
#include "FSSimWorld.h"

namespace {

// The ordered variant keeps fields in the order they were inserted, so written rigs start with
// filterDriver and devices, and of several unknown fields in an object the first in the file is
// the one reported.
typedef nlohmann::ordered_json FSJson;

// Why a rig is refused; caught at the entry points, never leaves them.
class FSRigError : public std::runtime_error {
 public:
  explicit FSRigError(const std::string& Message) : std::runtime_error(Message) {}
};

struct FSRigValue {
  FSWString Name;
  FS_REGISTRY_VALUE Value;
};
// Values may be empty: the key is still created when the world is built.
struct FSRigKey {
  FSWString Path;
  std::vector<FSRigValue> Values;
};
// One checked entry of "devices". The initial values here and in Desc are what a field left out of
// the rig means, since the parser assigns only the fields it finds.
struct FSRigDevice {
  FS_SIM_DEVICE_DESC Desc;
  bool bPresent = true;
  std::vector<FSRigValue> HardwareValues;
  std::vector<FSRigValue> ReloadValues;
  // Pedals, shifters and handbrakes: the status bits and the report rate.
  bool bCalibrated = true;
  bool bSequential = false;
  uint32_t ReportsPerSecond = FS_SIM_ADDON_REPORTS_PER_SECOND;
};
// As it stands, this is what the text "{}" gives: a filter driver, no devices and no registry
// keys.
struct FSRig {
  bool bFilterDriver = true;
  std::vector<FSRigDevice> Devices;
  std::vector<FSRigKey> Registry;
};

// Dumping as JSON adds the quotes and escapes control characters, quotes and backslashes, so odd
// field names stay readable in a message.
std::string PrivateQuoted(const std::string& Text) { return FSJson(Text).dump(); }

// File names are shown as they are: a Windows path keeps single backslashes.
std::string PrivatePathQuoted(const std::string& Path) { return "\"" + Path + "\""; }

// What a JSON value is, for messages: its type, and the value when short.
std::string PrivateDescribe(const FSJson& Value) {
  std::string Text = Value.dump();
  // A dump of 41 bytes or more is cut to 37 plus three dots, 40 in all, so a large object does not
  // flood the message.
  if (Text.size() > 40) Text = Text.substr(0, 37) + "...";
  return std::string(Value.type_name()) + " " + Text;
}

// Object must already be known to be an object, so callers run PrivateObject first. Names are
// compared exactly, letter case included: "ProductId" is refused where "productId" is known.
void PrivateFieldsCheck(const FSJson& Object, const std::string& Where,
                        std::initializer_list<const char*> Known) {
  for (auto It = Object.begin(); It != Object.end(); ++It) {
    bool bKnown = false;
    for (const char* pName : Known) bKnown = bKnown || It.key() == pName;
    if (!bKnown) {
      std::string List;
      for (const char* pName : Known) List += (List.empty() ? "" : ", ") + std::string(pName);
      throw FSRigError(Where + ": unknown field " + PrivateQuoted(It.key()) + " (known: " + List +
                       ")");
    }
  }
}

// Hands back the reference it was given, not a copy, so the check can stand inside another
// expression; the result lives as long as Value does.
const FSJson& PrivateObject(const FSJson& Value, const std::string& Where) {
  if (!Value.is_object()) throw FSRigError(Where + ": expected an object, got " + PrivateDescribe(Value));
  return Value;
}

std::string PrivateText(const FSJson& Value, const std::string& Where) {
  if (!Value.is_string()) throw FSRigError(Where + ": expected a text, got " + PrivateDescribe(Value));
  return Value.get<std::string>();
}

bool PrivateBool(const FSJson& Value, const std::string& Where) {
  if (!Value.is_boolean())
    throw FSRigError(Where + ": expected true or false, got " + PrivateDescribe(Value));
  return Value.get<bool>();
}

// Both ends of the range are allowed. Maximum must not be negative, as it is compared as an
// unsigned number below. A number written with a fraction, such as 8.0, is not a whole number here
// and is refused.
int64_t PrivateInteger(const FSJson& Value, const std::string& Where, int64_t Minimum,
                       int64_t Maximum) {
  if (!Value.is_number_integer())
    throw FSRigError(Where + ": expected a whole number, got " + PrivateDescribe(Value));
  int64_t Number = 0;
  if (Value.is_number_unsigned()) {
    const uint64_t Unsigned = Value.get<uint64_t>();
    // The parser keeps non-negative whole numbers as unsigned. Comparing before the cast matters:
    // 18446744073709551615 would otherwise become -1 and could pass where negative numbers are
    // allowed.
    if (Unsigned > static_cast<uint64_t>(Maximum))
      throw FSRigError(Where + ": " + Value.dump() + " is out of range");
    Number = static_cast<int64_t>(Unsigned);
  } else {
    Number = Value.get<int64_t>();
  }
  // Still needed after the unsigned check: it catches negative numbers below Minimum, and a 0
  // where the range starts at 1.
  if (Number < Minimum || Number > Maximum)
    throw FSRigError(Where + ": " + Value.dump() + " is out of range (" + std::to_string(Minimum) +
                     " to " + std::to_string(Maximum) + ")");
  return Number;
}

// A product or vendor id: hex text, "0x0006" or "6205". A JSON number is
// refused: 6205 would read as decimal, not the 0x6205 meant.
uint16_t PrivateId(const FSJson& Value, const std::string& Where) {
  // Tested ahead of the general type check so that the message can show the likely intent: for
  // 6205 it suggests "0x6205".
  if (Value.is_number())
    throw FSRigError(Where + ": write the id as hex text (e.g. \"0x" + Value.dump() +
                     "\"), not as the number " + Value.dump());
  if (!Value.is_string())
    throw FSRigError(Where + ": expected hex text like \"0x0006\", got " + PrivateDescribe(Value));
  const std::string Text = Value.get<std::string>();
  std::string Digits = Text;
  // Only a prefix with something after it is removed. A bare "0x" stays whole and is refused below
  // for its x; "0x0006" becomes "0006".
  if (Digits.size() > 2 && Digits[0] == '0' && (Digits[1] == 'x' || Digits[1] == 'X'))
    Digits = Digits.substr(2);
  // Four hex digits are at most 0xFFFF, so the conversion at the end neither overflows nor loses
  // bits in the cast. Leading zeros count too: "0x00006" has five digits and is refused.
  bool bValid = !Digits.empty() && Digits.size() <= 4;
  // Each character is checked because std::stoul alone would accept leading spaces, a sign, or
  // trailing text. The cast to unsigned char is needed because isxdigit is undefined for negative
  // values, which bytes of non-ASCII text can be.
  for (char Character : Digits) bValid = bValid && std::isxdigit(static_cast<unsigned char>(Character));
  if (!bValid)
    throw FSRigError(Where + ": " + PrivateQuoted(Text) +
                     " is not a 16-bit id in hex (e.g. \"0x0006\")");
  return static_cast<uint16_t>(std::stoul(Digits, nullptr, 16));
}

FS_REGISTRY_VALUE PrivateValue(const FSJson& Value, const std::string& Where) {
  FS_REGISTRY_VALUE Stored;
  std::string Reason;
  // ValueRead is given Where for its message, so its reason is thrown as it stands, without a
  // second prefix.
  if (!FSRegistryValueJson::ValueRead(Value, Where, &Stored, &Reason)) throw FSRigError(Reason);
  return Stored;
}

std::vector<FSRigValue> PrivateValues(const FSJson& Object, const std::string& Where) {
  std::vector<FSRigValue> Values;
  // PrivateObject returns Object itself, so begin() and end() belong to the same container; were
  // it to return a copy, the loop would compare iterators of two objects.
  for (auto It = PrivateObject(Object, Where).begin(); It != Object.end(); ++It)
    Values.push_back(FSRigValue{FSWideFromUtf8(It.key()), PrivateValue(It.value(), Where + "." + It.key())});
  return Values;
}

// One item that is not a text refuses the whole list, and the message names it by its index from
// 0, as in "devices[0].instanceIds[1]".
std::vector<FSWString> PrivateTexts(const FSJson& Value, const std::string& Where) {
  if (!Value.is_array()) throw FSRigError(Where + ": expected a list of texts, got " + PrivateDescribe(Value));
  std::vector<FSWString> Texts;
  for (size_t i = 0; i < Value.size(); ++i)
    Texts.push_back(FSWideFromUtf8(PrivateText(Value[i], Where + "[" + std::to_string(i) + "]")));
  return Texts;
}

// A report is at most this long; a device takes at most a report a
// microsecond.
constexpr int64_t FS_RIG_REPORT_LENGTH_MAX = 4096;
constexpr int64_t FS_RIG_RATE_LIMIT_MAX = 1000000;

// [{"input": 8, "output": 8}, ...], one per collection; a field left out
// keeps the collection's default.
std::vector<FS_SIM_REPORT_LENGTHS> PrivateReportLengths(const FSJson& Value,
                                                        const std::string& Where) {
  if (!Value.is_array())
    throw FSRigError(Where + ": expected a list of {\"input\": n, \"output\": n}, got " +
                     PrivateDescribe(Value));
  std::vector<FS_SIM_REPORT_LENGTHS> Lengths;
  for (size_t i = 0; i < Value.size(); ++i) {
    const std::string Item = Where + "[" + std::to_string(i) + "]";
    PrivateFieldsCheck(PrivateObject(Value[i], Item), Item, {"input", "output"});
    // Made anew for each item, so a length left out does not carry over from the collection
    // before.
    FS_SIM_REPORT_LENGTHS Collection;
    if (Value[i].contains("input"))
      Collection.Input = static_cast<uint32_t>(
          PrivateInteger(Value[i]["input"], Item + ".input", 1, FS_RIG_REPORT_LENGTH_MAX));
    if (Value[i].contains("output"))
      Collection.Output = static_cast<uint32_t>(
          PrivateInteger(Value[i]["output"], Item + ".output", 1, FS_RIG_REPORT_LENGTH_MAX));
    Lengths.push_back(Collection);
  }
  return Lengths;
}

// Where is the path of this device, such as "devices[1]", and starts each message. Nothing is
// added to a world yet; the result is only data for PrivateWorldBuild.
FSRigDevice PrivateDevice(const FSJson& Value, const std::string& Where) {
  PrivateObject(Value, Where);
  PrivateFieldsCheck(Value, Where,
                     {"productId", "vendorId", "collections", "instance", "instanceIds",
                      "interfacePaths", "hardwareKeyPath", "hardwareKey", "hardwareKeyOnReload",
                      "present", "description", "reportLengths", "rateLimit", "status",
                      "reportsPerSecond"});
  FSRigDevice Device;
  // The one required field. It must be tested before it is read, as must the optional ones: on a
  // const JSON object, operator[] with a missing key is undefined behaviour.
  if (!Value.contains("productId")) throw FSRigError(Where + ": \"productId\" is missing");
  Device.Desc.ProductId = PrivateId(Value["productId"], Where + ".productId");
  if (Value.contains("vendorId")) Device.Desc.VendorId = PrivateId(Value["vendorId"], Where + ".vendorId");
  if (Value.contains("collections"))
    Device.Desc.CollectionCount =
        static_cast<int>(PrivateInteger(Value["collections"], Where + ".collections", 1,
                                        FS_SIM_COLLECTIONS_MAX));
  if (Value.contains("instance"))
    Device.Desc.InstancePart = FSWideFromUtf8(PrivateText(Value["instance"], Where + ".instance"));
  if (Value.contains("instanceIds"))
    Device.Desc.InstanceIds = PrivateTexts(Value["instanceIds"], Where + ".instanceIds");
  if (Value.contains("interfacePaths"))
    Device.Desc.InterfacePaths = PrivateTexts(Value["interfacePaths"], Where + ".interfacePaths");
  if (Value.contains("hardwareKeyPath"))
    Device.Desc.HardwareKeyPath =
        FSWideFromUtf8(PrivateText(Value["hardwareKeyPath"], Where + ".hardwareKeyPath"));
  if (Value.contains("reportLengths"))
    Device.Desc.ReportLengths = PrivateReportLengths(Value["reportLengths"], Where + ".reportLengths");
  if (Value.contains("rateLimit"))
    Device.Desc.RateLimit = static_cast<uint32_t>(
        PrivateInteger(Value["rateLimit"], Where + ".rateLimit", 0, FS_RIG_RATE_LIMIT_MAX));
  if (Value.contains("present")) Device.bPresent = PrivateBool(Value["present"], Where + ".present");
  // Checked to be a text and then dropped; a description does not come back from RigTextFromWorld.
  if (Value.contains("description")) PrivateText(Value["description"], Where + ".description");
  if (Value.contains("hardwareKey"))
    Device.HardwareValues = PrivateValues(Value["hardwareKey"], Where + ".hardwareKey");
  if (Value.contains("hardwareKeyOnReload"))
    Device.ReloadValues =
        PrivateValues(Value["hardwareKeyOnReload"], Where + ".hardwareKeyOnReload");
  // Decided by the product id, so this has to come after the id was read. The fields are refused
  // on other devices because PrivateWorldBuild applies them only through an add-on model, and they
  // would be ignored without a word.
  if ((Value.contains("status") || Value.contains("reportsPerSecond")) &&
      !FSSimDeviceModelCatalogue::IsAddOn(Device.Desc.ProductId))
    throw FSRigError(Where + ": \"status\" and \"reportsPerSecond\" are for pedals, shifters "
                             "and handbrakes");
  // Either field may stand alone: {"sequential": true} leaves bCalibrated at true.
  if (Value.contains("status")) {
    const std::string Status = Where + ".status";
    PrivateFieldsCheck(PrivateObject(Value["status"], Status), Status, {"calibrated", "sequential"});
    if (Value["status"].contains("calibrated"))
      Device.bCalibrated = PrivateBool(Value["status"]["calibrated"], Status + ".calibrated");
    if (Value["status"].contains("sequential"))
      Device.bSequential = PrivateBool(Value["status"]["sequential"], Status + ".sequential");
  }
  if (Value.contains("reportsPerSecond"))
    Device.ReportsPerSecond = static_cast<uint32_t>(
        PrivateInteger(Value["reportsPerSecond"], Where + ".reportsPerSecond", 0,
                       FS_SIM_ADDON_REPORTS_PER_SECOND_MAX));
  return Device;
}

// Throws FSRigError at the first problem found; sections that are left out keep the defaults of
// FSRig.
FSRig PrivateRigParse(const std::string& Text) {
  FSJson Root;
  try {
    Root = FSJson::parse(Text);
  } catch (const FSJson::parse_error& Error) {
    // Thrown again as FSRigError so that the message tells bad syntax from a well-formed rig with
    // wrong content. An empty text ends here too.
    throw FSRigError(std::string("bad JSON: ") + Error.what());
  }
  PrivateObject(Root, "rig");
  PrivateFieldsCheck(Root, "rig", {"description", "devices", "registry", "filterDriver"});
  FSRig Rig;
  if (Root.contains("description")) PrivateText(Root["description"], "description");
  if (Root.contains("filterDriver")) Rig.bFilterDriver = PrivateBool(Root["filterDriver"], "filterDriver");
  if (Root.contains("devices")) {
    const FSJson& Devices = Root["devices"];
    if (!Devices.is_array())
      throw FSRigError("devices: expected a list of devices, got " + PrivateDescribe(Devices));
    for (size_t i = 0; i < Devices.size(); ++i)
      Rig.Devices.push_back(PrivateDevice(Devices[i], "devices[" + std::to_string(i) + "]"));
  }
  if (Root.contains("registry")) {
    const FSJson& Registry = PrivateObject(Root["registry"], "registry");
    for (auto It = Registry.begin(); It != Registry.end(); ++It) {
      // The key path is quoted because it may hold dots and spaces that would blur with the rest
      // of the path; the quoting doubles its backslashes.
      const std::string Where = "registry." + PrivateQuoted(It.key());
      if (It.key().empty()) throw FSRigError(Where + ": a key path is needed");
      Rig.Registry.push_back(FSRigKey{FSWideFromUtf8(It.key()), PrivateValues(It.value(), Where)});
    }
  }
  return Rig;
}

// Devices come first and the registry section last. A throw on the way releases the half-built
// world, as pWorld is its only owner here.
std::shared_ptr<FSSimWorld> PrivateWorldBuild(const FSRig& Rig) {
  auto pWorld = std::make_shared<FSSimWorld>();
  pWorld->FilterDriverPresentSet(Rig.bFilterDriver);
  for (const FSRigDevice& Device : Rig.Devices) {
    const int Number = pWorld->DeviceAdd(Device.Desc);
    // A negative number is a refusal by the world, and it must stop the build: the calls below use
    // the number as a device.
    if (Number < 0) throw FSRigError("device " + std::to_string(pWorld->DeviceCountGet()) + " could not be added");
    pWorld->DevicePresentSet(Number, Device.bPresent);
    for (const FSRigValue& Value : Device.HardwareValues)
      pWorld->HardwareValueSet(Number, Value.Name, Value.Value);
    for (const FSRigValue& Value : Device.ReloadValues)
      pWorld->HardwareValueOnReloadSet(Number, Value.Name, Value.Value);
    // Null for a device without an add-on model, which then skips this block. Status setters are
    // called only for values that differ from the defaults in FSRigDevice; the report rate is set
    // in any case.
    if (const auto pAddOn = FSSimDeviceModelAddOnBase::OfDevice(*pWorld, Number)) {
      if (!Device.bCalibrated) pAddOn->CalibratedSet(false);
      if (Device.bSequential) pAddOn->SequentialSet(true);
      pAddOn->ReportRateSet(Device.ReportsPerSecond);
    }
  }
  FSRegistryStore& Registry = pWorld->Registry();
  for (const FSRigKey& Key : Rig.Registry) {
    FS_HKEY hKey = nullptr;
    // Creating the key explicitly is what makes an empty object in the rig leave an empty key. The
    // handle is closed at once because the values below are written by path.
    if (Registry.KeyCreate(FS_SYS_HKEY_LOCAL_MACHINE, Key.Path.c_str(), 0, FS_SYS_KEY_ALL_ACCESS,
                           &hKey, nullptr) == FS_SYS_ERROR_SUCCESS)
      Registry.KeyClose(hKey);
    for (const FSRigValue& Value : Key.Values)
      Registry.ValueWrite(FS_SYS_HKEY_LOCAL_MACHINE, Key.Path, Value.Name, Value.Value);
  }
  return pWorld;
}

// The entry a snapshot gives for a key that holds no value.
bool PrivateIsKeyMarker(const FSRegistryStore::FS_REGISTRY_ENTRY& Entry) {
  // All three conditions are needed: an unnamed value with a type or data is a real value of the
  // key, not a marker.
  return Entry.ValueName.empty() && Entry.Value.Type == FS_SYS_REG_NONE && Entry.Value.Data.empty();
}

std::string PrivateHex4(uint16_t Value) {
  // "0x" and four digits take six characters and the terminator a seventh, so eight bytes hold any
  // 16-bit value.
  char Text[8];
  std::snprintf(Text, sizeof(Text), "0x%04X", Value);
  return Text;
}

}  // namespace

namespace FSSimRig {

std::shared_ptr<FSSimWorld> WorldFromText(const std::string& Text, std::string* pError) {
  try {
    return PrivateWorldBuild(PrivateRigParse(Text));
  } catch (const std::exception& Error) {
    if (pError) *pError = Error.what();
    return nullptr;
  }
}

std::shared_ptr<FSSimWorld> WorldFromFile(const std::string& Path, std::string* pError) {
  // Binary mode hands the bytes to the parser unchanged, without newline translation on Windows.
  std::ifstream File(Path, std::ios::binary);
  if (!File) {
    if (pError) *pError = "cannot read rig file " + PrivatePathQuoted(Path) + ": " + std::strerror(errno);
    return nullptr;
  }
  std::ostringstream Text;
  // An empty file is not a read error here: it gives an empty text, which WorldFromText refuses as
  // bad JSON.
  Text << File.rdbuf();
  if (File.bad()) {
    if (pError) *pError = "cannot read rig file " + PrivatePathQuoted(Path);
    return nullptr;
  }
  // A local text is used because pError may be null and because the reason gets the file name put
  // in front.
  std::string Error;
  std::shared_ptr<FSSimWorld> pWorld = WorldFromText(Text.str(), &Error);
  if (!pWorld && pError) *pError = "rig file " + PrivatePathQuoted(Path) + ": " + Error;
  return pWorld;
}

// Never null, unlike the two functions above.
std::shared_ptr<FSSimWorld> DefaultWorldCreate() {
  std::string Error;
  std::shared_ptr<FSSimWorld> pWorld = WorldFromText(DefaultRigText(), &Error);
  // The built-in text is tested; should it ever be refused, an empty world
  // still runs.
  return pWorld ? pWorld : std::make_shared<FSSimWorld>();
}

std::string RigTextFromWorld(const FSSimWorld& World) {
  FSJson Root = FSJson::object();
  Root["filterDriver"] = World.FilterDriverPresentGet();

  // Taken once, so the hardware keys and the registry section below show the same moment. It holds
  // other hives as well, which both loops skip.
  const auto Entries = World.Registry().Snapshot();
  // Lower-case paths of the devices' hardware keys. The device loop fills the list and the
  // registry loop reads it to avoid writing those values twice, so the devices must be handled
  // first.
  std::vector<FSWString> HardwareKeys;
  FSJson Devices = FSJson::array();
  for (int d = 0; d < World.DeviceCountGet(); ++d) {
    const FS_SIM_DEVICE_DESC Desc = World.DeviceDescGet(d);
    FSJson Device = FSJson::object();
    Device["productId"] = PrivateHex4(Desc.ProductId);
    if (Desc.VendorId != FS_SIM_VENDOR_ID) Device["vendorId"] = PrivateHex4(Desc.VendorId);
    Device["collections"] = Desc.CollectionCount;
    Device["instance"] = FSWideToUtf8(Desc.InstancePart);
    if (!Desc.InstanceIds.empty()) {
      Device["instanceIds"] = FSJson::array();
      for (const FSWString& Id : Desc.InstanceIds) Device["instanceIds"].push_back(FSWideToUtf8(Id));
    }
    if (!Desc.InterfacePaths.empty()) {
      Device["interfacePaths"] = FSJson::array();
      for (const FSWString& Path : Desc.InterfacePaths)
        Device["interfacePaths"].push_back(FSWideToUtf8(Path));
    }
    // The path is written only when it differs, letter case aside, from the one derived from
    // collection 1's instance id. Leaving it out relies on DeviceAdd arriving at the same path on
    // its own.
    const FSWString MadeUpKey = FS_WTEXT("SYSTEM\\CurrentControlSet\\Enum\\") +
                                World.InstanceIdGet(d, 1) + FS_WTEXT("\\Device Parameters");
    if (FSWideCompareNoCase(MadeUpKey.c_str(), Desc.HardwareKeyPath.c_str()) != 0)
      Device["hardwareKeyPath"] = FSWideToUtf8(Desc.HardwareKeyPath);
    if (!World.DevicePresentGet(d)) Device["present"] = false;
    // Lengths only when some collection has its own.
    bool bOwnLengths = false;
    // The list goes by position, so all collections are gathered even if just one differs: with
    // three collections and only the second changed, three items are written.
    FSJson Lengths = FSJson::array();
    for (int c = 1; c <= Desc.CollectionCount; ++c) {
      // Collections count from 1 and the list from 0, so collection 1 is at index 0.
      const FS_SIM_REPORT_LENGTHS Own = Desc.ReportLengths[static_cast<size_t>(c - 1)];
      const FS_SIM_REPORT_LENGTHS Default = FSSimWorld::ReportLengthsDefault(Desc.ProductId, c);
      bOwnLengths = bOwnLengths || Own.Input != Default.Input || Own.Output != Default.Output;
      // The JSON library reads a braced list of name and value pairs as an object, not as an array
      // of arrays.
      Lengths.push_back(FSJson{{"input", Own.Input}, {"output", Own.Output}});
    }
    if (bOwnLengths) Device["reportLengths"] = Lengths;
    if (Desc.RateLimit != 0) Device["rateLimit"] = Desc.RateLimit;
    FSJson Values = FSJson::object();
    for (const auto& Entry : Entries) {
      // Without the marker test, a hardware key that holds no values would be written with an
      // unnamed value that it does not have.
      if (Entry.Hive != FS_SYS_HKEY_LOCAL_MACHINE || PrivateIsKeyMarker(Entry)) continue;
      if (FSWideCompareNoCase(Entry.KeyPath.c_str(), Desc.HardwareKeyPath.c_str()) == 0)
        Values[FSWideToUtf8(Entry.ValueName)] = FSRegistryValueJson::ValueWrite(Entry.Value);
    }
    if (!Values.empty()) Device["hardwareKey"] = Values;
    FSJson ReloadValues = FSJson::object();
    for (const auto& Pending : World.HardwareValuesOnReloadGet(d))
      ReloadValues[FSWideToUtf8(Pending.first)] = FSRegistryValueJson::ValueWrite(Pending.second);
    if (!ReloadValues.empty()) Device["hardwareKeyOnReload"] = ReloadValues;
    if (const auto pAddOn = FSSimDeviceModelAddOnBase::OfDevice(World, d)) {
      const FS_SIM_ADDON_STATE State = pAddOn->AddOnStateGet();
      // When either flag differs from its default both are written, so a sequential, calibrated
      // shifter gives {"calibrated": true, "sequential": true}.
      if (!State.bCalibrated || State.bSequential)
        Device["status"] = FSJson{{"calibrated", State.bCalibrated}, {"sequential", State.bSequential}};
      if (pAddOn->ReportRateGet() != FS_SIM_ADDON_REPORTS_PER_SECOND)
        Device["reportsPerSecond"] = pAddOn->ReportRateGet();
    }
    // Added even when the key holds no values, so that its marker is kept out of the registry
    // section too.
    HardwareKeys.push_back(FSWideLowerCopy(Desc.HardwareKeyPath));
    Devices.push_back(Device);
  }
  Root["devices"] = Devices;

  FSJson Registry = FSJson::object();
  for (const auto& Entry : Entries) {
    if (Entry.Hive != FS_SYS_HKEY_LOCAL_MACHINE) continue;
    const FSWString Lower = FSWideLowerCopy(Entry.KeyPath);
    bool bHardware = false;
    // Only the hardware key itself matches; a key below it is not covered by "hardwareKey" and is
    // still written in the registry section.
    for (const FSWString& Key : HardwareKeys) bHardware = bHardware || Key == Lower;
    if (bHardware) continue;
    const std::string Path = FSWideToUtf8(Entry.KeyPath);
    if (PrivateIsKeyMarker(Entry)) {
      // A key without values is worth writing only when nothing below it
      // brings it back as a parent.
      bool bParent = false;
      // The trailing backslash keeps siblings apart: "software\foo" is a parent of
      // "software\foo\bar" but not of "software\foobar". It also keeps the key from matching
      // itself.
      const FSWString Prefix = Lower + FS_WTEXT("\\");
      for (const auto& Other : Entries)
        bParent = bParent || (Other.Hive == FS_SYS_HKEY_LOCAL_MACHINE &&
                              FSWideLowerCopy(Other.KeyPath).compare(0, Prefix.size(), Prefix) == 0);
      // Hardware keys count as children although they are left out of this section, because adding
      // their devices brings them back.
      for (const FSWString& Key : HardwareKeys)
        bParent = bParent || Key.compare(0, Prefix.size(), Prefix) == 0;
      // The contains test keeps an empty object from replacing values already written under the
      // same path.
      if (!bParent && !Registry.contains(Path)) Registry[Path] = FSJson::object();
      continue;
    }
    // The first value of a path creates its object, and later ones join it.
    Registry[Path][FSWideToUtf8(Entry.ValueName)] = FSRegistryValueJson::ValueWrite(Entry.Value);
  }
  Root["registry"] = Registry;
  return Root.dump(2) + "\n";
}

}  // namespace FSSimRig
