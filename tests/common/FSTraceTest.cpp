/*
 * Runs tracing against a simulated world: the mask comes from a registry value, FSTrace filters
 * messages by category, and the lines that pass are read back from the world's debug output. Two
 * tests let threads trace while the main thread replaces the backend or reloads the mask, then
 * check that each tracer's numbers arrive without a gap or a repeat. The last tests cover the time
 * stamp and sleep functions, first on a clock moved by hand and then without the fixture.
 */
#include "common/FSTrace.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/sim/FSSimWorld.h"
#include "platform/sim/FSSimulation.h"
#include "support/FSSimFixture.h"

namespace {

const FSWString kKey = FS_WTEXT("SOFTWARE\\Raduvid Rezev AG");
const FSWString kValue = FS_WTEXT("DebugLevelUnifiedSdk");

class FSTraceTest : public FSSimFixture {
 protected:
  // Writes one message per category and answers the categories that came out.
  std::vector<uint32_t> PrivateCategoriesWritten() {
    // Single bits and combinations of them. The mask cases below expect a message to come out as
    // soon as its category shares one bit with the mask.
    static const uint32_t kCategories[] = {0x1,     0x2,     0x4,     0x10,    0x21,    0x40,
                                           0x20000, 0x20001, 0x20002, 0x40000, 0x40001, 0x40002};
    TraceClear();
    for (uint32_t Category : kCategories) FSTrace(Category, "category 0x%x\n", Category);
    std::vector<uint32_t> Written;
    // "category " is 9 characters long, so the rest of the line starts at the number; stoul in
    // base 16 accepts the 0x and stops at the line feed.
    for (const std::string& Line : TraceLines())
      Written.push_back(static_cast<uint32_t>(std::stoul(Line.substr(9), nullptr, 16)));
    return Written;
  }
};

TEST_F(FSTraceTest, NoKeyOrNoValueMeansMaskZeroAndNoOutputAtAll) {
  EXPECT_EQ(0u, FSTraceMaskReload());
  // Now the key exists but holds only a value of another name, the second way to have no mask.
  m_pWorld->Registry().DwordWrite(FS_SYS_HKEY_LOCAL_MACHINE, kKey, FS_WTEXT("Other"), 1);
  EXPECT_EQ(0u, FSTraceMaskReload());
  EXPECT_TRUE(TraceLines().empty());  // no banner
  EXPECT_TRUE(PrivateCategoriesWritten().empty());
}

TEST_F(FSTraceTest, NonZeroMaskWritesTheBannerAsFourStrings) {
  m_pWorld->Registry().DwordWrite(FS_SYS_HKEY_LOCAL_MACHINE, kKey, kValue, 0x20000);
  EXPECT_EQ(0x20000u, FSTraceMaskReload());
  const std::vector<std::string> Lines = TraceLines();
  ASSERT_EQ(4u, Lines.size());
  const std::string Rule = "+" + std::string(56, '-') + "~\n";
  EXPECT_EQ(Rule, Lines[0]);
  EXPECT_EQ("| RADUVID SDK-FFB Base\n", Lines[1]);
  // A find result of 0 means the line starts with this text. What follows is left open, apart from
  // the closing line feed.
  EXPECT_EQ(0u, Lines[2].find("| Version: 3.3  Built: ")) << Lines[2];
  EXPECT_EQ('\n', Lines[2].back());
  EXPECT_EQ(Rule, Lines[3]);
}

TEST_F(FSTraceTest, MaskSelectsCategories) {
  const struct {
    uint32_t Mask;
    // Listed in the order of kCategories, since the vectors are compared position by position.
    // Mask 0x2 lets 0x20002 out because they share bit 0x2, but not 0x21, as 0x21 & 0x2 is 0.
    std::vector<uint32_t> Written;
  } kCases[] = {
      // Every failure, the tuning menu's, telemetry's and the input wait's included.
      {0x1, {0x1, 0x21, 0x20001, 0x40001}},
      // Everything of the tuning menu and nothing else.
      {0x20000, {0x20000, 0x20001, 0x20002}},
      {0x40000, {0x40000, 0x40001, 0x40002}},
      {0x2, {0x2, 0x20002, 0x40002}},
      {0x40, {0x40}},
  };
  for (const auto& Case : kCases) {
    TraceMaskSet(Case.Mask);
    EXPECT_EQ(Case.Written, PrivateCategoriesWritten()) << "mask 0x" << std::hex << Case.Mask;
  }
}

TEST_F(FSTraceTest, ValueTypeIsNotTested) {
  FS_REGISTRY_VALUE Value;
  Value.Type = FS_SYS_REG_BINARY;
  // Read as a little-endian 32-bit number these four bytes are 0x00020001, so the mask must come
  // out as if the value had been stored as a DWORD.
  Value.Data = {0x01, 0x00, 0x02, 0x00};
  m_pWorld->Registry().ValueWrite(FS_SYS_HKEY_LOCAL_MACHINE, kKey, kValue, Value);
  EXPECT_EQ(0x20001u, FSTraceMaskReload());
}

TEST_F(FSTraceTest, LongMessageIsCutTo1023Characters) {
  TraceMaskSet(0x1);
  const std::string Long(2000, 'x');
  FSTrace(0x1, "%s", Long.c_str());
  const std::vector<std::string> Lines = TraceLines();
  ASSERT_EQ(1u, Lines.size());
  // The cut text stands alone: no line feed or mark is added, and the other 977 characters do not
  // follow as a second line.
  EXPECT_EQ(std::string(1023, 'x'), Lines[0]);
}

TEST_F(FSTraceTest, MessageIsWrittenAsItIs) {
  TraceMaskSet(0x1);
  FSTrace(0x1, "FSDeviceWheel::GetDeviceInfo %s %d", "NULL == m_pICmdWheelConfig", -6);
  FSTrace(0x1, "no line feed");
  // Nothing is put before or after the formatted text, so a caller who wants a line end has to
  // write it in the format.
  EXPECT_EQ((std::vector<std::string>{"FSDeviceWheel::GetDeviceInfo NULL == m_pICmdWheelConfig -6",
                                      "no line feed"}),
            TraceLines());
}

TEST_F(FSTraceTest, EachLineGoesWholeToTheBackendInUseAtItsCall) {
  TraceMaskSet(0x1);
  constexpr int kTracers = 4;
  constexpr int kLines = 300;
  constexpr int kInstalls = 50;
  // The worlds outlive the test's installs; their backends do not: a line
  // traced while its backend is replaced still lands whole.
  std::vector<std::shared_ptr<FSSimWorld>> Worlds{m_pWorld};
  std::vector<std::thread> Tracers;
  for (int t = 0; t < kTracers; ++t) {
    Tracers.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) FSTrace(0x1, "tracer %d line %d\n", t, i);
    });
  }
  // Only the main thread touches Worlds while the tracers run, so the vector needs no lock. No
  // mask is set for the new worlds: the one loaded above must stay in force across the installs.
  for (int i = 0; i < kInstalls; ++i) {
    Worlds.push_back(std::make_shared<FSSimWorld>());
    Worlds.back()->DebugEchoSet(false);
    FSSimulation::Install(Worlds.back());
  }
  for (std::thread& Tracer : Tracers) Tracer.join();

  // Every line once, in one world, and each tracer's lines in their order
  // across the worlds in the order they were installed.
  std::vector<int> Next(kTracers, 0);
  for (const auto& pWorld : Worlds) {
    for (const std::string& Line : pWorld->DebugLinesGet()) {
      int Tracer = -1, Number = -1;
      ASSERT_EQ(2, std::sscanf(Line.c_str(), "tracer %d line %d", &Tracer, &Number)) << Line;
      ASSERT_TRUE(Tracer >= 0 && Tracer < kTracers) << Line;
      EXPECT_EQ(Next[static_cast<size_t>(Tracer)]++, Number) << Line;
    }
  }
  // Lines lost at a tracer's end leave no gap to notice above, only a count below kLines.
  for (int t = 0; t < kTracers; ++t) EXPECT_EQ(kLines, Next[static_cast<size_t>(t)]) << t;
}

