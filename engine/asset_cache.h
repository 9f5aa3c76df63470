#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>

namespace engine {

// Loaded assets (clips, controllers, templates, textures...) by type and name, loaded once.
// An asset type A provides
//   static std::shared_ptr<const A> LoadAsset(AssetCache&, std::string_view name, std::string& error);
class AssetCache {
 public:
  explicit AssetCache(std::filesystem::path root) : root_(std::move(root)) {}

  const std::filesystem::path& root() const { return root_; }

  template <class A>
  std::shared_ptr<const A> Load(std::string_view name, std::string& error) {
    auto key = std::make_pair(std::type_index(typeid(A)), std::string(name));
    if (auto it = assets_.find(key); it != assets_.end()) {
      return std::static_pointer_cast<const A>(it->second);
    }
    std::shared_ptr<const A> asset = A::LoadAsset(*this, name, error);
    if (asset) assets_.emplace(std::move(key), asset);
    return asset;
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

 private:
  std::filesystem::path root_;
  std::map<std::pair<std::type_index, std::string>, std::shared_ptr<const void>> assets_;
};

}  // namespace engine
