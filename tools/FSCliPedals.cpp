/*
 * Registers the "pedals" command with its subcommands, then runs the parsed one against a single
 * device. Run finds the device, asks it for its peripheral interface and puts both into a hold
 * that gives them back on return. Setting commands report through Sent and reads through Answer,
 * which also supply the exit code. The two shifter reads can block, so they run on a thread that
 * shares a small state object with Run, and a timed wait decides whether to print or give up.
 */
#include "FSCliPedals.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "../commands/IFSCmdWheelPeripheral.h"
#include "../device/FSDeviceBaseCommon.h"
#include "FSCliDeviceFind.h"
#include "FSCliText.h"

namespace {

typedef nlohmann::ordered_json FSJson;

// One device and its pedal commands, given back when it ends.
class FSPeripheralHold {
 public:
  // Takes over the caller's device reference and the peripheral; neither may be given back
  // elsewhere afterwards.
  FSPeripheralHold(IFSDevice* pDevice, IFSCmdWheelPeripheral* pPeripheral)
      : m_pDevice(pDevice), m_pPeripheral(pPeripheral) {}
  ~FSPeripheralHold() { Release(); }
  // A copy would give the same two pointers back twice.
  FSPeripheralHold(const FSPeripheralHold&) = delete;
  FSPeripheralHold& operator=(const FSPeripheralHold&) = delete;

  IFSCmdWheelPeripheral* Get() const { return m_pPeripheral; }
  // Destroys the peripheral before releasing the device it came from. Clearing both pointers makes
  // a second call do nothing, which Run needs: after its early release the destructor calls this
  // again.
  void Release() {
    if (m_pPeripheral != nullptr) m_pPeripheral->Destroy();
    if (m_pDevice != nullptr) m_pDevice->Release();
    m_pPeripheral = nullptr;
    m_pDevice = nullptr;
  }

 private:
  IFSDevice* m_pDevice;
  IFSCmdWheelPeripheral* m_pPeripheral;
};

bool PrivateIsAddOn(FS_DEVICE_TYPE Kind) {
  return Kind == FS_DEVICE_TYPE_PEDALS || Kind == FS_DEVICE_TYPE_SHIFTER ||
         Kind == FS_DEVICE_TYPE_HANDBRAKE;
}

// What a shifter read gave, shared with the thread that reads: the read
// may outlive the wait.
struct FS_CLI_READ {
  // Guards the three flags below.
  std::mutex Mutex;
  std::condition_variable Done;
  bool bDone = false;
  // Whether the device call succeeded; bValue holds an answer only if it did.
  bool bRead = false;
  bool bValue = false;
};

// Answers true once bDone is set, false if the time runs out first. The predicate is tested before
// waiting, so a read that has already finished is seen at once, and a spurious wake-up doesn't
// pass for an answer.
bool PrivateReadWait(FS_CLI_READ& Read, uint32_t Milliseconds) {
  std::unique_lock<std::mutex> Lock(Read.Mutex);
  return Read.Done.wait_for(Lock, std::chrono::milliseconds(Milliseconds),
                            [&] { return Read.bDone; });
}

}  // namespace

