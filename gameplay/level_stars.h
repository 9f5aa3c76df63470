#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/math.h"
#include "engine/ref.h"
#include "engine/type_registry.h"
#include "engine/ui/ui_image.h"
#include "framework/mox_behaviour.h"
#include "gameplay/run_tally.h"

namespace engine {
class Preferences;
}

// What a finished level earns for its cooking: no star when nothing was cooked, one for any
// cooking, two and three from the shares of the placed food in the scene data. The row of star
// images on the success screen shows them with the verdict; the best of each level is kept in
// the preferences store under a key of its own ("bestStars.Level1"), apart from the progress
// record, and only a success earns any.
class LevelStars : public MoxBehaviour {
 public:
  static constexpr std::int32_t MOST = 3;

  // Scene data.
  engine::Ref<RunTally> tally;
  // One image per star, in order; earned ones take the first colour, the others the second.
  std::vector<engine::Ref<engine::UiImage>> stars;
  engine::Color earnedColor{1.0f, 0.83f, 0.23f, 1.0f};
  engine::Color missedColor{1.0f, 1.0f, 1.0f, 0.3f};
  // The level's own part of the store key: the scene's name.
  std::string level;
  // Shares of the placed food for two and for three stars, 0 < two <= three <= 1.
  float twoStarShare = 0.5f;
  float threeStarShare = 0.9f;

  static void Describe(engine::TypeBuilder<LevelStars>& t);

  // Stars for `cooked` of `placed` food under these shares (taken as they come: the caller
  // checks them).
  static std::int32_t Stars(std::int32_t cooked, std::int32_t placed, float twoStarShare, float threeStarShare);
  static std::string KeyOf(const std::string& level);
  // The best kept for the level, 0 to MOST whatever the store holds.
  static std::int32_t Best(const engine::Preferences& store, const std::string& level);
  // Colours the images: the first `count` earned, the rest missed.
  static void Show(const std::vector<engine::Ref<engine::UiImage>>& images, std::int32_t count,
                   engine::Color earned, engine::Color missed);

  // Earned by the level just finished; -1 until it has ended in success.
  std::int32_t earned() const { return earned_; }

  void OnGameOver() override;

 protected:
  void OnCreate() override;

 private:
  std::int32_t earned_ = -1;
};
