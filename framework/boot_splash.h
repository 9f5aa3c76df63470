#pragma once

#include "engine/animation/animator.h"
#include "engine/ref.h"
#include "engine/type_registry.h"
#include "engine/ui/ui_image.h"
#include "framework/boot_manager.h"
#include "framework/mox_behaviour.h"

// The boot scene's splash: the game's title and its lighter, burning, from the first frame,
// and a bar that fills over the boot manager's wait before the first level. While it shows,
// the levels' drawing is readied, one level a drawn frame, so that no level's first frame
// waits for its uploads and the driver's first-use work.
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

 private:
  int nextLevelToPrepare_ = 1;  // build index; the boot scene is 0
};
