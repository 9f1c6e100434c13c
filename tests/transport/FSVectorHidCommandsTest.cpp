/*
 * Tests the first-in, first-out queue of 64-byte records: order and content across ring growth,
 * the event raised for a consumer, and the answer when memory runs out. Records are built from a
 * running number, so a removed record can be rebuilt and compared byte for byte. The memory case
 * swaps in a queue whose ring allocation throws once on demand, then checks the answer, the trace
 * and what is still queued. The event tests share one auto-reset event, made anew for each test by
 * the fixture.
 */
#include "transport/FSVectorHidCommands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>

#include "common/FSTrace.h"
#include "device/FSResult.h"
#include "platform/FSPlatformSync.h"
#include "support/FSSimFixture.h"

namespace {

// Fills the 64 bytes with a pattern that moves by 7 per number, then lays the number itself over
// bytes 1 to 4. The pattern alone repeats after 256 numbers, because 256 * 7 is a multiple of 256;
// the copied number keeps records 0 and 256 apart.
FS_HID_COMMAND Numbered(uint32_t Number) {
  FS_HID_COMMAND Command;
  for (int i = 0; i < 64; ++i) Command.u.Raw[i] = static_cast<uint8_t>(Number * 7 + i);
  std::memcpy(&Command.u.Raw[1], &Number, sizeof(Number));
  return Command;
}

// A queue whose next growth finds no memory, as the allocation itself
// would answer it.
class FSQueueGrowthFailing : public FSVectorHidCommands {
 public:
  bool m_bFailNext = false;

 protected:
  FS_HID_COMMAND* RingAllocate(size_t Capacity) override {
    if (m_bFailNext) {
      // Cleared before the throw, so one allocation fails and the next insert gets its ring again.
      m_bFailNext = false;
      throw std::bad_alloc();
    }
    return FSVectorHidCommands::RingAllocate(Capacity);
  }
};

class FSVectorHidCommandsTest : public FSSimFixture {
 protected:
  void SetUp() override {
    FSSimFixture::SetUp();
    m_hEvent = FSPlatformEventCreate(false, false);
  }
  void TearDown() override {
    FSPlatformHandleClose(m_hEvent);
    FSSimFixture::TearDown();
  }
  // Asking takes the signal away, since the event resets itself on a successful wait; a second
  // call answers false until something signals again.
  bool Signalled() { return FSPlatformWaitForSingleObject(m_hEvent, 0) == FS_SYS_WAIT_OBJECT_0; }

