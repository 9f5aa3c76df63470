#pragma once

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "engine/animation/animation_curve.h"
#include "engine/asset_cache.h"
#include "engine/component.h"
#include "engine/component_class.h"
#include "engine/math.h"
#include "engine/object.h"
#include "engine/ref.h"
#include "engine/result.h"

// Component types publish their data fields and the methods data may call. The scene loader
// reads fields through these tables, template copies copy through them, and debugging code
// walks them. Names are resolved once, at load.
namespace engine {

// A read-only view of one value in a scene file.
class FieldReader {
 public:
  explicit FieldReader(const void* value) : value_(value) {}
  std::optional<double> Number() const;
  std::optional<bool> Bool() const;
  std::optional<std::string> Text() const;
  // -1 when the value is not a list.
  int ListSize() const;
  FieldReader Element(int index) const;
  bool IsObject() const;
  std::optional<FieldReader> Member(std::string_view name) const;
  // The member names of an object, in file order; empty for anything else.
  std::vector<std::string> MemberNames() const;
  // "a number", "text", "a list", "an object", "true or false", "null", for error messages.
  std::string Kind() const;

 private:
  const void* value_;
};

// Resolves what a field refers to while a file is read or a tree is copied.
class LoadContext {
 public:
  virtual ~LoadContext() = default;
  // Objects and components of the same file or copied tree, by the reader's reference value;
  // a null reference resolves to null.
  virtual Result<Object*> ResolveObject(const FieldReader& value) = 0;
  virtual Result<Component*> ResolveComponent(const FieldReader& value) = 0;
  virtual AssetCache& assets() = 0;
  // Whether asset fields of this type are loaded; a read that only gathers some kinds of
  // assets leaves the others null.
  virtual bool LoadsAssetsOf(const std::type_info& /*assetType*/) const { return true; }
  // A component field's value: a component's id, or an object's id when that object has
  // exactly one component that `matches` (the field's type). Null stays null.
  virtual Result<Component*> ResolveComponentMatching(const FieldReader& value, bool (*matches)(const Component&));
};

// Maps originals to copies while a tree is copied; anything outside the tree maps to itself.
class RefRemap {
 public:
  virtual ~RefRemap() = default;
  virtual Object* Map(Object* original) const = 0;
  virtual Component* Map(Component* original) const = 0;
};

template <class T, class Enable = void>
struct FieldCodec;

struct FieldInfo {
  std::string name;
  std::string typeName;
  Result<void> (*read)(Component&, const FieldReader&, LoadContext&);
  void (*copy)(const Component& from, Component& to, const RefRemap&);
  // The current value as short text, for debugging views and logs.
  std::string (*text)(const Component&);
};

// A codec may provide `static std::string Text(const T&)`; without one the type name shows.
template <class V>
std::string FieldText(const V& value) {
  if constexpr (requires { FieldCodec<V>::Text(value); }) {
    return FieldCodec<V>::Text(value);
  } else {
    return "(" + FieldCodec<V>::TypeName() + ")";
  }
}

struct MethodInfo {
  std::string name;
  void (*call)(Component&);
};

class TypeInfo {
 public:
  const std::string& name() const { return name_; }
  // A new instance on the heap, outside any world (what a loader checks or keeps as data).
  std::unique_ptr<Component> Create() const { return factory_(); }
  // A new instance in the world's blocks for its class (component_blocks.h).
  ComponentPtr Create(World& world) const;
  const std::vector<FieldInfo>& fields() const { return fields_; }
  const FieldInfo* FindField(std::string_view name) const;
  const MethodInfo* FindMethod(std::string_view name) const;
  const std::vector<MethodInfo>& methods() const { return methods_; }
  // The hooks the class overrides (HookBit of each HookId), found when it registered.
  std::uint8_t hooks() const { return hooks_; }

 private:
  friend class TypeRegistry;
  template <class T>
  friend class TypeBuilder;
  std::string name_;
  std::unique_ptr<Component> (*factory_)() = nullptr;
  const ComponentClass* class_ = nullptr;  // null: made on the heap
  std::uint8_t hooks_ = 0;
  std::vector<FieldInfo> fields_;
  std::vector<MethodInfo> methods_;
};

template <class T>
class TypeBuilder {
 public:
  explicit TypeBuilder(TypeInfo& info) : info_(info) {}

