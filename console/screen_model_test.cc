// Tests of the screen model: its ring of rows checked against a plain flat screen.
#include "console/screen_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace qfn {
namespace {

// The same operations on a flat image, cell by cell, as the model's
// answers must be.
struct FlatScreen {
  ScreenImage image;

  void put(int r, int c, Cell cell) {
    image.at(r, c) = cell;
    image.unknown.reset((r - 1) * kScreenColumns + c - 1);
  }
  void scroll_window(Cell blank) {
    // Going from the top down, each cell is read from the row below before that row is
    // overwritten. The last pass copies row 24 into row 23, so row 25 is neither read nor changed.
    for (int r = 1; r < kScrollRows; ++r) {
      for (int c = 1; c <= kScreenColumns; ++c) {
        const int to = (r - 1) * kScreenColumns + c - 1;
        image.cells[to] = image.cells[to + kScreenColumns];
        image.unknown[to] = image.unknown[to + kScreenColumns];
      }
    }
    for (int c = 1; c <= kScreenColumns; ++c) put(kScrollRows, c, blank);
  }
};

void expect_same(const ScreenModel& model, const FlatScreen& flat, int step) {
  ASSERT_EQ(model.flat(), flat.image) << "step " << step;
  // at and known look into the ring directly, while the comparison above goes through the cached
  // image; checking both finds a wrong slot as well as a stale cache.
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenColumns; ++c) {
      ASSERT_EQ(model.at(r, c), flat.image.at(r, c)) << r << "," << c << " step " << step;
      ASSERT_EQ(model.known(r, c), flat.image.known(r, c)) << r << "," << c << " step " << step;
    }
  }
}

// Scrolls by the thousand between writes and reads, round the ring many
// times, with rows of unknown cells moving up among known ones and row 25
// written too.
TEST(ScreenModel, ReadsAsAFlatImageWrittenTheSameWay) {
  // The fixed seed gives the same sequence on every run, so a reported step can be reached again.
  std::mt19937 random(29);
  ScreenModel model;
  FlatScreen flat;
  auto number = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  auto any_cell = [&] {
    return Cell{static_cast<std::uint8_t>(number(0, 255)),
                static_cast<std::uint8_t>(number(0, 255))};
  };
  for (int step = 0; step < 20000; ++step) {
    // Three of ten draws scroll, about 6000 in all or some 250 times round the 24 slots.
    switch (number(0, 9)) {
      case 0:
      case 1:
      case 2: {
        const Cell blank{32, static_cast<std::uint8_t>(number(0, 255))};
        flat.scroll_window(blank);
        model.scroll_window(blank);
        break;
      }
      case 3: {
        const int r = number(1, kScreenRows), c = number(1, kScreenColumns);
        const Cell cell = any_cell();
        flat.put(r, c, cell);
        model.put(r, c, cell);
        break;
      }
      case 4:
      case 5: {
        const int r = number(1, kScreenRows), c = number(1, kScreenColumns);
        // A run may end exactly at column 80 and may be empty: from column 80 the length is 0 or
        // 1.
        std::vector<std::uint8_t> glyphs(
            static_cast<std::size_t>(number(0, kScreenColumns + 1 - c)));
        for (auto& g : glyphs) g = static_cast<std::uint8_t>(number(0, 255));
        const auto attr = static_cast<std::uint8_t>(number(0, 255));
        for (std::size_t i = 0; i < glyphs.size(); ++i)
          flat.put(r, c + static_cast<int>(i), Cell{glyphs[i], attr});
        model.put_run(r, c, glyphs, attr);
        break;
      }
      case 6: {
        const int first = number(1, kScreenRows), last = number(first, kScreenRows);
        const Cell cell = any_cell();
        for (int r = first; r <= last; ++r) {
          for (int c = 1; c <= kScreenColumns; ++c) flat.put(r, c, cell);
        }
        model.fill_rows(first, last, cell);
        break;
      }
      case 7:
        // Forgetting is rare, about one step in 210, so that unknown cells have time to scroll up
        // among known ones before all become unknown again.
        if (number(0, 20) == 0) {
          flat.image.unknown.set();
          model.forget_cells();
        }
        break;
      case 8:
        // Also rare, about one step in 510, because assign puts the ring back to its start.
        if (number(0, 50) == 0) {
          // What a parent hands over: cells, what is known and a cursor.
          for (auto& cell : flat.image.cells) cell = any_cell();
          for (int i = 0; i < kScreenCells; ++i) flat.image.unknown[i] = number(0, 3) == 0;
          flat.image.row = number(1, kScreenRows);
          flat.image.column = number(1, kScreenColumns + 1);
          model.assign(flat.image);
        }
        break;
      default:
        // The cursor is set without any call to the model, so flat has to pick it up even when no
        // cell has changed since.
        model.row = flat.image.row = number(1, kScreenRows);
        model.column = flat.image.column = number(1, kScreenColumns + 1);
        break;
    }
    // Checking only every 97th step lets many changes pile up on one cached image, and saves
    // comparing all cells 20000 times.
    if (step % 97 == 0) expect_same(model, flat, step);
  }
  // The steps after the last periodic check are covered here; -1 marks this one in a failure
  // message.
  expect_same(model, flat, -1);
}

}  // namespace
}  // namespace qfn
