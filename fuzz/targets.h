// The fuzz targets: one entry function per target, each taking arbitrary
// bytes. An entry returns normally when every property it checks holds and
// raises testing::FuzzViolation when one does not. The libFuzzer driver
// (fuzz/libfuzzer_main.cc) and the replay tests call the same functions.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qfn::fuzz {

// parse_number over any text; number_text of any float read back.
void text_values(const std::uint8_t* data, std::size_t size);
// The item reader: text items, number items and end tests in any order.
void record_items(const std::uint8_t* data, std::size_t size);
// The drive-letter name rules.
void dos_names(const std::uint8_t* data, std::size_t size);
// Keyboard bytes through the key decoder into the line editor and prompt.
void line_editor(const std::uint8_t* data, std::size_t size);
// Screen images through the terminal renderer into an emulated terminal.
void terminal_renderer(const std::uint8_t* data, std::size_t size);
// rnkshr.cfg contents through load_settings, and a save onto a disk that
// may fill up.
void settings_load(const std::uint8_t* data, std::size_t size);
// A colour screen file shown by the reader on a console without a terminal.
void colour_display(const std::uint8_t* data, std::size_t size);

}  // namespace qfn::fuzz
