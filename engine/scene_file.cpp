/*
 * Turns scene and template JSON into engine objects. The text first goes through DocumentBuilder,
 * which assembles a JSON tree from parser events. SceneReader then walks that tree: objects and
 * components are made and their ids recorded, while field values are queued and read at the end,
 * when the ids are known. Without a world the same walk just checks, with components made on the
 * side and no objects. A failing step returns false, and the first message, with label and path,
 * is what the caller gets.
 */
#include "engine/scene_file.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <span>
#include <sstream>
#include <unordered_map>

#include "engine/asset_cache.h"
#include "engine/object.h"
#include "engine/scene_reader.h"
#include "engine/type_registry.h"
#include "engine/world.h"

namespace engine {
namespace {

using Json = nlohmann::json;

std::string KindOf(const Json& value) { return FieldReader(&value).Kind(); }

// Codec messages about list elements start with "[i]: "; the index belongs in the path.
void FoldIndicesIntoPath(std::string& path, std::string& problem) {
  // Example: path "$.a" and problem "[2]: [0]: expected a number" become "$.a[2][0]" and "expected
  // a number". Each turn moves one index; a bracket with no "]: " after it is left as it is.
  while (problem.size() > 3 && problem[0] == '[') {
    std::size_t close = problem.find("]: ");
    if (close == std::string::npos) break;
    path += problem.substr(0, close + 1);
    problem.erase(0, close + 3);
  }
}

bool ReadWholeNumber(const Json& value, std::int64_t& out) {
  // The unsigned test comes first because the library also reports unsigned values as integers.
  // One above the int64 maximum is refused here; a plain cast would turn it negative. Fractional
  // notation, even 3.0, ends in the false below.
  if (value.is_number_unsigned()) {
    auto number = value.get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
    out = static_cast<std::int64_t>(number);
    return true;
  }
  if (value.is_number_integer()) {
    out = value.get<std::int64_t>();
    return true;
  }
  return false;
}

using Keys = std::span<const std::string_view>;
constexpr std::string_view DOCUMENT_KEYS[] = {"objects"};
constexpr std::string_view OBJECT_KEYS[] = {
    "id", "name", "tag", "layer", "active", "parent", "position", "rotation", "scale", "components"};
// An instance has no "components" key: its components come from the template, so giving the key
// here is reported as unknown.
constexpr std::string_view INSTANCE_KEYS[] = {
    "template", "id", "name", "tag", "layer", "active", "parent", "position", "rotation", "scale"};
constexpr std::string_view COMPONENT_KEYS[] = {"type", "id", "enabled", "fields"};

std::string JoinNames(Keys names) {
  std::string out;
  for (std::string_view name : names) {
    if (!out.empty()) out += ", ";
    out += name;
  }
  return out;
}

class SceneReader;

class ReaderContext final : public LoadContext {
 public:
  explicit ReaderContext(SceneReader& reader) : reader_(reader) {}
  Object* ResolveObject(const FieldReader& value, std::string& error) override;
  Component* ResolveComponent(const FieldReader& value, std::string& error) override;
  Component* ResolveComponentMatching(const FieldReader& value, bool (*matches)(const Component&),
                                      std::string& error) override;
  AssetCache& assets() override;

 private:
  SceneReader& reader_;
};

// Reads one document in two passes: first every object and component is made (so that
// references can point anywhere in the file), then every field is read. The first problem
// stops the read; the caller gets either every object or none.
class SceneReader {
 public:
  // A null world switches the reader to checking. context_ stores a reference to this reader, so
  // the object has to stay where it was made.
  SceneReader(World* world, AssetCache& assets, std::string_view label)
      : world_(world), assets_(assets), label_(label), context_(*this) {}

  BuiltObjects Read(const Json& document, bool singleRoot);

  Object* ResolveObject(const FieldReader& value, std::string& error);
  Component* ResolveComponent(const FieldReader& value, std::string& error);
  Component* ResolveComponentMatching(const FieldReader& value, bool (*matches)(const Component&),
                                      std::string& error);
  AssetCache& assets() { return assets_; }

 private:
  // What one id stands for. For a component's id the object pointer is its owner, and path is kept
  // so that a message can say where the id was first used.
  struct IdTarget {
    bool isComponent = false;
    Object* object = nullptr;  // null while only checking
    Component* component = nullptr;
    std::string path;
    // While only checking: an object's components (unknown for a template instance).
    std::vector<Component*> checkedComponents;
    bool componentsKnown = true;
  };
  // Field values put off until the ids are known. fields points into the JSON document, which
  // therefore has to outlive the read.
  struct PendingFields {
    Component* component;
    const TypeInfo* type;
    const Json* fields;
    std::string path;
  };

