#pragma once

#include "engine/animation/animator.h"
#include "engine/ref.h"
#include "engine/type_registry.h"
#include "engine/ui/ui_image.h"
#include "framework/boot_manager.h"
#include "framework/mox_behaviour.h"

// The boot scene's splash: the game's title and its lighter, burning, from the first frame,
// and a bar that fills over the boot manager's wait before the first level.
class BootSplash : public MoxBehaviour {
 public:
  // Scene data.
  engine::Ref<BootManager> manager;
  // Horizontal fill: the share of the wait that has run.
  engine::Ref<engine::UiImage> progressBar;
  // The lighter's flame: bool "On", set at once.
  engine::Ref<engine::Animator> flame;

  static void Describe(engine::TypeBuilder<BootSplash>& t);

 protected:
  void OnCreate() override;
  void OnStart() override;
  void OnFrame() override;
};
