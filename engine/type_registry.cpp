/*
 * Reads JSON values into typed fields, writes values back as text, and keeps the process-wide
 * table of component types. FieldReader is a thin view of one JSON node that reports a wrong kind
 * as an empty result; the Read functions turn that into an error, and each list level puts its
 * index in front of the message. The text functions choose short number forms that still read back
 * as the same value. TypeInfo objects are owned by the registry, and lookups hand out plain
 * pointers to them.
 */
#include "engine/type_registry.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>

#include "engine/json_document.h"
#include "engine/world.h"

namespace engine {
namespace {
const nlohmann::json& Json(const void* value) { return *static_cast<const nlohmann::json*>(value); }

// byType owns the TypeInfo objects; byName only points at them, so an entry there is good only
// while its owner stays in byType.
struct Registry {
  std::unordered_map<std::string, const TypeInfo*> byName;
  std::unordered_map<std::type_index, std::unique_ptr<TypeInfo>> byType;
};
// Process-wide: classes register while their library loads, before any world exists.
Registry& TheRegistry() {
  // Built on the first call, so registration during static initialization works in whatever order
  // the classes come.
  static Registry registry;
  return registry;
}
}  // namespace

std::optional<double> FieldReader::Number() const {
  const auto& j = Json(value_);
  if (!j.is_number()) return std::nullopt;
  return j.get<double>();
}

std::optional<bool> FieldReader::Bool() const {
  const auto& j = Json(value_);
  if (!j.is_boolean()) return std::nullopt;
  return j.get<bool>();
}

std::optional<std::string> FieldReader::Text() const {
  const auto& j = Json(value_);
  if (!j.is_string()) return std::nullopt;
  return j.get<std::string>();
}

int FieldReader::ListSize() const {
  const auto& j = Json(value_);
  // -1 keeps "not a list" apart from an empty list, which gives 0. ReadFloats relies on this to
  // refuse both with one comparison.
  return j.is_array() ? static_cast<int>(j.size()) : -1;
}

FieldReader FieldReader::Element(int index) const {
  // The index is not checked: the value must be a list and the index within 0..ListSize()-1. The
  // result points into the parsed document, so the document must outlive it.
  return FieldReader(&Json(value_)[static_cast<std::size_t>(index)]);
}

bool FieldReader::IsObject() const { return Json(value_).is_object(); }

std::optional<FieldReader> FieldReader::Member(std::string_view name) const {
  const auto& j = Json(value_);
  if (!j.is_object()) return std::nullopt;
  auto it = j.find(name);
  // An absent member gives nullopt, while a member written as null gives a reader whose Kind tells
  // so.
  if (it == j.end()) return std::nullopt;
  return FieldReader(&*it);
}

std::vector<std::string> FieldReader::MemberNames() const {
  std::vector<std::string> names;
  const auto& j = Json(value_);
  if (!j.is_object()) return names;
  // nlohmann::json keeps members sorted by key, so the names come in that order and not as written
  // in the file.
  for (auto it = j.begin(); it != j.end(); ++it) names.push_back(it.key());
  return names;
}

std::string FieldReader::Kind() const { return json::KindOf(Json(value_)); }

Result<void> ReadNumber(double& out, const FieldReader& value) {
  auto number = value.Number();
  if (!number) return Error{"expected a number, got " + value.Kind()};
  if (!std::isfinite(*number)) return Error{"expected a finite number"};
  out = *number;
  return {};
}

// `out` needs room for `count` floats and is filled as elements pass, so a failure at [2] leaves
// the first two already written. Callers that must keep their old value read into a local array
// first, as the colour and curve codecs do.
Result<void> ReadFloats(float* out, int count, const FieldReader& value, const char* what) {
  if (value.ListSize() != count) return Error{std::string("expected ") + what + ", got " + value.Kind()};
  for (int i = 0; i < count; ++i) {
    double number = 0;
    if (Result<void> read = ReadNumber(number, value.Element(i)); !read) {
      return Error{"[" + std::to_string(i) + "]: " + read.error()};
    }
    // As for a single float field: a number beyond the float range would become infinity.
    constexpr double lowest = std::numeric_limits<float>::lowest();
    constexpr double highest = std::numeric_limits<float>::max();
    if (number < lowest || number > highest) {
      return Error{"[" + std::to_string(i) + "]: expected a number from " + NumberText(lowest) + " to " +
                   NumberText(highest) + ", got " + ExactNumberText(number)};
    }
    out[i] = static_cast<float>(number);
  }
  return {};
}

// Finds the fewest digits that read back as the same float: 0.1f widened to double is
// 0.10000000149..., yet "0.1" already matches. The negated comparison also sends NaN to
// ExactNumberText.
std::string NumberText(double value) {
  // Beyond the float range (a double field) a float comparison is meaningless, and undefined.
  if (!(std::fabs(value) <= std::numeric_limits<float>::max())) return ExactNumberText(value);
  char text[32];
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    bool exponent = std::strchr(text, 'e') != nullptr;
    double magnitude = std::fabs(value);
    bool plainFits = magnitude == 0 || (magnitude >= 1e-4 && magnitude < 1e9);
    // A short match in exponent form is passed over while plain digits are reasonable: 100 gives
    // "1e+02" with one or two digits and stops at three with "100". From 1e9 up, or below 1e-4,
    // the exponent may stay.
    if (static_cast<float>(std::strtod(text, nullptr)) == static_cast<float>(value) && !(exponent && plainFits)) {
      break;
    }
  }
  return text;
}

