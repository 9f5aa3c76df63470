/*
 * Connects a share button to the manager. OnEnable shows the content and hands over the result
 * label, and ShareOnFacebook passes the click on. The manager has one errorDisplay, which the
 * account control also sets, so the control enabled last receives the texts.
 */
#include "gameplay/facebook_share_control.h"

#include "engine/log.h"
#include "engine/object.h"
#include "services/facebook_manager.h"

using com::loamridge::SDK::FacebookManager;

void FacebookShareControl::Describe(engine::TypeBuilder<FacebookShareControl>& t) {
  t.Field<&FacebookShareControl::content>("content")
      .Field<&FacebookShareControl::resultLabel>("resultLabel")
      .Method<&FacebookShareControl::ShareOnFacebook>("ShareOnFacebook");
}

void FacebookShareControl::OnEnable() {
  FacebookManager* manager = FacebookManager::Instance.get();
  const bool configured = manager != nullptr && !manager->appId.empty() && !manager->appURL_Android.empty();
  if (engine::Object* shown = content.get()) shown->SetActive(configured);
  // Returning here leaves errorDisplay as it was, so a hidden control does not take the manager's
  // texts away from another label.
  if (!configured) return;
  manager->errorDisplay = resultLabel;
  if (engine::UiLabel* label = resultLabel.get()) label->SetText("");
}

void FacebookShareControl::ShareOnFacebook() {
  FacebookManager* manager = FacebookManager::Instance.get();
  if (manager == nullptr) {
    engine::Log::Warning("FacebookShareControl \"" + name() +
                         "\".ShareOnFacebook: the game has no FacebookManager (it belongs in the boot scene)");
    return;
  }
  // The form scene data uses: a bad link is an error line, not an exception out of a click.
  manager->CallMethod("ShareOnFacebook");
}