  bool checking() const { return world_ == nullptr; }
  bool Fail(const std::string& path, std::string problem);
  bool CheckKeys(const Json& entry, const std::string& path, Keys accepted);
  bool ReadEntry(const Json& entry, const std::string& path, bool singleRoot, bool first);
  bool ReadPlainObject(const Json& entry, const std::string& path, Node* parent);
  bool ReadTemplateInstance(const Json& entry, const std::string& path, Node* parent);
  bool ReadComponent(const Json& entry, const std::string& path, Object* owner, IdTarget* ownerId);
  bool ReadFields(const PendingFields& pending);
  bool ReadParent(const Json& entry, const std::string& path, bool& hasParent, Node*& parent);
  bool RegisterId(const Json& entry, const std::string& path, IdTarget target, IdTarget** registered = nullptr);
  bool ReadObjectSettings(const Json& entry, const std::string& path, Object* object);
  const IdTarget* LookUpReference(const FieldReader& value, std::int64_t& id, std::string& error) const;

  World* world_;
  AssetCache& assets_;
  std::string label_;
  ReaderContext context_;
  std::string error_;
  std::unordered_map<std::int64_t, IdTarget> ids_;
  std::vector<std::unique_ptr<Object>> objects_;
  std::vector<std::unique_ptr<Component>> scratch_;  // components made while only checking
  std::vector<PendingFields> pending_;
};

Object* ReaderContext::ResolveObject(const FieldReader& value, std::string& error) {
  return reader_.ResolveObject(value, error);
}
Component* ReaderContext::ResolveComponent(const FieldReader& value, std::string& error) {
  return reader_.ResolveComponent(value, error);
}
Component* ReaderContext::ResolveComponentMatching(const FieldReader& value, bool (*matches)(const Component&),
                                                   std::string& error) {
  return reader_.ResolveComponentMatching(value, matches, error);
}
AssetCache& ReaderContext::assets() { return reader_.assets(); }

bool SceneReader::Fail(const std::string& path, std::string problem) {
  if (error_.empty()) error_ = label_ + ": " + path + ": " + problem;
  return false;
}

// Guards against misspelt keys, which would otherwise be skipped without a word. Just the names
// are compared here; value types are tested where the values are read.
bool SceneReader::CheckKeys(const Json& entry, const std::string& path,
                            Keys accepted) {
  for (auto it = entry.begin(); it != entry.end(); ++it) {
    bool known = false;
    for (std::string_view key : accepted) known = known || key == it.key();
    if (!known) return Fail(path, "unknown key \"" + it.key() + "\" (accepted: " + JoinNames(accepted) + ")");
  }
  return true;
}

BuiltObjects SceneReader::Read(const Json& document, bool singleRoot) {
  bool ok = [&] {
    if (!document.is_object()) return Fail("$", "expected an object {\"objects\": [...]}, got " + KindOf(document));
    if (!CheckKeys(document, "$", DOCUMENT_KEYS)) return false;
    auto objects = document.find("objects");
    if (objects == document.end()) return Fail("$", "missing \"objects\" (a list of objects)");
    if (!objects->is_array()) return Fail("$.objects", "expected a list of objects, got " + KindOf(*objects));
    if (singleRoot && objects->empty()) {
      return Fail("$.objects", "a template has exactly one root object; the list is empty");
    }
    for (std::size_t i = 0; i < objects->size(); ++i) {
      if (!ReadEntry((*objects)[i], "$.objects[" + std::to_string(i) + "]", singleRoot, i == 0)) return false;
    }
    // The queue is in the order the components were read, so the first bad field is the one
    // reported, and any structural problem in the document comes before it.
    for (const PendingFields& pending : pending_) {
      if (!ReadFields(pending)) return false;
    }
    return true;
  }();
  if (!ok) {
    // Half-built objects are destroyed here, so the caller gets an empty list with the message.
    objects_.clear();
    return {{}, error_};
  }
  return {std::move(objects_), {}};
}

bool SceneReader::ReadEntry(const Json& entry, const std::string& path, bool singleRoot, bool first) {
  if (!entry.is_object()) return Fail(path, "expected an object, got " + KindOf(entry));
  bool isInstance = entry.contains("template");
  if (!CheckKeys(entry, path, isInstance ? Keys(INSTANCE_KEYS) : Keys(OBJECT_KEYS))) return false;
  bool hasParent = false;
  Node* parent = nullptr;
  if (!ReadParent(entry, path, hasParent, parent)) return false;
  // The first entry is the root: it cannot name a parent, since no id has been recorded before it.
  // Every later entry has to hang below another, which hasParent tells even while checking, when
  // the parent pointer stays null.
  if (singleRoot && !first && !hasParent) {
    return Fail(path, "a template has exactly one root object and this is a second one (give it a \"parent\")");
  }
  return isInstance ? ReadTemplateInstance(entry, path, parent) : ReadPlainObject(entry, path, parent);
}

// Looks among the ids recorded so far. That order rules out cycles and an object being its own
// parent, because ReadEntry calls this before the entry records its own id. An absent or null
// parent makes a root.
bool SceneReader::ReadParent(const Json& entry, const std::string& path, bool& hasParent, Node*& parent) {
  auto it = entry.find("parent");
  hasParent = it != entry.end() && !it->is_null();
  if (!hasParent) return true;
  std::int64_t id = 0;
  if (!ReadWholeNumber(*it, id)) {
    return Fail(path + ".parent", "expected the id of an object listed before this one (a whole number) or null, got " +
                                      KindOf(*it));
  }
  auto target = ids_.find(id);
  if (target == ids_.end()) {
    return Fail(path + ".parent", "no object with id " + std::to_string(id) +
                                      " is listed before this one (parents come before their children)");
  }
  if (target->second.isComponent) {
    return Fail(path + ".parent", "id " + std::to_string(id) + " is a component (at " + target->second.path +
                                      "); a parent is an object");
  }
  parent = target->second.object != nullptr ? &target->second.object->node() : nullptr;
  return true;
}

// An absent or null id is accepted, and then registered is left untouched. The pointer handed out
// stays valid while more ids are added, because unordered_map does not move its elements when it
// grows.
bool SceneReader::RegisterId(const Json& entry, const std::string& path, IdTarget target, IdTarget** registered) {
  auto it = entry.find("id");
  if (it == entry.end() || it->is_null()) return true;
  std::int64_t id = 0;
  if (!ReadWholeNumber(*it, id)) return Fail(path + ".id", "expected a whole number, got " + KindOf(*it));
  target.path = path;
  // emplace leaves an existing entry alone, so on a duplicate, existing still holds the path of
  // the first use for the message.
  auto [existing, added] = ids_.emplace(id, std::move(target));
  if (!added) {
    return Fail(path + ".id", "id " + std::to_string(id) + " is used twice (also at " + existing->second.path +
                                  "); ids are unique across the objects and components of a file");
  }
  if (registered != nullptr) *registered = &existing->second;
  return true;
}

// Name, tag, layer, active flag and local pose; only the keys present change the object.
bool SceneReader::ReadObjectSettings(const Json& entry, const std::string& path, Object* object) {
  if (auto it = entry.find("name"); it != entry.end()) {
    if (!it->is_string()) return Fail(path + ".name", "expected text, got " + KindOf(*it));
    if (object) object->SetName(it->get<std::string>());
  }
  if (auto it = entry.find("tag"); it != entry.end()) {
    if (!it->is_string()) return Fail(path + ".tag", "expected text, got " + KindOf(*it));
    if (object) object->SetTag(it->get<std::string>());
  }
  if (auto it = entry.find("layer"); it != entry.end()) {
    std::int64_t layer = -1;
    if (!ReadWholeNumber(*it, layer) || layer < 0 || layer > 31) {
      return Fail(path + ".layer", "expected a whole number from 0 to 31, got " +
                                       (it->is_number() ? it->dump() : KindOf(*it)));
    }
    if (object) object->SetLayer(static_cast<int>(layer));
  }
  if (auto it = entry.find("active"); it != entry.end()) {
    if (!it->is_boolean()) return Fail(path + ".active", "expected true or false, got " + KindOf(*it));
    if (object) object->SetActive(it->get<bool>());
  }
  // Starts from the current pose, so an instance that gives just "position" keeps the rotation and
  // scale of its template.
  Vec3 position = object ? object->node().localPosition() : Vec3{};
  Quat rotation = object ? object->node().localRotation() : Quat{};
  Vec3 scale = object ? object->node().localScale() : Vec3{1, 1, 1};
  auto readPose = [&](const char* key, auto& out) {
    auto it = entry.find(key);
    if (it == entry.end()) return true;
    std::string problem = FieldCodec<std::remove_cvref_t<decltype(out)>>::Read(out, FieldReader(&*it), context_);
    if (problem.empty()) return true;
    std::string where = path + "." + key;
    FoldIndicesIntoPath(where, problem);
    return Fail(where, problem);
  };
  if (!readPose("position", position) || !readPose("rotation", rotation) || !readPose("scale", scale)) return false;
  if (object) object->node().SetLocalPose(position, rotation, scale);
  return true;
}

bool SceneReader::ReadPlainObject(const Json& entry, const std::string& path, Node* parent) {
  Object* object = nullptr;
  if (!checking()) {
    // objects_ owns the object, and the raw pointer stays good as the vector grows, because just
    // the unique_ptr moves.
    objects_.push_back(std::make_unique<Object>(*world_, "Object"));
    object = objects_.back().get();
    if (parent != nullptr) object->node().SetParent(parent, false);
  }
  // Stays null for an object without an id. Its components are then not noted for checking, which
  // loses nothing, as no reference can name the object.
  IdTarget* id = nullptr;
  if (!RegisterId(entry, path, IdTarget{false, object, nullptr, {}, {}, true}, &id)) return false;
  if (!ReadObjectSettings(entry, path, object)) return false;
  auto components = entry.find("components");
  if (components == entry.end()) return true;
  if (!components->is_array()) {
    return Fail(path + ".components", "expected a list of components, got " + KindOf(*components));
  }
  for (std::size_t i = 0; i < components->size(); ++i) {
    if (!ReadComponent((*components)[i], path + ".components[" + std::to_string(i) + "]", object, id)) return false;
  }
  return true;
}

bool SceneReader::ReadTemplateInstance(const Json& entry, const std::string& path, Node* parent) {
  const Json& name = entry["template"];
  if (!name.is_string()) return Fail(path + ".template", "expected a template name (text), got " + KindOf(name));
  std::string error;
  // Loaded even while only checking, so a template that cannot be loaded is reported then as well.
  std::shared_ptr<const Template> source = assets_.Load<Template>(name.get<std::string>(), error);
  if (!source) return Fail(path + ".template", "cannot load template \"" + name.get<std::string>() + "\": " + error);
  Object* root = nullptr;
  if (!checking()) {
    BuiltObjects built = source->Build(*world_);
    if (!built.error.empty()) {
      return Fail(path + ".template", "cannot build template \"" + name.get<std::string>() + "\": " + built.error);
    }
    // The first built object is taken as the root. It gets the parent, id and settings of this
    // entry; the template's other objects join the list unchanged and have no id in this file.
    root = built.objects.front().get();
    if (parent != nullptr) root->node().SetParent(parent, false);
    for (auto& object : built.objects) objects_.push_back(std::move(object));
  }
  // While checking nothing is built, so the components of the instance are marked as unknown and a
  // component reference by this object's id is let through.
  if (!RegisterId(entry, path, IdTarget{false, root, nullptr, {}, {}, !checking()})) return false;
  return ReadObjectSettings(entry, path, root);
}

bool SceneReader::ReadComponent(const Json& entry, const std::string& path, Object* owner, IdTarget* ownerId) {
  if (!entry.is_object()) return Fail(path, "expected a component {\"type\": ...}, got " + KindOf(entry));
  if (!CheckKeys(entry, path, COMPONENT_KEYS)) return false;
  auto typeName = entry.find("type");
  if (typeName == entry.end()) return Fail(path, "missing \"type\" (the component type name)");
  if (!typeName->is_string()) return Fail(path + ".type", "expected a component type name (text), got " + KindOf(*typeName));
  const TypeInfo* type = TypeRegistry::Find(typeName->get<std::string>());
  if (type == nullptr) {
    return Fail(path + ".type", "unknown component type \"" + typeName->get<std::string>() +
                                    "\" (types are registered with ENGINE_REGISTER_COMPONENT)");
  }
  bool enabled = true;
  if (auto it = entry.find("enabled"); it != entry.end()) {
    if (!it->is_boolean()) return Fail(path + ".enabled", "expected true or false, got " + KindOf(*it));
    enabled = it->get<bool>();
  }
  // A real component is made even while checking, because the field readers need something to
  // write into.
  std::unique_ptr<Component> made = type->Create();
  made->SetEnabled(enabled);
  Component* component = nullptr;
  // Ownership goes to the object when there is one; otherwise scratch_ keeps the component alive
  // until the reader is gone, since ids and queued fields point to it.
  if (owner != nullptr) {
    component = &owner->AttachUncreated(std::move(made));
  } else {
    scratch_.push_back(std::move(made));
    component = scratch_.back().get();
    if (ownerId != nullptr) ownerId->checkedComponents.push_back(component);
  }
  if (!RegisterId(entry, path, IdTarget{true, owner, component, {}, {}, true})) return false;
  auto fields = entry.find("fields");
  if (fields != entry.end()) pending_.push_back({component, type, &*fields, path + ".fields"});
  return true;
}

bool SceneReader::ReadFields(const PendingFields& pending) {
  if (!pending.fields->is_object()) {
    return Fail(pending.path, "expected an object of field values {\"name\": value}, got " + KindOf(*pending.fields));
  }
  for (auto it = pending.fields->begin(); it != pending.fields->end(); ++it) {
    std::string where = pending.path + "." + it.key();
    const FieldInfo* field = pending.type->FindField(it.key());
    if (field == nullptr) {
      std::string accepted;
      for (const FieldInfo& f : pending.type->fields()) accepted += (accepted.empty() ? "" : ", ") + f.name;
      return Fail(where, "unknown field \"" + it.key() + "\" of " + pending.type->name() +
                             (accepted.empty() ? " (it has no fields)" : " (accepted: " + accepted + ")"));
    }
    // The reader gets the component to write into and answers with an empty text on success. On a
    // failure, fields read earlier stay set, but Read then drops the whole result.
    std::string problem = field->read(*pending.component, FieldReader(&it.value()), context_);
    if (!problem.empty()) {
      FoldIndicesIntoPath(where, problem);
      return Fail(where, problem);
    }
  }
  return true;
}

// Null comes back for two reasons: a JSON null, with error untouched, and a bad reference, with
// error filled. The callers pass both on, so error is what tells an empty reference from a failed
// one.
const SceneReader::IdTarget* SceneReader::LookUpReference(const FieldReader& value, std::int64_t& id,
                                                          std::string& error) const {
  if (value.Kind() == "null") return nullptr;
  std::optional<FieldReader> ref = value.IsObject() ? value.Member("ref") : std::nullopt;
  std::optional<double> number = ref ? ref->Number() : std::nullopt;
  // The id arrives as a double here. The limit lies just under 2^53, about 9.007e15, up to which a
  // double holds each whole number exactly; 1.5 fails the floor test.
  if (!number || std::floor(*number) != *number || std::fabs(*number) > 9.0e15) {
    error = "expected a reference {\"ref\": id} or null, got " + value.Kind();
    return nullptr;
  }
  id = static_cast<std::int64_t>(*number);
  auto it = ids_.find(id);
  if (it == ids_.end()) {
    error = "no object or component with id " + std::to_string(id) + " in this file";
    return nullptr;
  }
  return &it->second;
}

Object* SceneReader::ResolveObject(const FieldReader& value, std::string& error) {
  std::int64_t id = 0;
  const IdTarget* target = LookUpReference(value, id, error);
  if (target == nullptr) return nullptr;
  if (target->isComponent) {
    error = "id " + std::to_string(id) + " is a component (at " + target->path + "); the field wants an object";
    return nullptr;
  }
  // While only checking, a valid reference also gives null, because no object exists; success is
  // an empty error, not a pointer.
  return target->object;
}

Component* SceneReader::ResolveComponent(const FieldReader& value, std::string& error) {
  std::int64_t id = 0;
  const IdTarget* target = LookUpReference(value, id, error);
  if (target == nullptr) return nullptr;
  if (!target->isComponent) {
    // While only checking there is no object to pick a component from; the build checks it.
    if (!checking()) error = "id " + std::to_string(id) + " is an object, not a component";
    return nullptr;
  }
  return target->component;
}

Component* SceneReader::ResolveComponentMatching(const FieldReader& value, bool (*matches)(const Component&),
                                                 std::string& error) {
  std::int64_t id = 0;
  const IdTarget* target = LookUpReference(value, id, error);
  if (target == nullptr) return nullptr;
  if (target->isComponent) {
    if (matches(*target->component)) return target->component;
    const TypeInfo* type = target->component->type();
    error = "the referenced component (a " + (type ? type->name() : std::string("?")) + " at " + target->path +
            ") is not of the field's type";
    return nullptr;
  }
  // An object's id: its one component of the field's type.
  std::vector<Component*> candidates;
  if (checking()) {
    if (!target->componentsKnown) return nullptr;  // a template instance: checked when built
    // These were noted by ReadComponent as it went; fields are read after the last entry, so the
    // list is complete by now.
    candidates = target->checkedComponents;
  } else {
    for (const auto& c : target->object->components()) candidates.push_back(c.get());
  }
  // Counts every match and does not stop at the first, so that two of the type are refused as
  // ambiguous and not settled by list order. With 0 the message says there is none; with 2 it asks
  // for the component's own id.
  Component* found = nullptr;
  int count = 0;
  for (Component* c : candidates) {
    if (!matches(*c)) continue;
    if (found == nullptr) found = c;
    ++count;
  }
  if (count == 1) return found;
  error = "the object with id " + std::to_string(id) + " (at " + target->path + ") has " +
          (count == 0 ? std::string("no component") : std::to_string(count) + " components") +
          " of the field's type" + (count == 0 ? "" : "; refer to one by its own id");
  return nullptr;
}

}  // namespace

namespace detail {

// Serves both modes: a null world checks the document, a real one builds from it. A new reader per
// call keeps ids local to one document, so two files may use the same numbers.
BuiltObjects ReadSceneDocument(World* world, AssetCache& assets, const nlohmann::json& document,
                               std::string_view label, bool singleRoot) {
  SceneReader reader(world, assets, label);
  return reader.Read(document, singleRoot);
}

namespace {

// Builds the document from the parser's events, so that what the library lets pass is refused
// here: a key twice in one object (the later would silently win, where an unknown key is an
// error), and a number overflow is placed by line and column like a syntax error.
class DocumentBuilder {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  // The parser calls the handlers below in document order; each returns true to go on and false to
  // stop. The tree is built in place in root, which has to outlive the builder.
  explicit DocumentBuilder(Json& root) : root_(root) {}

