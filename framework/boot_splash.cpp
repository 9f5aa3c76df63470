#include "framework/boot_splash.h"

#include <string>

#include "engine/log.h"
#include "engine/world.h"

void BootSplash::Describe(engine::TypeBuilder<BootSplash>& t) {
  t.Field<&BootSplash::manager>("manager")
      .Field<&BootSplash::progressBar>("progressBar")
      .Field<&BootSplash::flame>("flame");
}

void BootSplash::OnCreate() {
  MoxBehaviour::OnCreate();
  if (!manager || !progressBar) {
    engine::Log::Error("BootSplash \"" + name() + "\": " + (manager ? "progressBar" : "manager") +
                       " is not set in the scene data; the splash's bar does not fill");
  }
  if (engine::UiImage* bar = progressBar.get()) bar->SetFillAmount(0);
}

void BootSplash::OnStart() {
  MoxBehaviour::OnStart();
  // Before the first frame's animation: the first frame already shows it burning.
  if (engine::Animator* fire = flame.get()) fire->SetBool("On", true);
}

void BootSplash::OnFrame() {
  const BootManager* boot = manager.get();
  engine::UiImage* bar = progressBar.get();
  if (boot != nullptr && bar != nullptr) bar->SetFillAmount(boot->handOverProgress());
  // Headless, or in a frame that is not drawn, there is nothing to ready (yet).
  if (nextLevelToPrepare_ < world().sceneCount() && world().drawing()) {
    world().PrepareSceneDrawing(nextLevelToPrepare_++);
  }
}
