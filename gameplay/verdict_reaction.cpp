#include "gameplay/verdict_reaction.h"

void VerdictReaction::Describe(engine::TypeBuilder<VerdictReaction>& t) {
  t.Field<&VerdictReaction::verdictText>("verdictText")
      .Field<&VerdictReaction::confetti>("confetti")
      .Field<&VerdictReaction::source>("source")
      .Field<&VerdictReaction::yuckClip>("yuckClip")
      .Field<&VerdictReaction::trashClip>("trashClip")
      .Field<&VerdictReaction::coolClip>("coolClip")
      .Field<&VerdictReaction::nomNomClip>("nomNomClip");
}

void VerdictReaction::OnStart() {
  if (const engine::UiLabel* label = verdictText.get()) before_ = label->text();
}

void VerdictReaction::OnFrame() {
  if (reacted_) return;
  const engine::UiLabel* label = verdictText.get();
  // A text compare a frame until the verdict comes, once per level.
  if (label == nullptr || label->text() == before_) return;
  reacted_ = true;
  React(label->text());
}

void VerdictReaction::React(const std::string& verdict) {
  std::shared_ptr<const engine::AudioClip> clip;
  if (verdict == "Yuck!") {
    clip = yuckClip;
  } else if (verdict == "Trash!") {
    clip = trashClip;
  } else if (verdict == "Cool!") {
    clip = coolClip;
  } else if (verdict == "Nom Nom!") {
    clip = nomNomClip;
  }
  if (Celebrates(verdict)) {
    if (engine::ParticleEffect* effect = confetti.get()) effect->Play();
  }
  if (engine::AudioSource* out = source.get(); out != nullptr && clip) {
    out->SetClip(clip);
    out->Play();
  }
}
