#include "app/headless_demo.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>
#include <unistd.h>

#include "engine/object.h"
#include "engine/scene_file.h"
#include "engine/type_registry.h"
#include "engine/world.h"

namespace emberchef {
namespace {

constexpr const char* DEMO_SCENE = "Demo";

std::string Place(engine::Vec3 p) {
  char text[64];
  std::snprintf(text, sizeof text, "(%.2f, %.2f, %.2f)", p.x + 0.0f, p.y + 0.0f, p.z + 0.0f);
  return text;
}

// Indentation stops growing at this depth; deeper lines say their depth instead, so the
// printout of a deep tree stays proportional to its size.
constexpr std::size_t MAX_INDENTED_DEPTH = 32;

void PrintObject(std::FILE* out, const engine::Object& object, std::size_t depth) {
  std::string indent(std::min(depth, MAX_INDENTED_DEPTH) * 2 + 2, ' ');
  std::string deeper = depth > MAX_INDENTED_DEPTH ? "(depth " + std::to_string(depth) + ") " : "";
  std::fprintf(out, "%s%s%s%s at %s\n", indent.c_str(), deeper.c_str(), object.name().c_str(),
               object.activeSelf() ? "" : " (inactive)", Place(object.node().position()).c_str());
  for (const auto& component : object.components()) {
    const engine::TypeInfo* type = component->type();
    std::fprintf(out, "%s  + %s\n", indent.c_str(), type ? type->name().c_str() : "(unregistered component)");
    if (type == nullptr) continue;
    for (const engine::FieldInfo& field : type->fields()) {
      std::fprintf(out, "%s      %s = %s\n", indent.c_str(), field.name.c_str(), field.text(*component).c_str());
    }
  }
}

// Depth first, children in order; its own stack, as a scene may nest deeper than the call
// stack goes.
void PrintTree(std::FILE* out, const engine::Object& root) {
  std::vector<std::pair<const engine::Object*, std::size_t>> stack{{&root, 0}};
  while (!stack.empty()) {
    auto [object, depth] = stack.back();
    stack.pop_back();
    PrintObject(out, *object, depth);
    const auto& children = object->node().children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.emplace_back(&(*it)->object(), depth + 1);
  }
}

}  // namespace

void PrintWorld(const engine::World& world, std::FILE* out) {
  for (const auto& object : world.objects()) {
    if (object->node().parent() == nullptr) PrintTree(out, *object);
  }
}

int RunHeadlessDemo(const std::filesystem::path& assetsDir, float seconds) {
  // The demo keeps nothing: its preferences go to a folder removed at the end.
  std::filesystem::path dataDir =
      std::filesystem::temp_directory_path() / ("emberchef-demo-" + std::to_string(::getpid()));
  int exitCode = 0;
  {
    engine::WorldSettings settings;
    settings.assetsDir = assetsDir;
    settings.dataDir = dataDir;
    engine::World world(settings);
    std::printf("emberchef demo: assets %s, build list of %d scene(s)\n", settings.assetsDir.string().c_str(),
                world.sceneCount());
    // The demo is a developer's tool, not one of the game's scenes: its file is read directly
    // and is not in the build list the game boots and cycles through.
    const std::filesystem::path file = assetsDir / "scenes" / (std::string(DEMO_SCENE) + ".json");
    auto built = engine::BuildObjectsFromFile(world, file);
    const float frameSeconds = 1.0f / 60.0f;
    if (!built) {
      std::printf("the demo scene \"%s\" could not be loaded: %s\n", DEMO_SCENE, built.error().c_str());
      exitCode = 1;
    } else {
      world.Enter(std::move(built).value(), nullptr);
      std::printf("scene \"%s\" loaded: %zu objects\n", DEMO_SCENE, world.objects().size());
      PrintWorld(world, stdout);
      int frames = static_cast<int>(seconds / frameSeconds + 0.5f);
      std::printf("running %d frames of %.4f s headless\n", frames, frameSeconds);
      for (int i = 0; i < frames; ++i) world.Frame(frameSeconds);
      std::printf("after %d more frames, %.2f s of game time:\n", frames, world.time().time());
      PrintWorld(world, stdout);
      std::printf("closing the world\n");
    }
  }
  std::error_code ignored;
  std::filesystem::remove_all(dataDir, ignored);
  return exitCode;
}

}  // namespace emberchef
