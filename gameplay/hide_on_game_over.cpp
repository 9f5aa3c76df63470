/*
 * Deactivates the target object when play ends; a reference that yields null is skipped silently.
 */
#include "gameplay/hide_on_game_over.h"

void HideOnGameOver::Describe(engine::TypeBuilder<HideOnGameOver>& t) {
  t.Field<&HideOnGameOver::target>("target");
}

void HideOnGameOver::OnGameOver() {
  MoxBehaviour::OnGameOver();
  if (engine::Object* hidden = target.get()) hidden->SetActive(false);
}
