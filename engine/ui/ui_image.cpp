#include "engine/ui/ui_image.h"

#include "engine/ui/enum_names.h"

namespace engine {

std::string FieldCodec<FillMethod>::Read(FillMethod& out, const FieldReader& value, LoadContext&) {
  static constexpr const char* NAMES[] = {"horizontal", "vertical"};
  int index = 0;
  std::string error = ReadEnumByName(index, value, NAMES);
  if (error.empty()) out = static_cast<FillMethod>(index);
  return error;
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
