/*
 * Turns raw picture bytes into an image, cheapest checks first: the length, then the dimensions
 * read from the data, and only then the full decode.
 */
#include "clients/net/picture_decoder.h"

#include <climits>

#include "engine/image_decoder.h"

namespace clients::net {

engine::Result<engine::Image> DecodePicture(std::string_view bytes) {
  auto fail = [](std::string why) { return engine::Error{std::move(why)}; };
  if (bytes.empty()) return fail("the picture is empty");
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return fail("the picture is too large");
  const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  engine::Result<engine::ImageSize> size = engine::ReadImageSize(data);
  if (!size) return fail("the picture is neither JPEG nor PNG (" + size.error() + ")");
  const int width = size->width;
  const int height = size->height;
  // The product is taken in long long because 65536 x 65536 would overflow an int. The limit
  // counts pixels, not sides: 8192 x 2048 gives exactly 16777216 and passes, 4097 x 4096 is
  // refused.
  if (width <= 0 || height <= 0 || static_cast<long long>(width) * height > PICTURE_PIXEL_LIMIT) {
    return fail("the picture of " + std::to_string(width) + " x " + std::to_string(height) +
                " pixels is larger than the " + std::to_string(PICTURE_PIXEL_LIMIT) + " pixels accepted");
  }
  engine::Result<engine::Image> image = engine::DecodeImage(data);
  if (!image) return fail("the picture cannot be decoded (" + image.error() + ")");
  return image;
}

}  // namespace clients::net
