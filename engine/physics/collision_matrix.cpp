/*
 * Stores which layers interact as one 32-bit mask per layer, and fills the masks from a JSON list
 * of pairs to ignore. LoadText and LoadFile differ only in how they get the document; both pass it
 * to Read, which starts from all-colliding and clears one pair at a time through Set.
 */
#include "engine/physics/collision_matrix.h"

#include "engine/json_document.h"

namespace engine {

// Each pair is written in both rows, so Collide needs to read just one. Set(8, 12, false) clears
// bit 12 of row 8 and bit 8 of row 12; for a layer paired with itself both writes hit the same
// bit.
bool CollisionMatrix::Set(int a, int b, bool collide) {
  if (!IsLayer(a) || !IsLayer(b)) return false;
  auto bitOf = [](int layer) { return std::uint32_t{1} << layer; };
  auto& rowA = rows_[static_cast<std::size_t>(a)];
  auto& rowB = rows_[static_cast<std::size_t>(b)];
  if (collide) {
    rowA |= bitOf(b);
    rowB |= bitOf(a);
  } else {
    rowA &= ~bitOf(b);
    rowB &= ~bitOf(a);
  }
  return true;
}

Result<void> CollisionMatrix::LoadText(std::string_view text, std::string_view label) {
  // Needed before parsing: a parse error returns without reaching the reset in Read.
  Reset();
  Result<JsonDocument> document = JsonDocument::Parse(std::string(text), std::string(label));
  if (!document) return Error{document.error()};
  return Read(*document);
}

Result<void> CollisionMatrix::LoadFile(const std::filesystem::path& file) {
  Reset();
  Result<JsonDocument> document = JsonDocument::Load(file, file.string());
  if (!document) return Error{document.error()};
  return Read(*document);
}

Result<void> CollisionMatrix::Read(const JsonDocument& document) {
  Reset();
  const nlohmann::json& json = document.root();
  if (!json.is_object()) {
    return Error{document.ErrorAt("$", "expected an object like {\"ignore\": [[8, 12], ...]}, got " + json::KindOf(json))};
  }
  constexpr std::string_view KEYS[] = {"ignore"};
  if (Result<void> keys = document.CheckKeys(json, "$", KEYS); !keys) return keys;
  auto ignore = json.find("ignore");
  if (ignore == json.end()) return {};
  if (!ignore->is_array()) {
    return Error{document.ErrorAt("$.ignore", "expected a list of layer pairs like [[8, 12], [9, 9]], got " +
                                                  json::KindOf(*ignore))};
  }
  auto layerOf = [](const nlohmann::json& value, int& out) {
    // Held in 64 bits so the range is checked before the value is narrowed to int.
    std::int64_t number = -1;
    if (!json::ReadWholeNumber(value, number) || number < 0 || number >= LAYER_COUNT) return false;
    out = static_cast<int>(number);
    return true;
  };
  for (std::size_t i = 0; i < ignore->size(); ++i) {
    const auto& pair = (*ignore)[i];
    int a = 0;
    int b = 0;
    if (!pair.is_array() || pair.size() != 2 || !layerOf(pair[0], a) || !layerOf(pair[1], b)) {
      // Takes back the pairs already applied: with [[8, 12], [40, 1]] the first is cleared before
      // the second fails, and 8 and 12 must collide again.
      Reset();
      return Error{document.ErrorAt("$.ignore[" + std::to_string(i) + "]",
                                    "expected a pair of layers from 0 to 31 like [8, 12], got " + pair.dump())};
    }
    Set(a, b, false);
  }
  return {};
}

}  // namespace engine
