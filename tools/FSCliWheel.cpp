/*
 * The constructor builds the tree of "wheel" subcommands, and parsing leaves the chosen action and
 * its argument in members. Run, which must come after parsing, finds the base, makes the call for
 * that action and gathers what it sent or read in one JSON object. It then gives the writes time
 * to go out, lets the base go and prints the object as JSON or as text. On a simulated rig the
 * object also holds the state of the base, taken before the release because letting go restores
 * some settings.
 */
#include "FSCliWheel.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <memory>
#include <thread>

#include "../commands/FSCmnCmdWheel.h"
#include "../device/FSDeviceBaseCommon.h"
#include "../discovery/FSDeviceIdentification.h"
#include "../platform/FSWideString.h"
#include "../platform/sim/FSSimDeviceModelWheelBase.h"
#include "../platform/sim/FSSimulation.h"
#include "../platform/sim/FSSimWorld.h"
#include "FSCliDeviceFind.h"
#include "FSCliText.h"

namespace {

// The ordered variant keeps members in the order they were added, so both the JSON and the text
// output follow the order of the assignments in Run.
typedef nlohmann::ordered_json FSJson;

// How long to wait for a simulated base to take the commands.
constexpr uint32_t kSimWaitMilliseconds = 5000;
// The channel offers no way to wait until its queue is empty, and the last
// release drops what is still queued: on hardware the tool gives the output
// thread this long before it lets the base go.
constexpr int kHardwareSettleMilliseconds = 100;

// The filter that Run passes to FSCliDeviceFind, so that pedals, shifters and handbrakes are
// passed over.
bool PrivateIsWheelBase(FS_DEVICE_TYPE Kind) { return Kind == FS_DEVICE_TYPE_WHEELBASE; }

// The simulated device behind a device object, -1 when there is none.
int PrivateSimDeviceGet(const FSSimWorld& World, FSDeviceBaseCommon& Device) {
  // The device object does not carry its number in the simulated world, so the two are matched by
  // path: the device's symbolic link against the main collection's interface path of each
  // simulated device, ignoring case.
  const std::string Link = FSWideToUtf8(Device.SymbolicLinkGet());
  for (int d = 0; d < World.DeviceCountGet(); ++d) {
    const std::string Path = FSWideToUtf8(World.InterfacePathGet(d, FS_SIM_COLLECTION_MAIN));
    // The parameters are unsigned because tolower is undefined for negative values, which a plain
    // char holding a non-ASCII UTF-8 byte can have.
    const auto Same = [](unsigned char a, unsigned char b) {
      return std::tolower(a) == std::tolower(b);
    };
    // The sizes are compared first: std::equal takes its length from Path alone and would read
    // past the end of a shorter Link.
    if (Path.size() == Link.size() && std::equal(Path.begin(), Path.end(), Link.begin(), Same))
      return d;
  }
  return -1;
}

// A negative number means the base was never given the value. It becomes JSON null, which the text
// output shows as "not set"; 0 stays a real value, so a bite point of 0 prints as 0.
FSJson PrivateUnset(int32_t Value) { return Value < 0 ? FSJson(nullptr) : FSJson(Value); }

const char* PrivateSwitchText(FS_SIM_SWITCH Switch) {
  return Switch == FS_SIM_SWITCH_ON ? "on" : (Switch == FS_SIM_SWITCH_OFF ? "off" : "not set");
}

// What the simulated base shows, as JSON.
FSJson PrivateStateJson(const FS_SIM_WHEEL_BASE_STATE& State) {
  // The range marks "not set" with 0 instead of a negative number, so 0 is turned into -1 before
  // PrivateUnset sees it: 0 gives null, 900 gives 900.
  return {{"steeringRange", PrivateUnset(static_cast<int32_t>(State.SteeringRangeDegrees) == 0
                                             ? -1
                                             : static_cast<int32_t>(State.SteeringRangeDegrees))},
          {"autocenter", PrivateSwitchText(State.Autocenter)},
          {"switchFunction", PrivateUnset(State.MpsFunction)},
          {"clutchBitePoint", PrivateUnset(State.ClutchBitePoint)},
          {"wheelMode", PrivateUnset(State.WheelMode)},
          {"centreCalibrations", State.CenterCalibrations},
          {"motorSensorCalibrations", State.MotorSensorCalibrations},
          {"motorSensorCalibrationErasures", State.MotorSensorCalibrationErasures},
          {"shifterCalibrations", State.ShifterCalibrations},
          {"reportSubId", State.ReportSubId},
          {"subIdReportsSent", State.SubIdReportsSent}};
}

std::string PrivateValueText(const FSJson& Value) {
  // Strings are taken out as they are because dump would put them in quotes; numbers and booleans
  // go through dump, so true prints as true.
  if (Value.is_null()) return "not set";
  return Value.is_string() ? Value.get<std::string>() : Value.dump();
}

// "name value, name value" of an object's members.
std::string PrivateItemsText(const FSJson& Object) {
  // The separator is left out while Text is still empty. An object with switchFunction 3 and
  // reportTrigger 2 gives "switchFunction 3, reportTrigger 2".
  std::string Text;
  for (const auto& Item : Object.items())
    Text += (Text.empty() ? "" : ", ") + Item.key() + " " + PrivateValueText(Item.value());
  return Text;
}

void PrivateStateTextPrint(std::ostream& Out, const FSJson& State) {
  Out << "The wheel base now shows:\n";
  for (const auto& Item : State.items()) {
    std::string Label = "  " + Item.key() + ":";
    // Pads the label so that the values line up in one column. The longest name,
    // motorSensorCalibrationErasures, takes 33 characters with its indent and colon, which leaves
    // one space. A longer label would not be cut, only push its value to the right.
    if (Label.size() < 34) Label.resize(34, ' ');
    Out << Label << PrivateValueText(Item.value()) << "\n";
  }
}

}  // namespace

