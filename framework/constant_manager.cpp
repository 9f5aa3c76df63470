/*
 * Builds the layer-name table once, during static initialisation, from the layer constants in the
 * header. Another source file's static initialiser must not read the table, since the order
 * between files is unspecified.
 */
#include "framework/constant_manager.h"

namespace {
std::map<std::int32_t, std::string> BuildLayerNames() {
  std::map<std::int32_t, std::string> names;
  // Each number from 0 to 31 gets an entry first, so looking up an unnamed layer finds empty text
  // instead of no entry: 3, 6, 7 and 19 to 31 stay that way.
  for (std::int32_t layer = 0; layer < 32; ++layer) names[layer] = "";
  // The engine's built-in layers keep their usual names; the game's carry their constants'.
  names[ConstantManager::DEFAULT_LAYER] = "Default";
  names[ConstantManager::TRANSPARENT_FX_LAYER] = "TransparentFX";
  names[ConstantManager::IGNORE_RAYCAST_LAYER] = "Ignore Raycast";
  names[ConstantManager::WATER_LAYER] = "Water";
  names[ConstantManager::UI_LAYER] = "UI";
  names[ConstantManager::PLAYER_LAYER] = "PLAYER_LAYER";
  names[ConstantManager::ENEMY_LAYER] = "ENEMY_LAYER";
  names[ConstantManager::GROUND_LAYER] = "GROUND_LAYER";
  names[ConstantManager::BOUNDARY_LAYER] = "BOUNDARY_LAYER";
  names[ConstantManager::PICKUPS_LAYER] = "PICKUPS_LAYER";
  names[ConstantManager::DESTINATION_LAYER] = "DESTINATION_LAYER";
  names[ConstantManager::PLAYER_WEAPON] = "PLAYER_WEAPON";
  names[ConstantManager::ENEMY_WEAPON] = "ENEMY_WEAPON";
  names[ConstantManager::SENSOR] = "SENSOR";
  names[ConstantManager::NON_RENDERING_LAYER] = "NON_RENDERING_LAYER";
  names[ConstantManager::TUTORIAL_LAYER] = "TUTORIAL_LAYER";
  return names;
}
}  // namespace

const std::map<std::int32_t, std::string> ConstantManager::layerNames = BuildLayerNames();