// CLI11 keeps references to the members bound here and writes to them while parsing, so this
// object must stay in place until App has been parsed.
FSCliPedals::FSCliPedals(CLI::App& App)
    : m_Device(-1), m_bJson(false), m_Gain(0), m_Mode(0), m_Axis(0), m_Value(0), m_GearNumber(0) {
  m_pCommand = App.add_subcommand(
      "pedals", "Brake gain, calibration and shifter state of pedals, shifters and handbrakes");
  m_pCommand->require_subcommand(1);
  m_pCommand
      ->add_option("--device", m_Device,
                   "Index of the device, as \"list\" numbers them (default: the first pedals, "
                   "shifter or handbrake)")
      ->check(CLI::NonNegativeNumber);
  // Added to the reading subcommands alone, so the setting ones reject --json. They can share
  // m_bJson because exactly one subcommand is accepted per run.
  const auto Json = [this](CLI::App* pApp) {
    pApp->add_flag("--json", m_bJson, "Print JSON for scripts");
  };

  CLI::App* pBrake = m_pCommand->add_subcommand("brake-gain", "Read or set the brake gain");
  pBrake->require_subcommand(1);
  m_pBrakeGet = pBrake->add_subcommand("get", "Read the brake gain as the device answers it");
  Json(m_pBrakeGet);
  m_pBrakeSet = pBrake->add_subcommand("set", "Set the brake gain");
  m_pBrakeSet->add_option("gain", m_Gain, "Brake gain, 0 to 100")
      ->required()
      ->check(CLI::Range(0, 100));

  m_pCalibrationMode = m_pCommand->add_subcommand("calibration-mode", "Set the calibration mode");
  // The 0 to 255 ranges here and below match uint8_t, so the casts in Run lose nothing.
  m_pCalibrationMode->add_option("mode", m_Mode, "Calibration mode, 0 to 255")
      ->required()
      ->check(CLI::Range(0, 255));
  m_pAxis = m_pCommand->add_subcommand("calibrate-axis", "Send an axis calibration step");
  m_pAxis->add_option("axis", m_Axis, "Axis, 0 to 255")->required()->check(CLI::Range(0, 255));
  m_pAxis->add_option("value", m_Value, "Value, 0 to 255")->required()->check(CLI::Range(0, 255));
  m_pGear = m_pCommand->add_subcommand("calibrate-gear", "Calibrate a gear position");
  m_pGear->add_option("gear", m_GearNumber, "Gear, 0 to 255")
      ->required()
      ->check(CLI::Range(0, 255));

  m_pShifterMode =
      m_pCommand->add_subcommand("shifter-mode", "Read whether the shifter is in H-pattern mode");
  Json(m_pShifterMode);
  m_pShifterCalibration = m_pCommand->add_subcommand(
      "shifter-calibration", "Read whether the shifter needs calibrating");
  Json(m_pShifterCalibration);
}

bool FSCliPedals::ParsedGet() const { return m_pCommand->parsed(); }

