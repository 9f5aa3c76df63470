#pragma once

#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "engine/scene_file.h"

// Shared by the scene file reader and templates; not for use outside the engine.
namespace engine::detail {

// Reads a scene or template document that was parsed already. With `world` null nothing is
// made: the document is only checked (structure, types, field names and values, ids), which is
// what a template does once when it is loaded. `singleRoot` asks for exactly one root object.
BuiltObjects ReadSceneDocument(World* world, AssetCache& assets, const nlohmann::json& document,
                               std::string_view label, bool singleRoot);

// Parses JSON text; on failure returns "LABEL: malformed JSON at line L, column C: ...".
std::string ParseSceneText(std::string_view text, std::string_view label, nlohmann::json& out);

// Reads and parses a file; on failure returns a message starting with the label.
std::string ParseSceneFile(const std::filesystem::path& file, std::string_view label, nlohmann::json& out);

// How messages name a file: relative to the assets folder when it is inside it.
std::string FileLabel(const AssetCache& assets, const std::filesystem::path& file);

}  // namespace engine::detail
