#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "engine/result.h"

namespace engine {

// Turns an asset name ("sounds/win.wav") into a file under the assets folder. Names are
// relative paths with "/" between folders that stay inside the folder; anything else is
// refused with a message naming the asset and saying what is accepted.
Result<std::filesystem::path> ResolveAssetPath(const std::filesystem::path& assetsRoot, std::string_view name);

}  // namespace engine
