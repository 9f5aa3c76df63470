#pragma once

#include <string>

#include "engine/animation/color_target.h"
#include "engine/math.h"
#include "engine/type_registry.h"
#include "engine/ui/sprite.h"
#include "engine/ui/ui_element.h"

namespace engine {

// Which way a partly filled image grows: from the left edge or from the bottom edge.
enum class FillMethod { Horizontal = 0, Vertical = 1 };

// Written as "horizontal" or "vertical", or as the number 0 or 1.
template <>
struct FieldCodec<FillMethod> {
  static std::string TypeName() { return "a fill method"; }
  static Result<void> Read(FillMethod& out, const FieldReader& value, LoadContext& context);
  static void Copy(const FillMethod& from, FillMethod& to, const RefRemap&) { to = from; }
};

// A tinted sprite (or a plain colour) filling its object's rectangle, possibly only in part
// (progress bars, timers). Images take the pointer by default.
class UiImage : public UiElement, public ColorTarget {
 public:
  UiImage() : UiElement(true) {}

  Color color() const { return color_; }
  void SetColor(Color color) { color_ = color; }
  // Colour and alpha animation tracks drive the colour.
  Color animatedColor() const override { return color_; }
  void SetAnimatedColor(Color color) override { color_ = color; }
  // 0 shows nothing, 1 the whole image; values outside are clamped.
  float fillAmount() const { return fillAmount_; }
  void SetFillAmount(float amount) { fillAmount_ = ClampFill(amount); }
  FillMethod fillMethod() const { return fillMethod_; }
  // No texture: a plain rectangle of the colour.
  const Sprite& sprite() const { return sprite_; }
  void SetSprite(Sprite sprite) { sprite_ = std::move(sprite); }

  // The part of the screen rectangle the fill shows. Pointer hits use the whole rectangle.
  Rect FilledRect() const;

  // Its sprite's texture as a picture.
  void NoteAssetUses(AssetCache& assets) const override;

  static void Describe(TypeBuilder<UiImage>& t) {
    t.Field<&UiImage::color_>("color")
        .Field<&UiImage::fillAmount_>("fillAmount")
        .Field<&UiImage::fillMethod_>("fillMethod")
        .Field<&UiImage::sprite_>("sprite")
        .Field<&UiImage::raycastTarget_>("raycastTarget");
  }

 protected:
  // Loaded data skips the setter; clamp it once here.
  void OnCreate() override { fillAmount_ = ClampFill(fillAmount_); }

 private:
  static float ClampFill(float amount) { return amount >= 0 ? Clamp01(amount) : 0.0f; }  // NaN -> 0

  Color color_ = Color::White();
  float fillAmount_ = 1;
  FillMethod fillMethod_ = FillMethod::Horizontal;
  Sprite sprite_;
};

}  // namespace engine
