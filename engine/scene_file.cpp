/*
 * Turns a JSON document into objects with components, or only checks it when there is no world to
 * build in. ReadEntry goes through the list in order, makes what each entry describes and notes
 * its id; ReadFields then fills in the components through their type's field table. Field codecs
 * call back through ReaderContext to resolve references against the ids gathered so far, which is
 * why fields wait for the second pass. Parents are resolved in the first pass and so must come
 * earlier in the file. The functions at the end load or parse a document and hand it to the same
 * reader.
 */
#include "engine/scene_file.h"

#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <span>
#include <unordered_map>

#include "engine/asset_cache.h"
#include "engine/json_document.h"
#include "engine/object.h"
#include "engine/scene_reader.h"
#include "engine/type_registry.h"
#include "engine/world.h"

namespace engine {
namespace {

using Json = nlohmann::json;
using json::KindOf;
using json::ReadWholeNumber;

// Codec messages about list elements start with "[i]: "; the index belongs in the path.
void FoldIndicesIntoPath(std::string& path, std::string& problem) {
  // Takes one index per turn. With path "$.a" and problem "[1]: [2]: bad", the first turn gives
  // "$.a[1]" and "[2]: bad", the second "$.a[1][2]" and "bad".
  while (problem.size() > 3 && problem[0] == '[') {
    std::size_t close = problem.find("]: ");
    if (close == std::string::npos) break;
    path += problem.substr(0, close + 1);
    problem.erase(0, close + 3);
  }
}

using Keys = std::span<const std::string_view>;
constexpr std::string_view DOCUMENT_KEYS[] = {"objects"};
constexpr std::string_view OBJECT_KEYS[] = {
    "id", "name", "tag", "layer", "active", "parent", "position", "rotation", "scale", "components"};
// An instance has no "components" key: its components come from the template, and the entry can
// change only the root's settings.
constexpr std::string_view INSTANCE_KEYS[] = {
    "template", "id", "name", "tag", "layer", "active", "parent", "position", "rotation", "scale"};
constexpr std::string_view COMPONENT_KEYS[] = {"type", "id", "enabled", "fields"};

class SceneReader;

// Handed to the field codecs in place of the reader itself. It only forwards, so the answers
// depend on the reader's state at the time of the call.
class ReaderContext final : public LoadContext {
 public:
  explicit ReaderContext(SceneReader& reader) : reader_(reader) {}
  Result<Object*> ResolveObject(const FieldReader& value) override;
  Result<Component*> ResolveComponent(const FieldReader& value) override;
  Result<Component*> ResolveComponentMatching(const FieldReader& value, bool (*matches)(const Component&)) override;
  AssetCache& assets() override;
  bool LoadsAssetsOf(const std::type_info& assetType) const override;

 private:
  SceneReader& reader_;
};

// Reads one document in two passes: first every object and component is made (so that
// references can point anywhere in the file), then every field is read. The first problem
// stops the read; the caller gets either every object or none.
class SceneReader {
 public:
  // A null world means checking only. The assets and the document are held by reference and must
  // outlive the reader. The context receives *this before the reader is complete, which works
  // because it just stores the reference.
  SceneReader(World* world, AssetCache& assets, const JsonDocument& document, AssetKinds loads)
      : world_(world), assets_(assets), document_(document), loads_(loads), context_(*this) {}

  Result<BuiltObjects> Read(bool singleRoot);

  Result<Object*> ResolveObject(const FieldReader& value);
  Result<Component*> ResolveComponent(const FieldReader& value);
  Result<Component*> ResolveComponentMatching(const FieldReader& value, bool (*matches)(const Component&));
  AssetCache& assets() { return assets_; }
  // With no filter given, each asset kind counts as wanted.
  bool LoadsAssetsOf(const std::type_info& assetType) const { return loads_ == nullptr || loads_(assetType); }