std::string ExactNumberText(double value) {
  char text[32];
  // Whole numbers as written in a file, not as "3e+09".
  if (std::floor(value) == value && std::fabs(value) < 1e16) {
    std::snprintf(text, sizeof text, "%.0f", value);
    return text;
  }
  // The same search at double precision; 17 significant digits are enough for any finite double to
  // read back exactly.
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    if (std::strtod(text, nullptr) == value) break;
  }
  return text;
}

std::string FloatsText(const float* values, int count) {
  std::string out = "[";
  for (int i = 0; i < count; ++i) out += (i ? ", " : "") + NumberText(values[i]);
  return out + "]";
}

// Only quotes and backslashes are escaped, so a"b becomes "a\"b"; other characters pass through
// unchanged.
std::string QuotedText(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string ObjectRefText(const Object* object) {
  return object == nullptr ? "null" : "object " + QuotedText(object->name());
}

std::string ComponentRefText(const Component* component) {
  if (component == nullptr) return "null";
  const TypeInfo* type = component->type();
  return (type ? type->name() : std::string("component")) + " of " + QuotedText(component->name());
}

Result<void> FieldCodec<Color>::Read(Color& out, const FieldReader& value, LoadContext&) {
  if (auto text = value.Text()) {
    unsigned r = 0, g = 0, b = 0, a = 255;
    int matched = 0;
    // The length is checked first because sscanf would ignore trailing characters. With 7
    // characters the fourth conversion finds nothing and alpha stays 255: "#ff8000" gives about
    // (1, 0.502, 0, 1).
    if (text->size() == 7 || text->size() == 9) {
      matched = std::sscanf(text->c_str(), "#%02x%02x%02x%02x", &r, &g, &b, &a);
    }
    if ((text->size() == 7 && matched == 3) || (text->size() == 9 && matched == 4)) {
      out = {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
      return {};
    }
    return Error{"expected a colour \"#rrggbb\" or \"#rrggbbaa\", got \"" + *text + "\""};
  }
  int size = value.ListSize();
  if (size != 3 && size != 4) return Error{"expected a colour [r, g, b] or [r, g, b, a], got " + value.Kind()};
  // The preset 1 makes a three-number colour opaque. List channels are not clamped to 0..1.
  float channels[4] = {1, 1, 1, 1};
  if (Result<void> read = ReadFloats(channels, size, value, "a colour [r, g, b, a]"); !read) return read;
  out = {channels[0], channels[1], channels[2], channels[3]};
  return {};
}

Result<void> FieldCodec<AnimationCurve>::Read(AnimationCurve& out, const FieldReader& value, LoadContext&) {
  constexpr const char* KEY = "a key [time, value, inTangent, outTangent]";
  int size = value.ListSize();
  if (size < 0) {
    return Error{"expected a list of curve keys [[time, value, inTangent, outTangent], ...], got " + value.Kind()};
  }
  // Keys are collected in a separate curve, so an error leaves `out` as it was. An empty list
  // gives a curve without keys.
  AnimationCurve curve;
  for (int i = 0; i < size; ++i) {
    float numbers[4];
    Result<void> read = ReadFloats(numbers, 4, value.Element(i), KEY);
    if (read && !std::isfinite(numbers[0])) read = Error{"the key's time must be a finite number"};
    // Adds the key's index to the one from ReadFloats: a string as the third number of the second
    // key reports "[1]: [2]: expected a number, ...".
    if (!read) return Error{"[" + std::to_string(i) + "]: " + read.error()};
    curve.AddKey({numbers[0], numbers[1], numbers[2], numbers[3]});
  }
  out = std::move(curve);
  return {};
}

// Writes the same nested list that Read takes, so finite keys survive a round trip unchanged.
std::string FieldCodec<AnimationCurve>::Text(const AnimationCurve& value) {
  std::string out = "[";
  for (int i = 0; i < value.length(); ++i) {
    const Keyframe& key = value[i];
    const float numbers[4] = {key.time, key.value, key.inTangent, key.outTangent};
    out += (i ? ", " : "") + FloatsText(numbers, 4);
  }
  return out + "]";
}

Result<Component*> LoadContext::ResolveComponentMatching(const FieldReader& value,
                                                         bool (*matches)(const Component&)) {
  Result<Component*> component = ResolveComponent(value);
  if (component) {
    // A null reference is accepted without asking `matches`, which needs a real component.
    if (*component != nullptr && !matches(**component)) {
      return Error{"the referenced component has another type than the field"};
    }
    return component;
  }
  // Not a component: an object whose one component of the field's type is meant.
  Result<Object*> object = ResolveObject(value);
  // If the value does not lead to an object either, the error of the first attempt is the one
  // reported.
  if (!object || *object == nullptr) return component;
  Component* found = nullptr;
  int count = 0;
  for (const auto& c : (*object)->components()) {
    // Components on their way out do not count, so one live match beside a dying one is still
    // unambiguous.
    if (c->isDestroying() || !matches(*c)) continue;
    if (found == nullptr) found = c.get();
    ++count;
  }
  // `found` holds the first match and is used only when it is the sole one; two or more are
  // refused instead of picking by component order.
  if (count == 1) return found;
  return Error{count == 0 ? "the referenced object has no component of the field's type"
                          : "the referenced object has " + std::to_string(count) +
                                " components of the field's type; refer to one by its own id"};
}

ComponentPtr TypeInfo::Create(World& world) const {
  // Without a class entry, or with id 0, the factory makes the component and release() hands its
  // ownership to the ComponentPtr; other types are made in the world's component blocks.
  if (class_ == nullptr || class_->id == 0) return ComponentPtr(factory_().release());
  return world.componentBlocks_.Make(*class_, world);
}

// The result points into fields_, so it stays valid only as long as that list is unchanged.
const FieldInfo* TypeInfo::FindField(std::string_view name) const {
  for (const FieldInfo& field : fields_) {
    if (field.name == name) return &field;
  }
  return nullptr;
}

const MethodInfo* TypeInfo::FindMethod(std::string_view name) const {
  for (const MethodInfo& method : methods_) {
    if (method.name == name) return &method;
  }
  return nullptr;
}

void TypeRegistry::Add(std::type_index type, std::unique_ptr<TypeInfo> info) {
  Registry& registry = TheRegistry();
  // Must come before the move below, which leaves `info` null. Adding a type again destroys its
  // former TypeInfo, ending pointers handed out for it earlier.
  registry.byName[info->name()] = info.get();
  registry.byType[type] = std::move(info);
}

const TypeInfo* TypeRegistry::Find(std::string_view name) {
  const Registry& registry = TheRegistry();
  auto it = registry.byName.find(std::string(name));
  return it == registry.byName.end() ? nullptr : it->second;
}

const TypeInfo* TypeRegistry::Find(std::type_index type) {
  const Registry& registry = TheRegistry();
  auto it = registry.byType.find(type);
  return it == registry.byType.end() ? nullptr : it->second.get();
}

// The order is that of a hash map, so callers needing a stable order must sort the result.
std::vector<const TypeInfo*> TypeRegistry::All() {
  std::vector<const TypeInfo*> out;
  for (const auto& [type, info] : TheRegistry().byType) out.push_back(info.get());
  return out;
}

}  // namespace engine
