/*
 * Checks that a simulated world, once installed, is what the platform interface reaches, and that
 * it can be exchanged and taken out again. The fixture installs its world before each test. The
 * first test acts through the backend's registry, device sets, file I/O and debug output and looks
 * for the effect in the world itself. The second swaps worlds, goes back to the OS backend, and
 * installs a backend built by hand.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/FSPlatform.h"
#include "platform/FSWideString.h"
#include "platform/sim/FSSimWorld.h"
#include "platform/sim/FSSimulation.h"
#include "support/FSSimFixture.h"

namespace {

// Returns a temporary, so the c_str() of a result holds only until the end of the statement that
// calls it.
FSWString W(const std::string& Text) { return FSWideFromUtf8(Text); }

typedef FSSimFixture FSSimBackendTest;

TEST_F(FSSimBackendTest, InstalledWorldAnswersEverySeamFacility) {
  const std::shared_ptr<IFSPlatformBackend> pBackend = FSPlatform::BackendGet();
  EXPECT_STREQ("simulator", pBackend->Name());
  EXPECT_EQ(m_pWorld, FSSimulation::WorldInUse());
  const int Base = m_pWorld->DeviceAdd(0x0006);

  // Registry: one store seen from both sides.
  EXPECT_EQ(static_cast<IFSPlatformRegistry*>(&m_pWorld->Registry()), &pBackend->Registry());
  FS_HKEY hKey = nullptr;
  ASSERT_EQ(FS_SYS_ERROR_SUCCESS,
            pBackend->Registry().KeyOpen(FS_SYS_HKEY_LOCAL_MACHINE,
                                         m_pWorld->HardwareKeyPathGet(Base).c_str(), 0,
                                         FS_SYS_KEY_ALL_ACCESS, &hKey));
  const uint32_t Value = 15;
  // Written through the backend and read back from the world below, which shows that both sides
  // work on the same data.
  EXPECT_EQ(FS_SYS_ERROR_SUCCESS, pBackend->Registry().ValueSet(hKey, W("WheelType").c_str(),
                                                                FS_SYS_REG_DWORD, &Value, 4));
  pBackend->Registry().KeyClose(hKey);
  uint32_t Read = 0;
  EXPECT_TRUE(m_pWorld->HardwareDwordGet(Base, W("WheelType"), &Read));
  EXPECT_EQ(15u, Read);

  // Device sets and I/O.
  FS_GUID Hid = {};
  pBackend->DeviceSet().HidGuidGet(&Hid);
  FS_HANDLE hSet = pBackend->DeviceSet().ClassDevsGet(
      &Hid, nullptr, FS_SYS_DIGCF_PRESENT | FS_SYS_DIGCF_DEVICEINTERFACE);
  // Counted while the set is still open; the set is destroyed right after.
  EXPECT_EQ(1, m_pWorld->DeviceSetsOpenCountGet());
  EXPECT_TRUE(pBackend->DeviceSet().DeviceInfoListDestroy(hSet));
  FS_HANDLE hFile = pBackend->FileIo().FileCreate(
      m_pWorld->InterfacePathGet(Base, 1).c_str(), FS_SYS_GENERIC_READ | FS_SYS_GENERIC_WRITE,
      FS_SYS_FILE_SHARE_READ | FS_SYS_FILE_SHARE_WRITE, FS_SYS_OPEN_EXISTING, 0);
  ASSERT_NE(FS_SYS_INVALID_HANDLE_VALUE, hFile);
  const uint8_t Report[8] = {0x01, 0x02};
  uint32_t Written = 0;
  EXPECT_TRUE(pBackend->FileIo().FileWrite(hFile, Report, 8, &Written));
  EXPECT_TRUE(pBackend->FileIo().FileClose(hFile));
  // The one write is found under the device and interface whose path was opened, and it stays in
  // the log after the handle is closed.
  EXPECT_EQ(1u, m_pWorld->WriteLogGet(Base, 1).size());

  // Debug output.
  pBackend->DebugOutput().DebugStringWrite(FS_WTEXT("through the seam\n"));
  EXPECT_TRUE(TraceContains("through the seam"));
}

TEST_F(FSSimBackendTest, WorldsReplaceEachOtherAndTheOsBackendComesBack) {
  auto pOther = std::make_shared<FSSimWorld>();
  pOther->DebugEchoSet(false);
  FSSimulation::Install(pOther);
  EXPECT_EQ(pOther, FSSimulation::WorldInUse());
  FSPlatform::BackendGet()->DebugOutput().DebugStringWrite(FS_WTEXT("other"));
  // The line landed in the new world only. The fixture's own trace, checked next, stays empty, so
  // the world replaced no longer receives output.
  EXPECT_EQ(1u, pOther->DebugLinesGet().size());
  EXPECT_TRUE(TraceLines().empty());

  FSSimulation::Install(nullptr);
  EXPECT_EQ(nullptr, FSSimulation::WorldInUse());
  EXPECT_STRNE("simulator", FSPlatform::BackendGet()->Name());
  // Taking the world out brings back the OS backend object itself, not merely another one that is
  // not the simulator.
  EXPECT_EQ(&FSPlatform::OsBackend(), FSPlatform::BackendGet().get());
  // Without a world there is nothing to build a backend on, so the result is null.
  EXPECT_EQ(nullptr, FSSimulation::BackendCreate(nullptr));

  // Only builds the backend; nothing is in use until it is installed below. Installed directly
  // through FSPlatform, it is still recognised as the simulator's, and its world is found.
  std::shared_ptr<IFSPlatformBackend> pBackend = FSSimulation::BackendCreate(m_pWorld);
  ASSERT_TRUE(pBackend);
  EXPECT_EQ(static_cast<IFSPlatformRegistry*>(&m_pWorld->Registry()), &pBackend->Registry());
  EXPECT_EQ(&m_pWorld->DeviceSet(), &pBackend->DeviceSet());
  EXPECT_EQ(&m_pWorld->FileIo(), &pBackend->FileIo());
  FSPlatform::BackendInstall(pBackend);
  EXPECT_EQ(m_pWorld, FSSimulation::WorldInUse());
}

}  // namespace
