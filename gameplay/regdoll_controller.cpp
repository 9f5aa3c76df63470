/*
 * Prepares a character's rig for a later switch to ragdoll and carries out that switch. OnCreate
 * walks the colliders under the rig root, makes them triggers and their bodies kinematic, and
 * records both in two parallel lists. TurnOnRegdoll cuts the rig loose and undoes both settings
 * from those lists, so it acts only on parts found at creation.
 */
#include "gameplay/regdoll_controller.h"

#include <cstddef>
#include <string>

#include "engine/log.h"
#include "engine/node.h"

void RegdollController::Describe(engine::TypeBuilder<RegdollController>& t) {
  t.Field<&RegdollController::regdollRigRoot>("regdollRigRoot")
      .Field<&RegdollController::rigs>("rigs")
      .Method<&RegdollController::TurnOnRegdoll>("TurnOnRegdoll");
}

void RegdollController::OnCreate() {
  MoxBehaviour::OnCreate();
  anim = engine::Ref<engine::Animator>(GetComponent<engine::Animator>());
  // Emptied before the root check, so a missing root leaves no parts behind.
  regdollParts.clear();
  engine::Object* root = regdollRigRoot.get();
  if (root == nullptr) {
    engine::Log::Error("RegdollController \"" + name() +
                       "\": regdollRigRoot holds no object (set it in the scene data); no rig parts collected");
    return;
  }
  if (!rigs.empty()) {
    engine::Log::Warning("RegdollController \"" + name() + "\": rigs holds " + std::to_string(rigs.size()) +
                         " entries from the scene data; leave it empty, the bodies are paired with the colliders "
                         "from the start of the list");
  }
  for (engine::Collider* part : root->GetComponentsInChildren<engine::Collider>()) {
    part->SetIsTrigger(true);
    regdollParts.emplace_back(part);
    engine::RigidBody* body = part->object().GetComponent<engine::RigidBody>();
    if (body != nullptr) {
      body->SetIsKinematic(true);
    } else {
      engine::Log::Error("RegdollController \"" + name() + "\": rig part \"" + part->name() +
                         "\" has a collider but no RigidBody on its object; it stays out of the ragdoll");
    }
    // An empty entry keeps the pairing by index.
    rigs.emplace_back(body);
  }
}

void RegdollController::OnStart() { MoxBehaviour::OnStart(); }

// Needs OnCreate to have filled the lists. A second call sets the same flags again.
void RegdollController::TurnOnRegdoll() {
  engine::Object* root = regdollRigRoot.get();
  if (root == nullptr) {
    engine::Log::Error("RegdollController \"" + name() +
                       "\".TurnOnRegdoll: regdollRigRoot holds no object (set it in the scene data); skipped");
    return;
  }
  // The rig keeps its pose in the world and stops following the character.
  root->node().SetParent(nullptr, true);
  // Each entry is resolved again here, and one that yields nothing is skipped without stopping the
  // rest. The size check covers a rigs list shorter than the parts, since both lists are public.
  for (std::size_t i = 0; i < regdollParts.size(); ++i) {
    if (engine::Collider* part = regdollParts[i].get()) part->SetIsTrigger(false);
    if (i < rigs.size()) {
      if (engine::RigidBody* body = rigs[i].get()) body->SetIsKinematic(false);
    }
  }
}
