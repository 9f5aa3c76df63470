#include "gameplay/chef_bowl.h"

#include <algorithm>

#include "engine/node.h"

namespace {
// The first landing is the loud one; the bounces after it are softer.
constexpr float BOUNCE_VOLUME = 0.45f;
constexpr int MAX_LANDINGS = 3;
}  // namespace

void ChefBowl::Describe(engine::TypeBuilder<ChefBowl>& t) {
  t.Field<&ChefBowl::tally>("tally")
      .Field<&ChefBowl::chickenPieces>("chickenPieces")
      .Field<&ChefBowl::steakPieces>("steakPieces")
      .Field<&ChefBowl::popcornPieces>("popcornPieces")
      .Field<&ChefBowl::fullOnly>("fullOnly")
      .Field<&ChefBowl::bowlPoint>("bowlPoint")
      .Field<&ChefBowl::landingSource>("landingSource")
      .Field<&ChefBowl::touchHeight>("touchHeight");
}

void ChefBowl::OnCreate() {
  MoxBehaviour::OnCreate();
  Fill(chickenPieces, 0);
  Fill(steakPieces, 0);
  Fill(popcornPieces, 0);
}

void ChefBowl::Fill(const std::vector<engine::Ref<engine::Object>>& pieces, std::int32_t count) {
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (engine::Object* piece = pieces[i].get()) piece->SetActive(static_cast<std::int32_t>(i) < count);
  }
}

void ChefBowl::OnGameOver() {
  MoxBehaviour::OnGameOver();
  if (!gameplayData || !gameplayData->isGameoverSuccess) return;
  if (const RunTally* run = tally.get()) {
    Fill(chickenPieces, run->cookedOf(PickupsType::CHICKEN));
    Fill(steakPieces, run->cookedOf(PickupsType::STEAK));
    Fill(popcornPieces, run->cookedOf(PickupsType::POPCORN));
    const bool full = run->cooked() > 0;
    for (const auto& part : fullOnly) {
      if (engine::Object* shown = part.get()) shown->SetActive(full);
    }
  }
  dropping_ = true;
}

void ChefBowl::OnFrame() {
  if (!dropping_) return;
  const engine::Object* point = bowlPoint.get();
  if (point == nullptr) return;
  // The drop is far faster than a frame near the table, so a landing is the frame in which the
  // bowl, close to the table, stops falling: it bounced back up or came to rest.
  const float y = node().position().y;
  const bool near = y - point->node().position().y <= touchHeight;
  if (hasLastY_) {
    const float dy = y - lastY_;
    if (falling_ && dy >= 0 && near) {
      if (engine::AudioSource* source = landingSource.get()) {
        source->SetVolume(landings_ == 0 ? 1.0f : BOUNCE_VOLUME);
        source->Play();
      }
      if (++landings_ >= MAX_LANDINGS) dropping_ = false;
    }
    falling_ = dy < 0;
  }
  lastY_ = y;
  hasLastY_ = true;
}

ENGINE_REGISTER_COMPONENT(ChefBowl);
