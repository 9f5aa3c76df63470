#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/result.h"

namespace engine {

class AssetCache;

// What a texture is drawn as (AssetCache::NoteUses): each is its own kind of draw to the driver.
inline constexpr unsigned TEXTURE_ON_SURFACE = 1;              // a lit, opaque surface
inline constexpr unsigned TEXTURE_ON_TRANSPARENT_SURFACE = 2;  // a lit surface that blends
inline constexpr unsigned TEXTURE_AS_PICTURE = 4;              // a UI image

// Pixels for a material: 8-bit RGBA, rows top to bottom, width * height * 4 bytes.
struct Texture {
  std::string name;
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;

  // As an asset: "white" (one white pixel) and "checker" (8 x 8 squares of white and grey,
  // 64 pixels across) are made in code; any other name is a PNG file under the assets folder
  // ("textures/crate.png").
  static Result<std::shared_ptr<const Texture>> LoadAsset(AssetCache& assets, std::string_view name);
};

}  // namespace engine
