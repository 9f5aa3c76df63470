#include <algorithm>
#include <optional>

#include "engine/asset_cache.h"
#include "engine/copy_plan.h"
#include "engine/scene_file.h"
#include "engine/scene_reader.h"
#include "engine/world.h"

namespace engine {

struct Template::Data {
  JsonDocument document;
  // Read from the document once for the world whose asset cache holds this template; every
  // copy after that goes through the field tables, which is several times cheaper than
  // reading the document again.
  std::vector<std::unique_ptr<Object>> prototype;
  std::optional<CopyPlan> plan;  // of the prototype
  const World* prototypeWorld = nullptr;
};

Template::~Template() = default;

Result<BuiltObjects> Template::Build(World& world) const {
  if (data_->prototypeWorld != &world) {
    Result<BuiltObjects> built = detail::ReadSceneDocument(&world, world.assets(), data_->document, true);
    if (!built || &world.assets() != owner_) return built;
    data_->plan.reset();
    data_->prototype = std::move(built).value();
    data_->plan = CopyPlan::OfObjects(data_->prototype);
    data_->prototypeWorld = &world;
  }
  return data_->plan->Copy(world);
}

Result<std::shared_ptr<const Template>> Template::LoadAsset(AssetCache& assets, std::string_view name) {
  std::filesystem::path file = assets.root() / "templates" / (std::string(name) + ".json");
  std::string label = detail::FileLabel(assets, file);
  // An absolute name would replace the folder altogether.
  if (name.empty() || name.find("..") != std::string_view::npos ||
      std::filesystem::path(name).has_root_path()) {
    return Error{"\"" + std::string(name) + "\" is not a template name (a file name under templates/, without .json)"};
  }
  // Templates may contain instances of other templates; the cache's loading list (which ends
  // with this one) catches one that contains itself.
  std::vector<std::string> loading = assets.Loading<Template>();
  if (!loading.empty() && loading.back() == name) loading.pop_back();
  if (std::find(loading.begin(), loading.end(), name) != loading.end()) {
    std::string chain;
    for (const std::string& n : loading) chain += n + " -> ";
    return Error{label + ": the template contains itself (" + chain + std::string(name) + ")"};
  }
  Result<JsonDocument> document = JsonDocument::Load(file, label);
  if (!document) return Error{document.error()};
  auto data = std::make_unique<Data>(Data{std::move(document).value(), {}, std::nullopt, nullptr});
  // Checked once here, so that copies made later cannot fail on the data.
  Result<BuiltObjects> checked = detail::ReadSceneDocument(nullptr, assets, data->document, true);
  if (!checked) return Error{checked.error()};
  std::shared_ptr<Template> result(new Template());
  result->name_ = std::string(name);
  result->owner_ = &assets;
  result->data_ = std::move(data);
  return std::shared_ptr<const Template>(std::move(result));
}

}  // namespace engine