 private:
  // What an id in the file stands for. For a component, `object` is its owner; for an object,
  // `component` stays null.
  struct IdTarget {
    bool isComponent = false;
    Object* object = nullptr;  // null while only checking
    Component* component = nullptr;
    // Where the id was declared, so that messages about a clash or a wrong kind can point there.
    std::string path;
    // While only checking: an object's components (unknown for a template instance).
    std::vector<Component*> checkedComponents;
    // False only for a template instance while checking, since its components do not exist until
    // it is built.
    bool componentsKnown = true;
  };
  // Field values put off until the second pass. The pointers stay good because components are held
  // through unique_ptr, so growing lists do not move them, and the document is not changed during
  // the read.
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
  // `hasParent` is kept apart from `parent` because while checking the parent node is null even
  // when the entry names one.
  bool ReadParent(const Json& entry, const std::string& path, bool& hasParent, Node*& parent);
  bool RegisterId(const Json& entry, const std::string& path, IdTarget target, IdTarget** registered = nullptr);
  bool ReadObjectSettings(const Json& entry, const std::string& path, Object* object);
  // The target of a reference, null for a null reference.
  Result<const IdTarget*> LookUpReference(const FieldReader& value, std::int64_t& id) const;

  World* world_;
  AssetCache& assets_;
  const JsonDocument& document_;
  AssetKinds loads_;
  ReaderContext context_;
  std::string error_;
  // Growing an unordered_map does not move its elements. ReadPlainObject relies on that: it keeps
  // a pointer to an object's target while the object's components add ids of their own.
  std::unordered_map<std::int64_t, IdTarget> ids_;
  std::vector<std::unique_ptr<Object>> objects_;
  std::vector<std::unique_ptr<Component>> scratch_;  // components made while only checking
  std::vector<PendingFields> pending_;
};

Result<Object*> ReaderContext::ResolveObject(const FieldReader& value) { return reader_.ResolveObject(value); }
Result<Component*> ReaderContext::ResolveComponent(const FieldReader& value) {
  return reader_.ResolveComponent(value);
}
Result<Component*> ReaderContext::ResolveComponentMatching(const FieldReader& value,
                                                           bool (*matches)(const Component&)) {
  return reader_.ResolveComponentMatching(value, matches);
}
AssetCache& ReaderContext::assets() { return reader_.assets(); }
bool ReaderContext::LoadsAssetsOf(const std::type_info& assetType) const { return reader_.LoadsAssetsOf(assetType); }

bool SceneReader::Fail(const std::string& path, std::string problem) {
  // Only the first problem is kept. The result is false in each case, so a caller can report and
  // leave with one `return Fail(...)`.
  if (error_.empty()) error_ = document_.ErrorAt(path, problem);
  return false;
}

bool SceneReader::CheckKeys(const Json& entry, const std::string& path,
                            Keys accepted) {
  Result<void> keys = document_.CheckKeys(entry, path, accepted);
  if (keys) return true;
  // The document's message is stored as it is, without passing through ErrorAt again.
  if (error_.empty()) error_ = keys.error();
  return false;
}

Result<BuiltObjects> SceneReader::Read(bool singleRoot) {
  const Json& document = document_.root();
  // The lambda gives each early return the same way out, so the clean-up after a failure stands in
  // one place.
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
    // By now each id in the file is registered, so a field of the first object can refer to the
    // last one.
    for (const PendingFields& pending : pending_) {
      if (!ReadFields(pending)) return false;
    }
    return true;
  }();
  if (!ok) {
    // Drops the objects made before the failure, so that a half-read scene never reaches the
    // caller.
    objects_.clear();
    return Error{error_};
  }
  // The move is spelled out because objects_ is a member and would not be moved by a plain return.
  // While checking the list is empty, and success means only that no problem was found.
  return std::move(objects_);
}

bool SceneReader::ReadEntry(const Json& entry, const std::string& path, bool singleRoot, bool first) {
  if (!entry.is_object()) return Fail(path, "expected an object, got " + KindOf(entry));
  // The key's presence decides, whatever its value: "template": null is treated as an instance and
  // then refused for not being text.
  bool isInstance = entry.contains("template");
  if (!CheckKeys(entry, path, isInstance ? Keys(INSTANCE_KEYS) : Keys(OBJECT_KEYS))) return false;
  bool hasParent = false;
  Node* parent = nullptr;
  if (!ReadParent(entry, path, hasParent, parent)) return false;
  // Looking at later entries is enough. The first entry cannot name a parent, since no id is
  // registered yet and the lookup in ReadParent would fail, so the first entry is always the root.
  if (singleRoot && !first && !hasParent) {
    return Fail(path, "a template has exactly one root object and this is a second one (give it a \"parent\")");
  }
  return isInstance ? ReadTemplateInstance(entry, path, parent) : ReadPlainObject(entry, path, parent);
}

bool SceneReader::ReadParent(const Json& entry, const std::string& path, bool& hasParent, Node*& parent) {
  auto it = entry.find("parent");
  // A null parent means the same as no parent: the object is a root.
  hasParent = it != entry.end() && !it->is_null();
  if (!hasParent) return true;
  std::int64_t id = 0;
  if (!ReadWholeNumber(*it, id)) {
    return Fail(path + ".parent", "expected the id of an object listed before this one (a whole number) or null, got " +
                                      KindOf(*it));
  }
  auto target = ids_.find(id);
  // An entry's own id is registered only after its parent is read. An object therefore cannot be
  // its own parent, and no chain of parents can form a loop.
  if (target == ids_.end()) {
    return Fail(path + ".parent", "no object with id " + std::to_string(id) +
                                      " is listed before this one (parents come before their children)");
  }
  if (target->second.isComponent) {
    return Fail(path + ".parent", "id " + std::to_string(id) + " is a component (at " + target->second.path +
                                      "); a parent is an object");
  }
  // While checking the target has no object, so the parent stays null and only the id has been
  // verified.
  parent = target->second.object != nullptr ? &target->second.object->node() : nullptr;
  return true;
}

bool SceneReader::RegisterId(const Json& entry, const std::string& path, IdTarget target, IdTarget** registered) {
  auto it = entry.find("id");
  // An entry with no id, or a null one, is accepted, but nothing in the file can refer to it.
  if (it == entry.end() || it->is_null()) return true;
  std::int64_t id = 0;
  if (!ReadWholeNumber(*it, id)) return Fail(path + ".id", "expected a whole number, got " + KindOf(*it));
  target.path = path;
  // emplace leaves an id that is already there untouched, so on a clash `existing` is the earlier
  // entry and its path goes into the message.
  auto [existing, added] = ids_.emplace(id, std::move(target));
  if (!added) {
    return Fail(path + ".id", "id " + std::to_string(id) + " is used twice (also at " + existing->second.path +
                                  "); ids are unique across the objects and components of a file");
  }
  // Left unset when the entry has no id, so callers start with a null pointer.
  if (registered != nullptr) *registered = &existing->second;
  return true;
}

// Name, tag, layer, active flag and local pose; only the keys present change the object.
bool SceneReader::ReadObjectSettings(const Json& entry, const std::string& path, Object* object) {
  // In this and the settings below, the value is checked even when `object` is null, and applied
  // only when there is an object. A check thus finds the same mistakes as a build.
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
      // A number is shown as written, so 40 reads "got 40"; for anything else its kind is named.
      return Fail(path + ".layer", "expected a whole number from 0 to 31, got " +
                                       (it->is_number() ? it->dump() : KindOf(*it)));
    }
    if (object) object->SetLayer(static_cast<int>(layer));
  }
  if (auto it = entry.find("active"); it != entry.end()) {
    if (!it->is_boolean()) return Fail(path + ".active", "expected true or false, got " + KindOf(*it));
    if (object) object->SetActive(it->get<bool>());
  }
  // Starts from the pose the object has now, so a key left out keeps its value. A template
  // instance that gives only "position" keeps the rotation and scale from its template. While
  // checking, these are placeholders for the codecs to write into.
  Vec3 position = object ? object->node().localPosition() : Vec3{};
  Quat rotation = object ? object->node().localRotation() : Quat{};
  Vec3 scale = object ? object->node().localScale() : Vec3{1, 1, 1};
  auto readPose = [&](const char* key, auto& out) {
    auto it = entry.find(key);
    if (it == entry.end()) return true;
    // The codec is picked by the type of the variable passed in, Vec3 or Quat, so one lambda
    // serves all three keys.
    Result<void> read = FieldCodec<std::remove_cvref_t<decltype(out)>>::Read(out, FieldReader(&*it), context_);
    if (read) return true;
    std::string problem = read.error();
    std::string where = path + "." + key;
    FoldIndicesIntoPath(where, problem);
    return Fail(where, problem);
  };
  // All three are read before the node is touched, so a bad scale does not leave a new position
  // behind.
  if (!readPose("position", position) || !readPose("rotation", rotation) || !readPose("scale", scale)) return false;
  if (object) object->node().SetLocalPose(position, rotation, scale);
  return true;
}

