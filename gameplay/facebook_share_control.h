#pragma once

#include "engine/component.h"
#include "engine/ref.h"
#include "engine/type_registry.h"
#include "engine/ui/ui_label.h"

// The success screen's "Share" button: FacebookManager lives in the boot scene, out of reach
// of a level's scene data, so the button calls this control, which shares through the live
// manager and hands it the label where the outcome ("PostID : ...") is shown. Without a
// configured manager (no app id or no link) the content stays hidden.
class FacebookShareControl : public engine::Component {
 public:
  // Scene data.
  engine::Ref<engine::Object> content;
  engine::Ref<engine::UiLabel> resultLabel;

  static void Describe(engine::TypeBuilder<FacebookShareControl>& t);

  // The button's click.
  void ShareOnFacebook();

 protected:
  void OnEnable() override;
};