  // A data field; `Member` may belong to a base class of T.
  template <auto Member>
  TypeBuilder& Field(const char* name) {
    using Value = std::remove_cvref_t<decltype(std::declval<T&>().*Member)>;
    info_.fields_.push_back(FieldInfo{
        name, FieldCodec<Value>::TypeName(),
        [](Component& c, const FieldReader& value, LoadContext& context) {
          return FieldCodec<Value>::Read(static_cast<T&>(c).*Member, value, context);
        },
        [](const Component& from, Component& to, const RefRemap& remap) {
          FieldCodec<Value>::Copy(static_cast<const T&>(from).*Member, static_cast<T&>(to).*Member,
                                  remap);
        },
        [](const Component& c) { return FieldText<Value>(static_cast<const T&>(c).*Member); }});
    return *this;
  }

  // A method without arguments that data may call (animation events, buttons).
  template <auto Member>
  TypeBuilder& Method(const char* name) {
    info_.methods_.push_back(MethodInfo{name, [](Component& c) { (static_cast<T&>(c).*Member)(); }});
    return *this;
  }

 private:
  TypeInfo& info_;
};

class TypeRegistry {
 public:
  // T may provide `static void Describe(TypeBuilder<T>&)`.
  template <class T>
  static bool Register(std::string_view qualifiedName) {
    auto info = std::make_unique<TypeInfo>();
    std::size_t colon = qualifiedName.rfind("::");
    info->name_ = std::string(colon == std::string_view::npos ? qualifiedName : qualifiedName.substr(colon + 2));
    info->hooks_ = HookMaskOf<T>();
    info->factory_ = []() -> std::unique_ptr<Component> {
      std::unique_ptr<Component> made = std::make_unique<T>();
      made->hooks_ = HookMaskOf<T>();
      return made;
    };
    if constexpr (detail::STORABLE_BY_CLASS<T> && std::is_default_constructible_v<T>) {
      info->class_ = &ComponentClassOf<T>();
    }
    if constexpr (requires(TypeBuilder<T>& b) { T::Describe(b); }) {
      TypeBuilder<T> builder(*info);
      T::Describe(builder);
    }
    Add(std::type_index(typeid(T)), std::move(info));
    return true;
  }
  static const TypeInfo* Find(std::string_view name);
  static const TypeInfo* Find(std::type_index type);
  static std::vector<const TypeInfo*> All();

  // Said wherever a type name or a component's type is not found: how a type becomes known.
  static constexpr const char* HOW_TYPES_ARE_REGISTERED =
      "types are registered by their layer's registration call, in <layer>/<layer>_types.cpp";

