/*
 * Checks PNG encoding and decoding on one small image, in memory and through files, and the error
 * texts for bad bytes, a missing file and an image whose pixel data has the wrong length. The
 * tests share TestImage as input and ExpectSameImage as the comparison of size and bytes.
 */
#include "engine/png.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

namespace engine {
namespace {

namespace fs = std::filesystem;

// 3 x 2 pixels of four bytes make 24 bytes; the size mismatch test counts on that number in its
// error text.
Image TestImage() {
  Image image;
  image.width = 3;
  image.height = 2;
  // Distinct values per channel, with fully transparent and fully opaque alpha.
  image.rgba = {255, 0,   0,   255, 0,   255, 0,  128, 0,  0,  255, 0,
                10,  20,  30,  40,  250, 251, 252, 253, 7, 77, 177, 255};
  return image;
}

void ExpectSameImage(const Image& actual, const Image& expected) {
  EXPECT_EQ(actual.width, expected.width);
  EXPECT_EQ(actual.height, expected.height);
  EXPECT_EQ(actual.rgba, expected.rgba);
}

TEST(Png, EncodeThenDecodeGivesTheSamePixels) {
  const Image image = TestImage();
  const std::vector<std::uint8_t> bytes = EncodePng(image);
  // This has to stop the test on a short result, since the next check indexes into the bytes.
  ASSERT_GE(bytes.size(), 8u);
  EXPECT_EQ(bytes[1], 'P');

  const Result<Image> decoded = DecodePng(bytes);
  ASSERT_TRUE(decoded) << decoded.error();
  ExpectSameImage(*decoded, image);
}

TEST(Png, FileRoundTrip) {
  std::string pattern = (fs::temp_directory_path() / "emberchef-png-XXXXXX").string();
  // mkdtemp replaces the X's in place, so `pattern` names the real folder only after this call.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path folder = pattern;
  const fs::path file = folder / "shot.png";

  const Result<void> written = WritePngFile(file, TestImage());
  ASSERT_TRUE(written) << written.error();
  const Result<Image> read = ReadPngFile(file);
  ASSERT_TRUE(read) << read.error();
  ExpectSameImage(*read, TestImage());

  const Result<Image> missing = ReadPngFile(folder / "missing.png");
  EXPECT_FALSE(missing);
  EXPECT_NE(missing.error().find("missing.png"), std::string::npos) << missing.error();
  fs::remove_all(folder);
}

TEST(Png, BadBytesGiveAnErrorInsteadOfAnImage) {
  const std::vector<std::uint8_t> valid = EncodePng(TestImage());
  std::vector<std::uint8_t> corruptHeader = valid;
  // The signature in bytes 0 to 7 stays whole, so the decoder gets past "not a PNG" and fails on
  // the overwritten header that follows it.
  std::fill(corruptHeader.begin() + 8, corruptHeader.begin() + 24, 0xFF);
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* expectedError;
  } cases[] = {
      {"empty", {}, "not a PNG"},
      {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, "not a PNG"},
      {"signature only", {valid.begin(), valid.begin() + 8}, "bad PNG"},
      {"corrupt header", corruptHeader, "bad PNG"},
      {"truncated", {valid.begin(), valid.begin() + static_cast<long>(valid.size() / 2)},
       "bad PNG"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<Image> decoded = DecodePng(c.bytes);
    EXPECT_FALSE(decoded);
    EXPECT_NE(decoded.error().find(c.expectedError), std::string::npos) << decoded.error();
  }
}

TEST(Png, ImageWhosePixelsDoNotMatchItsSizeIsNotWritten) {
  Image image = TestImage();
  // Leaves 23 bytes for a 3 x 2 image. EncodePng reports that with an empty vector, WritePngFile
  // with an error and no file.
  image.rgba.pop_back();
  EXPECT_TRUE(EncodePng(image).empty());
  const Result<void> written = WritePngFile(fs::temp_directory_path() / "never-written.png", image);
  EXPECT_FALSE(written);
  EXPECT_NE(written.error().find("needs 24 RGBA bytes but has 23"), std::string::npos) << written.error();
  EXPECT_FALSE(fs::exists(fs::temp_directory_path() / "never-written.png"));
}

}  // namespace
}  // namespace engine
