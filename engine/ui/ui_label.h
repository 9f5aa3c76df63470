#pragma once

#include <string>

#include "engine/animation/color_target.h"
#include "engine/math.h"
#include "engine/type_registry.h"
#include "engine/ui/ui_element.h"

namespace engine {

enum class TextAlignment { Left = 0, Center = 1, Right = 2 };

// Written as "left", "center" or "right", or as the number 0, 1 or 2.
template <>
struct FieldCodec<TextAlignment> {
  static std::string TypeName() { return "a text alignment"; }
  static Result<void> Read(TextAlignment& out, const FieldReader& value, LoadContext& context);
  static void Copy(const TextAlignment& from, TextAlignment& to, const RefRemap&) { to = from; }
};

// A line of text in its object's rectangle. Labels let the pointer through unless they are
// made raycast targets.
class UiLabel : public UiElement, public ColorTarget {
 public:
  UiLabel() : UiElement(false) {}

  const std::string& text() const { return text_; }
  void SetText(std::string text) { text_ = std::move(text); }
  Color color() const { return color_; }
  void SetColor(Color color) { color_ = color; }
  // Colour and alpha animation tracks drive the colour.
  Color animatedColor() const override { return color_; }
  void SetAnimatedColor(Color color) override { color_ = color; }
  // Height of a line in reference pixels.
  float fontSize() const { return fontSize_; }
  void SetFontSize(float size) { fontSize_ = size; }
  TextAlignment alignment() const { return alignment_; }
  void SetAlignment(TextAlignment alignment) { alignment_ = alignment; }

  static void Describe(TypeBuilder<UiLabel>& t) {
    t.Field<&UiLabel::text_>("text")
        .Field<&UiLabel::color_>("color")
        .Field<&UiLabel::fontSize_>("fontSize")
        .Field<&UiLabel::alignment_>("alignment")
        .Field<&UiLabel::raycastTarget_>("raycastTarget");
  }

 private:
  std::string text_;
  // Dark by default so a new label reads on a default (white) image.
  Color color_ = Color::Black();
  float fontSize_ = 36;
  TextAlignment alignment_ = TextAlignment::Left;
};

}  // namespace engine