bool SceneReader::ReadPlainObject(const Json& entry, const std::string& path, Node* parent) {
  Object* object = nullptr;
  if (!checking()) {
    // The list owns the object from the start, so a failure further down frees it together with
    // the others.
    objects_.push_back(std::make_unique<Object>(*world_, "Object"));
    object = objects_.back().get();
    if (parent != nullptr) object->node().SetParent(parent, false);
  }
  // Stays null when the object has no id. Its components then need not be gathered for checking,
  // as no reference can lead to the object.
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
  // The template is loaded while checking too, so a missing or broken one is reported before
  // anything is built. Only Build needs a world.
  Result<std::shared_ptr<const Template>> source = assets_.Load<Template>(name.get<std::string>());
  if (!source) {
    return Fail(path + ".template", "cannot load template \"" + name.get<std::string>() + "\": " + source.error());
  }
  Object* root = nullptr;
  if (!checking()) {
    Result<BuiltObjects> built = (*source)->Build(*world_);
    if (!built) {
      return Fail(path + ".template", "cannot build template \"" + name.get<std::string>() + "\": " + built.error());
    }
    // The first object built is taken as the root: it alone receives the parent, the id and the
    // settings of this entry.
    root = built->front().get();
    if (parent != nullptr) root->node().SetParent(parent, false);
    // Moving the unique_ptr does not move the object, so `root` stays valid.
    for (auto& object : *built) objects_.push_back(std::move(object));
  }
  // Only the instance's own id is entered here, none from inside the template, so two instances of
  // one template do not clash in ids_.
  if (!RegisterId(entry, path, IdTarget{false, root, nullptr, {}, {}, !checking()})) return false;
  // Comes after the build so that the entry's settings override those from the template.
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
                                    "\" (" + TypeRegistry::HOW_TYPES_ARE_REGISTERED + ")");
  }
  bool enabled = true;
  if (auto it = entry.find("enabled"); it != entry.end()) {
    if (!it->is_boolean()) return Fail(path + ".enabled", "expected true or false, got " + KindOf(*it));
    enabled = it->get<bool>();
  }
  // Made even while checking: reading the fields needs a component to write into, and references
  // are matched against real components.
  std::unique_ptr<Component> made = type->Create();
  made->SetEnabled(enabled);
  Component* component = nullptr;
  // The owner is null exactly while checking. The component then goes to scratch_, which keeps it
  // alive until the second pass has read its fields.
  if (owner != nullptr) {
    component = &owner->AttachUncreated(std::move(made));
  } else {
    scratch_.push_back(std::move(made));
    component = scratch_.back().get();
    // Lets a reference to the object's id look through its components, though there is no object
    // to ask.
    if (ownerId != nullptr) ownerId->checkedComponents.push_back(component);
  }
  if (!RegisterId(entry, path, IdTarget{true, owner, component, {}, {}, true})) return false;
  auto fields = entry.find("fields");
  // Only noted here. What "fields" holds is not looked at until ReadFields, so even a value that
  // is not an object is reported in the second pass.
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
    // Lists the accepted names so that a misspelt field can be put right from the message alone.
    if (field == nullptr) {
      std::string accepted;
      for (const FieldInfo& f : pending.type->fields()) accepted += (accepted.empty() ? "" : ", ") + f.name;
      return Fail(where, "unknown field \"" + it.key() + "\" of " + pending.type->name() +
                             (accepted.empty() ? " (it has no fields)" : " (accepted: " + accepted + ")"));
    }
    // The codec writes straight into the component and uses context_ for references and assets.
    if (Result<void> read = field->read(*pending.component, FieldReader(&it.value()), context_); !read) {
      std::string problem = read.error();
      // If the codec reports "[2]: ..." for a field "points", the path ends in ".fields.points[2]"
      // and the prefix leaves the message.
      FoldIndicesIntoPath(where, problem);
      return Fail(where, problem);
    }
  }
  // Comes after the loop, when the fields given in the file have their values.
  if (pending.component != nullptr) pending.component->NoteAssetUses(assets_);
  return true;
}

