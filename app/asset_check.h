#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace engine {
class World;
}

namespace emberchef {

// Every problem the game's own loaders find in an assets folder, without playing: the build
// list, each scene it names, each template, each animator controller and physics.json. One
// message per file that fails, as its loader words it (the file relative to the folder, where
// in it, what is wrong and what would be accepted).
std::vector<std::string> CheckAssets(const std::filesystem::path& assetsDir, int* filesChecked = nullptr);

// The same for the files beside the build list, using a world that is open already (its
// build list names the scenes): what a running game checks before it takes changed files in.
std::vector<std::string> CheckAssetFiles(engine::World& world, const std::filesystem::path& assetsDir,
                                         int* filesChecked = nullptr);

// `emberchef --check`: prints the problems and a summary line; the exit code is 0 only when
// every file is clean, 1 otherwise.
int RunAssetCheck(const std::filesystem::path& assetsDir, std::FILE* out);

}  // namespace emberchef