  bool null() { return Put(Json(nullptr)) != nullptr; }
  bool boolean(bool value) { return Put(Json(value)) != nullptr; }
  bool number_integer(number_integer_t value) { return Put(Json(value)) != nullptr; }
  bool number_unsigned(number_unsigned_t value) { return Put(Json(value)) != nullptr; }
  bool number_float(number_float_t value, const string_t&) { return Put(Json(value)) != nullptr; }
  bool string(string_t& value) { return Put(Json(std::move(value))) != nullptr; }
  bool binary(binary_t& value) { return Put(Json::binary(std::move(value))) != nullptr; }
  bool start_object(std::size_t) { return Open(Json::object()); }
  bool start_array(std::size_t) { return Open(Json::array()); }
  bool end_object() { return Close(); }
  bool end_array() { return Close(); }
  bool key(string_t& name) {
    // A key comes inside an object, so open_ is not empty here. The previous value has already
    // been stored, which is why contains sees the earlier keys. For {"objects": [{"id": 1, "id":
    // 2}]} the path reads $.objects[0].
    Json& object = *open_.back().value;
    if (object.contains(name)) {
      problem_ = Path() + ": the key \"" + name + "\" appears twice in this object (each key once)";
      return false;
    }
    key_ = std::move(name);
    return true;
  }
  // Sorts the library's exception by its text. A syntax error has "parse error " with a space,
  // unlike the "parse_error" in the bracketed prefix, and the 12 skips those characters. A number
  // overflow has no such words, so its text is taken from after the prefix's closing bracket.
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& e) {
    errorPosition_ = position;
    std::string what = e.what();
    std::size_t at = what.find("parse error ");
    if (at != std::string::npos) {
      syntax_ = what.substr(at + 12);  // "at line 3, column 5: syntax error ..."
    } else {
      overflow_ = what.substr(what.find(']') + 2);  // "number overflow parsing '1e999'"
    }
    return false;
  }

