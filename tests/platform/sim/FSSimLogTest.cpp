/*
 * Checks a bounded log that numbers its entries from 0 in order of arrival and drops the oldest
 * when full. Filled appends values of ten times the index; Sequences pulls the numbers out and
 * checks that relation on the way, so a number paired with the wrong payload fails too. The tests
 * cover reading from a number on, shrinking and clearing.
 */
#include "platform/sim/FSSimLog.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct FSEntry {
  uint64_t Sequence = 0;
  int Value = 0;
};

FSSimLog<FSEntry> Filled(size_t Capacity, int Count) {
  FSSimLog<FSEntry> Log(Capacity);
  for (int i = 0; i < Count; ++i) {
    FSEntry Entry;
    Entry.Sequence = 999;  // the log numbers its entries itself
    Entry.Value = i * 10;
    Log.Append(Entry);
  }
  return Log;
}

std::vector<uint64_t> Sequences(const std::vector<FSEntry>& Entries) {
  std::vector<uint64_t> Out;
  for (const FSEntry& Entry : Entries) {
    // Fails if the log keeps the 999 that Filled put in, or renumbers after dropping: the fifth
    // append has to read 4 with value 40.
    EXPECT_EQ(static_cast<int>(Entry.Sequence) * 10, Entry.Value);
    Out.push_back(Entry.Sequence);
  }
  return Out;
}

TEST(FSSimLogTest, KeepsTheNewestEntriesAndCountsEveryOne) {
  const FSSimLog<FSEntry> Log = Filled(3, 5);
  EXPECT_EQ(5u, Log.CountGet());
  EXPECT_EQ((std::vector<uint64_t>{2, 3, 4}), Sequences(Log.All()));
  EXPECT_EQ(3u, Log.Entries().size());
}

TEST(FSSimLogTest, SinceGivesWhatCameFromASequenceNumberOn) {
  const FSSimLog<FSEntry> Log = Filled(3, 5);
  const struct {
    uint64_t Sequence;
    std::vector<uint64_t> Expected;
  } kCases[] = {
      {0, {2, 3, 4}},  // dropped: from the oldest kept on
      {2, {2, 3, 4}},
      {3, {3, 4}},
      {4, {4}},
      {5, {}},  // nothing yet
      {77, {}},
  };
  for (const auto& Case : kCases)
    EXPECT_EQ(Case.Expected, Sequences(Log.Since(Case.Sequence))) << Case.Sequence;
  EXPECT_TRUE(FSSimLog<FSEntry>().Since(0).empty());
}

TEST(FSSimLogTest, CapacityChangesAndClearStartsTheNumberingAgain) {
  FSSimLog<FSEntry> Log = Filled(FS_SIM_LOG_UNBOUNDED, 10000);
  EXPECT_EQ(10000u, Log.Entries().size());
  Log.CapacitySet(2);  // the oldest go at once
  EXPECT_EQ((std::vector<uint64_t>{9998, 9999}), Sequences(Log.All()));
  // Unlike dropping, clearing resets the count, so the next entry is number 0 again.
  Log.Clear();
  EXPECT_EQ(0u, Log.CountGet());
  EXPECT_TRUE(Log.All().empty());
  FSEntry Entry;
  Log.Append(Entry);
  EXPECT_EQ(0u, Log.All()[0].Sequence);
}

}  // namespace