Result<const SceneReader::IdTarget*> SceneReader::LookUpReference(const FieldReader& value,
                                                                  std::int64_t& id) const {
  // A null reference is a success that holds a null pointer. Callers must test for failure first
  // and for null second.
  if (value.Kind() == "null") return nullptr;
  std::optional<FieldReader> ref = value.IsObject() ? value.Member("ref") : std::nullopt;
  std::optional<double> number = ref ? ref->Number() : std::nullopt;
  // Numbers arrive as doubles, so 3.0 passes and 3.5 does not. The limit lies just under 2 to the
  // power 53, about 9.007e15, up to which a double holds each whole number exactly, so the cast
  // below loses nothing. NaN fails the first comparison and infinity the second.
  if (!number || std::floor(*number) != *number || std::fabs(*number) > 9.0e15) {
    return Error{"expected a reference {\"ref\": id} or null, got " + value.Kind()};
  }
  id = static_cast<std::int64_t>(*number);
  auto it = ids_.find(id);
  if (it == ids_.end()) return Error{"no object or component with id " + std::to_string(id) + " in this file"};
  return &it->second;
}

Result<Object*> SceneReader::ResolveObject(const FieldReader& value) {
  std::int64_t id = 0;
  Result<const IdTarget*> target = LookUpReference(value, id);
  if (!target) return Error{target.error()};
  if (*target == nullptr) return nullptr;
  if ((*target)->isComponent) {
    return Error{"id " + std::to_string(id) + " is a component (at " + (*target)->path + "); the field wants an object"};
  }
  // Null while checking, so the field is read as an empty reference although the id was found and
  // is of the right kind.
  return (*target)->object;
}

