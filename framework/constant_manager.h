#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

// Shared constants of the framework and the game: text keys, the screen parameter, the level
// cycle, input thresholds, component orders and the collision layers.
class ConstantManager {
 public:
  ConstantManager() = default;

  // Text keys. The first four are kept for settings the game does not have yet.
  static constexpr std::string_view SOUND = "SOUND";
  static constexpr std::string_view MUSIC = "MUSIC";
  static constexpr std::string_view CURRENT_SCORE = "CURRENT_SCORE";
  static constexpr std::string_view HIGH_SCORE = "HIGH_SCORE";
  // Bool animator parameter of every screen: true hides it, false shows it.
  static constexpr std::string_view HIDE = "Hide";
  // Preferences keys of the progress record, named after its fields.
  static constexpr std::string_view gameScore = "gameScore";
  static constexpr std::string_view currentLevelNumber = "currentLevelNumber";
  static constexpr std::string_view gameStartTime = "gameStartTime";
  static constexpr std::string_view gameEndTime = "gameEndTime";
  static constexpr std::string_view totalLevelCompletedTime = "totalLevelCompletedTime";
  static constexpr std::string_view isGameoverSuccess = "isGameoverSuccess";

  // Component orders: lower runs first in every kind of callback. The holder itself is no
  // component; its number only completes the ladder.
  static constexpr std::int32_t ConstantManagerOrder = -30;
  static constexpr std::int32_t MoxToolOrder = -20;
  static constexpr std::int32_t MoxBehaviourOrder = -10;
  static constexpr std::int32_t MoxManagerOrder = -2;

  // Levels in one cycle; stored level numbers beyond it wrap onto the built level scenes.
  static constexpr std::int32_t TOTAL_GAME_LEVELS = 5;
  static constexpr float DEFAULT_ANIMATION_TIME = 1.0f;
  // Pointer movement in pixels above which a held touch is a drag.
  static constexpr float DRAGGING_THRESHOLD = 0.1f;
  // Seconds from touch-down after which a held touch is a tap-and-hold.
  static constexpr float TAP_N_HOLD_THRESHOLD = 0.1f;
  // Pointer travel in pixels from touch-down to release at or above which a release is a swipe.
  static constexpr float SWIPPING_THRESHOLD = 0.5f;

  // Collision layers (0-31).
  static constexpr std::int32_t DEFAULT_LAYER = 0;
  static constexpr std::int32_t TRANSPARENT_FX_LAYER = 1;
  static constexpr std::int32_t IGNORE_RAYCAST_LAYER = 2;
  static constexpr std::int32_t WATER_LAYER = 4;
  static constexpr std::int32_t UI_LAYER = 5;
  static constexpr std::int32_t PLAYER_LAYER = 8;
  static constexpr std::int32_t ENEMY_LAYER = 9;
  static constexpr std::int32_t GROUND_LAYER = 10;
  static constexpr std::int32_t BOUNDARY_LAYER = 11;
  static constexpr std::int32_t PICKUPS_LAYER = 12;
  static constexpr std::int32_t DESTINATION_LAYER = 13;
  static constexpr std::int32_t PLAYER_WEAPON = 14;
  static constexpr std::int32_t ENEMY_WEAPON = 15;
  static constexpr std::int32_t SENSOR = 16;
  static constexpr std::int32_t NON_RENDERING_LAYER = 17;
  static constexpr std::int32_t TUTORIAL_LAYER = 18;

  // Layer number to layer name for all 32 layers; unnamed layers map to empty text.
  static const std::map<std::int32_t, std::string> layerNames;
};

// How the scene loader names the scene it loads next.
enum class LoadSceneType : std::int32_t {
  LOAD_BY_NAME = 0,
  LOAD_BY_INDEX = 1,
};

// The phase of a touch.
enum class TappingType : std::int32_t {
  NONE = 0,
  TAP_START = 1,
  TAP_END = 2,
  TAP_N_HOLD = 3,
};

// The direction of a swipe.
enum class SwippingType : std::int32_t {
  SWIP_UP = 0,
  SWIP_DOWN = 1,
  SWIP_LEFT = 2,
  SWIP_RIGHT = 3,
};

// Which changes of one axis a follower accepts.
enum class AcceptedValueType : std::int32_t {
  BOTH = 0,
  ONLY_POSITIVE = 1,
  ONLY_NEGETIVE = 2,
  NONE = 3,
};
