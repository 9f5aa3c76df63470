/*
 * Checks that the picture decoder turns PNG and JPEG bytes into RGBA pixels and refuses other
 * input with a stated reason. Inputs are built in memory from flat images, so the expected pixels
 * are known without picture files on disk.
 */
#include "clients/net/picture_decoder.h"

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <string>
#include <vector>

namespace {

engine::Image Flat(int width, int height, std::uint8_t red) {
  engine::Image image;
  image.width = width;
  image.height = height;
  image.rgba.assign(static_cast<std::size_t>(width * height * 4), 255);
  // Steps over whole pixels of four bytes: a 3 x 2 image has 24, and red goes to bytes 0, 4, up to
  // 20, while green, blue and alpha stay 255.
  for (std::size_t i = 0; i < image.rgba.size(); i += 4) image.rgba[i] = red;
  return image;
}

std::string Jpeg(const engine::Image& image) {
  std::string out;
  stbi_write_jpg_to_func(
      [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
      },
      &out, image.width, image.height, 4, image.rgba.data(), 95);
  return out;
}

TEST(DecodePicture, PngAndJpegBecomeRgba) {
  const std::vector<std::uint8_t> png = engine::EncodePng(Flat(3, 2, 40));
  engine::Result<engine::Image> fromPng = clients::net::DecodePicture(std::string(png.begin(), png.end()));
  ASSERT_TRUE(fromPng);
  EXPECT_EQ(fromPng->width, 3);
  EXPECT_EQ(fromPng->height, 2);
  EXPECT_EQ(fromPng->rgba, Flat(3, 2, 40).rgba);

  engine::Result<engine::Image> fromJpeg = clients::net::DecodePicture(Jpeg(Flat(16, 16, 200)));
  ASSERT_TRUE(fromJpeg);
  EXPECT_EQ(fromJpeg->width, 16);
  EXPECT_EQ(fromJpeg->rgba.size(), 16u * 16u * 4u);
  // JPEG is lossy, so red may drift by up to 6 from 200. It also carries no alpha, so the 255
  // below has to come from the decoder.
  EXPECT_NEAR(fromJpeg->rgba[0], 200, 6);
  EXPECT_EQ(fromJpeg->rgba[3], 255);
}

TEST(DecodePicture, AnythingElseIsRefusedWithAReason) {
  // A PNG header claiming 5000 x 5000 pixels.
  std::vector<std::uint8_t> huge = engine::EncodePng(Flat(1, 1, 0));
  // Width and height are big-endian at bytes 16 and 20, after the 8-byte signature and the header
  // chunk's length and type; 0x1388 is 5000.
  huge[16] = 0, huge[17] = 0, huge[18] = 0x13, huge[19] = 0x88;
  huge[20] = 0, huge[21] = 0, huge[22] = 0x13, huge[23] = 0x88;
  struct Case {
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"", "empty"},
      {"<html>not a picture</html>", "neither JPEG nor PNG"},
      {"GIF89a\x01\x00\x01\x00", "neither JPEG nor PNG"},
      {std::string(huge.begin(), huge.end()), "larger than"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    engine::Result<engine::Image> decoded = clients::net::DecodePicture(c.bytes);
    EXPECT_FALSE(decoded);
    EXPECT_NE(decoded.error().find(c.reason), std::string::npos) << decoded.error();
  }
}

}  // namespace
