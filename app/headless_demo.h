#pragma once

#include <cstdio>
#include <filesystem>

namespace engine {
class World;
}

namespace emberchef {

// Prints every object tree of the world (name, place, components and their fields).
void PrintWorld(const engine::World& world, std::FILE* out);

// Loads the scene file scenes/Demo.json of `assetsDir` (a developer's scene, not in the game's
// build list) headless, runs it for `seconds` of
// game time at 60 frames per second and prints what happened. Returns the process exit code.
int RunHeadlessDemo(const std::filesystem::path& assetsDir, float seconds = 3.0f);

}  // namespace emberchef
