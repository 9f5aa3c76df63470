#pragma once

#include <filesystem>
#include <string>

#include "engine/json_document.h"
#include "engine/scene_file.h"

// Shared by the scene file reader and templates; not for use outside the engine.
namespace engine::detail {

// Reads a scene or template document that was parsed already. With `world` null nothing is
// made: the document is only checked (structure, types, field names and values, ids), which is
// what a template does once when it is loaded. `singleRoot` asks for exactly one root object.
// `loads`, when set, picks the kinds of asset fields that are loaded; the others read as null.
Result<BuiltObjects> ReadSceneDocument(World* world, AssetCache& assets, const JsonDocument& document, bool singleRoot,
                                       AssetKinds loads = nullptr);

// How messages name a file: relative to the assets folder when it is inside it.
std::string FileLabel(const AssetCache& assets, const std::filesystem::path& file);

}  // namespace engine::detail
