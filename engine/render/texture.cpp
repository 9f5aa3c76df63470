/*
 * Supplies textures by name: two are built in memory, and other names are resolved under the asset
 * root and decoded from PNG. Each failure becomes an error text that says which step went wrong.
 */
#include "engine/render/texture.h"

#include "engine/asset_cache.h"
#include "engine/asset_path.h"
#include "engine/png.h"

namespace engine {
namespace {

std::shared_ptr<const Texture> White() {
  auto texture = std::make_shared<Texture>();
  texture->name = "white";
  texture->width = 1;
  texture->height = 1;
  texture->rgba = {255, 255, 255, 255};
  return texture;
}

std::shared_ptr<const Texture> Checker() {
  constexpr int SIZE = 64;
  constexpr int SQUARE = SIZE / 8;
  auto texture = std::make_shared<Texture>();
  texture->name = "checker";
  texture->width = SIZE;
  texture->height = SIZE;
  texture->rgba.reserve(SIZE * SIZE * 4);
  for (int y = 0; y < SIZE; ++y) {
    for (int x = 0; x < SIZE; ++x) {
      // Whole squares are counted in both directions and an even sum is white. With squares of 8
      // pixels, (8, 0) gives 1 + 0 and is grey; (8, 8) gives 1 + 1 and is white.
      const std::uint8_t level = ((x / SQUARE + y / SQUARE) % 2 == 0) ? 255 : 128;
      texture->rgba.insert(texture->rgba.end(), {level, level, level, 255});
    }
  }
  return texture;
}

}  // namespace

Result<std::shared_ptr<const Texture>> Texture::LoadAsset(AssetCache& assets, std::string_view name) {
  // The built-in names are tested before any path is resolved, so a file called exactly "white" or
  // "checker" is not reached.
  if (name == "white") return White();
  if (name == "checker") return Checker();
  Result<std::filesystem::path> file = ResolveAssetPath(assets.root(), name);
  if (!file) return Error{"texture: " + file.error() + " (or one made in code: white, checker)"};
  Result<Image> image = ReadPngFile(*file);
  if (!image) return Error{"texture \"" + std::string(name) + "\": " + image.error()};
  auto texture = std::make_shared<Texture>();
  texture->name = std::string(name);
  texture->width = image->width;
  texture->height = image->height;
  texture->rgba = std::move(image->rgba);
  return std::shared_ptr<const Texture>(std::move(texture));
}

}  // namespace engine
