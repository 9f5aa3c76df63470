#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>

#include "engine/result.h"

namespace engine {

// Where a value starts in a file; both count from 1.
struct TextPosition {
  int line = 1;
  int column = 1;
};

// An asset file read as JSON, the one way every asset kind (scenes, templates, animators,
// physics.json, build.json) is read. A key twice in one object and a number no double holds
// are refused at parse time; the text is kept so that a problem found later, while the tree is
// read, is placed by line and column as well as by its JSON path.
class JsonDocument {
 public:
  // Errors: "LABEL: malformed JSON at line L, column C: ..." or
  // "LABEL: line L, column C: PATH: the key "k" appears twice in this object (each key once)".
  static Result<JsonDocument> Parse(std::string text, std::string label);
  // As Parse; "LABEL: cannot open the file" when it cannot be read.
  static Result<JsonDocument> Load(const std::filesystem::path& file, std::string label);

  const nlohmann::json& root() const { return root_; }
  const std::string& label() const { return label_; }

  // "LABEL: line L, column C: PATH: PROBLEM", placed where the value at PATH ("$",
  // "$.objects[2].name") starts; a path the text does not hold is placed at its deepest part.
  std::string ErrorAt(std::string_view path, std::string_view problem) const;
  // The same, placed on the key `key` of the object at PATH (an unknown key, say).
  std::string ErrorAtKey(std::string_view path, std::string_view key, std::string_view problem) const;
  TextPosition Locate(std::string_view path) const;
  // Succeeds when every key of the object `entry` at PATH is in `accepted`; else the error is
  // placed on the first key that is not.
  Result<void> CheckKeys(const nlohmann::json& entry, std::string_view path,
                         std::span<const std::string_view> accepted) const;

 private:
  std::string text_;
  std::string label_;
  nlohmann::json root_;
};

// Helpers shared by the readers of asset files.
namespace json {

using Json = nlohmann::json;

// "a number", "text", "a list", "an object", "true or false", "null": for messages.
std::string KindOf(const Json& value);
// "a, b, c".
std::string Join(std::span<const std::string_view> names);
std::string Join(std::initializer_list<std::string_view> names);
std::string Quoted(std::string_view text);

// Whole numbers written without a fraction or exponent ("3", not "3.0"); false when the value
// is another kind or beyond an int64.
bool ReadWholeNumber(const Json& value, std::int64_t& out);
// Any number equal to a whole one ("3" or "3.0") within [lowest, highest].
bool ReadWhole(const Json& value, int& out, int lowest = INT32_MIN, int highest = INT32_MAX);
// A number a float holds (finite, within the float range).
bool ReadFinite(const Json& value, float& out);

// The first key of the object `entry` that is not in `accepted`.
std::optional<std::string> UnknownKey(const Json& entry, std::span<const std::string_view> accepted);
// "unknown key "k" (accepted: a, b)".
std::string UnknownKeyProblem(std::string_view key, std::span<const std::string_view> accepted);

}  // namespace json
}  // namespace engine