  // The message after "LABEL: " for a failed parse of `text`.
  std::string Problem(std::string_view text) const {
    // Tested first because a repeated key stops the parse from inside key(), without parse_error
    // being called.
    if (!problem_.empty()) return problem_;
    if (!syntax_.empty()) return "malformed JSON " + syntax_;
    // The position is just past the number; lines and columns count from 1 like the
    // library's own messages.
    std::size_t end = std::min(errorPosition_, text.size());
    std::size_t line = 1;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < end; ++i) {
      if (text[i] == '\n') {
        ++line;
        lineStart = i + 1;
      }
    }
    // Example: a line starting at offset 5, with the number ending just before offset 9, gives
    // column 4.
    return "malformed JSON at line " + std::to_string(line) + ", column " + std::to_string(end - lineStart) + ": " +
           (overflow_.empty() ? std::string("cannot be read") : overflow_);
  }

 private:
  // One object or array still being filled. value points into the tree under root_. It stays valid
  // because just the innermost container grows; an outer array can move its elements no sooner
  // than the inner one is closed and popped.
  struct Container {
    Json* value;
    std::string segment;  // how the path names it below its container: ".key" or "[i]"
  };

  // Places a value at the spot the parser has reached: the root, the end of the innermost array,
  // or under the last key of the innermost object.
  Json* Put(Json value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Json& container = *open_.back().value;
    if (container.is_array()) {
      container.push_back(std::move(value));
      return &container.back();
    }
    Json& slot = container[key_];
    slot = std::move(value);
    return &slot;
  }
  bool Open(Json value) {
    std::string segment;
    if (!open_.empty()) {
      // Taken before Put, while the array's size is still the index the new element will get: the
      // first element is [0].
      const Json& container = *open_.back().value;
      segment = container.is_array() ? "[" + std::to_string(container.size()) + "]" : "." + key_;
    }
    // Put comes before push_back, since it stores into the innermost container and would otherwise
    // put the new one inside itself.
    Json* made = Put(std::move(value));
    open_.push_back({made, std::move(segment)});
    return true;
  }
  bool Close() {
    open_.pop_back();
    return true;
  }
  std::string Path() const {
    std::string path = "$";
    for (const Container& o : open_) path += o.segment;
    return path;
  }

