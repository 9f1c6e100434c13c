// The simulator's logs: rings of numbered entries with a capacity.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

// Keeps every entry.
constexpr size_t FS_SIM_LOG_UNBOUNDED = static_cast<size_t>(-1);
// Entries each log of a new world keeps.
constexpr size_t FS_SIM_LOG_CAPACITY_DEFAULT = 4096;

// Entry is a record with a uint64_t Sequence field, which Append fills in:
// 0 for the first entry after the log was made or cleared, then one more
// for each entry. When the log holds Capacity entries, a new one drops the
// oldest; the count goes on. Not locked: its owner guards it.
template <typename Entry>
class FSSimLog {
 public:
  explicit FSSimLog(size_t Capacity = FS_SIM_LOG_CAPACITY_DEFAULT) : m_Capacity(Capacity) {}

  void Append(Entry Item) {
    Item.Sequence = m_Count++;
    m_Entries.push_back(std::move(Item));
    PrivateTrim();
  }
  // Empties the log and starts the numbering again at 0.
  void Clear() {
    m_Entries.clear();
    m_Count = 0;
  }
  // A smaller capacity drops the oldest entries at once.
  void CapacitySet(size_t Capacity) {
    m_Capacity = Capacity;
    PrivateTrim();
  }

  // Entries appended since the log was made or cleared, kept or dropped:
  // also the sequence number the next entry gets.
  uint64_t CountGet() const { return m_Count; }
  // The kept entries, oldest first.
  const std::deque<Entry>& Entries() const { return m_Entries; }
  std::vector<Entry> All() const { return std::vector<Entry>(m_Entries.begin(), m_Entries.end()); }
  // The kept entries numbered Sequence or later. When Sequence was dropped,
  // the answer starts with the oldest entry kept, which the caller can tell
  // by its number.
  std::vector<Entry> Since(uint64_t Sequence) const {
    if (m_Entries.empty() || Sequence >= m_Count) return std::vector<Entry>();
    const uint64_t Oldest = m_Entries.front().Sequence;
    const size_t Skip = Sequence > Oldest ? static_cast<size_t>(Sequence - Oldest) : 0;
    return std::vector<Entry>(m_Entries.begin() + static_cast<std::ptrdiff_t>(Skip),
                              m_Entries.end());
  }

 private:
  void PrivateTrim() {
    while (m_Entries.size() > m_Capacity) m_Entries.pop_front();
  }

  size_t m_Capacity;
  uint64_t m_Count = 0;
  std::deque<Entry> m_Entries;
};
