#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace engine {

// 8-bit RGBA pixels, rows top to bottom, width * height * 4 bytes.
struct Image {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
};

// Empty when the image has no pixels or rgba does not hold width * height * 4 bytes.
std::vector<std::uint8_t> EncodePng(const Image& image);
// Any PNG, converted to RGBA8. On failure returns nothing and says why in *error.
std::optional<Image> DecodePng(std::span<const std::uint8_t> bytes, std::string* error = nullptr);

bool WritePngFile(const std::filesystem::path& file, const Image& image, std::string* error);
std::optional<Image> ReadPngFile(const std::filesystem::path& file, std::string* error);

}  // namespace engine