Result<Component*> SceneReader::ResolveComponent(const FieldReader& value) {
  std::int64_t id = 0;
  Result<const IdTarget*> target = LookUpReference(value, id);
  if (!target) return Error{target.error()};
  if (*target == nullptr) return nullptr;
  if (!(*target)->isComponent) {
    // While only checking there is no object to pick a component from; the build checks it.
    if (checking()) return nullptr;
    return Error{"id " + std::to_string(id) + " is an object, not a component"};
  }
  // While checking this is a component in scratch_, which lives only as long as the reader.
  return (*target)->component;
}

// Accepts two kinds of id: a component's own, which must be of the field's type, or an object's,
// when exactly one of its components is. `matches` stands for the field's type, which is not known
// here.
Result<Component*> SceneReader::ResolveComponentMatching(const FieldReader& value,
                                                         bool (*matches)(const Component&)) {
  std::int64_t id = 0;
  Result<const IdTarget*> found = LookUpReference(value, id);
  if (!found) return Error{found.error()};
  const IdTarget* target = *found;
  if (target == nullptr) return nullptr;
  if (target->isComponent) {
    // Works while checking as well, since the component was made for real, so a reference to the
    // wrong type is found without a world.
    if (matches(*target->component)) return target->component;
    const TypeInfo* type = target->component->type();
    return Error{"the referenced component (a " + (type ? type->name() : std::string("?")) + " at " + target->path +
                 ") is not of the field's type"};
  }
  // An object's id: its one component of the field's type.
  std::vector<Component*> candidates;
  if (checking()) {
    if (!target->componentsKnown) return nullptr;  // a template instance: checked when built
    candidates = target->checkedComponents;
  } else {
    for (const auto& c : target->object->components()) candidates.push_back(c.get());
  }
  Component* match = nullptr;
  int count = 0;
  // Goes through all candidates instead of stopping at the first match, because a second one makes
  // the reference ambiguous. With two, the message says "2 components" and asks for the
  // component's own id.
  for (Component* c : candidates) {
    if (!matches(*c)) continue;
    if (match == nullptr) match = c;
    ++count;
  }
  if (count == 1) return match;
  return Error{"the object with id " + std::to_string(id) + " (at " + target->path + ") has " +
               (count == 0 ? std::string("no component") : std::to_string(count) + " components") +
               " of the field's type" + (count == 0 ? "" : "; refer to one by its own id")};
}

}  // namespace

