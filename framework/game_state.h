#pragma once

#include <cstdint>
#include <string>

// The state of a scene's game, as the manager applies it.
enum class GameState : std::int32_t {
  NONE = 0,
  GAME_DATA_LOADED = 1,
  GAME_INITIALIZED = 2,
  GAME_PLAY_STARTED = 3,
  GAME_PLAY_ENDED = 4,
  GAME_PLAY_PAUSED = 5,
  // A request only: return to the state held before the pause. Never becomes current.
  GAME_PLAY_UNPAUSED = 6,
};

// The enumerator's name, or its decimal number for a value outside the enumeration.
inline std::string ToString(GameState state) {
  switch (state) {
    case GameState::NONE: return "NONE";
    case GameState::GAME_DATA_LOADED: return "GAME_DATA_LOADED";
    case GameState::GAME_INITIALIZED: return "GAME_INITIALIZED";
    case GameState::GAME_PLAY_STARTED: return "GAME_PLAY_STARTED";
    case GameState::GAME_PLAY_ENDED: return "GAME_PLAY_ENDED";
    case GameState::GAME_PLAY_PAUSED: return "GAME_PLAY_PAUSED";
    case GameState::GAME_PLAY_UNPAUSED: return "GAME_PLAY_UNPAUSED";
  }
  return std::to_string(static_cast<std::int32_t>(state));
}
