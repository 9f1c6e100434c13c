// raduvid-cli: drives the SDK from the command line, against real hardware
// or a simulated rig.
#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>
#include <string>

#include "../common/FSTrace.h"
#include "../platform/FSPlatform.h"
#include "../platform/sim/FSSimulation.h"
#include "FSCliDeviceInfo.h"
#include "FSCliDeviceList.h"
#include "FSCliPedals.h"
#include "FSCliWheel.h"

namespace {

// Chooses the backend before the first enumeration. Answers false with a
// message when the rig cannot be used.
bool PrivateBackendChoose(bool bSim, const std::string& RigFile) {
  if (bSim || !RigFile.empty()) {
    std::string Error;
    std::shared_ptr<FSSimWorld> pWorld =
        FSSimulation::WorldFromSetting(bSim ? "default" : RigFile, &Error);
    if (!pWorld) {
      std::cerr << "raduvid-cli: cannot load rig: " << Error << "\n";
      return false;
    }
    FSSimulation::Install(pWorld);
    // The mask is the chosen backend's: the rig's registry may turn tracing on.
    FSTraceMaskReload();
    return true;
  }
  FSPlatform::BackendGet();  // chooses the backend RADUVID_SIMULATION names
  const std::string SelectionError = FSPlatform::BackendSelectionErrorGet();
  if (!SelectionError.empty()) {
    std::cerr << "raduvid-cli: " << SelectionError << "\n";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App App{"raduvid-cli: find and drive Raduvid sim-racing devices"};
  App.require_subcommand(1);

  bool bSim = false;
  std::string RigFile;
  auto* pSimOption =
      App.add_flag("--sim", bSim, "Use the built-in simulated rig instead of the hardware");
  auto* pRigOption = App.add_option("--rig", RigFile, "Use the simulated rig of a JSON rig file")
                         ->check(CLI::ExistingFile);
  pSimOption->excludes(pRigOption);

  CLI::App* pList = App.add_subcommand("list", "List every recognised device");

  CLI::App* pInfo =
      App.add_subcommand("info", "Print the device information of one device or of all");
  int InfoIndex = -1;
  bool bJson = false;
  pInfo->add_option("index", InfoIndex, "Index of the device, as \"list\" numbers them (default: all)")
      ->check(CLI::NonNegativeNumber);
  pInfo->add_flag("--json", bJson, "Print JSON for scripts");

  const FSCliPedals Pedals(App);
  FSCliWheel Wheel(App);

  CLI11_PARSE(App, argc, argv);

  if (!PrivateBackendChoose(bSim, RigFile)) return 2;

  if (pList->parsed()) return FSCliDeviceListPrint(std::cout);
  if (pInfo->parsed()) return FSCliDeviceInfoPrint(std::cout, std::cerr, InfoIndex, bJson);
  if (Pedals.ParsedGet()) return Pedals.Run(std::cout, std::cerr);
  if (Wheel.Parsed()) return Wheel.Run(std::cout, std::cerr);
  return 1;
}