  Json& root_;
  std::vector<Container> open_;
  std::string key_;
  std::string problem_;
  std::string syntax_;
  std::string overflow_;
  std::size_t errorPosition_ = 0;
};

}  // namespace

// Returns an empty text on success. out is assigned just then, so a failed parse leaves the
// caller's document as it was.
std::string ParseSceneText(std::string_view text, std::string_view label, nlohmann::json& out) {
  Json document;
  DocumentBuilder builder(document);
  if (!Json::sax_parse(text.begin(), text.end(), &builder)) return std::string(label) + ": " + builder.Problem(text);
  out = std::move(document);
  return {};
}

std::string ParseSceneFile(const std::filesystem::path& file, std::string_view label, nlohmann::json& out) {
  // Binary mode keeps the bytes as they are on disk, so line ends are not translated on Windows.
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::string(label) + ": cannot open the file";
  std::ostringstream text;
  text << in.rdbuf();
  return ParseSceneText(text.str(), label, out);
}

std::string FileLabel(const AssetCache& assets, const std::filesystem::path& file) {
  // Works on the text of the paths without touching the disk. With a root of /game/assets,
  // /game/assets/levels/a.json gives levels/a.json. A file elsewhere begins with "..", and one
  // with no common base gives an empty path, so both keep the path as given.
  std::filesystem::path relative = file.lexically_normal().lexically_relative(assets.root().lexically_normal());
  if (relative.empty() || *relative.begin() == "..") return file.generic_string();
  return relative.generic_string();
}

}  // namespace detail

// A list with several roots or none is accepted here, as singleRoot is false. Errors from parsing
// and from building come back in the result, with the file's label in front.
BuiltObjects BuildObjectsFromFile(World& world, const std::filesystem::path& file) {
  std::string label = detail::FileLabel(world.assets(), file);
  Json document;
  if (std::string error = detail::ParseSceneFile(file, label, document); !error.empty()) return {{}, error};
  return detail::ReadSceneDocument(&world, world.assets(), document, label, false);
}

BuiltObjects BuildObjectsFromText(World& world, std::string_view jsonText, std::string_view label) {
  Json document;
  if (std::string error = detail::ParseSceneText(jsonText, label, document); !error.empty()) return {{}, error};
  return detail::ReadSceneDocument(&world, world.assets(), document, label, false);
}

}  // namespace engine
