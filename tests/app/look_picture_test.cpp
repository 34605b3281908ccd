// The window tests' PNG files: byte for byte a small picture as a zlib
// stream of stored blocks would give it, and a row longer than one stored
// block split over two. The looks' prints: written as text and read back
// cell for cell, a damaged text refused, and held against a scene of play
// (a sky from the horizon's colour up to the zenith's over a floor, with a
// figure): a figure moved a little or a few specks of an effect pass, a
// white slab over half the picture, the sky in two flat bands or a notice
// box moved fail.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "look_picture.h"
#include "look_print.h"

namespace EMBER_TEST_FILE {

namespace {

using looktest::LookPicture;

TEST(LookPicturePng, ASmallPictureIsWrittenByteForByte) {
  // Two pixels, (1, 2, 3) and (250, 128, 0), held as BGRA.
  LookPicture p;
  p.width = 2;
  p.height = 1;
  p.bgra = {3, 2, 1, 255, 0, 128, 250, 255};
  const std::vector<uint8_t> expected = {
      0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00,
      0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00, 0x00, 0x7b, 0x40, 0xe8, 0xdd, 0x00,
      0x00, 0x00, 0x12, 0x49, 0x44, 0x41, 0x54, 0x78, 0x01, 0x01, 0x07, 0x00, 0xf8, 0xff, 0x00, 0x01, 0x02,
      0x03, 0xfa, 0x80, 0x00, 0x04, 0x11, 0x01, 0x81, 0x57, 0xfc, 0xa5, 0xd9, 0x00, 0x00, 0x00, 0x00, 0x49,
      0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
  const std::string png = looktest::pngBytes(p);
  EXPECT_EQ(std::vector<uint8_t>(png.begin(), png.end()), expected);
}

TEST(LookPicturePng, RowsLongerThanAStoredBlockGoInTwo) {
  // One row of 22000 pixels: 66001 bytes with its filter byte, a full
  // block of 65535 and a last one of 466.
  LookPicture p;
  p.width = 22000;
  p.height = 1;
  p.bgra.assign(static_cast<size_t>(p.width) * 4, 7);
  const std::string png = looktest::pngBytes(p);
  const size_t stream = 8 + 25 + 8;  // signature, IHDR, IDAT's length and type
  const size_t second = stream + 2 + 5 + 65535;
  struct Field {
    size_t at;
    std::vector<uint8_t> bytes;
  };
  const Field fields[] = {
      {stream, {0x78, 0x01, 0x00, 0xff, 0xff, 0x00, 0x00}},  // zlib header, a block not the last
      {second, {0x01, 0xd2, 0x01, 0x2d, 0xfe}},               // the last block, 466 bytes
      {png.size() - 12, {0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82}},
  };
  ASSERT_EQ(png.size(), second + 5 + 466 + 4 + 4 + 12);
  for (const Field& f : fields)
    EXPECT_EQ(std::vector<uint8_t>(png.begin() + static_cast<std::ptrdiff_t>(f.at),
                                   png.begin() + static_cast<std::ptrdiff_t>(f.at + f.bytes.size())),
              f.bytes)
        << "at " << f.at;
}

// --- the looks' prints ------------------------------------------------------

using looktest::LookPrint;

void put(LookPicture* p, int32_t x, int32_t y, int r, int g, int b) {
  uint8_t* px = &p->bgra[(static_cast<size_t>(y) * p->width + x) * 4];
  px[0] = static_cast<uint8_t>(b), px[1] = static_cast<uint8_t>(g), px[2] = static_cast<uint8_t>(r), px[3] = 255;
}

// A picture of play, 640 x 480: the sky from the horizon's peach (at row
// 100) up to the zenith's blue, a floor in a fine grey check below, a blue
// figure standing at `figureX`.
LookPicture scene(int32_t figureX) {
  LookPicture p;
  p.width = 640;
  p.height = 480;
  p.bgra.resize(static_cast<size_t>(p.width) * p.height * 4);
  for (int32_t y = 0; y < p.height; ++y)
    for (int32_t x = 0; x < p.width; ++x) {
      if (y < 100) {
        const float t = static_cast<float>(y) / 100.0f;
        put(&p, x, y, static_cast<int>(90 + 165 * t), static_cast<int>(140 + 60 * t), static_cast<int>(220 - 60 * t));
      } else {
        const int grey = (x / 4 + y / 4) % 2 ? 180 : 160;
        put(&p, x, y, grey, grey - 10, grey - 30);
      }
    }
  for (int32_t y = 160; y < 330; ++y)
    for (int32_t x = figureX; x < figureX + 50; ++x) put(&p, x, y, 80, 110, 200);
  return p;
}

TEST(LookPrint, IsWrittenAsTextAndReadBackCellForCell) {
  const LookPrint print = looktest::lookPrint(scene(300));
  ASSERT_EQ(print.cells.size(), 32u * 24u);
  // The sky's top cell: rows 0..19 of the gradient, their mean.
  EXPECT_NEAR(print.cells[0][0], 90 + 165 * 9.5 / 100.0, 1.0);
  LookPrint back;
  ASSERT_TRUE(looktest::readPrint(looktest::printText(print, "scene"), &back));
  EXPECT_EQ(back.cols, 32);
  EXPECT_EQ(back.rows, 24);
  EXPECT_EQ(back.cells, print.cells);
  // Drawn again as blocks, each block is its cell's colour.
  const LookPicture blocks = looktest::printPicture(print, 64, 48);
  EXPECT_EQ(looktest::lookPrint(blocks).cells, print.cells);
}

TEST(LookPrint, ADamagedTextIsRefused) {
  const std::string whole = looktest::printText(looktest::lookPrint(scene(300)), "scene");
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"a cell short", whole.substr(0, whole.size() - 8) + "\n"},
      {"a cell not hex", whole.substr(0, whole.size() - 7) + "zz0000\n"},
      {"no grid size", "# nothing\n"},
      {"a grid too large", "4000 4000\n"},
  };
  for (const auto& c : cases) {
    LookPrint p;
    EXPECT_FALSE(looktest::readPrint(c.text, &p)) << c.what;
  }
}

TEST(LookPrint, SmallChangesPassAndFlatShapesBandsAndMovedBoxesFail) {
  const LookPrint pinned = looktest::lookPrint(scene(300));
  const struct {
    const char* what;
    void (*change)(LookPicture*);
    bool differs;
  } cases[] = {
      {"the same picture", [](LookPicture*) {}, false},
      {"the figure a few pixels aside", [](LookPicture* p) { *p = scene(303); }, false},
      {"a few specks of an effect",
       [](LookPicture* p) {
         for (int32_t k = 0; k < 12; ++k)
           for (int32_t y = 0; y < 4; ++y)
             for (int32_t x = 0; x < 4; ++x) put(p, 40 + 50 * k + x, 200 + 17 * k + y, 255, 255, 255);
       },
       false},
      {"a white slab with soft edges over half the picture",
       [](LookPicture* p) {
         for (int32_t y = 20; y < 370; ++y)
           for (int32_t x = 0; x < 640; ++x) {
             const float edge = std::min({1.0f, (y - 20) / 30.0f, (370 - y) / 30.0f});
             const uint8_t* px = &p->bgra[(static_cast<size_t>(y) * 640 + x) * 4];
             put(p, x, y, static_cast<int>(px[2] + (255 - px[2]) * edge), static_cast<int>(px[1] + (255 - px[1]) * edge),
                 static_cast<int>(px[0] + (255 - px[0]) * edge));
           }
       },
       true},
      {"the sky in two flat bands of its own colours",
       [](LookPicture* p) {
         for (int32_t y = 0; y < 100; ++y)
           for (int32_t x = 0; x < 640; ++x) y < 50 ? put(p, x, y, 90, 140, 220) : put(p, x, y, 255, 200, 160);
       },
       true},
      {"a notice's box moved down by its height",
       [](LookPicture* p) {
         for (int32_t y = 380; y < 410; ++y)
           for (int32_t x = 120; x < 520; ++x) put(p, x, y, 20, 20, 20);
       },
       true},
  };
  for (const auto& c : cases) {
    LookPicture p = scene(300);
    c.change(&p);
    const looktest::PrintDistance d = looktest::printDistance(looktest::lookPrint(p), pinned);
    EXPECT_EQ(looktest::printsDiffer(d), c.differs)
        << c.what << ": " << d.cellsApart << " cells apart, the worst by " << d.worst;
  }
}

}  // namespace

}  // namespace EMBER_TEST_FILE
