// The window tests' PNG files: byte for byte a small picture as a zlib
// stream of stored blocks would give it, and a row longer than one stored
// block split over two.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "look_picture.h"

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

}  // namespace

}  // namespace EMBER_TEST_FILE
