#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/result.h"

namespace engine {

class JsonDocument;

// Which pairs of the 32 layers interact (touch, block, report triggers). Symmetric; every
// pair interacts until told otherwise.
class CollisionMatrix {
 public:
  static constexpr int LAYER_COUNT = 32;

  // False for layers outside 0-31.
  bool Collide(int a, int b) const {
    if (!IsLayer(a) || !IsLayer(b)) return false;
    return (rows_[static_cast<std::size_t>(a)] >> b & 1u) != 0;
  }
  // Returns false (and changes nothing) for layers outside 0-31.
  bool Set(int a, int b, bool collide);
  void Reset() { rows_.fill(~std::uint32_t{0}); }

  // Reads {"ignore": [[a, b], ...]}, the layer pairs that do not interact. On an error the
  // matrix is left all-colliding and the message names the label, the JSON path and what
  // would be accepted.
  Result<void> LoadText(std::string_view json, std::string_view label);
  Result<void> LoadFile(const std::filesystem::path& file);
  Result<void> Read(const JsonDocument& document);

  static constexpr bool IsLayer(int layer) { return layer >= 0 && layer < LAYER_COUNT; }

 private:
  std::array<std::uint32_t, LAYER_COUNT> rows_ = Filled();
  static constexpr std::array<std::uint32_t, LAYER_COUNT> Filled() {
    std::array<std::uint32_t, LAYER_COUNT> rows{};
    rows.fill(~std::uint32_t{0});
    return rows;
  }
};

}  // namespace engine
