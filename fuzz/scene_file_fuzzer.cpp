// Any bytes as a scene file: the reader builds objects or refuses the text with an error that
// starts with the file's name, never both; it never crashes, leaks or reads out of bounds.
// The objects are only built, not entered into the world.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "engine/log.h"
#include "engine/scene_file.h"
#include "engine/world.h"
#include "gameplay/gameplay_types.h"

namespace {

constexpr std::string_view LABEL = "fuzzed.json";

engine::World& FuzzWorld() {
  // One world for the whole run, with the game's assets (scenes name its templates) and every
  // component type of the game.
  static engine::World* world = [] {
    RegisterGameplayTypes();
    engine::Log::SetStderrLevel(engine::LogLevel::Error);
    std::string folder = (std::filesystem::temp_directory_path() / "emberchef-fuzz-scene-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) std::abort();
    static std::string removedAtExit = folder;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(removedAtExit, ignored);
    });
    engine::WorldSettings settings;
    settings.assetsDir = EMBER_ASSETS_DIR;
    settings.dataDir = folder;
    return new engine::World(settings);
  }();
  return *world;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  engine::World& world = FuzzWorld();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const engine::Result<engine::BuiltObjects> built = engine::BuildObjectsFromText(world, text, LABEL);
  if (!built && !std::string_view(built.error()).starts_with(LABEL)) {
    std::fprintf(stderr, "scene reader: the error does not start with the file's name: %s\n", built.error().c_str());
    std::abort();
  }
  return 0;
}
