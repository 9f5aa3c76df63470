#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "engine/result.h"

namespace engine {

// 8-bit RGBA pixels, rows top to bottom, width * height * 4 bytes.
struct Image {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
};

// Empty when the image has no pixels or rgba does not hold width * height * 4 bytes.
std::vector<std::uint8_t> EncodePng(const Image& image);
// Any PNG, converted to RGBA8, or why the bytes are not one.
Result<Image> DecodePng(std::span<const std::uint8_t> bytes);

// Each error names the file.
Result<void> WritePngFile(const std::filesystem::path& file, const Image& image);
Result<Image> ReadPngFile(const std::filesystem::path& file);

}  // namespace engine
