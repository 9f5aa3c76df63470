/*
 * Computes the part of an image's rectangle its fill covers, reads the fill direction from data
 * and notes the sprite's texture with the asset cache.
 */
#include "engine/ui/ui_image.h"

#include "engine/asset_cache.h"
#include "engine/ui/enum_names.h"

namespace engine {

void UiImage::NoteAssetUses(AssetCache& assets) const {
  if (sprite_.texture) assets.NoteUses(sprite_.texture.get(), TEXTURE_AS_PICTURE);
}

Result<void> FieldCodec<FillMethod>::Read(FillMethod& out, const FieldReader& value, LoadContext&) {
  // The position of a name is cast to FillMethod, so this order must match the enum's values.
  static constexpr const char* NAMES[] = {"horizontal", "vertical"};
  int index = 0;
  Result<void> read = ReadEnumByName(index, value, NAMES);
  if (read) out = static_cast<FillMethod>(index);
  return read;
}

Rect UiImage::FilledRect() const {
  Rect rect = ScreenRect();
  Vec2 size = rect.size();
  if (fillMethod_ == FillMethod::Horizontal) {
    rect.max.x = rect.min.x + size.x * fillAmount_;
  } else {
    rect.max.y = rect.min.y + size.y * fillAmount_;
  }
  return rect;
}

}  // namespace engine
