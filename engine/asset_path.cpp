/*
 * Checks an asset name by its text alone, without consulting the disk, then joins it to the assets
 * root.
 */
#include "engine/asset_path.h"

namespace engine {

Result<std::filesystem::path> ResolveAssetPath(const std::filesystem::path& assetsRoot, std::string_view name) {
  const std::filesystem::path relative{std::string(name)};
  // Joining with operator/ would discard assetsRoot if the name were absolute, so root paths are
  // refused first.
  bool inside = !name.empty() && !relative.has_root_path() && name.find('\\') == std::string_view::npos;
  for (const auto& part : relative) {
    if (part == "..") inside = false;
  }
  if (!inside) {
    return Error{"asset name \"" + std::string(name) +
                 "\" is not a path inside the assets folder (accepted: a relative path such as "
                 "\"sounds/win.wav\", without \"..\")"};
  }
  return assetsRoot / relative;
}

}  // namespace engine
