/*
 * Runs the social network session and keeps a local copy of the player's details. OnCreate settles
 * the single Instance and initialises the client, whose answer goes to InitCallback; LogInFacebook
 * leads to AuthCallback, and both request profile data. Each answer arrives in its own Store
 * method, which writes to the preferences or the picture file first and then updates the UI. The
 * getters for name, address and picture read those stored copies, not the network. Sharing is a
 * separate path that needs only a valid link, with its outcome handled in OnShareCallback.
 */
#include "services/facebook_manager.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>

#include "engine/atomic_file.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/png.h"
#include "engine/preferences.h"
#include "engine/private_files.h"
#include "engine/render/texture.h"
#include "engine/world.h"

namespace com::loamridge::SDK {
namespace {

constexpr const char* NAME_QUERY = "/me?fields=name";
constexpr const char* EMAIL_QUERY = "/me?fields=email";
constexpr const char* PICTURE_QUERY = "me/picture?type=square&height=128&width=128";
// Equal to the width and height asked for in PICTURE_QUERY, so a picture of 128 pixels comes out
// one unit wide.
constexpr float PICTURE_PIXELS_PER_UNIT = 128;

// An absolute http or https address with a host, and nothing a browser would read apart.
bool IsAbsoluteWebAddress(const std::string& address) {
  std::string::size_type schemeEnd = address.find("://");
  if (schemeEnd == std::string::npos) return false;
  std::string scheme = address.substr(0, schemeEnd);
  for (char& c : scheme) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (scheme != "http" && scheme != "https") return false;
  std::string::size_type hostStart = schemeEnd + 3;
  std::string::size_type hostEnd = address.find_first_of("/?#", hostStart);
  std::string host = address.substr(hostStart, hostEnd == std::string::npos ? std::string::npos : hostEnd - hostStart);
  if (host.empty() || host.front() == ':' || host.front() == '@') return false;
  // The unsigned type matters: where char is signed, bytes from 0x80 up would be negative, pass
  // the <= ' ' test and make any non-ASCII address fail.
  for (unsigned char c : address) {
    if (c <= ' ' || c == 0x7f || c == '"' || c == '<' || c == '>' || c == '\\') return false;
  }
  return true;
}

// The user id is a personal identifier: the log keeps only enough of it to tell two apart.
std::string MaskedUserId(const std::string& id) {
  // An id of four characters or fewer is starred out whole, since its last four would be all of
  // it. A longer one such as "1234567890" becomes "******7890".
  if (id.size() <= 4) return std::string(id.size(), '*');
  return std::string(id.size() - 4, '*') + id.substr(id.size() - 4);
}

}  // namespace

void FacebookManager::Describe(engine::TypeBuilder<FacebookManager>& t) {
  t.Field<&FacebookManager::userProfilePicture>("userProfilePicture")
      .Field<&FacebookManager::userID>("userID")
      .Field<&FacebookManager::userName>("userName")
      .Field<&FacebookManager::userEmail>("userEmail")
      .Field<&FacebookManager::userPermission>("userPermission")
      .Field<&FacebookManager::errorDisplay>("errorDisplay")
      .Field<&FacebookManager::OnFacebookLoggedInSuccessful>("OnFacebookLoggedInSuccessful")
      .Field<&FacebookManager::OnFacebookLoggedInFailed>("OnFacebookLoggedInFailed")
      .Field<&FacebookManager::appURL_Android>("appURL_Android")
      .Field<&FacebookManager::OnFacebookShare>("OnFacebookShare")
      .Field<&FacebookManager::appId>("appId")
      .Field<&FacebookManager::clientToken>("clientToken")
      .Field<&FacebookManager::graphAddress>("graphAddress")
      .Field<&FacebookManager::shareDialogAddress>("shareDialogAddress")
      .Method<&FacebookManager::LogInFacebook>("LogInFacebook")
      .Method<&FacebookManager::ShareOnFacebookFromData>("ShareOnFacebook");
}

void FacebookManager::OnCreate() {
  if (!Instance) {
    Instance = this;
    object().KeepAlive();
  } else if (Instance.get() != this) {
    object().Destroy();
  }
  // Both the survivor and a duplicate on its way out go on from here.
  appURL = appURL_Android;
  // Each list is paired with its field name, so the label given to the check tells the three
  // apart.
  for (auto [list, field] : {std::pair{&OnFacebookLoggedInSuccessful, "OnFacebookLoggedInSuccessful"},
                             std::pair{&OnFacebookLoggedInFailed, "OnFacebookLoggedInFailed"},
                             std::pair{&OnFacebookShare, "OnFacebookShare"}}) {
    list->CheckReceivers("FacebookManager \"" + name() + "\"." + field);
  }
  clients::SocialClient& client = clients::SocialClient::Instance();
  // The client is shared and can outlast this component. When it is already running only the
  // activation is reported; InitCallback, with its refresh of name and picture, does not run.
  if (client.IsInitialized()) {
    client.ActivateApp();
  } else {
    // The callback holds a Ref instead of a bare this, because the answer may come after the
    // component is destroyed; the test of self then drops it. The other callbacks handed to the
    // client below follow the same pattern.
    client.Init({appId, clientToken, graphAddress, shareDialogAddress}, [self = engine::Ref<FacebookManager>(this)]() {
      if (self) self->InitCallback();
    }, [](bool) {}, std::nullopt);
  }
}

void FacebookManager::InitCallback() {
  clients::SocialClient& client = clients::SocialClient::Instance();
  // The callback brings no outcome of its own, so the client is asked whether it started.
  if (!client.IsInitialized()) {
    // Without an app id in the scene the service is simply not set up (the client has said
    // so); a configured client that fails to start is an error.
    if (appId.empty()) {
      engine::Log::Warning("Failed to Initialize the Facebook SDK");
    } else {
      engine::Log::Error("Failed to Initialize the Facebook SDK");
    }
    ShowError("Failed to Initialize the Facebook SDK");
    return;
  }
  client.ActivateApp();
  // A login kept from an earlier run: refresh the name and picture (not the address).
  if (client.IsLoggedIn()) {
    RequestName();
    RequestPicture();
  }
}

void FacebookManager::LogInFacebook() {
  clients::SocialClient::Instance().LogInWithReadPermissions(
      perms, [self = engine::Ref<FacebookManager>(this)](const clients::LoginResult& result) {
        if (self) self->AuthCallback(result);
      });
}

void FacebookManager::AuthCallback(const clients::LoginResult&) {
  clients::SocialClient& client = clients::SocialClient::Instance();
  // The result passed in is not used: the client's own state decides. Not being logged in and
  // having no current token both end in the failure branch below.
  std::optional<clients::AccessTokenInfo> token = client.IsLoggedIn() ? client.CurrentAccessToken() : std::nullopt;
  if (!token) {
    engine::Log::Warning("User cancelled login");
    ShowError("User cancelled login");
    OnFacebookLoggedInFailed.Invoke("FacebookManager \"" + name() + "\".OnFacebookLoggedInFailed");
    return;
  }
  world().preferences().SetString(FACEBOOK_USER_ACCESS_TOKEN, token->userId);
  engine::Log::Info("Facebook user ID: " + MaskedUserId(token->userId));
  Show(userID, token->userId);

  std::string permissions;
  for (const std::string& permission : token->permissions) {
    engine::Log::Info("Facebook permission: " + permission);
    // Every permission is followed by a comma, the last one too: two of them show as
    // "public_profile,email,".
    permissions += permission + ",";
  }
  Show(userPermission, permissions);

  // The three requests are independent. Each answer is stored by its own handler, so one that
  // fails does not hold back the others, and no order of arrival may be assumed.
  RequestName();
  RequestEmail();
  RequestPicture();
  // Before the answers have arrived.
  OnFacebookLoggedInSuccessful.Invoke("FacebookManager \"" + name() + "\".OnFacebookLoggedInSuccessful");
  engine::Log::Info("Login Successful");
}

void FacebookManager::RequestName() {
  clients::SocialClient::Instance().API(NAME_QUERY, clients::HttpMethod::GET,
                                        [self = engine::Ref<FacebookManager>(this)](const clients::GraphResult& r) {
                                          if (self) self->StoreUserName(r);
                                        });
}

void FacebookManager::RequestEmail() {
  clients::SocialClient::Instance().API(EMAIL_QUERY, clients::HttpMethod::GET,
                                        [self = engine::Ref<FacebookManager>(this)](const clients::GraphResult& r) {
                                          if (self) self->StoreUserEmail(r);
                                        });
}

void FacebookManager::RequestPicture() {
  clients::SocialClient::Instance().API(PICTURE_QUERY, clients::HttpMethod::GET,
                                        [self = engine::Ref<FacebookManager>(this)](const clients::GraphResult& r) {
                                          if (self) self->StoreUserProfilePicture(r);
                                        });
}

void FacebookManager::StoreUserName(const clients::GraphResult& result) {
  // A failed request leaves the stored name and its label as they were, so GetUserName still gives
  // the earlier value.
  if (result.error) {
    engine::Log::Error("Failed to fetch user name : " + *result.error);
    ShowError("Failed fetch user name : " + *result.error);
    return;
  }
  auto entry = result.resultDictionary.find("name");
  if (entry == result.resultDictionary.end()) return;
  world().preferences().SetString(FACEBOOK_USER_NAME, entry->second);
  Show(userName, entry->second);
}

void FacebookManager::StoreUserEmail(const clients::GraphResult& result) {
  if (result.error) {
    engine::Log::Error("Failed to fetch email : " + *result.error);
    ShowError("Failed to fetch email : " + *result.error);
    return;
  }
  auto entry = result.resultDictionary.find("email");
  // An answer without an address is not reported as an error; the stored address and the label
  // keep what they had.
  if (entry == result.resultDictionary.end()) return;
  world().preferences().SetString(FACEBOOK_USER_EMAIL, entry->second);
  Show(userEmail, entry->second);
}

void FacebookManager::StoreUserProfilePicture(const clients::GraphResult& result) {
  // A missing texture counts as a failure even without an error text; the message then ends after
  // the colon.
  if (result.error || !result.texture) {
    std::string text = "Unable to fetch profile picture : " + result.error.value_or("");
    engine::Log::Error(text);
    ShowError(text);
    return;
  }
  userFacebookInfoFolder = (world().dataFolder() / userFacebookInfoFolderName).string();
  std::error_code failure;
  engine::MakePrivateFolder(userFacebookInfoFolder);
  // The folder is tested after the attempt to create it, so one that existed already is accepted.
  // Anything other than a directory at that path, such as a plain file, becomes not_a_directory.
  if (!std::filesystem::is_directory(userFacebookInfoFolder, failure)) {
    failure = std::make_error_code(std::errc::not_a_directory);
  }
  std::vector<std::uint8_t> png = engine::EncodePng(*result.texture);
  // From here error holds the first failure, and each later step runs only while it is empty. A
  // folder problem is therefore reported ahead of an empty picture, and nothing is written after
  // either.
  std::string error = failure ? "cannot create " + userFacebookInfoFolder + ": " + failure.message() : "";
  if (error.empty() && png.empty()) error = "the picture has no pixels";
  if (error.empty()) {
    error = engine::WriteFileAtomically(ProfilePicturePath(),
                                        std::string_view(reinterpret_cast<const char*>(png.data()), png.size()))
                .error();
  }
  if (!error.empty()) {
    // The earlier picture, if any, stays.
    engine::Log::Error("FacebookManager \"" + name() + "\": the profile picture is not stored: " + error);
    return;
  }
  // The sprite is built from the file just written, not from the downloaded texture, so the UI
  // shows the same picture a later run will load. The file is not read back when no image element
  // is set.
  if (engine::UiImage* image = userProfilePicture.get()) image->SetSprite(GetUserProfilePicture());
}

engine::Sprite FacebookManager::GetUserProfilePicture() const {
  std::filesystem::path file = ProfilePicturePath();
  // Binary mode keeps the PNG bytes unchanged on platforms that translate line endings in text
  // mode.
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    throw std::runtime_error("FacebookManager.GetUserProfilePicture: cannot read " + file.string() +
                             " (no profile picture has been stored yet)");
  }
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  engine::Result<engine::Image> image = engine::DecodePng(bytes);
  if (!image) {
    throw std::runtime_error("FacebookManager.GetUserProfilePicture: " + file.string() + " is not a PNG: " +
                             image.error());
  }
  auto texture = std::make_shared<engine::Texture>();
  texture->name = userFacebookProfilePicture;
  texture->width = image->width;
  texture->height = image->height;
  texture->rgba = std::move(image->rgba);
  engine::Sprite sprite;
  // The rectangle covers the whole texture. It is set before the move below, which leaves the
  // local texture pointer null.
  sprite.rect = engine::Rect::FromMinSize({0, 0}, {static_cast<float>(texture->width),
                                                   static_cast<float>(texture->height)});
  sprite.texture = std::move(texture);
  sprite.pivot = {0.5f, 0.5f};
  sprite.pixelsPerUnit = PICTURE_PIXELS_PER_UNIT;
  return sprite;
}

