/*
 * Reads a label's text alignment from data, leaving the output unchanged when the value is not
 * accepted.
 */
#include "engine/ui/ui_label.h"

#include "engine/ui/enum_names.h"

namespace engine {

Result<void> FieldCodec<TextAlignment>::Read(TextAlignment& out, const FieldReader& value, LoadContext&) {
  // Indexes are cast to TextAlignment, so keep the enum's order.
  static constexpr const char* NAMES[] = {"left", "center", "right"};
  int index = 0;
  Result<void> read = ReadEnumByName(index, value, NAMES);
  if (read) out = static_cast<TextAlignment>(index);
  return read;
}

}  // namespace engine
