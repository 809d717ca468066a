// Sequences kept by a number in one table and one run of bytes, as they are first worked out.
//
// A terminal's formatted sequences and pen changes are asked for again and
// again with the same few keys. Keeping one more allocates nothing of its
// own: the table and the bytes grow as a vector does, so that after the
// first few screens painting a screen allocates no more than it frees.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qfn {

class SequenceCache {
 public:
  // What is kept under `key` (0 or more), nullopt when nothing is. Good
  // until the next keep().
  std::optional<std::string_view> find(std::int64_t key) const;
  // Keeps `bytes` under `key`, which holds nothing yet, and returns them as
  // find() would.
  std::string_view keep(std::int64_t key, std::string_view bytes);

 private:
  struct Slot {
    std::int64_t key = -1;  // -1: empty
    std::uint32_t start = 0;
    std::uint32_t size = 0;
  };
  std::size_t slot_of(std::int64_t key) const;
  void grow();

  std::vector<Slot> slots_;  // open addressing; the size a power of two
  std::size_t used_ = 0;
  std::string bytes_;
};

}  // namespace qfn
