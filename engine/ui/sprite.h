#pragma once

#include <memory>
#include <string>

#include "engine/math.h"
#include "engine/render/texture.h"
#include "engine/type_registry.h"
#include "engine/ui/rect.h"

namespace engine {

// A picture cut from a texture: the part of it that is shown, the point it hangs from and how
// many of its pixels make one world unit. Textures loaded in code (profile pictures) become
// sprites through FromTexture.
struct Sprite {
  std::shared_ptr<const Texture> texture;
  // In texture pixels, origin bottom-left; empty (zero size) means the whole texture.
  Rect rect;
  Vec2 pivot{0.5f, 0.5f};
  float pixelsPerUnit = 100;

  // The whole texture, centred.
  static Sprite FromTexture(std::shared_ptr<const Texture> texture);
  // The part of the texture the sprite shows, in texture pixels.
  Rect TextureRect() const;
  explicit operator bool() const { return texture != nullptr; }
};

// Written as the texture's asset name (the whole texture), or null for none.
template <>
struct FieldCodec<Sprite> {
  static std::string TypeName() { return "a texture name"; }
  static Result<void> Read(Sprite& out, const FieldReader& value, LoadContext& context);
  static void Copy(const Sprite& from, Sprite& to, const RefRemap&) { to = from; }
};

}  // namespace engine
