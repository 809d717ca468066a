// How kept sequences are found by their number: linear probing in a table kept at most half full.
#include "terminal/sequence_cache.h"

namespace qfn {

// Finding and keeping share one probe, which stops at the key's own slot or the first empty one.
// It would never end in a full table, so keeping grows the table before it probes.
std::size_t SequenceCache::slot_of(std::int64_t key) const {
  const std::size_t mask = slots_.size() - 1;
  std::size_t at =
      static_cast<std::size_t>(static_cast<std::uint64_t>(key) * 0x9E3779B97F4A7C15u >> 32) & mask;
  while (slots_[at].key != -1 && slots_[at].key != key) at = (at + 1) & mask;
  return at;
}

std::optional<std::string_view> SequenceCache::find(std::int64_t key) const {
  if (slots_.empty()) return std::nullopt;
  const Slot& slot = slots_[slot_of(key)];
  if (slot.key == -1) return std::nullopt;
  return std::string_view(bytes_).substr(slot.start, slot.size);
}

std::string_view SequenceCache::keep(std::int64_t key, std::string_view bytes) {
  // With 64 slots the 33rd key gives 66 > 64 and doubles the table.
  if (2 * (used_ + 1) > slots_.size()) grow();
  Slot& slot = slots_[slot_of(key)];
  // The start is the length before the append below.
  slot = Slot{key, static_cast<std::uint32_t>(bytes_.size()),
              static_cast<std::uint32_t>(bytes.size())};
  ++used_;
  bytes_ += bytes;
  return std::string_view(bytes_).substr(slot.start, slot.size);
}

void SequenceCache::grow() {
  std::vector<Slot> old(slots_.empty() ? 64 : 2 * slots_.size());
  old.swap(slots_);
  for (const Slot& slot : old) {
    // The mask has changed, so keys are placed anew; their bytes stay put.
    if (slot.key != -1) slots_[slot_of(slot.key)] = slot;
  }
}

}  // namespace qfn
