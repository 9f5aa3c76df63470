/*
 * Converts between RGBA8 images in memory and PNG data, held either in a byte vector or in a file.
 * Encoding passes CheckImage and then stb_image_write, which hands its output to AppendBytes;
 * decoding tests the signature, the length and the size read from the data before DecodeImage
 * produces pixels. The file functions wrap these two paths and put the file's path into each
 * error. Both directions share the MAX_PIXELS limit.
 */
#include "engine/png.h"

#include "engine/image_decoder.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace engine {
namespace {

constexpr std::array<std::uint8_t, 8> PNG_SIGNATURE = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// Larger than any texture the game uses; stops a crafted header from asking for gigabytes.
constexpr long long MAX_PIXELS = 8192LL * 8192LL;

// Callback for stb_image_write: `context` is the vector that EncodePng passes in. It appends, so
// the output stays in order however many pieces it arrives in.
void AppendBytes(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(context);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

// Succeeds when the image can be encoded; otherwise says why not.
Result<void> CheckImage(const Image& image) {
  if (image.width <= 0 || image.height <= 0) {
    return Error{"image is " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                 " pixels; both sides must be at least 1"};
  }
  // The width bound keeps the row stride, width * 4, within int for EncodePng. The product is
  // taken in long long so that it cannot overflow: 8192 x 8192 passes, 8193 x 8192 does not.
  if (image.width > INT_MAX / 4 ||
      static_cast<long long>(image.width) * image.height > MAX_PIXELS) {
    return Error{"image of " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                 " pixels is larger than the " + std::to_string(MAX_PIXELS) + " pixels accepted"};
  }
  // A 2 x 3 image needs 24 bytes. The encoder gets only a bare pointer, so a shorter buffer would
  // be read past its end.
  const std::size_t expected = static_cast<std::size_t>(image.width) *
                               static_cast<std::size_t>(image.height) * 4;
  if (image.rgba.size() != expected) {
    return Error{"image of " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                 " pixels needs " + std::to_string(expected) + " RGBA bytes but has " +
                 std::to_string(image.rgba.size())};
  }
  return {};
}

}  // namespace

// The reason for a failure is dropped here, which is why WritePngFile calls CheckImage itself
// first.
std::vector<std::uint8_t> EncodePng(const Image& image) {
  std::vector<std::uint8_t> out;
  if (!CheckImage(image)) return out;
  if (stbi_write_png_to_func(AppendBytes, &out, image.width, image.height, 4, image.rgba.data(),
                             image.width * 4) == 0) {
    // Drops partial output, so that callers need to test only for an empty result.
    out.clear();
  }
  return out;
}

Result<Image> DecodePng(std::span<const std::uint8_t> bytes) {
  // The length is tested first, so std::equal never reads beyond a short span.
  if (bytes.size() < PNG_SIGNATURE.size() ||
      !std::equal(PNG_SIGNATURE.begin(), PNG_SIGNATURE.end(), bytes.begin())) {
    return Error{"not a PNG: the data does not start with the PNG signature"};
  }
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) {
    return Error{"PNG of " + std::to_string(bytes.size()) + " bytes is too large to decode"};
  }
  // The size is read on its own so that an oversized image is refused before DecodeImage runs.
  Result<ImageSize> size = ReadImageSize(bytes);
  if (!size) return Error{"bad PNG: " + size.error()};
  if (static_cast<long long>(size->width) * size->height > MAX_PIXELS) {
    return Error{"PNG of " + std::to_string(size->width) + " x " + std::to_string(size->height) +
                 " pixels is larger than the " + std::to_string(MAX_PIXELS) + " pixels accepted"};
  }
  Result<Image> image = DecodeImage(bytes);
  if (!image) return Error{"bad PNG: " + image.error()};
  return image;
}

Result<void> WritePngFile(const std::filesystem::path& file, const Image& image) {
  if (Result<void> checked = CheckImage(image); !checked) {
    return Error{"cannot write " + file.string() + ": " + checked.error()};
  }
  // Encoding finishes before the file is opened with trunc, so an encoding failure leaves an
  // existing file untouched.
  const std::vector<std::uint8_t> bytes = EncodePng(image);
  if (bytes.empty()) return Error{"cannot write " + file.string() + ": PNG encoding failed"};
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffered bytes, so the test below also catches late write errors, as well
  // as a failed open.
  out.close();
  if (!out) return Error{"cannot write " + file.string() + ": " + std::strerror(errno)};
  return {};
}

Result<Image> ReadPngFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return Error{"cannot read " + file.string() + ": " + std::strerror(errno)};
  // The extra parentheses keep this from being parsed as a function declaration.
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  if (in.bad()) return Error{"cannot read " + file.string() + ": " + std::strerror(errno)};
  // An empty file arrives here as no bytes and fails the signature test.
  Result<Image> image = DecodePng(bytes);
  if (!image) return Error{file.string() + ": " + image.error()};
  return image;
}

}  // namespace engine