TEST_F(FSTraceTest, ReloadBesideTracingThreadsNeverDropsALineOfACategoryKeptOn) {
  TraceMaskSet(FS_TRACE_FAILURE);
  constexpr int kTracers = 4;
  constexpr int kLines = 400;
  constexpr int kReloads = 100;
  // Tracers start together with the reloads; the failure bit is on in every
  // mask the reloads load, the flow bit in every other one.
  std::atomic<int> Ready{0};
  std::vector<std::thread> Tracers;
  for (int t = 0; t < kTracers; ++t) {
    Tracers.emplace_back([&Ready, t] {
      ++Ready;
      while (Ready.load() <= kTracers) std::this_thread::yield();
      for (int i = 0; i < kLines; ++i) {
        FSTrace(FS_TRACE_FAILURE, "tracer %d failure %d\n", t, i);
        FSTrace(FS_TRACE_FLOW, "tracer %d flow %d\n", t, i);
      }
    });
  }
  while (Ready.load() < kTracers) std::this_thread::yield();
  // The tracers bring Ready to 4, which still holds them in their loop; this increment makes it 5
  // and frees them all together.
  ++Ready;
  for (int i = 0; i < kReloads; ++i) {
    const uint32_t Mask = FS_TRACE_FAILURE | (i % 2 == 0 ? static_cast<uint32_t>(FS_TRACE_FLOW) : 0u);
    // The value has to be in the registry before the reload, which takes the mask from there.
    m_pWorld->Registry().DwordWrite(FS_SYS_HKEY_LOCAL_MACHINE, kKey, kValue, Mask);
    EXPECT_EQ(Mask, FSTraceMaskReload());
  }
  for (std::thread& Tracer : Tracers) Tracer.join();

  std::vector<int> Next(kTracers, 0);
  for (const std::string& Line : TraceLines()) {
    int Tracer = -1, Number = -1;
    // Skips the banner lines that reloads write and the flow lines: "tracer 2 flow 7" yields one
    // number, not two. Flow lines are not counted, as their number depends on when the reloads
    // fall.
    if (std::sscanf(Line.c_str(), "tracer %d failure %d", &Tracer, &Number) != 2) continue;
    ASSERT_TRUE(Tracer >= 0 && Tracer < kTracers) << Line;
    EXPECT_EQ(Next[static_cast<size_t>(Tracer)]++, Number) << Line;
  }
  for (int t = 0; t < kTracers; ++t) EXPECT_EQ(kLines, Next[static_cast<size_t>(t)]) << t;
}

