/*
 * Checks the simulation fixture itself: what SetUp provides, how the trace mask filters lines, and
 * what TearDown leaves behind. The first two tests run inside the fixture. The last one drives a
 * fixture object by hand, because the state after TearDown cannot be seen from within that
 * fixture's own test body.
 */
#include "support/FSSimFixture.h"

#include <gtest/gtest.h>

#include "common/FSTrace.h"
#include "platform/FSPlatform.h"
#include "platform/sim/FSSimulation.h"

namespace {

typedef FSSimFixture FSSimFixtureTest;

TEST_F(FSSimFixtureTest, StartsWithAnEmptyWorldInUseAndTracingOff) {
  ASSERT_TRUE(m_pWorld);
  EXPECT_EQ(m_pWorld, FSSimulation::WorldInUse());
  EXPECT_EQ(0, m_pWorld->DeviceCountGet());
  EXPECT_EQ(0u, FSTraceMaskGet());
  FSTrace(FS_TRACE_FAILURE, "FSProbe::Run failed! %d\n", 1);
  EXPECT_TRUE(TraceLines().empty());
}

TEST_F(FSSimFixtureTest, TraceMaskSetLoadsTheMaskAndDropsTheBanner) {
  TraceMaskSet(FS_TRACE_FAILURE);
  EXPECT_EQ(static_cast<uint32_t>(FS_TRACE_FAILURE), FSTraceMaskGet());
  EXPECT_TRUE(TraceLines().empty());

  FSTrace(FS_TRACE_FAILURE, "FSProbe::Run failed! NULL == %s\n", "pDevice");
  FSTrace(FS_TRACE_FLOW, "FSProbe::Run >>\n");  // category not in the mask
  const auto Lines = TraceLines();
  ASSERT_EQ(1u, Lines.size());
  EXPECT_EQ("FSProbe::Run failed! NULL == pDevice\n", Lines[0]);
  EXPECT_TRUE(TraceContains("NULL == pDevice"));
  EXPECT_FALSE(TraceContains("FSProbe::Run >>"));

  TraceClear();
  EXPECT_TRUE(TraceLines().empty());
  TraceMaskSet(0);
  EXPECT_EQ(0u, FSTraceMaskGet());
}

// The fixture run by hand, to see what it leaves behind.
class FSSimFixtureProbe : public FSSimFixture {
 public:
  // TestBody is pure virtual in gtest, so it needs a body before a probe object can be created.
  void TestBody() override {}
  using FSSimFixture::m_pWorld;
  using FSSimFixture::SetUp;
  using FSSimFixture::TearDown;
  using FSSimFixture::TraceMaskSet;
};

TEST(FSSimFixtureLifetimeTest, TearDownRestoresTheOsBackendAndMaskZero) {
  FSSimFixtureProbe Probe;
  Probe.SetUp();
  // A nonzero mask and one device give TearDown something to undo and something to keep: the mask
  // has to return to 0, the device has to stay.
  Probe.TraceMaskSet(0x7);
  Probe.m_pWorld->DeviceAdd(0x0006);
  EXPECT_EQ(0x7u, FSTraceMaskGet());
  Probe.TearDown();
  EXPECT_EQ(0u, FSTraceMaskGet());
  EXPECT_EQ(&FSPlatform::OsBackend(), FSPlatform::BackendGet().get());
  EXPECT_EQ(nullptr, FSSimulation::WorldInUse());
  // The test's world is left as the test made it.
  EXPECT_EQ(1, Probe.m_pWorld->DeviceCountGet());
}

}  // namespace
