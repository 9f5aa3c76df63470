#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "engine/object.h"
#include "engine/result.h"

namespace engine {

class World;
class AssetCache;

// Objects read from a scene or template file that have not entered the world yet, in file
// order; roots have no parent.
using BuiltObjects = std::vector<std::unique_ptr<Object>>;

// Reads a scene or template file (format: docs/scene-format.md): its objects, or an error
// naming the file, the JSON path and the problem (and then nothing of the file is made).
Result<BuiltObjects> BuildObjectsFromFile(World& world, const std::filesystem::path& file);
// The same for text that is not in a file; `label` names it in the error.
Result<BuiltObjects> BuildObjectsFromText(World& world, std::string_view jsonText, std::string_view label);

// Picks kinds of assets by their type (typeid(Mesh), ...).
using AssetKinds = bool (*)(const std::type_info& assetType);
// Reads a scene file without making anything, so that the assets of the kinds `loads` picks
// that it names, itself or through its templates, are in `assets` for when it is loaded. The
// templates it uses are loaded whole (their own assets of every kind). An error names the
// file, the JSON path and the problem.
Result<void> LoadSceneAssets(AssetCache& assets, const std::filesystem::path& file, AssetKinds loads);

// Copies a live object's tree through the component field tables; references inside the
// tree point to the copies, references outside keep their targets.
std::vector<std::unique_ptr<Object>> CopyTree(World& world, const Object& original);
// Copies objects that are not in the world, in their order; each one's parent is listed before
// it (or is outside the list, and then the copy has none).
std::vector<std::unique_ptr<Object>> CopyObjects(World& world, const std::vector<std::unique_ptr<Object>>& originals);

// A stored object tree with one root, read and checked once, copied any number of times.
class Template {
 public:
  ~Template();
  const std::string& name() const { return name_; }
  Result<BuiltObjects> Build(World& world) const;

  // Loads assets/templates/NAME.json.
  static Result<std::shared_ptr<const Template>> LoadAsset(AssetCache& assets, std::string_view name);
  struct Data;

 private:
  Template() = default;
  std::string name_;
  const AssetCache* owner_ = nullptr;  // the cache that loaded it; its world may keep a prototype
  std::unique_ptr<Data> data_;
};

}  // namespace engine
