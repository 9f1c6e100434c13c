// A host that loads the shared library, in a program of its own so that
// nothing of the library has run before its first call: the library does
// no work while it loads. The setting RADUVID_SIMULATION is set only after
// load; a backend chosen at load (to read the trace mask there) would not
// have seen it, and the mask would not be the rig's.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/FSTrace.h"
#include "platform/sim/FSSimWorld.h"
#include "platform/sim/FSSimulation.h"

namespace {

void PrivateSettingSet(const char* pName, const std::string& Value) {
#if defined(_WIN32)
  _putenv_s(pName, Value.c_str());
#else
  setenv(pName, Value.c_str(), 1);
#endif
}

TEST(FSTraceLoadTest, BackendAndMaskAreChosenAtTheFirstTraceWithTheBannerBeforeIt) {
  const std::filesystem::path Rig =
      std::filesystem::temp_directory_path() /
      ("raduvid-trace-load-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + ".json");
  {
    std::ofstream File(Rig);
    File << R"({"devices": [], "registry": {"SOFTWARE\\Raduvid Rezev AG": {"DebugLevelUnifiedSdk": 1}}})";
  }
  PrivateSettingSet("RADUVID_SIMULATION", Rig.string());

  FSTrace(FS_TRACE_FAILURE, "first traced line\n");
  FSTrace(FS_TRACE_FLOW, "masked line\n");
  std::filesystem::remove(Rig);

  const std::shared_ptr<FSSimWorld> pWorld = FSSimulation::WorldInUse();
  ASSERT_NE(nullptr, pWorld) << "the backend was chosen before the host's first call";
  EXPECT_EQ(static_cast<uint32_t>(FS_TRACE_FAILURE), FSTraceMaskGet());
  const std::vector<std::string> Lines = pWorld->DebugLinesGet();
  ASSERT_EQ(5u, Lines.size());
  EXPECT_EQ("| RADUVID SDK-FFB Base\n", Lines[1]);
  EXPECT_EQ("first traced line\n", Lines[4]);
}

}  // namespace
