/*
 * Rates a successful level by the share of placed food that was cooked, colours the star row and
 * keeps the best result in the preferences. OnCreate settles the shares and shows an unlit row;
 * OnGameOver does the rating from the run's tally. Best and Show are static so that other screens
 * can read and draw the same record.
 */
#include "gameplay/level_stars.h"

#include <algorithm>

#include "engine/log.h"
#include "engine/preferences.h"
#include "engine/world.h"

void LevelStars::Describe(engine::TypeBuilder<LevelStars>& t) {
  t.Field<&LevelStars::tally>("tally")
      .Field<&LevelStars::stars>("stars")
      .Field<&LevelStars::earnedColor>("earnedColor")
      .Field<&LevelStars::missedColor>("missedColor")
      .Field<&LevelStars::level>("level")
      .Field<&LevelStars::twoStarShare>("twoStarShare")
      .Field<&LevelStars::threeStarShare>("threeStarShare");
}

std::int32_t LevelStars::Stars(std::int32_t cooked, std::int32_t placed, float twoStarShare, float threeStarShare) {
  // Nothing cooked earns nothing, however little there was to cook.
  if (cooked <= 0 || placed <= 0) return 0;
  // Capped at placed, so the share never exceeds 1. With the default shares, 4 of 10 earns one
  // star, 8 of 10 two, and 12 of 10 counts as 10 of 10 and earns three.
  const float share = static_cast<float>(std::min(cooked, placed)) / static_cast<float>(placed);
  // The higher share is tested first; were the two shares equal, reaching them would give three
  // stars.
  if (share >= threeStarShare) return 3;
  if (share >= twoStarShare) return 2;
  return 1;
}

std::string LevelStars::KeyOf(const std::string& level) { return "bestStars." + level; }

std::int32_t LevelStars::Best(const engine::Preferences& store, const std::string& level) {
  return std::clamp(store.GetInt(KeyOf(level)), 0, MOST);
}

void LevelStars::Show(const std::vector<engine::Ref<engine::UiImage>>& images, std::int32_t count,
                      engine::Color earned, engine::Color missed) {
  for (std::size_t i = 0; i < images.size(); ++i) {
    engine::UiImage* image = images[i].get();
    // A null entry is skipped but still takes up its place, so the images after it keep their star
    // numbers.
    if (image != nullptr) image->SetColor(static_cast<std::int32_t>(i) < count ? earned : missed);
  }
}

void LevelStars::OnCreate() {
  MoxBehaviour::OnCreate();
  // Written so that NaN fails too.
  if (!(twoStarShare > 0 && twoStarShare <= threeStarShare && threeStarShare <= 1)) {
    engine::Log::Error("LevelStars \"" + name() + "\": twoStarShare (" + engine::NumberText(twoStarShare) +
                       ") and threeStarShare (" + engine::NumberText(threeStarShare) +
                       ") must be shares with 0 < two <= three <= 1; using 0.5 and 0.9");
    twoStarShare = 0.5f;
    threeStarShare = 0.9f;
  }
  if (level.empty()) {
    engine::Log::Error("LevelStars \"" + name() + "\": level is empty (give the scene's name); the best is kept under \"" +
                       KeyOf(level) + "\"");
  }
  Show(stars, 0, earnedColor, missedColor);
}

void LevelStars::OnGameOver() {
  MoxBehaviour::OnGameOver();
  // A failed level leaves earned_ at -1, the row unlit and the stored best untouched.
  if (!gameplayData || !gameplayData->isGameoverSuccess) return;
  const RunTally* run = tally.get();
  // Without a tally a success earns 0, which is distinct from the -1 of a level not yet won.
  earned_ = run != nullptr ? Stars(run->cooked(), run->placed(), twoStarShare, threeStarShare) : 0;
  Show(stars, earned_, earnedColor, missedColor);
  engine::Preferences& store = world().preferences();
  // Written only on improvement, so a weaker replay cannot lower the best.
  if (earned_ > Best(store, level)) store.SetInt(KeyOf(level), earned_);
}

ENGINE_REGISTER_COMPONENT(LevelStars);
