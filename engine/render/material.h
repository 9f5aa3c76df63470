#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math.h"
#include "engine/result.h"
#include "engine/render/texture.h"

namespace engine {

class AssetCache;

// How a surface looks: a colour, an optional texture, texture offsets by property name
// ("_BaseMap" is the main texture's) and whether it blends with what lies behind it.
class Material {
 public:
  static constexpr std::string_view BASE_MAP = "_BaseMap";

  Color color() const { return color_; }
  void SetColor(Color color) { color_ = color; }
  const std::shared_ptr<const Texture>& texture() const { return texture_; }
  void SetTexture(std::shared_ptr<const Texture> texture) { texture_ = std::move(texture); }
  bool transparent() const { return transparent_; }
  void SetTransparent(bool transparent) { transparent_ = transparent; }

  // (0, 0) for a property never set.
  Vec2 textureOffset(std::string_view property) const;
  // Setting a property already set allocates nothing, so it can run every frame.
  void SetTextureOffset(std::string_view property, Vec2 offset);

  // Materials are made from renderer data, not loaded by name; this always fails. It exists
  // so the asset cache can keep the materials renderers share.
  static Result<std::shared_ptr<const Material>> LoadAsset(AssetCache& assets, std::string_view name);

 private:
  struct NamedOffset {
    std::string property;
    Vec2 offset;
  };

  Color color_ = Color::White();
  std::shared_ptr<const Texture> texture_;
  bool transparent_ = false;
  std::vector<NamedOffset> offsets_;  // a few at most: a short list beats a map
};

}  // namespace engine
