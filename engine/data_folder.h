#pragma once

#include <filesystem>

namespace engine {

// Where the game keeps what it saves: $XDG_DATA_HOME/emberchef, else
// $HOME/.local/share/emberchef, else ./emberchef-data. The game's --data-dir overrides it.
std::filesystem::path DefaultDataFolder();

}  // namespace engine
