/*
 * Pins the numbers and texts of ConstantManager and of the enumerations that come with it, so that
 * a changed value shows up here by name. The tests are independent and share no fixture; each
 * compares constants with literals written out by hand. The two layer tests complement each other:
 * one checks the table's shape and which entries are blank, the other ties each named constant to
 * its number and its text in the table. A deliberate change to a constant needs the matching
 * literal changed here as well.
 */
#include "framework/constant_manager.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(ConstantManager, LayerTableHasAllThirtyTwoLayersWithEmptyNamesForUnusedOnes) {
  const auto& names = ConstantManager::layerNames;
  ASSERT_EQ(names.size(), 32u);
  // Keys are distinct and sorted, so 32 entries running from 0 to 31 leave no room for a gap: the
  // three checks together prove that each layer number is present.
  EXPECT_EQ(names.begin()->first, 0);
  EXPECT_EQ(names.rbegin()->first, 31);
  const std::set<int> unnamed = {3, 6, 7, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
  for (const auto& [layer, name] : names) {
    SCOPED_TRACE(layer);
    // Comparing the two booleans checks both directions: layer 3 must be blank, and layer 8 must
    // not be.
    EXPECT_EQ(name.empty(), unnamed.contains(layer));
  }
}

TEST(ConstantManager, LayerNumbersAndNamesAgree) {
  const struct {
    int layer;
    const char* name;
  } layers[] = {
      {ConstantManager::DEFAULT_LAYER, "Default"},
      {ConstantManager::TRANSPARENT_FX_LAYER, "TransparentFX"},
      {ConstantManager::IGNORE_RAYCAST_LAYER, "Ignore Raycast"},
      {ConstantManager::WATER_LAYER, "Water"},
      {ConstantManager::UI_LAYER, "UI"},
      {ConstantManager::PLAYER_LAYER, "PLAYER_LAYER"},
      {ConstantManager::ENEMY_LAYER, "ENEMY_LAYER"},
      {ConstantManager::GROUND_LAYER, "GROUND_LAYER"},
      {ConstantManager::BOUNDARY_LAYER, "BOUNDARY_LAYER"},
      {ConstantManager::PICKUPS_LAYER, "PICKUPS_LAYER"},
      {ConstantManager::DESTINATION_LAYER, "DESTINATION_LAYER"},
      {ConstantManager::PLAYER_WEAPON, "PLAYER_WEAPON"},
      {ConstantManager::ENEMY_WEAPON, "ENEMY_WEAPON"},
      {ConstantManager::SENSOR, "SENSOR"},
      {ConstantManager::NON_RENDERING_LAYER, "NON_RENDERING_LAYER"},
      {ConstantManager::TUTORIAL_LAYER, "TUTORIAL_LAYER"},
  };
  // Matched to the rows above by position, for example index 5 pairs PLAYER_LAYER with 8. The loop
  // is bounded by the rows alone, so a new row needs its number at the same position here.
  const int numbers[] = {0, 1, 2, 4, 5, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
  for (std::size_t i = 0; i < std::size(layers); ++i) {
    SCOPED_TRACE(layers[i].name);
    EXPECT_EQ(layers[i].layer, numbers[i]);
    EXPECT_EQ(ConstantManager::layerNames.at(layers[i].layer), layers[i].name);
  }
}

TEST(ConstantManager, ComponentOrdersRunToolboxThenBehavioursThenManagersThenTheRest) {
  EXPECT_EQ(ConstantManager::ConstantManagerOrder, -30);
  EXPECT_EQ(ConstantManager::MoxToolOrder, -20);
  EXPECT_EQ(ConstantManager::MoxBehaviourOrder, -10);
  EXPECT_EQ(ConstantManager::MoxManagerOrder, -2);
  // Lower orders go first. The inequalities state the rule that matters, -20 before -10 before -2
  // before 0, and still guard it if the exact numbers above are ever changed.
  EXPECT_LT(ConstantManager::MoxToolOrder, ConstantManager::MoxBehaviourOrder);
  EXPECT_LT(ConstantManager::MoxBehaviourOrder, ConstantManager::MoxManagerOrder);
  EXPECT_LT(ConstantManager::MoxManagerOrder, 0);
}

TEST(ConstantManager, TextKeysAndNumbers) {
  EXPECT_EQ(ConstantManager::SOUND, "SOUND");
  EXPECT_EQ(ConstantManager::MUSIC, "MUSIC");
  EXPECT_EQ(ConstantManager::CURRENT_SCORE, "CURRENT_SCORE");
  EXPECT_EQ(ConstantManager::HIGH_SCORE, "HIGH_SCORE");
  // The record's keys are the stored format: their texts equal their names.
  EXPECT_EQ(ConstantManager::gameScore, "gameScore");
  EXPECT_EQ(ConstantManager::currentLevelNumber, "currentLevelNumber");
  EXPECT_EQ(ConstantManager::gameStartTime, "gameStartTime");
  EXPECT_EQ(ConstantManager::gameEndTime, "gameEndTime");
  EXPECT_EQ(ConstantManager::totalLevelCompletedTime, "totalLevelCompletedTime");
  EXPECT_EQ(ConstantManager::isGameoverSuccess, "isGameoverSuccess");
  // Unlike the keys above, this text differs from its constant's name in case.
  EXPECT_EQ(ConstantManager::HIDE, "Hide");
  EXPECT_EQ(ConstantManager::TOTAL_GAME_LEVELS, 5);
  EXPECT_FLOAT_EQ(ConstantManager::DEFAULT_ANIMATION_TIME, 1.0f);
  EXPECT_FLOAT_EQ(ConstantManager::DRAGGING_THRESHOLD, 0.1f);
  EXPECT_FLOAT_EQ(ConstantManager::TAP_N_HOLD_THRESHOLD, 0.1f);
  EXPECT_FLOAT_EQ(ConstantManager::SWIPPING_THRESHOLD, 0.5f);
}

TEST(ConstantManager, EnumerationValues) {
  const struct {
    const char* name;
    int value;
    // NONE is 0 in TappingType but 3 in AcceptedValueType, so those two labels carry their type's
    // name to tell a failure apart.
    int expected;
  } values[] = {
      {"LOAD_BY_NAME", static_cast<int>(LoadSceneType::LOAD_BY_NAME), 0},
      {"LOAD_BY_INDEX", static_cast<int>(LoadSceneType::LOAD_BY_INDEX), 1},
      {"TappingType::NONE", static_cast<int>(TappingType::NONE), 0},
      {"TAP_START", static_cast<int>(TappingType::TAP_START), 1},
      {"TAP_END", static_cast<int>(TappingType::TAP_END), 2},
      {"TAP_N_HOLD", static_cast<int>(TappingType::TAP_N_HOLD), 3},
      {"SWIP_UP", static_cast<int>(SwippingType::SWIP_UP), 0},
      {"SWIP_DOWN", static_cast<int>(SwippingType::SWIP_DOWN), 1},
      {"SWIP_LEFT", static_cast<int>(SwippingType::SWIP_LEFT), 2},
      {"SWIP_RIGHT", static_cast<int>(SwippingType::SWIP_RIGHT), 3},
      {"BOTH", static_cast<int>(AcceptedValueType::BOTH), 0},
      {"ONLY_POSITIVE", static_cast<int>(AcceptedValueType::ONLY_POSITIVE), 1},
      {"ONLY_NEGETIVE", static_cast<int>(AcceptedValueType::ONLY_NEGETIVE), 2},
      {"AcceptedValueType::NONE", static_cast<int>(AcceptedValueType::NONE), 3},
  };
  for (const auto& v : values) EXPECT_EQ(v.value, v.expected) << v.name;
}

}  // namespace