typedef FSSimFixture FSTraceManualClockTest;

TEST_F(FSTraceManualClockTest, TimeStampAndSleepFollowTheWorldsManualClock) {
  FSSimClock& Clock = m_pWorld->Clock();
  Clock.ManualSet(true);
  // Onto a whole tick, so that the steps below land where they are meant to.
  ASSERT_TRUE(Clock.AdvanceMicroseconds((1000 - Clock.MicrosecondsGet() % 1000) % 1000));
  // The step just made is 322 when the clock stands at 5678 microseconds and 0 when it is already
  // on a tick, so Start is a multiple of 1000.
  const uint64_t Start = TimeStampMicrosecondsGet();
  EXPECT_EQ(Clock.MicrosecondsGet(), Start);
  EXPECT_EQ(Clock.TickCountGet() * 1000, Start);
  ASSERT_TRUE(Clock.AdvanceMicroseconds(999));
  EXPECT_EQ(Start, TimeStampMicrosecondsGet());  // a whole tick has not passed
  ASSERT_TRUE(Clock.AdvanceMilliseconds(1234));
  // The clock is now 1234999 microseconds past Start; the stamp drops the unfinished tick of 999.
  EXPECT_EQ(Start + 1234000, TimeStampMicrosecondsGet());

  std::atomic<bool> bSlept{false};
  std::thread Sleeper([&] {
    SleepMilliseconds(20);
    bSlept = true;
  });
  // The clock may move only once the sleeper is blocked. Otherwise its 20 milliseconds could begin
  // at a later time, the 19 + 1 below would not wake it, and the join would hang.
  ASSERT_TRUE(Clock.BlockedWait(1, 10000));
  ASSERT_TRUE(Clock.AdvanceMilliseconds(19));
  EXPECT_FALSE(bSlept.load());
  EXPECT_EQ(1u, Clock.BlockedCountGet());
  ASSERT_TRUE(Clock.AdvanceMilliseconds(1));
  Sleeper.join();
  EXPECT_TRUE(bSlept.load());
  // 1234 + 19 + 1 milliseconds have passed since Start, and the 999 microseconds are still not a
  // whole tick.
  EXPECT_EQ(Start + 1254000, TimeStampMicrosecondsGet());
}

TEST(FSTraceClockTest, MicrosecondsAreMillisecondTicks) {
  const uint64_t Before = TimeStampMicrosecondsGet();
  uint64_t After = Before;
  // The tick count may move in steps of several milliseconds.
  for (int i = 0; i < 1000 && After == Before; ++i) {
    // The bounded number of tries makes a clock that stands still fail the last check instead of
    // looping forever.
    SleepMilliseconds(1);
    After = TimeStampMicrosecondsGet();
  }
  EXPECT_EQ(0u, Before % 1000);
  EXPECT_EQ(0u, After % 1000);
  EXPECT_GT(After, Before);
}

}  // namespace
