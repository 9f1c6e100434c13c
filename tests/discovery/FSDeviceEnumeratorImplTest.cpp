/*
 * Checks that an enumerator stays with the simulated world that was installed when it was
 * constructed, by installing a second world between construction and search and comparing link,
 * backend and handles with the first.
 */
#include "discovery/FSDeviceEnumeratorImpl.h"

#include <gtest/gtest.h>

#include <memory>

#include "device/FSDeviceBaseCommon.h"
#include "platform/sim/FSSimWorld.h"
#include "platform/sim/FSSimulation.h"
#include "support/FSSimFixture.h"

namespace {

typedef FSSimFixture FSDeviceEnumeratorImplTest;

TEST_F(FSDeviceEnumeratorImplTest,
       ASearchBegunOnOneWorldBuildsItsDevicesThereAfterAnotherIsInstalled) {
  const int Pedals = m_pWorld->DeviceAdd(0x183B);
  auto pOther = std::make_shared<FSSimWorld>();
  pOther->DebugEchoSet(false);
  pOther->DeviceAdd(0x0006);

  IFSDevice* pDevice = nullptr;
  {
    // The constructor opens the device set, so it has to run before the other world is installed.
    FSDeviceEnumeratorImpl Enumerator;
    EXPECT_EQ(1, m_pWorld->DeviceSetsOpenCountGet());
    FSSimulation::Install(pOther);
    FSWString Link;
    ASSERT_TRUE(Enumerator._GetInstance(0, Link, &pDevice));
    EXPECT_EQ(m_pWorld->InterfacePathGet(Pedals, 1), Link);
  }
  // The set was made and destroyed on the first world; the other saw none.
  EXPECT_EQ(0, m_pWorld->DeviceSetsOpenCountGet());
  EXPECT_EQ(0, pOther->DeviceSetsOpenCountGet());

  auto* pCommon = dynamic_cast<FSDeviceBaseCommon*>(pDevice);
  ASSERT_NE(nullptr, pCommon);
  EXPECT_EQ(0x183B, pCommon->ProductIdGet());
  EXPECT_EQ(m_pWorld, FSSimulation::WorldOf(pCommon->BackendGet()));
  EXPECT_EQ(1, m_pWorld->HandlesOpenCountGet(Pedals));
  EXPECT_TRUE(pOther->OpenLogGet().empty());
  // The device holds its one handle beyond the enumerator's life, until this release.
  pDevice->Release();
  EXPECT_EQ(0, m_pWorld->HandlesOpenCountGet());
}

}  // namespace