// An index of -1 stands for "none given"; the check on the option keeps the command line from
// passing a negative one. The options are bound to members by reference, so this object must stay
// alive and in place until parsing and Run are over.
FSCliWheel::FSCliWheel(CLI::App& App)
    : m_pWheel(App.add_subcommand("wheel", "Wheel base commands: steering range, autocentre, "
                                           "switch function, clutch, calibrations")),
      m_Action(FS_CLI_WHEEL_RANGE_GET),
      m_Index(-1),
      m_bJson(false),
      m_HoldSeconds(0),
      m_Value(0) {
  // Exactly one subcommand is needed, so a bare "wheel" is a parse error and Run does not have to
  // deal with a missing action.
  m_pWheel->require_subcommand(1);
  m_pWheel->add_option("--device,--index", m_Index, "Index of the wheel base, as \"list\" numbers it")
      ->check(CLI::NonNegativeNumber);
  m_pWheel->add_flag("--json", m_bJson, "Print JSON for scripts");
  // The upper bound of 86400 seconds is one day.
  m_pWheel
      ->add_option("--hold", m_HoldSeconds,
                   "Seconds to hold the base before letting it go, which restores the steering "
                   "range and the switch function")
      ->check(CLI::Range(0.0, 86400.0));

  CLI::App* pRange = m_pWheel->add_subcommand("range", "The steering range in degrees");
  pRange->require_subcommand(1);
  // Options that a command does not know climb one level at a time. In "wheel range get --json"
  // the flag passes from "get" to "range" to "wheel", so the group needs fallthrough as well as
  // the command below it.
  pRange->fallthrough();
  PrivateCommand(pRange, "get", "Read the steering range", FS_CLI_WHEEL_RANGE_GET);
  // PrivateCommand returns the new command, so the argument belongs to "set" and not to the group.
  // The check here is only a coarse bound; the limits of the connected base are known in Run,
  // which reports the clamped value beside the one asked for.
  PrivateCommand(pRange, "set", "Set the steering range (90 to the base's maximum)",
                 FS_CLI_WHEEL_RANGE_SET)
      ->add_option("degrees", m_Value, "Degrees")
      ->required()
      ->check(CLI::Range(0, 100000));

  CLI::App* pAuto = m_pWheel->add_subcommand("autocenter", "The autocentre spring");
  pAuto->alias("autocentre");
  pAuto->require_subcommand(1);
  pAuto->fallthrough();
  PrivateCommand(pAuto, "get", "Read whether the spring is on", FS_CLI_WHEEL_AUTOCENTER_GET);
  // A command holds one such callback, so this one replaces the callback that PrivateCommand
  // installed. It therefore has to store the action again along with the value, which here comes
  // from the command's name and not from an argument.
  PrivateCommand(pAuto, "on", "Switch the spring on", FS_CLI_WHEEL_AUTOCENTER_SET)
      ->callback([this] {
        m_Action = FS_CLI_WHEEL_AUTOCENTER_SET;
        m_Value = 1;
      });
  PrivateCommand(pAuto, "off", "Switch the spring off", FS_CLI_WHEEL_AUTOCENTER_SET)
      ->callback([this] {
        m_Action = FS_CLI_WHEEL_AUTOCENTER_SET;
        m_Value = 0;
      });

  CLI::App* pSwitch = m_pWheel->add_subcommand("switch", "The multi-position switch function");
  pSwitch->require_subcommand(1);
  pSwitch->fallthrough();
  PrivateCommand(pSwitch, "get", "Read the function", FS_CLI_WHEEL_SWITCH_GET);
  PrivateCommand(pSwitch, "set", "Set the function (the firmware's number)",
                 FS_CLI_WHEEL_SWITCH_SET)
      ->add_option("function", m_Value, "Function")
      ->required()
      ->check(CLI::Range(0, 255));

  CLI::App* pClutch = m_pWheel->add_subcommand("clutch", "The clutch bite point");
  pClutch->require_subcommand(1);
  pClutch->fallthrough();
  PrivateCommand(pClutch, "get", "Read the bite point", FS_CLI_WHEEL_CLUTCH_GET);
  PrivateCommand(pClutch, "set", "Set the bite point (0 to 100)", FS_CLI_WHEEL_CLUTCH_SET)
      ->add_option("value", m_Value, "Bite point")
      ->required()
      ->check(CLI::Range(0, 100));

  // This command sits directly under "wheel" without a group. The bound of 255 matters because Run
  // narrows the number to uint8_t: 256 would turn into 0.
  PrivateCommand(m_pWheel, "mode", "Set the wheel mode (the firmware's number)",
                 FS_CLI_WHEEL_MODE_SET)
      ->add_option("mode", m_Value, "Mode")
      ->required()
      ->check(CLI::Range(0, 255));

  CLI::App* pCalibrate = PrivateCommand(m_pWheel, "calibrate", "Ask the base for a calibration",
                                        FS_CLI_WHEEL_CALIBRATE);
  // The two arguments are positional, so the order in which they are added is the order on the
  // command line: "calibrate shifter 2" gives the step 2.
  pCalibrate->add_option("what", m_Text, "centre, motor, motor-erase or shifter")
      ->required()
      ->check(CLI::IsMember({"centre", "motor", "motor-erase", "shifter"}));
  // The step is optional and stays 0 when it is left out. Run uses it for "shifter" only.
  pCalibrate->add_option("step", m_Value, "The shifter calibration step (0 to 254)")
      ->check(CLI::Range(0, 254));

  PrivateCommand(m_pWheel, "trigger", "Ask the base for the report of a sub-id (0: ordinary)",
                 FS_CLI_WHEEL_TRIGGER)
      ->add_option("subid", m_Value, "Sub-id")
      ->required()
      ->check(CLI::Range(0, 255));
}