int FSCliPedals::Run(std::ostream& Out, std::ostream& Error) const {
  int Index = -1;
  // The device of the index, whatever its kind, or the first add-on.
  IFSDevice* pDevice = FSCliDeviceFind(m_Device, &PrivateIsAddOn, true, &Index);
  if (pDevice == nullptr) {
    if (m_Device >= 0)
      Error << "raduvid-cli: no device at index " << m_Device << "\n";
    else
      Error << "raduvid-cli: no pedals, shifter or handbrake found\n";
    return 1;
  }
  // Built as text while the device is held, because the timeout message still needs it after the
  // device is given back.
  const std::string Where =
      "device " + std::to_string(Index) + ", " + FSCliKindName(FSCliDeviceKindGet(pDevice));
  IFSCmdWheelPeripheral* pPeripheral = nullptr;
  if (pDevice->QueryInterface(FS_INTERFACETYPE_WHEEL_PERIPHERAL,
                              reinterpret_cast<void**>(&pPeripheral)) != FS_ERROR_SUCCESS) {
    // The hold doesn't exist yet, so the reference is given back by hand.
    pDevice->Release();
    Error << "raduvid-cli: " << Where << " has no pedal commands\n";
    return 1;
  }
  FSPeripheralHold Hold(pDevice, pPeripheral);
  const auto Sent = [&](bool bDone, const std::string& What) {
    if (!bDone) {
      Error << "raduvid-cli: " << Where << " refused " << What << "\n";
      return 1;
    }
    Out << "Sent " << What << " to " << Where << "\n";
    return 0;
  };
  // A gain of 50 on device 0 gives an object with "device" 0 and "brakeGain" 50 under --json,
  // otherwise "Brake gain: 50" with the device in brackets.
  const auto Answer = [&](const char* pName, const FSJson& Value, const std::string& Text) {
    if (m_bJson)
      Out << FSJson({{"device", Index}, {pName, Value}}).dump(2) << "\n";
    else
      Out << Text << " (" << Where << ")\n";
    return 0;
  };

  if (m_pBrakeGet->parsed()) {
    const int32_t Gain = pPeripheral->BrakeGainGet();
    // -1 stands for no gain and must not be printed as a value.
    if (Gain == -1) {
      Error << "raduvid-cli: " << Where << " has no brake gain to read\n";
      return 1;
    }
    return Answer("brakeGain", Gain, "Brake gain: " + std::to_string(Gain));
  }
  if (m_pBrakeSet->parsed())
    return Sent(pPeripheral->BrakeGainSet(m_Gain), "brake gain " + std::to_string(m_Gain));
  if (m_pCalibrationMode->parsed())
    return Sent(pPeripheral->CalibrationModeSet(static_cast<uint8_t>(m_Mode)),
                "calibration mode " + std::to_string(m_Mode));
  if (m_pAxis->parsed())
    return Sent(pPeripheral->AxisCalibrate(static_cast<uint8_t>(m_Axis),
                                           static_cast<uint8_t>(m_Value)),
                "axis calibration " + std::to_string(m_Axis) + " " + std::to_string(m_Value));
  if (m_pGear->parsed())
    return Sent(pPeripheral->GearCalibrate(static_cast<uint8_t>(m_GearNumber)),
                "gear calibration " + std::to_string(m_GearNumber));

  // The shifter reads block until the device reports: they run on a thread
  // of their own, and a device that stays silent is given up.
  const bool bMode = m_pShifterMode->parsed();
  // The thread holds its own share, so the state outlives Run if the thread is detached. For the
  // same reason the lambda captures by value: a reference to a local of Run would dangle.
  const auto pRead = std::make_shared<FS_CLI_READ>();
  std::thread Reader([pRead, pPeripheral, bMode] {
    bool bValue = false;
    const bool bRead = bMode ? pPeripheral->IsShifterModeH(&bValue)
                             : pPeripheral->IsShifterCalibrationRequired(&bValue);
    // Locked only after the device call has returned. Holding the mutex during the read would keep
    // the waiting side from timing out, since wait_for must take it again before it returns.
    std::lock_guard<std::mutex> Lock(pRead->Mutex);
    pRead->bDone = true;
    pRead->bRead = bRead;
    pRead->bValue = bValue;
    pRead->Done.notify_all();
  });
  if (!PrivateReadWait(*pRead, FS_CLI_READ_TIMEOUT_MS)) {
    // Giving the device back closes its channel, which ends the read.
    Hold.Release();
    // A second wait with its own limit: the thread is joined if the read ends in time and detached
    // if not. One of the two has to happen, since destroying a joinable std::thread ends the
    // program.
    if (PrivateReadWait(*pRead, FSDeviceBaseCommon::FS_DEVICE_RELEASE_TIMEOUT_MS))
      Reader.join();
    else
      Reader.detach();
    Error << "raduvid-cli: " << Where << " sent no report within "
          << FS_CLI_READ_TIMEOUT_MS / 1000 << " s\n";
    return 1;
  }
  // bDone is set by now, so the thread has little left to do. After the join its results can be
  // read without the lock.
  Reader.join();
  if (!pRead->bRead) {
    Error << "raduvid-cli: " << Where << " could not be read\n";
    return 1;
  }
  if (bMode)
    return Answer("shifterModeH", pRead->bValue,
                  std::string("Shifter mode: ") + (pRead->bValue ? "H-pattern" : "sequential"));
  return Answer("shifterCalibrationRequired", pRead->bValue,
                std::string("Shifter calibration: ") +
                    (pRead->bValue ? "required" : "not required"));
}