void FacebookManager::ShareOnFacebook() {
  // Checked on every share, because appURL is copied from scene data in OnCreate without a test.
  if (!IsAbsoluteWebAddress(appURL)) {
    throw InvalidShareAddress("FacebookManager \"" + name() + "\".ShareOnFacebook: the link \"" + appURL +
                              "\" is not an absolute http or https address; set appURL_Android in the scene to "
                              "the app's page, such as \"https://example.com/app\"");
  }
  clients::SocialClient::Instance().ShareLink(
      appURL, "", "", "", [self = engine::Ref<FacebookManager>(this)](const clients::ShareResult& result) {
        if (self) self->OnShareCallback(result);
      });
}

void FacebookManager::ShareOnFacebookFromData() {
  try {
    ShareOnFacebook();
  } catch (const InvalidShareAddress& bad) {
    // Only the bad link is caught; any other exception from sharing still reaches the caller.
    engine::Log::Error(bad.what());
  }
}

void FacebookManager::OnShareCallback(const clients::ShareResult& result) {
  // An error that is present but empty does not count as a failure. A cancelled share does, and
  // without an error text it shows just "ShareLink Error: ".
  if (result.cancelled || (result.error && !result.error->empty())) {
    std::string text = "ShareLink Error: " + result.error.value_or("");
    engine::Log::Error(text);
    ShowError(text);
  } else if (!result.postId.empty()) {
    engine::Log::Info("PostID : " + result.postId);
    // errorDisplay also serves as the status line for sharing, so text shown through ShowError is
    // not necessarily an error.
    ShowError("PostID : " + result.postId);
  } else {
    OnFacebookShare.Invoke("FacebookManager \"" + name() + "\".OnFacebookShare");
    engine::Log::Info("ShareLink success!");
    ShowError("ShareLink success!");
  }
}

std::string FacebookManager::GetUserAccessToken() const {
  return world().preferences().GetString(FACEBOOK_USER_ACCESS_TOKEN);
}

bool FacebookManager::IsFacebookLoggedIn() const { return clients::SocialClient::Instance().IsLoggedIn(); }

// Read from the preferences on each call, so a name kept from an earlier run is available before
// this run's request is answered.
std::string FacebookManager::GetUserName() const { return world().preferences().GetString(FACEBOOK_USER_NAME); }

std::string FacebookManager::GetUsereEmail() const { return world().preferences().GetString(FACEBOOK_USER_EMAIL); }

std::filesystem::path FacebookManager::ProfilePicturePath() const {
  // Built from its parts on each call instead of from userFacebookInfoFolder, which stays empty
  // until a picture answer arrives in this run. A picture stored by an earlier run is thus found
  // straight away.
  return world().dataFolder() / userFacebookInfoFolderName / userFacebookProfilePicture;
}

void FacebookManager::Show(const engine::Ref<engine::UiLabel>& label, const std::string& text) {
  if (engine::UiLabel* target = label.get()) target->SetText(text);
}

}  // namespace com::loamridge::SDK