namespace detail {

// Passing a null world checks the document and builds nothing. `singleRoot` is for templates: it
// refuses an empty list and a second object without a parent.
Result<BuiltObjects> ReadSceneDocument(World* world, AssetCache& assets, const JsonDocument& document, bool singleRoot,
                                       AssetKinds loads) {
  SceneReader reader(world, assets, document, loads);
  return reader.Read(singleRoot);
}

// Gives the name of a file as used in messages: relative to the assets folder when inside it,
// otherwise the path as given.
std::string FileLabel(const AssetCache& assets, const std::filesystem::path& file) {
  // Works on the text of the paths and does not touch the disk. With root "assets",
  // "assets/levels/../levels/a.json" becomes "levels/a.json". The result is empty when no relative
  // path exists, and starts with ".." when the file lies outside the root.
  std::filesystem::path relative = file.lexically_normal().lexically_relative(assets.root().lexically_normal());
  if (relative.empty() || *relative.begin() == "..") return file.generic_string();
  return relative.generic_string();
}

}  // namespace detail

Result<BuiltObjects> BuildObjectsFromFile(World& world, const std::filesystem::path& file) {
  Result<JsonDocument> document = JsonDocument::Load(file, detail::FileLabel(world.assets(), file));
  if (!document) return Error{document.error()};
  // A scene may have several roots or none, hence false.
  return detail::ReadSceneDocument(&world, world.assets(), *document, false);
}

Result<void> LoadSceneAssets(AssetCache& assets, const std::filesystem::path& file, AssetKinds loads) {
  Result<JsonDocument> document = JsonDocument::Load(file, detail::FileLabel(assets, file));
  if (!document) return Error{document.error()};
  // The list that comes back is empty and is dropped; the use of this call is what it loads
  // through `assets` on the way, and the problems it finds. `loads` is asked only through the
  // field codecs, so templates are loaded whatever it says.
  Result<BuiltObjects> checked = detail::ReadSceneDocument(nullptr, assets, *document, false, loads);
  if (!checked) return Error{checked.error()};
  return {};
}

Result<BuiltObjects> BuildObjectsFromText(World& world, std::string_view jsonText, std::string_view label) {
  // Both views are copied into strings, so the caller's text has to last only for this call.
  Result<JsonDocument> document = JsonDocument::Parse(std::string(jsonText), std::string(label));
  if (!document) return Error{document.error()};
  return detail::ReadSceneDocument(&world, world.assets(), *document, false);
}

}  // namespace engine
