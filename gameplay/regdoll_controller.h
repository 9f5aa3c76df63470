#pragma once

#include <vector>

#include "engine/animation/animator.h"
#include "engine/object.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigid_body.h"
#include "engine/ref.h"
#include "engine/type_registry.h"
#include "framework/mox_behaviour.h"

// Turns an animated character into a ragdoll on demand. Until then the rig's colliders are
// triggers and its bodies kinematic, so the animation alone moves the bones; TurnOnRegdoll
// detaches the rig and hands every part to the simulation.
class RegdollController : public MoxBehaviour {
 public:
  // Scene data. Node fields hold the object whose node is meant.
  engine::Ref<engine::Object> regdollRigRoot;
  // The body of each rig collider, paired by index with regdollParts. Filled at creation, so
  // the scene leaves it empty.
  std::vector<engine::Ref<engine::RigidBody>> rigs;
  // The colliders on the rig root and its active descendants, collected at creation.
  std::vector<engine::Ref<engine::Collider>> regdollParts;

  static void Describe(engine::TypeBuilder<RegdollController>& t);

  // For scene data (an animation event or a control). Nothing switches back.
  void TurnOnRegdoll();

 protected:
  void OnCreate() override;
  void OnStart() override;

 private:
  // Taken for the character's animation; the switch itself does not drive it.
  engine::Ref<engine::Animator> anim;
};
