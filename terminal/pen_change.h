// The SGR sequences that change the terminal's pen from one cell attribute
// to another, naming only what changes, in the terminal's own capabilities.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "terminal/render_target.h"

namespace qfn {

// Appends the SGR that changes the terminal's attribute from `from`
// (unknown: reset first) to `to`, naming only what changes. Worked out once
// per terminal and change, and kept with its capabilities.
void append_pen_change(std::string& out, const RenderTarget& target,
                       std::optional<std::uint8_t> from, std::uint8_t to, PenColours colours);

// Whether an erase with the pen `pen` (its background made that of `want`)
// leaves blanks that look like `want`.
bool erase_gives(const RenderTarget& how, std::optional<std::uint8_t> pen, Cell want);

constexpr std::uint8_t with_background(std::uint8_t attr, int bg) {
  return attribute_of(foreground_of(attr), bg, blinks(attr));
}

}  // namespace qfn
