/*
 * Waits for the verdict label to differ from the text it held at the start, then reacts once and
 * stops looking. The tally is read at that moment to learn whether the bowl is empty. React then
 * chooses the clip, adds the remark or confetti, and plays the sound last.
 */
#include "gameplay/verdict_reaction.h"

void VerdictReaction::Describe(engine::TypeBuilder<VerdictReaction>& t) {
  t.Field<&VerdictReaction::verdictText>("verdictText")
      .Field<&VerdictReaction::confetti>("confetti")
      .Field<&VerdictReaction::source>("source")
      .Field<&VerdictReaction::yuckClip>("yuckClip")
      .Field<&VerdictReaction::trashClip>("trashClip")
      .Field<&VerdictReaction::coolClip>("coolClip")
      .Field<&VerdictReaction::nomNomClip>("nomNomClip")
      .Field<&VerdictReaction::tally>("tally")
      .Field<&VerdictReaction::remarkText>("remarkText")
      .Field<&VerdictReaction::emptyBowlRemark>("emptyBowlRemark");
}

void VerdictReaction::OnStart() {
  if (const engine::UiLabel* label = verdictText.get()) before_ = label->text();
}

void VerdictReaction::OnFrame() {
  if (reacted_) return;
  const engine::UiLabel* label = verdictText.get();
  // A text compare a frame until the verdict comes, once per level.
  if (label == nullptr || label->text() == before_) return;
  // Later changes of the label are ignored from here on.
  reacted_ = true;
  const RunTally* run = tally.get();
  // Without a tally the bowl counts as filled, and the verdict text alone decides.
  React(label->text(), run != nullptr && run->cooked() == 0);
}

void VerdictReaction::React(const std::string& verdict, bool emptyBowl) {
  // Stays null for a text that matches no verdict exactly, and then the audio source is left
  // untouched.
  std::shared_ptr<const engine::AudioClip> clip;
  if (emptyBowl) {
    clip = yuckClip;
    if (engine::UiLabel* remark = remarkText.get()) remark->SetText(emptyBowlRemark);
  } else if (verdict == "Yuck!") {
    clip = yuckClip;
  } else if (verdict == "Trash!") {
    clip = trashClip;
  } else if (verdict == "Cool!") {
    clip = coolClip;
  } else if (verdict == "Nom Nom!") {
    clip = nomNomClip;
  }
  // Celebrates sees only the text, so "Cool!" over an empty bowl has to be ruled out here.
  if (!emptyBowl && Celebrates(verdict)) {
    if (engine::ParticleEffect* effect = confetti.get()) effect->Play();
  }
  if (engine::AudioSource* out = source.get(); out != nullptr && clip) {
    out->SetClip(clip);
    out->Play();
  }
}

ENGINE_REGISTER_COMPONENT(VerdictReaction);
