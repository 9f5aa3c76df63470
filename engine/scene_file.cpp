// Placeholder until the scene file reader is written.
#include "engine/scene_file.h"

#include "engine/world.h"

namespace engine {
struct Template::Data {};
Template::~Template() = default;
BuiltObjects BuildObjectsFromFile(World&, const std::filesystem::path& file) {
  return {{}, file.string() + ": scene files cannot be read yet"};
}
BuiltObjects BuildObjectsFromText(World&, std::string_view, std::string_view label) {
  return {{}, std::string(label) + ": scene files cannot be read yet"};
}
std::vector<std::unique_ptr<Object>> CopyTree(World&, const Object&) { return {}; }
BuiltObjects Template::Build(World&) const { return {{}, "templates cannot be read yet"}; }
std::shared_ptr<const Template> Template::LoadAsset(AssetCache&, std::string_view name, std::string& error) {
  error = std::string(name) + ": templates cannot be read yet";
  return nullptr;
}
}  // namespace engine