  FS_HANDLE m_hEvent = nullptr;
};

TEST_F(FSVectorHidCommandsTest, KeepsOrderAndEveryByteThroughGrowthAndWrapAround) {
  FSVectorHidCommands Queue;
  FS_HID_COMMAND Out;
  EXPECT_FALSE(Queue.CommandRemove(&Out));
  uint32_t Inserted = 0;
  uint32_t Removed = 0;
  // Rounds of uneven inserts and removes leave the ring wrapped each time it
  // has to grow.
  const struct {
    uint32_t Insert;
    uint32_t Remove;
  } kRounds[] = {{50, 30}, {100, 10}, {300, 200}, {1000, 1000}, {7, 217}};
  // The counts left after the rounds are 20, 110, 210, 210 and 0, with 1457 records in and out in
  // total.
  for (const auto& Round : kRounds) {
    for (uint32_t i = 0; i < Round.Insert; ++i) EXPECT_EQ(0, Queue.CommandInsert(Numbered(Inserted++)));
    for (uint32_t i = 0; i < Round.Remove; ++i) {
      ASSERT_TRUE(Queue.CommandRemove(&Out));
      const FS_HID_COMMAND Expected = Numbered(Removed++);
      ASSERT_EQ(0, std::memcmp(&Expected, &Out, sizeof(Out))) << "record " << Removed - 1;
    }
    EXPECT_EQ(Inserted - Removed, Queue.CommandCountGet());
  }
  EXPECT_EQ(Inserted, Removed);
  EXPECT_FALSE(Queue.CommandRemove(&Out));
}

TEST_F(FSVectorHidCommandsTest, IdenticalRecordsAreKeptApart) {
  FSVectorHidCommands Queue;
  const FS_HID_COMMAND Same = Numbered(5);
  for (int i = 0; i < 10; ++i) Queue.CommandInsert(Same);
  EXPECT_EQ(10u, Queue.CommandCountGet());
  FS_HID_COMMAND Out;
  int Count = 0;
  while (Queue.CommandRemove(&Out)) ++Count;
  EXPECT_EQ(10, Count);
}

TEST_F(FSVectorHidCommandsTest, RegisteredEventIsSignalledWhenARecordArrives) {
  FSVectorHidCommands Queue;
  Queue.EventNotifySet(m_hEvent);
  EXPECT_FALSE(Signalled());  // nothing queued, nothing signalled
  Queue.CommandInsert(Numbered(1));
  EXPECT_TRUE(Signalled());
  FS_HID_COMMAND Out;
  EXPECT_TRUE(Queue.CommandRemove(&Out));
  Queue.CommandInsert(Numbered(2));
  EXPECT_TRUE(Signalled());
}

TEST_F(FSVectorHidCommandsTest, RecordsQueuedBeforeRegistrationSignalTheNewEvent) {
  FSVectorHidCommands Queue;
  // No consumer yet: inserts signal nothing and lose nothing.
  Queue.CommandInsert(Numbered(1));
  Queue.CommandInsert(Numbered(2));
  Queue.EventNotifySet(m_hEvent);
  EXPECT_TRUE(Signalled());
  // Unusable events are ignored.
  Queue.EventNotifySet(nullptr);
  Queue.CommandInsert(Numbered(3));
  Queue.EventNotifySet(FS_SYS_INVALID_HANDLE_VALUE);
  // Record 3 came after nullptr was registered and did not raise m_hEvent: a null event ends the
  // earlier registration, while the record is still queued.
  EXPECT_FALSE(Signalled());
  EXPECT_EQ(3u, Queue.CommandCountGet());
}

TEST_F(FSVectorHidCommandsTest, DestructionFreesQueuedRecordsAndIsTraced) {
  TraceMaskSet(FS_TRACE_FAILURE);
  {
    FSVectorHidCommands Queue;
    for (uint32_t i = 0; i < 500; ++i) Queue.CommandInsert(Numbered(i));
  }
  // The leak checker of the sanitizer build sees the rest.
  EXPECT_EQ(std::vector<std::string>{"FSVectorHidCommands::~FSVectorHidCommands\n"}, TraceLines());
}

TEST_F(FSVectorHidCommandsTest, GrowthWithoutMemoryAnswersOutOfMemoryAndKeepsWhatWasQueued) {
  TraceMaskSet(FS_TRACE_FAILURE);
  const struct {
    const char* pCase;
    uint32_t Queued;  // records queued before the growth that fails
  } kCases[] = {{"the first ring", 0}, {"a full ring that would double", 64}};
  for (const auto& Case : kCases) {
    TraceClear();
    FSQueueGrowthFailing Queue;
    Queue.EventNotifySet(m_hEvent);
    for (uint32_t i = 0; i < Case.Queued; ++i) ASSERT_EQ(0, Queue.CommandInsert(Numbered(i)));
    FSPlatformEventReset(m_hEvent);

    Queue.m_bFailNext = true;
    EXPECT_EQ(FS_ERROR_OUT_OF_MEMORY, Queue.CommandInsert(Numbered(1000))) << Case.pCase;
    EXPECT_EQ(std::vector<std::string>{"FSVectorHidCommands::CommandInsert failed! No Memory!\n"},
              TraceLines())
        << Case.pCase;
    EXPECT_EQ(Case.Queued, Queue.CommandCountGet()) << Case.pCase;
    // Checked for the empty queue only; with 64 records kept, the test leaves open whether the
    // failed insert signals.
    if (Case.Queued == 0) {
      EXPECT_FALSE(Signalled()) << Case.pCase;  // nothing to wake for
    }

    // Memory again: the next record queues behind the ones kept.
    EXPECT_EQ(0, Queue.CommandInsert(Numbered(1001))) << Case.pCase;
    FS_HID_COMMAND Out;
    for (uint32_t i = 0; i < Case.Queued; ++i) {
      ASSERT_TRUE(Queue.CommandRemove(&Out)) << Case.pCase;
      const FS_HID_COMMAND Expected = Numbered(i);
      ASSERT_EQ(0, std::memcmp(&Expected, &Out, sizeof(Out))) << Case.pCase << " record " << i;
    }
    // Record 1000 must not turn up here: the refused insert left nothing behind, so 1001 follows
    // directly on the kept ones.
    ASSERT_TRUE(Queue.CommandRemove(&Out)) << Case.pCase;
    const FS_HID_COMMAND Next = Numbered(1001);
    EXPECT_EQ(0, std::memcmp(&Next, &Out, sizeof(Out))) << Case.pCase;
    EXPECT_FALSE(Queue.CommandRemove(&Out)) << Case.pCase;
  }
}

}  // namespace
