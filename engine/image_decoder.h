#pragma once

#include <cstdint>
#include <span>

#include "engine/png.h"
#include "engine/result.h"

namespace engine {

struct ImageSize {
  int width = 0;
  int height = 0;
};

// The one place stb_image is compiled (JPEG and PNG). Errors are the decoder's reason, e.g.
// "bad IHDR len"; callers say what they were reading.
Result<ImageSize> ReadImageSize(std::span<const std::uint8_t> bytes);
// Decodes to 8-bit RGBA, rows top to bottom. Check the size with ReadImageSize first: this
// allocates whatever the header asks for.
Result<Image> DecodeImage(std::span<const std::uint8_t> bytes);

}  // namespace engine
