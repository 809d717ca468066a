// The reader's raw code page 437 capture in ansilove: its bright colours come out bright.
//
// A raw code page 437 capture of the reader, rendered by ansilove (the
// ANSI-art renderer of the board world): the bright colours come out bright,
// as ANSI-BBS clients show bold with 30-37. Skipped without ansilove.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "testing/fault_run.h"
#include "testing/test_support.h"

namespace qfn::testing {
namespace {

constexpr char kAnsilove[] = "/usr/bin/ansilove";

// The pixels of a PNG file as 8-bit RGB (the colour types ansilove writes:
// palette of 1 to 8 bits, RGB, RGBA of 8 bits per sample).
struct Image {
  int width = 0, height = 0;
  std::vector<std::array<int, 3>> pixels;
  const std::array<int, 3>& at(int x, int y) const {
    return pixels[static_cast<std::size_t>(y * width + x)];
  }
};

std::uint32_t big_endian(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at]) << 24 |
                                    static_cast<unsigned char>(bytes[at + 1]) << 16 |
                                    static_cast<unsigned char>(bytes[at + 2]) << 8 |
                                    static_cast<unsigned char>(bytes[at + 3]));
}

Image read_png(const std::string& file) {
  Image image;
  int colour_type = 0, depth = 8;
  std::string data, palette;
  for (std::size_t at = 8; at + 8 <= file.size();) {
    const std::uint32_t length = big_endian(file, at);
    const std::string type = file.substr(at + 4, 4);
    const std::string body = file.substr(at + 8, length);
    if (type == "IHDR") {
      image.width = static_cast<int>(big_endian(body, 0));
      image.height = static_cast<int>(big_endian(body, 4));
      depth = body[8];
      colour_type = body[9];
    } else if (type == "PLTE") {
      palette = body;
    } else if (type == "IDAT") {
      data += body;
    }
    at += 12 + length;
  }
  const int channels = colour_type == 3 ? 1 : colour_type == 2 ? 3 : 4;
  const int bits = depth * channels;
  const std::size_t stride = (static_cast<std::size_t>(image.width) * bits + 7) / 8;
  const std::size_t unit = std::max(1, bits / 8);  // the filters' "byte to the left"
  std::vector<unsigned char> raw((stride + 1) * static_cast<std::size_t>(image.height));
  uLongf size = raw.size();
  EXPECT_EQ(uncompress(raw.data(), &size, reinterpret_cast<const Bytef*>(data.data()), data.size()),
            Z_OK);
  std::vector<unsigned char> previous(stride, 0), line(stride);
  for (int y = 0; y < image.height; ++y) {
    const unsigned char* row = &raw[static_cast<std::size_t>(y) * (stride + 1)];
    for (std::size_t i = 0; i < stride; ++i) {
      const int a = i >= unit ? line[i - unit] : 0;
      const int b = previous[i];
      const int c = i >= unit ? previous[i - unit] : 0;
      int predicted = 0;
      switch (row[0]) {
        case 1:
          predicted = a;
          break;
        case 2:
          predicted = b;
          break;
        case 3:
          predicted = (a + b) / 2;
          break;
        case 4: {
          const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
          predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
          break;
        }
        default:
          break;
      }
      line[i] = static_cast<unsigned char>(row[1 + i] + predicted);
    }
    for (int x = 0; x < image.width; ++x) {
      if (channels == 1) {
        const std::size_t bit = static_cast<std::size_t>(x) * depth;
        const unsigned index = (line[bit / 8] >> (8 - depth - bit % 8)) & ((1u << depth) - 1);
        image.pixels.push_back({static_cast<unsigned char>(palette[index * 3]),
                                static_cast<unsigned char>(palette[index * 3 + 1]),
                                static_cast<unsigned char>(palette[index * 3 + 2])});
      } else {
        const unsigned char* p = &line[static_cast<std::size_t>(x * channels)];
        image.pixels.push_back({p[0], p[1], p[2]});
      }
    }
    previous = line;
  }
  return image;
}

int brightness(const std::array<int, 3>& rgb) { return rgb[0] + rgb[1] + rgb[2]; }

TEST(AnsiloveRendering, ARawCodePage437CaptureShowsTheBrightColours) {
  if (access(kAnsilove, X_OK) != 0)
    GTEST_SKIP() << "ansilove is not installed (Debian package ansilove)";
  ScratchDir dir;
  // Row k + 1: a full block in colour k, for the 16 colours.
  std::string lines = "1\r\n";
  for (int colour = 0; colour < 16; ++colour) {
    lines += (colour < 10 ? "0" : "") + std::to_string(colour) + "\xDB\xDB\xDB\xDB colour " +
             std::to_string(colour) + "\r\n";
  }
  write_file(dir.file("colours.vls"), lines);

  ChildSetup setup;
  setup.program = bin_path("vell");
  setup.args = {"colours.vls"};
  setup.cwd = dir.path();
  setup.terminal = true;
  // A board terminal: code page 437 as the user says, TERM naming nothing
  // (the conservative ANSI set, which ansilove understands).
  setup.env = {{"LANG", "C"}, {"QFN_ENCODING", "cp437"}};
  setup.unset_env = {"TERM", "QFN_SCREEN", "COMSPEC", "LC_ALL", "LC_CTYPE"};
  Child child(setup);
  ASSERT_EQ(child.wait_exit(10000), std::optional<int>(0));
  write_file(dir.file("capture.ans"), child.output());

  const RunResult rendered =
      run(kAnsilove, {"-q", "-o", dir.file("capture.png"), dir.file("capture.ans")}, {});
  ASSERT_EQ(rendered.status, 0) << rendered.output;
  const Image image = read_png(read_file(dir.file("capture.png")));
  ASSERT_GE(image.width, 80 * 8);
  ASSERT_GE(image.height, 16 * 16);
  // The middle of the first block of each row; ansilove's cells are 8 x 16.
  auto shown = [&](int colour) { return image.at(4, colour * 16 + 8); };
  for (int dim = 0; dim < 8; ++dim) {
    EXPECT_GT(brightness(shown(dim + 8)), brightness(shown(dim)))
        << "colour " << dim + 8 << " shows no brighter than colour " << dim;
    // Bright colours sent in a form the renderer ignores come out plain grey.
    if (dim != 7) {
      EXPECT_NE(shown(dim + 8), shown(7)) << "colour " << dim + 8 << " shows as plain grey";
    }
  }
}

}  // namespace
}  // namespace qfn::testing
