#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <vector>

#include "engine/result.h"

namespace engine {

// Loaded assets (clips, controllers, templates, textures...) by type and name, loaded once.
// An asset type A provides
//   static Result<std::shared_ptr<const A>> LoadAsset(AssetCache&, std::string_view name);
class AssetCache {
 public:
  explicit AssetCache(std::filesystem::path root) : root_(std::move(root)) {}

  const std::filesystem::path& root() const { return root_; }

  // The asset, loaded by its first call and shared after that, or why it cannot be loaded
  // (a failure is not kept: the next call tries again). A loaded asset is never null.
  template <class A>
  Result<std::shared_ptr<const A>> Load(std::string_view name) {
    auto key = std::make_pair(std::type_index(typeid(A)), std::string(name));
    if (auto it = assets_.find(key); it != assets_.end()) {
      return std::static_pointer_cast<const A>(it->second);
    }
    loading_.push_back(key);
    struct Done {
      AssetCache& cache;
      ~Done() { cache.loading_.pop_back(); }
    } done{*this};
    Result<std::shared_ptr<const A>> loaded = A::LoadAsset(*this, name);
    if (!loaded) return loaded;
    if (!*loaded) return Error{"cannot load asset \"" + std::string(name) + "\""};
    assets_.emplace(std::move(key), *loaded);
    return loaded;
  }

  // The names of the assets of type A being loaded now, outermost first (the last is the one
  // loading): an asset that contains others finds a loop in this.
  template <class A>
  std::vector<std::string> Loading() const {
    std::vector<std::string> names;
    for (const auto& [type, name] : loading_) {
      if (type == std::type_index(typeid(A))) names.push_back(name);
    }
    return names;
  }

  // Every cached asset of type A, in name order.
  template <class A>
  std::vector<std::shared_ptr<const A>> All() const {
    std::vector<std::shared_ptr<const A>> found;
    for (const auto& [key, asset] : assets_) {
      if (key.first == std::type_index(typeid(A))) found.push_back(std::static_pointer_cast<const A>(asset));
    }
    return found;
  }

  // Drops every cached asset of one kind, so that the next load reads its file again (what
  // is already made from the old one keeps it).
  template <class A>
  void Forget() {
    std::erase_if(assets_, [](const auto& entry) { return entry.first.first == std::type_index(typeid(A)); });
  }

  // Makes an asset made in code findable by name (a synthesised clip, a generated mesh).
  template <class A>
  void Add(std::string name, std::shared_ptr<const A> asset) {
    assets_[std::make_pair(std::type_index(typeid(A)), std::move(name))] = std::move(asset);
  }

  // How an asset will be drawn, as the scene and template files read so far say (bits whose
  // meaning the asset's type gives: TEXTURE_ON_SURFACE ... for a texture). The renderer readies
  // only those draws ahead; an asset no file has named this way has none (0).
  void NoteUses(const void* asset, unsigned uses) { uses_[asset] |= uses; }
  unsigned UsesOf(const void* asset) const {
    auto it = uses_.find(asset);
    return it == uses_.end() ? 0u : it->second;
  }

 private:
  std::filesystem::path root_;
  std::map<std::pair<std::type_index, std::string>, std::shared_ptr<const void>> assets_;
  std::vector<std::pair<std::type_index, std::string>> loading_;
  // By address: cached assets are kept for the cache's life, so an address is not reused.
  std::map<const void*, unsigned> uses_;
};

}  // namespace engine
