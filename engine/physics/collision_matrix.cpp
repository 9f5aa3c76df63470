/*
 * Edits the layer matrix one pair at a time or loads it from JSON text or a file. LoadFile hands
 * its text to LoadText, which applies the listed pairs through Set; both return an empty string on
 * success and a message on failure.
 */
#include "engine/physics/collision_matrix.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace engine {

bool CollisionMatrix::Set(int a, int b, bool collide) {
  if (!IsLayer(a) || !IsLayer(b)) return false;
  auto bitOf = [](int layer) { return std::uint32_t{1} << layer; };
  // Both rows are written because Collide reads only the row of its first argument. Set(8, 12,
  // false) clears bit 12 of row 8 and bit 8 of row 12; when a equals b, both references are the
  // same row and the second write changes nothing.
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

std::string CollisionMatrix::LoadText(std::string_view text, std::string_view label) {
  // A load replaces earlier settings, and the early error returns below rely on this reset to
  // leave every pair colliding.
  Reset();
  const std::string where(label);
  nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
  if (json.is_discarded()) return where + ": not valid JSON; expected {\"ignore\": [[8, 12], ...]}";
  if (!json.is_object()) return where + ": $: expected an object like {\"ignore\": [[8, 12], ...]}";
  for (const auto& [key, value] : json.items()) {
    if (key != "ignore") return where + ": $." + key + ": unknown key; the only key is \"ignore\"";
  }
  auto ignore = json.find("ignore");
  if (ignore == json.end()) return {};
  if (!ignore->is_array()) return where + ": $.ignore: expected a list of layer pairs like [[8, 12], [9, 9]]";
  auto layerOf = [](const nlohmann::json& value, int& out) {
    if (!value.is_number_integer()) return false;
    // The range is checked in 64 bits before narrowing, so 4294967304 is refused instead of
    // wrapping to layer 8.
    auto number = value.get<std::int64_t>();
    if (number < 0 || number >= LAYER_COUNT) return false;
    out = static_cast<int>(number);
    return true;
  };
  for (std::size_t i = 0; i < ignore->size(); ++i) {
    const auto& pair = (*ignore)[i];
    int a = 0;
    int b = 0;
    if (!pair.is_array() || pair.size() != 2 || !layerOf(pair[0], a) || !layerOf(pair[1], b)) {
      // Earlier pairs of the list are already applied, so they are undone here.
      Reset();
      return where + ": $.ignore[" + std::to_string(i) + "]: expected a pair of layers from 0 to 31 like [8, 12], got " +
             pair.dump();
    }
    Set(a, b, false);
  }
  return {};
}

std::string CollisionMatrix::LoadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    Reset();
    return file.string() + ": cannot be read";
  }
  std::stringstream text;
  text << in.rdbuf();
  return LoadText(text.str(), file.string());
}

}  // namespace engine