// Every command that ends in an action is made here. The callback runs during parsing, long after
// this function has returned, so Action is captured by value.
CLI::App* FSCliWheel::PrivateCommand(CLI::App* pParent, const char* pName, const char* pHelp,
                                     FS_CLI_WHEEL_ACTION Action) {
  CLI::App* pCommand = pParent->add_subcommand(pName, pHelp);
  pCommand->callback([this, Action] { m_Action = Action; });
  // --index, --json and --hold may follow the command too.
  pCommand->fallthrough();
  return pCommand;
}

bool FSCliWheel::Parsed() const { return m_pWheel->parsed(); }

int FSCliWheel::Run(std::ostream& Out, std::ostream& Error) {
  int Index = -1;
  // Index receives the number of the base that was found, which the report needs when the user
  // gave none.
  IFSDevice* pDevice = FSCliDeviceFind(m_Index, &PrivateIsWheelBase, false, &Index);
  if (pDevice == nullptr) {
    Error << "raduvid-cli: no wheel base"
          << (m_Index >= 0 ? " at index " + std::to_string(m_Index) : std::string()) << "\n";
    return 1;
  }
  // A static_cast checks nothing at run time: this relies on the finder returning objects of this
  // class.
  auto* pCommon = static_cast<FSDeviceBaseCommon*>(pDevice);
  IFSCmdWheel* pCmd = nullptr;
  const int32_t Result =
      pDevice->QueryInterface(FS_INTERFACETYPE_WHEEL, reinterpret_cast<void**>(&pCmd));
  // From here on the device is held, so this early exit has to release it.
  if (Result != FS_ERROR_SUCCESS || pCmd == nullptr) {
    Error << "raduvid-cli: the wheel base has no wheel commands (" << Result << ")\n";
    pDevice->Release();
    return 1;
  }
  // There is a world only when the device runs on a simulated backend. Without one, SimDevice
  // stays -1 and the hardware path is taken further down.
  const std::shared_ptr<FSSimWorld> pWorld = FSSimulation::WorldOf(pCommon->BackendGet());
  const int SimDevice = pWorld ? PrivateSimDeviceGet(*pWorld, *pCommon) : -1;
  // Taken before the command is issued, so that writes made while the base was being opened are
  // not counted as the command's own.
  const uint64_t Since = pWorld ? pWorld->WriteLogCountGet() : 0;

  FSJson Report = FSJson::object();
  Report["index"] = Index;
  FS_WCHAR Name[512] = {};
  FSUtilCommon::GetDeviceNameByPID(pCommon->ProductIdGet(), Name);
  Report["deviceName"] = FSWideToUtf8(Name);
  Report["productId"] = FSCliHex(pCommon->ProductIdGet(), 4);
  FSJson Sent = FSJson::object();
  FSJson Read = FSJson::object();
  // Reports the command puts on the wire.
  size_t Writes = 1;
  // Each case fills either Sent or Read and corrects Writes where it is not one. The count decides
  // what the simulated rig waits for and whether the hardware path pauses at all, so a new case
  // must set it correctly.
  switch (m_Action) {
    case FS_CLI_WHEEL_RANGE_GET:
      Read["steeringRange"] = pCmd->GetWheelAngle();
      Writes = 0;
      break;
    case FS_CLI_WHEEL_RANGE_SET: {
      // The device makes every wheel command set as this class.
      const auto* pWheelCmd = static_cast<FSCmnCmdWheel*>(pCmd);
      pCmd->SetWheelAngle(m_Value);
      // Reports the value after clamping, with the request and the maximum beside it, so that the
      // user can see when the request was out of range.
      Sent["steeringRange"] = pWheelCmd->WheelAngleClamp(m_Value);
      Sent["asked"] = m_Value;
      Sent["maximum"] = pWheelCmd->MaxWheelAngleGet();
      break;
    }
    case FS_CLI_WHEEL_AUTOCENTER_GET:
      Read["autocenter"] = pCmd->IsAutocenter();
      Writes = 0;
      break;
    case FS_CLI_WHEEL_AUTOCENTER_SET:
      pCmd->SetAutocenter(m_Value != 0);
      Sent["autocenter"] = m_Value != 0;
      break;
    case FS_CLI_WHEEL_SWITCH_GET:
      Read["switchFunction"] = pCmd->GetMpsFunction();
      Writes = 0;
      break;
    case FS_CLI_WHEEL_SWITCH_SET:
      pCmd->SetMpsFunction(m_Value);
      Sent["switchFunction"] = m_Value;
      break;
    case FS_CLI_WHEEL_CLUTCH_GET:
      Read["clutchBitePoint"] = pCmd->GetClutchBitePoint();
      // Unlike the other reads, this one puts reports on the wire, so it has to be waited for like
      // a set command.
      Writes = 2;
      break;
    case FS_CLI_WHEEL_CLUTCH_SET:
      pCmd->SetClutchBitePoint(m_Value);
      Sent["clutchBitePoint"] = m_Value;
      Sent["reportTrigger"] = 2;
      Writes = 3;
      break;
    case FS_CLI_WHEEL_MODE_SET:
      pCmd->SetWheelMode(static_cast<uint8_t>(m_Value));
      Sent["wheelMode"] = m_Value;
      break;
    case FS_CLI_WHEEL_CALIBRATE:
      // The check on the argument lets just four words through, so the last branch can only mean
      // "shifter".
      if (m_Text == "centre")
        pCmd->CenterCalibrate();
      else if (m_Text == "motor")
        pCmd->MotorSensorCalibrate();
      else if (m_Text == "motor-erase")
        pCmd->MotorSensorCalibrationErase();
      else
        pCmd->ShifterCalibrate(static_cast<uint8_t>(m_Value));
      Sent["calibration"] = m_Text;
      if (m_Text == "shifter") Sent["step"] = m_Value;
      break;
    case FS_CLI_WHEEL_TRIGGER:
      pCmd->UsbReportTrigger(static_cast<uint8_t>(m_Value));
      Sent["reportTrigger"] = m_Value;
      break;
  }
  // An empty part is left out of the report altogether, which is why the text output asks with
  // contains before it prints one.
  if (!Sent.empty()) Report["sent"] = Sent;
  if (!Read.empty()) Report["read"] = Read;

  if (SimDevice >= 0) {
    // Waits until the log holds enough new writes of this device. With Since 12 and Writes 3,
    // three entries numbered 12 or higher end the wait; entries of other devices do not count.
    // With Writes 0 the condition holds at once. The result of the wait is not looked at: after a
    // timeout the state is shown as it is then.
    pWorld->WriteLogWait(
        [&](const FS_SIM_WRITE_LOG& Log) {
          size_t Found = 0;
          for (const FS_SIM_WRITE& Write : Log.Entries())
            if (Write.Sequence >= Since && Write.Device == SimDevice) ++Found;
          return Found >= Writes;
        },
        kSimWaitMilliseconds);
    const auto pModel = pWorld->ModelGet<FSSimDeviceModelWheelBase>(SimDevice);
    if (pModel) Report["wheelBaseShows"] = PrivateStateJson(pModel->VisibleStateGet());
  } else if (Writes > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(kHardwareSettleMilliseconds));
  }
  // The hold comes before the release and before any output, so the report appears only once the
  // time is over.
  if (m_HoldSeconds > 0)
    std::this_thread::sleep_for(std::chrono::duration<double>(m_HoldSeconds));
  // The command set is given up before the device it came from. Neither may be used after this
  // point; what follows prints from Report alone.
  pCmd->Destroy();
  pDevice->Release();

  if (m_bJson) {
    Out << Report.dump(2) << "\n";
    return 0;
  }
  Out << "Wheel base " << Index << ": " << Report["deviceName"].get<std::string>() << "  "
      << Report["productId"].get<std::string>() << "\n";
  if (Report.contains("sent")) Out << "Sent: " << PrivateItemsText(Report["sent"]) << "\n";
  if (Report.contains("read")) Out << "Read: " << PrivateItemsText(Report["read"]) << "\n";
  if (Report.contains("wheelBaseShows")) PrivateStateTextPrint(Out, Report["wheelBaseShows"]);
  return 0;
}
