#pragma once

#include <optional>
#include <string>

#include "clients/social_client.h"
#include "engine/component.h"
#include "engine/ref.h"
#include "engine/type_registry.h"
#include "engine/ui/ui_image.h"
#include "engine/ui/ui_label.h"

// The start screen's account control: a button reading "Log in" that starts the social login,
// shows the code and the address to enter it at while the login waits, then the player's name
// and picture. FacebookManager lives in the boot scene and cannot be wired to a level's labels
// in scene data, so this control hands its label and image to it when enabled; the manager
// writes the name and picture there as they arrive, and its failure texts in the error label. Without a configured manager (no app id)
// the control's content stays hidden and the start screen is as it was.
class FacebookAccountControl : public engine::Component {
 public:
  static constexpr const char* LOG_IN = "Log in";
  static constexpr const char* LOGGING_IN = "Logging in...";

  // Scene data: what is shown only with a configured manager, the button's label (status,
  // then the name) and the picture.
  engine::Ref<engine::Object> content;
  engine::Ref<engine::UiLabel> statusLabel;
  engine::Ref<engine::UiImage> picture;
  // Where the manager writes why a login (or a profile request) failed: "User cancelled login"
  // and the manager's other failure texts. Empty again on the next try.
  engine::Ref<engine::UiLabel> errorLabel;

  static void Describe(engine::TypeBuilder<FacebookAccountControl>& t);

  // The button's click: starts a login unless one is waiting or the player is logged in.
  void LogIn();

  // "Enter CODE at ADDRESS" on two lines.
  static std::string PromptText(const clients::DeviceLoginPrompt& prompt);

 protected:
  void OnEnable() override;
  // Follows a waiting login and a picture on its way; idle otherwise.
  void OnFrame() override;

 private:
  void ShowLoggedIn();
  void ShowPictureIfStored();
  void Show(const std::string& text);

  bool followingLogin_ = false;
  bool waitingForPicture_ = false;
  std::optional<clients::DeviceLoginPrompt> shownPrompt_;
};