 private:
  static void Add(std::type_index type, std::unique_ptr<TypeInfo> info);
};

// ---- Codecs for the field types scene data may hold ----

Result<void> ReadNumber(double& out, const FieldReader& value);
Result<void> ReadFloats(float* out, int count, const FieldReader& value, const char* what);
// Shortest text that reads back as the same float ("0.5", "12", "1e-07").
std::string NumberText(double value);
// Shortest text that reads back as the same double, for values a float may not hold.
std::string ExactNumberText(double value);
std::string FloatsText(const float* values, int count);
std::string QuotedText(const std::string& text);
std::string ObjectRefText(const Object* object);
std::string ComponentRefText(const Component* component);

template <>
struct FieldCodec<bool> {
  static std::string TypeName() { return "true or false"; }
  static Result<void> Read(bool& out, const FieldReader& value, LoadContext&) {
    auto b = value.Bool();
    if (!b) return Error{"expected true or false, got " + value.Kind()};
    out = *b;
    return {};
  }
  static void Copy(const bool& from, bool& to, const RefRemap&) { to = from; }
  static std::string Text(const bool& value) { return value ? "true" : "false"; }
};

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>>> {
  static std::string TypeName() { return std::is_integral_v<T> ? "a whole number" : "a number"; }
  static Result<void> Read(T& out, const FieldReader& value, LoadContext&) {
    double number = 0;
    if (Result<void> read = ReadNumber(number, value); !read) return read;
    // A value the field cannot hold is refused: converting it would be undefined.
    constexpr double lowest = static_cast<double>(std::numeric_limits<T>::lowest());
    constexpr double highest = static_cast<double>(std::numeric_limits<T>::max());
    if constexpr (std::is_integral_v<T>) {
      if (std::floor(number) != number) return Error{"expected a whole number, got " + ExactNumberText(number)};
      // highest + 1 is exact in a double where highest itself may round up.
      if (number < lowest || number >= highest + 1.0) {
        return Error{"expected a whole number from " + std::to_string(std::numeric_limits<T>::lowest()) + " to " +
                     std::to_string(std::numeric_limits<T>::max()) + ", got " + ExactNumberText(number)};
      }
    } else if constexpr (sizeof(T) < sizeof(double)) {
      if (number < lowest || number > highest) {
        return Error{"expected a number from " + NumberText(lowest) + " to " + NumberText(highest) + ", got " +
                     ExactNumberText(number)};
      }
    }
    out = static_cast<T>(number);
    return {};
  }
  static void Copy(const T& from, T& to, const RefRemap&) { to = from; }
  static std::string Text(const T& value) {
    if constexpr (std::is_integral_v<T>) {
      return std::to_string(value);
    } else {
      return NumberText(static_cast<double>(value));
    }
  }
};

// Enumerations are written as their number.
template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_enum_v<T>>> {
  static std::string TypeName() { return "a whole number (enumeration)"; }
  static Result<void> Read(T& out, const FieldReader& value, LoadContext& context) {
    std::underlying_type_t<T> raw{};
    Result<void> read = FieldCodec<std::underlying_type_t<T>>::Read(raw, value, context);
    if (read) out = static_cast<T>(raw);
    return read;
  }
  static void Copy(const T& from, T& to, const RefRemap&) { to = from; }
  static std::string Text(const T& value) { return std::to_string(static_cast<long long>(value)); }
};

template <>
struct FieldCodec<std::string> {
  static std::string TypeName() { return "text"; }
  static Result<void> Read(std::string& out, const FieldReader& value, LoadContext&) {
    auto text = value.Text();
    if (!text) return Error{"expected text, got " + value.Kind()};
    out = *text;
    return {};
  }
  static void Copy(const std::string& from, std::string& to, const RefRemap&) { to = from; }
  static std::string Text(const std::string& value) { return QuotedText(value); }
};

template <>
struct FieldCodec<Vec2> {
  static std::string TypeName() { return "a list of 2 numbers"; }
  static Result<void> Read(Vec2& out, const FieldReader& value, LoadContext&) {
    return ReadFloats(&out.x, 2, value, "a list of 2 numbers [x, y]");
  }
  static void Copy(const Vec2& from, Vec2& to, const RefRemap&) { to = from; }
  static std::string Text(const Vec2& value) { return FloatsText(&value.x, 2); }
};

template <>
struct FieldCodec<Vec3> {
  static std::string TypeName() { return "a list of 3 numbers"; }
  static Result<void> Read(Vec3& out, const FieldReader& value, LoadContext&) {
    return ReadFloats(&out.x, 3, value, "a list of 3 numbers [x, y, z]");
  }
  static void Copy(const Vec3& from, Vec3& to, const RefRemap&) { to = from; }
  static std::string Text(const Vec3& value) { return FloatsText(&value.x, 3); }
};

// Rotations are written as Euler angles in degrees [x, y, z].
template <>
struct FieldCodec<Quat> {
  static std::string TypeName() { return "a list of 3 angles in degrees"; }
  static Result<void> Read(Quat& out, const FieldReader& value, LoadContext&) {
    Vec3 degrees;
    Result<void> read = ReadFloats(&degrees.x, 3, value, "a list of 3 angles in degrees [x, y, z]");
    if (read) out = Quat::Euler(degrees);
    return read;
  }
  static void Copy(const Quat& from, Quat& to, const RefRemap&) { to = from; }
  static std::string Text(const Quat& value) {
    // Rounded to a thousandth of a degree: the round trip through a quaternion is not exact.
    Vec3 degrees = value.EulerAngles();
    for (float* angle : {&degrees.x, &degrees.y, &degrees.z}) *angle = std::round(*angle * 1000.0f) / 1000.0f + 0.0f;
    return FloatsText(&degrees.x, 3);
  }
};

// Colours are [r, g, b] or [r, g, b, a] in 0-1, or "#rrggbb" / "#rrggbbaa".
template <>
struct FieldCodec<Color> {
  static std::string TypeName() { return "a colour"; }
  static Result<void> Read(Color& out, const FieldReader& value, LoadContext&);
  static void Copy(const Color& from, Color& to, const RefRemap&) { to = from; }
  static std::string Text(const Color& value) { return FloatsText(&value.r, 4); }
};

// Curves are lists of keys [[time, value, inTangent, outTangent], ...]; tangents are slopes in
// value per second.
template <>
struct FieldCodec<AnimationCurve> {
  static std::string TypeName() { return "a list of curve keys"; }
  static Result<void> Read(AnimationCurve& out, const FieldReader& value, LoadContext&);
  static void Copy(const AnimationCurve& from, AnimationCurve& to, const RefRemap&) { to = from; }
  static std::string Text(const AnimationCurve& value);
};

template <>
struct FieldCodec<Ref<Object>> {
  static std::string TypeName() { return "an object reference"; }
  static Result<void> Read(Ref<Object>& out, const FieldReader& value, LoadContext& context) {
    Result<Object*> object = context.ResolveObject(value);
    if (!object) return Error{object.error()};
    out = Ref<Object>(*object);
    return {};
  }
  static void Copy(const Ref<Object>& from, Ref<Object>& to, const RefRemap& remap) {
    to = Ref<Object>(remap.Map(from.get()));
  }
  static std::string Text(const Ref<Object>& value) { return ObjectRefText(value.get()); }
};

// A reference to a component: the component's id, or an object's id when that object has
// exactly one component of the field's type.
template <class T>
struct FieldCodec<Ref<T>, std::enable_if_t<std::is_base_of_v<Component, T>>> {
  static std::string TypeName() { return "a component reference"; }
  static Result<void> Read(Ref<T>& out, const FieldReader& value, LoadContext& context) {
    Result<Component*> component = context.ResolveComponentMatching(value, &IsA);
    if (!component) return Error{component.error()};
    out = Ref<T>(dynamic_cast<T*>(*component));
    return {};
  }
  static bool IsA(const Component& c) {
    if constexpr (std::is_same_v<T, Component>) {
      return true;
    } else {
      return dynamic_cast<const T*>(&c) != nullptr;
    }
  }
  static void Copy(const Ref<T>& from, Ref<T>& to, const RefRemap& remap) {
    to = Ref<T>(dynamic_cast<T*>(remap.Map(static_cast<Component*>(from.get()))));
  }
  static std::string Text(const Ref<T>& value) { return ComponentRefText(value.get()); }
};

// Assets are written as their name; see AssetCache.
template <class A>
struct FieldCodec<std::shared_ptr<const A>> {
  static std::string TypeName() { return "an asset name"; }
  static Result<void> Read(std::shared_ptr<const A>& out, const FieldReader& value, LoadContext& context) {
    if (value.Kind() == "null") {
      out = nullptr;
      return {};
    }
    auto name = value.Text();
    if (!name) return Error{"expected an asset name, got " + value.Kind()};
    if (!context.LoadsAssetsOf(typeid(A))) {
      out = nullptr;
      return {};
    }
    Result<std::shared_ptr<const A>> asset = context.assets().template Load<A>(*name);
    if (!asset) return Error{asset.error()};
    out = std::move(asset).value();
    return {};
  }
  static void Copy(const std::shared_ptr<const A>& from, std::shared_ptr<const A>& to, const RefRemap&) {
    to = from;
  }
  static std::string Text(const std::shared_ptr<const A>& value) {
    if (!value) return "null";
    if constexpr (requires { std::string(value->name()); }) {
      return "asset " + QuotedText(std::string(value->name()));
    } else {
      return "(an asset)";
    }
  }
};

template <class E>
struct FieldCodec<std::vector<E>> {
  static std::string TypeName() { return "a list of " + FieldCodec<E>::TypeName(); }
  static Result<void> Read(std::vector<E>& out, const FieldReader& value, LoadContext& context) {
    int size = value.ListSize();
    if (size < 0) return Error{"expected " + TypeName() + ", got " + value.Kind()};
    std::vector<E> result(static_cast<std::size_t>(size));
    for (int i = 0; i < size; ++i) {
      Result<void> read = FieldCodec<E>::Read(result[static_cast<std::size_t>(i)], value.Element(i), context);
      if (!read) return Error{"[" + std::to_string(i) + "]: " + read.error()};
    }
    out = std::move(result);
    return {};
  }
  static void Copy(const std::vector<E>& from, std::vector<E>& to, const RefRemap& remap) {
    to.resize(from.size());
    for (std::size_t i = 0; i < from.size(); ++i) FieldCodec<E>::Copy(from[i], to[i], remap);
  }
  static std::string Text(const std::vector<E>& value) {
    std::string out = "[";
    for (std::size_t i = 0; i < value.size(); ++i) out += (i ? ", " : "") + FieldText<E>(value[i]);
    return out + "]";
  }
};

}  // namespace engine
