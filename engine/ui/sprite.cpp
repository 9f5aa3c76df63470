/*
 * Builds sprites from a whole texture or its asset name and works out which texture pixels a
 * sprite shows.
 */
#include "engine/ui/sprite.h"

namespace engine {

Sprite Sprite::FromTexture(std::shared_ptr<const Texture> texture) {
  Sprite sprite;
  sprite.texture = std::move(texture);
  return sprite;
}

Rect Sprite::TextureRect() const {
  // One zero or negative side makes the whole rect count as unset, so a 64 by 0 rect shows the
  // full texture.
  if (rect.size().x > 0 && rect.size().y > 0) return rect;
  if (texture == nullptr) return {};
  return Rect::FromMinSize({0, 0}, {static_cast<float>(texture->width), static_cast<float>(texture->height)});
}

Result<void> FieldCodec<Sprite>::Read(Sprite& out, const FieldReader& value, LoadContext& context) {
  Sprite sprite;
  if (Result<void> read = FieldCodec<std::shared_ptr<const Texture>>::Read(sprite.texture, value, context); !read) {
    return read;
  }
  out = std::move(sprite);
  return {};
}

}  // namespace engine
