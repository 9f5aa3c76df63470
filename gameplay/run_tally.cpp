/*
 * Keeps the score of a run and writes it to whichever labels the scene provides. CountPlaced sets
 * how much food there is, Report adds what the flame reached, and both refresh the counter through
 * ShowCounter. OnGameOver turns the totals into the closing texts, so reports have to arrive
 * before it to be included.
 */
#include "gameplay/run_tally.h"

#include "engine/node.h"
#include "engine/tween/tween_system.h"
#include "engine/world.h"
#include "gameplay/cooked_this_run.h"
#include "gameplay/pickups_item.h"

void RunTally::Describe(engine::TypeBuilder<RunTally>& t) {
  t.Field<&RunTally::counterText>("counterText")
      .Field<&RunTally::summaryText>("summaryText")
      .Field<&RunTally::adviceText>("adviceText")
      .Field<&RunTally::totalText>("totalText")
      .Field<&RunTally::totalPrefix>("totalPrefix")
      .Field<&RunTally::bombAdvice>("bombAdvice")
      .Field<&RunTally::enemyAdvice>("enemyAdvice");
}

void RunTally::OnStart() {
  MoxBehaviour::OnStart();
  // The placement has filled the track by now: every scene object is created before any starts.
  CountPlaced();
}

void RunTally::OnGameStart() {
  MoxBehaviour::OnGameStart();
  // Again as the run begins: the share of food cooked is of what is on the track then.
  CountPlaced();
}

// Counts from zero each time, so calling it at start and again as the run begins does not double
// the number. Bombs and inactive or disabled pickups are left out; cooked_ is not reset.
void RunTally::CountPlaced() {
  placed_ = 0;
  for (const PickupsItem* item : world().FindComponents<PickupsItem>()) {
    if (item->isActiveAndEnabled() && !IsBomb(item->currentPickupsIndex())) ++placed_;
  }
  ShowCounter();
}

std::int32_t RunTally::cookedOf(PickupsType kind) const {
  const auto index = static_cast<std::size_t>(kind);
  // The three slots match CHICKEN 0, STEAK 1 and POPCORN 2, so a bomb kind gives 0.
  return index < cookedByKind_.size() ? cookedByKind_[index] : 0;
}

void RunTally::Report(PickupsType kind) {
  if (IsBomb(static_cast<std::int32_t>(kind))) {
    bombSetOff_ = true;
    return;
  }
  const auto index = static_cast<std::size_t>(kind);
  // Returns before either count changes, which keeps cooked_ equal to the sum of cookedByKind_.
  if (index >= cookedByKind_.size()) return;
  ++cookedByKind_[index];
  ++cooked_;
  ShowCounter();
  if (engine::UiLabel* label = counterText.get()) {
    engine::TweenSystem& tweens = world().tweens();
    // Back to normal size first, so that a pop begun during an earlier one does not start from an
    // enlarged label.
    label->node().SetLocalScale({1, 1, 1});
    // Grows for 0.12 and shrinks for 0.12. The callback holds a Ref and checks it, because the
    // label may be gone by the time the growth ends.
    tweens.ScaleTo(label->node(), {POP_SCALE, POP_SCALE, 1}, POP_TIME, engine::Ease::Linear,
                   [&tweens, popped = engine::Ref<engine::UiLabel>(label)] {
                     if (engine::UiLabel* back = popped.get()) tweens.ScaleTo(back->node(), {1, 1, 1}, POP_TIME);
                   });
  }
}

void RunTally::OnGameOver() {
  MoxBehaviour::OnGameOver();
  const bool success = gameplayData && gameplayData->isGameoverSuccess;
  if (engine::UiLabel* summary = summaryText.get()) {
    summary->SetText("Food cooked: " + std::to_string(cooked_) + " of " + std::to_string(placed_));
  }
  if (success) {
    CookedThisRun& run = CookedThisRun::Of(world());
    // Added before the total is read, so the text includes this level: 12 from earlier wins and 5
    // now show 17. A lost level adds nothing.
    run.Add(cooked_);
    if (engine::UiLabel* total = totalText.get()) total->SetText(totalPrefix + std::to_string(run.total()));
  }
  if (engine::UiLabel* advice = adviceText.get(); advice != nullptr && !success) {
    // Without a reported bomb the failure is put down to an enemy.
    advice->SetText(bombSetOff_ ? bombAdvice : enemyAdvice);
  }
}

void RunTally::ShowCounter() {
  if (engine::UiLabel* label = counterText.get()) {
    label->SetText(std::to_string(cooked_) + " / " + std::to_string(placed_));
  }
}

ENGINE_REGISTER_COMPONENT(RunTally);
