#pragma once

#include <memory>
#include <string>

#include "engine/audio/audio_source.h"
#include "engine/audio/audio_clip.h"
#include "engine/ref.h"
#include "engine/render/particle_effect.h"
#include "engine/type_registry.h"
#include "engine/ui/ui_label.h"
#include "engine/component.h"
#include "gameplay/run_tally.h"

// The chef scene's answer to the verdict once it is written: its own sound for each verdict,
// and confetti for all but "Yuck!". It reads the verdict label, so it follows whatever the
// flow manager writes there. An empty bowl is never celebrated, whatever the taps earned: the
// remark says the bowl is empty and the "Yuck!" sound plays.
class VerdictReaction : public engine::Component {
 public:
  // Scene data.
  engine::Ref<engine::UiLabel> verdictText;
  engine::Ref<engine::ParticleEffect> confetti;
  engine::Ref<engine::AudioSource> source;
  std::shared_ptr<const engine::AudioClip> yuckClip;
  std::shared_ptr<const engine::AudioClip> trashClip;
  std::shared_ptr<const engine::AudioClip> coolClip;
  std::shared_ptr<const engine::AudioClip> nomNomClip;
  // What was cooked, and where the remark on an empty bowl goes; either may be empty.
  engine::Ref<RunTally> tally;
  engine::Ref<engine::UiLabel> remarkText;
  std::string emptyBowlRemark = "The bowl is empty: nothing to eat!";

  static void Describe(engine::TypeBuilder<VerdictReaction>& t);

  // Confetti is for the good verdicts only: "Trash!" is a put-down, however yellow.
  static bool Celebrates(const std::string& verdict) { return verdict == "Cool!" || verdict == "Nom Nom!"; }

 protected:
  void OnStart() override;
  void OnFrame() override;

 private:
  void React(const std::string& verdict, bool emptyBowl);

  std::string before_;
  bool reacted_ = false;
};
