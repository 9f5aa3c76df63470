#include "engine/ui/ui_label.h"

#include "engine/ui/enum_names.h"

namespace engine {

std::string FieldCodec<TextAlignment>::Read(TextAlignment& out, const FieldReader& value, LoadContext&) {
  static constexpr const char* NAMES[] = {"left", "center", "right"};
  int index = 0;
  std::string error = ReadEnumByName(index, value, NAMES);
  if (error.empty()) out = static_cast<TextAlignment>(index);
  return error;
}

}  // namespace engine
