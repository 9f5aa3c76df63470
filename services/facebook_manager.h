#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "clients/social_client.h"
#include "engine/component.h"
#include "engine/ref.h"
#include "engine/type_registry.h"
#include "engine/ui/listener_list.h"
#include "engine/ui/sprite.h"
#include "engine/ui/ui_image.h"
#include "engine/ui/ui_label.h"

namespace com::loamridge::SDK {

// ShareOnFacebook was asked to share a link that is not an absolute web address.
class InvalidShareAddress : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// Connects the game to the social network: initialises its client and reports the app's
// activation, logs the player in, fetches the name, e-mail address and picture, keeps them in
// the preferences store and a PNG file, shows them in optional UI elements and shares the
// app's link. Outcomes go to three listener lists wired in scene data. One instance lives at a
// time and survives scene loads; scene data and other code reach it through Instance.
class FacebookManager : public engine::Component {
 public:
  static inline engine::Ref<FacebookManager> Instance;

  // Scene data; every UI element is optional.
  engine::Ref<engine::UiImage> userProfilePicture;
  engine::Ref<engine::UiLabel> userID;
  engine::Ref<engine::UiLabel> userName;
  engine::Ref<engine::UiLabel> userEmail;
  engine::Ref<engine::UiLabel> userPermission;
  engine::Ref<engine::UiLabel> errorDisplay;
  engine::ListenerList OnFacebookLoggedInSuccessful;
  engine::ListenerList OnFacebookLoggedInFailed;
  std::string appURL_Android;
  engine::ListenerList OnFacebookShare;
  // What the game is registered as with the social network; none ships with the game, and
  // without them the client stays uninitialised.
  std::string appId;
  std::string clientToken;
  // Where the service is; empty: the service's own addresses (local servers in tests).
  std::string graphAddress;
  std::string shareDialogAddress;

  static void Describe(engine::TypeBuilder<FacebookManager>& t);

  // Logs in with the read permissions; the outcome comes back later.
  void LogInFacebook();
  // Shares appURL. Throws InvalidShareAddress, before the client is asked, when appURL is not
  // an absolute http or https address. (Scene data calls a form that logs that instead.)
  void ShareOnFacebook();
  void StoreUserEmail(const clients::GraphResult& result);

  // A new sprite from the stored picture file on every call. Throws std::runtime_error when
  // the file is missing or is not a PNG: ask for it only after a picture was stored.
  engine::Sprite GetUserProfilePicture() const;
  // The stored user id (empty when none), whatever its key says.
  std::string GetUserAccessToken() const;
  bool IsFacebookLoggedIn() const;
  std::string GetUserName() const;
  std::string GetUsereEmail() const;

  // Where the picture file is (or would be) kept.
  std::filesystem::path ProfilePicturePath() const;

 protected:
  void OnCreate() override;

 private:
  void InitCallback();
  void AuthCallback(const clients::LoginResult& result);
  void StoreUserName(const clients::GraphResult& result);
  void StoreUserProfilePicture(const clients::GraphResult& result);
  void OnShareCallback(const clients::ShareResult& result);
  // ShareOnFacebook for scene data: a bad address is an error in the log, not an exception
  // out of a button's click.
  void ShareOnFacebookFromData();

  void RequestName();
  void RequestEmail();
  void RequestPicture();
  // Writes to the label when it is set.
  static void Show(const engine::Ref<engine::UiLabel>& label, const std::string& text);
  void ShowError(const std::string& text) const { Show(errorDisplay, text); }

  std::string appURL;
  std::string FACEBOOK_USER_ACCESS_TOKEN = "FACEBOOK_USER_ACCESS_TOKEN";
  std::string FACEBOOK_USER_NAME = "FACEBOOK_USER_NAME";
  std::string FACEBOOK_USER_EMAIL = "FACEBOOK_USER_EMAIL";
  std::vector<std::string> perms = {"public_profile", "email", "user_friends"};
  std::string userFacebookProfilePicture = "userFacebookProfilePicture.png";
  std::string userFacebookInfoFolderName = "userFacebookInfoFolder";
  std::string userFacebookInfoFolder;
};

}  // namespace com::loamridge::SDK
