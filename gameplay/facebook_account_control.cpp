/*
 * Mirrors the login state on the start screen by polling. OnEnable hands the manager the labels
 * and image it writes to and picks the first state; LogIn starts a login and leaves the rest to
 * OnFrame. While followingLogin_ is set, OnFrame asks SocialClient for the pending prompt, and
 * when none is left it shows the name or the button text again. A picture not yet available sets
 * waitingForPicture_, which OnFrame clears once the image has a sprite or is gone.
 */
#include "gameplay/facebook_account_control.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "engine/log.h"
#include "engine/object.h"
#include "services/facebook_manager.h"

using com::loamridge::SDK::FacebookManager;

void FacebookAccountControl::Describe(engine::TypeBuilder<FacebookAccountControl>& t) {
  t.Field<&FacebookAccountControl::content>("content")
      .Field<&FacebookAccountControl::statusLabel>("statusLabel")
      .Field<&FacebookAccountControl::picture>("picture")
      .Field<&FacebookAccountControl::errorLabel>("errorLabel")
      .Method<&FacebookAccountControl::LogIn>("LogIn");
}

std::string FacebookAccountControl::PromptText(const clients::DeviceLoginPrompt& prompt) {
  return "Enter " + prompt.userCode + "\nat " + prompt.verificationAddress;
}

void FacebookAccountControl::OnEnable() {
  FacebookManager* manager = FacebookManager::Instance.get();
  const bool configured = manager != nullptr && !manager->appId.empty();
  if (engine::Object* shown = content.get()) shown->SetActive(configured);
  if (!configured) {
    // Both flags off keep OnFrame idle while there is nothing to follow.
    followingLogin_ = waitingForPicture_ = false;
    return;
  }
  manager->userName = statusLabel;
  manager->userProfilePicture = picture;
  if (errorLabel) {
    // The start screen's own label; the success screen's share control takes it over there.
    manager->errorDisplay = errorLabel;
    errorLabel->SetText("");
  }
  if (engine::UiImage* image = picture.get()) image->object().SetActive(false);
  // A login started on an earlier screen may still wait; follow it here.
  followingLogin_ = clients::SocialClient::Instance().PendingDeviceLogin().has_value();
  // With nothing remembered as shown, OnFrame treats the pending prompt as new and writes it; that
  // is why the return below can leave the label alone.
  shownPrompt_.reset();
  if (followingLogin_) return;
  if (manager->IsFacebookLoggedIn()) {
    ShowLoggedIn();
  } else {
    Show(LOG_IN);
  }
}

void FacebookAccountControl::LogIn() {
  FacebookManager* manager = FacebookManager::Instance.get();
  if (manager == nullptr) {
    engine::Log::Warning("FacebookAccountControl \"" + name() +
                         "\".LogIn: the game has no FacebookManager (it belongs in the boot scene); nothing to do");
    return;
  }
  if (followingLogin_ || manager->IsFacebookLoggedIn()) return;
  followingLogin_ = true;
  shownPrompt_.reset();
  if (engine::UiLabel* error = errorLabel.get()) error->SetText("");  // the last failure is history
  // Both labels are set before the call, so a text the manager writes during LogInFacebook is not
  // overwritten here.
  Show(LOGGING_IN);
  manager->LogInFacebook();
}

void FacebookAccountControl::OnFrame() {
  if (followingLogin_) {
    std::optional<clients::DeviceLoginPrompt> prompt = clients::SocialClient::Instance().PendingDeviceLogin();
    if (prompt) {
      // The label is rewritten only when the prompt changes. While the code is empty there is
      // nothing to enter yet, so the waiting text stays.
      if (prompt != shownPrompt_) {
        shownPrompt_ = prompt;
        Show(prompt->userCode.empty() ? std::string(LOGGING_IN) : PromptText(*prompt));
      }
    } else {
      // The wait has ended, by success or failure alike; clearing the flag makes this branch run
      // once per login and lets LogIn start another after a failure.
      followingLogin_ = false;
      shownPrompt_.reset();
      FacebookManager* manager = FacebookManager::Instance.get();
      if (manager != nullptr && manager->IsFacebookLoggedIn()) {
        ShowLoggedIn();
      } else {
        Show(LOG_IN);
      }
    }
  }
  if (waitingForPicture_) {
    engine::UiImage* image = picture.get();
    if (image == nullptr) {
      waitingForPicture_ = false;
    } else if (image->sprite()) {
      // The manager has stored one and given it to the image.
      image->object().SetActive(true);
      waitingForPicture_ = false;
    }
  }
}

void FacebookAccountControl::ShowLoggedIn() {
  FacebookManager* manager = FacebookManager::Instance.get();
  if (manager == nullptr) return;
  // Until the fetched name arrives, the one of the last run.
  std::string stored = manager->GetUserName();
  Show(stored.empty() ? std::string("Logged in") : stored);
  ShowPictureIfStored();
}

void FacebookAccountControl::ShowPictureIfStored() {
  engine::UiImage* image = picture.get();
  FacebookManager* manager = FacebookManager::Instance.get();
  if (image == nullptr || manager == nullptr) return;
  std::error_code ignored;
  // The error_code overload does not throw: a path that cannot be checked counts as no stored
  // picture.
  if (std::filesystem::exists(manager->ProfilePicturePath(), ignored)) {
    try {
      image->SetSprite(manager->GetUserProfilePicture());
      image->object().SetActive(true);
      return;
    } catch (const std::runtime_error& unreadable) {
      engine::Log::Warning(std::string("FacebookAccountControl: ") + unreadable.what() + "; waiting for a new one");
    }
  }
  // Reached with no file as well as with an unreadable one; OnFrame then shows the image when it
  // has a sprite.
  waitingForPicture_ = true;
}

void FacebookAccountControl::Show(const std::string& text) {
  if (engine::UiLabel* label = statusLabel.get()) label->SetText(text);
}
