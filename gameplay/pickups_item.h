#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/animation/animator.h"
#include "engine/audio/audio_clip.h"
#include "engine/ref.h"
#include "engine/render/mesh_renderer.h"
#include "engine/type_registry.h"
#include "framework/mox_behaviour.h"
#include "gameplay/pickups_type.h"

// A pickup on the track: one model child per kind, only the current kind's shown. The burning
// flame cooks food (sound and "Cooked") or sets off a bomb, which ends the play.
class PickupsItem : public MoxBehaviour {
 public:
  // Scene data.
  PickupsType pickupsType = PickupsType::CHICKEN;
  std::shared_ptr<const engine::AudioClip> ckickenClip;
  std::shared_ptr<const engine::AudioClip> steakClip;
  std::shared_ptr<const engine::AudioClip> popcornClip;

  static void Describe(engine::TypeBuilder<PickupsItem>& t);

  // Gives the pickup kind `pickupsIndex` (0-4): sets it on the ground on its parent's centre
  // line and shows only that kind's model. Another value is logged and changes nothing.
  void Initialize(std::int32_t pickupsIndex);
  // The burning flame touches the pickup (the lighter calls it at most once).
  void OnFlameTouch();

  // The current kind, a PickupsType value; pickupsType keeps the kind it was created with.
  std::int32_t currentPickupsIndex() const { return pickupsIndex; }
  // The current model's animator.
  engine::Animator* animator() const { return anim.get(); }

 protected:
  void OnCreate() override;

 private:
  void PlaceOnGround();

  engine::Ref<engine::Animator> anim;
  // Gathered at each initialization; nothing reads them yet.
  std::vector<engine::Ref<engine::MeshRenderer>> _renderers;
  std::int32_t pickupsIndex = static_cast<std::int32_t>(PickupsType::CHICKEN);
};
