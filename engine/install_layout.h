#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "engine/result.h"

namespace engine {

// Where an installed program finds its data: the FHS layout of a prefix, with the program in
// <prefix>/bin and its data in <prefix>/share/<name>. The build tree mirrors it (the program in
// <build>/app, a link <build>/share/<name> to the source assets), so the same lookup serves a
// checkout and an installed copy, wherever either is moved.

// The folder of the running program, from /proc/self/exe; empty when that cannot be read.
std::filesystem::path ProgramFolder();

// <program folder>/../share/<name>, made absolute and without "..".
std::filesystem::path InstalledDataFolder(std::string_view name);

// Succeeds when `folder` is a game's assets folder; otherwise says what keeps it from being one
// (missing, not a folder, unreadable, no readable build.json or scenes/ folder in it).
Result<void> CheckAssetsFolder(const std::filesystem::path& folder);

}  // namespace engine
