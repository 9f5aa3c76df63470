/*
 * Drives the start screen's account control and the share control against a recording social
 * client, so no real service is called. A test presses a button through LogIn or ShareOnFacebook,
 * then plays the service's part by finishing the login or share and answering requests by their
 * path, and reads the labels and picture that result. The controls find the manager without being
 * handed it, so a test that needs one adds it before the control is enabled. Some results are
 * expected at once and others after a frame, which is why Frames calls stand between certain
 * steps.
 */
#include "gameplay/facebook_account_control.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/log.h"
#include "engine/object.h"
#include "engine/preferences.h"
#include "engine/ui/ui_image.h"
#include "engine/ui/ui_label.h"
#include "framework/spine_test_world.h"
#include "gameplay/facebook_share_control.h"
#include "services/facebook_manager.h"
#include "support/recording_service_clients.h"

namespace {

using com::loamridge::SDK::FacebookManager;

// Two by two pixels at four bytes each make the 16 bytes; the login test recognises the picture by
// its width of 2.
engine::Image Picture() {
  engine::Image image;
  image.width = image.height = 2;
  image.rgba.assign(16, 200);
  return image;
}

// Members are built in declaration order, so the recording client is installed before the world
// exists, and they are destroyed in reverse, so the client outlives the world. The destructor body
// runs before either goes, clearing the process-wide pointers while both are still alive.
class FacebookAccountControlTest : public ::testing::Test {
 protected:
  FacebookAccountControlTest() {
    FacebookManager::Instance = nullptr;
    social->initialized = true;
  }
  ~FacebookAccountControlTest() override {
    FacebookManager::Instance = nullptr;
    clients::SocialClient::SetInstance(nullptr);
  }

  FacebookManager& AddManager(const std::string& appId) {
    // Set up before its creation, as scene data is.
    engine::Object& object = world->CreateObject("Facebook");
    object.SetActive(false);
    FacebookManager& manager = object.AddComponent<FacebookManager>();
    manager.appId = appId;
    manager.appURL_Android = "https://example.com/app";
    object.SetActive(true);
    return manager;
  }
  // The start screen's control: content, the button's label and the picture, made while the
  // screen is hidden and enabled when it shows.
  FacebookAccountControl& AddControl() {
    engine::Object& screen = world->CreateObject("StartPanel");
    screen.SetActive(false);
    engine::Object& content = world->CreateObject("Account", &screen.node());
    // These pointers follow the latest call, so a test that adds two controls must reach the first
    // one through its returned reference.
    label = &world->CreateObject("Label", &content.node()).AddComponent<engine::UiLabel>();
    image = &world->CreateObject("Picture", &content.node()).AddComponent<engine::UiImage>();
    error = &world->CreateObject("LoginError", &content.node()).AddComponent<engine::UiLabel>();
    FacebookAccountControl& control = content.AddComponent<FacebookAccountControl>();
    // The control sits on the very object it shows and hides, so hiding the content makes the
    // control's own object inactive too.
    control.content = &content;
    control.statusLabel = label;
    control.picture = image;
    control.errorLabel = error;
    screen.SetActive(true);
    return control;
  }

  std::shared_ptr<test_support::RecordingSocialClient> social = test_support::RecordingSocialClient::Install();
  spine_testing::SpineWorld world;
  engine::UiLabel* label = nullptr;
  engine::UiImage* image = nullptr;
  engine::UiLabel* error = nullptr;
};

TEST_F(FacebookAccountControlTest, WithoutAConfiguredManagerTheControlStaysHidden) {
  FacebookAccountControl& alone = AddControl();
  EXPECT_FALSE(alone.content->activeSelf());
  AddManager("");
  FacebookAccountControl& unconfigured = AddControl();
  EXPECT_FALSE(unconfigured.content->activeSelf());
}

TEST_F(FacebookAccountControlTest, LogInShowsTheCodeWhileWaitingThenTheNameAndPicture) {
  FacebookManager& manager = AddManager("app");
  FacebookAccountControl& control = AddControl();
  EXPECT_TRUE(control.content->activeSelf());
  EXPECT_EQ(label->text(), "Log in");
  EXPECT_FALSE(image->object().activeSelf());

  social->prompt = clients::DeviceLoginPrompt{"", ""};
  control.LogIn();
  EXPECT_EQ(label->text(), "Logging in...");
  control.LogIn();  // a second press while waiting starts nothing
  ASSERT_EQ(social->pendingLogins.size(), 1u);
  world.Frames(1);
  EXPECT_EQ(label->text(), "Logging in...");
  // Assigning the prompt raises no event, so the new text can appear only because the prompt is
  // read again during the next frame.
  social->prompt = clients::DeviceLoginPrompt{"ABCD-1234", "https://127.0.0.1/device"};
  world.Frames(1);
  EXPECT_EQ(label->text(), "Enter ABCD-1234\nat https://127.0.0.1/device");

  // The token is in place before the login finishes, so whatever runs on completion can already
  // read it.
  social->token = {"42", {"public_profile"}};
  social->FinishLogin(true);
  world.Frames(1);
  EXPECT_EQ(label->text(), "Logged in");
  // An answer holds an error text, the returned fields and an image, in that order, with nullopt
  // for what is absent. The name must show as soon as its answer arrives; until then the label
  // says only that the login succeeded.
  social->Answer("/me?fields=name", {std::nullopt, {{"name", "Ada Cook"}}, std::nullopt});
  EXPECT_EQ(label->text(), "Ada Cook");
  social->Answer("me/picture?type=square&height=128&width=128", {std::nullopt, {}, Picture()});
  world.Frames(1);
  EXPECT_TRUE(image->object().activeSelf());
  EXPECT_EQ(image->sprite().texture->width, 2);
  EXPECT_EQ(manager.GetUserName(), "Ada Cook");
}

TEST_F(FacebookAccountControlTest, ADeclinedLoginShowsLogInAgain) {
  AddManager("app");
  FacebookAccountControl& control = AddControl();
  social->prompt = clients::DeviceLoginPrompt{"CODE", "https://127.0.0.1/device"};
  control.LogIn();
  world.Frames(1);
  // The client's detailed reason is not what the player reads: the error label gets the short
  // cancellation text instead.
  social->FinishLogin(false, {true, std::string("the login was declined: authorization_declined")});
  world.Frames(1);
  EXPECT_EQ(label->text(), "Log in");
  // Why, under the button; gone again when the player tries once more.
  EXPECT_EQ(error->text(), "User cancelled login");
  control.LogIn();
  // No frame has run since the press, so the old error must be cleared by LogIn itself.
  EXPECT_EQ(error->text(), "");
  EXPECT_EQ(label->text(), "Logging in...");
}

// The manager's other failure texts reach the same label, e.g. a profile that cannot be read
// once the login was approved.
TEST_F(FacebookAccountControlTest, AProfileThatCannotBeReadIsSaidOnTheStartScreen) {
  AddManager("app");
  FacebookAccountControl& control = AddControl();
  EXPECT_EQ(error->text(), "");
  social->prompt = clients::DeviceLoginPrompt{"CODE", "https://127.0.0.1/device"};
  control.LogIn();
  social->token = {"42", {"public_profile"}};
  social->FinishLogin(true);
  world.Frames(1);
  // The login itself succeeded here and only the name request fails; the client's text is appended
  // to the manager's own prefix.
  social->Answer("/me?fields=name", {std::string("the service answered status 500"), {}, std::nullopt});
  EXPECT_EQ(error->text(), "Failed fetch user name : the service answered status 500");
}

TEST_F(FacebookAccountControlTest, ALaterStartScreenShowsTheStoredNameAndPictureAtOnce) {
  FacebookManager& manager = AddManager("app");
  social->loggedIn = true;
  social->token = {"42", {}};
  // The login runs on the manager alone, before any control exists, so the name and picture have
  // to be kept there for a later screen.
  manager.LogInFacebook();
  social->FinishLogin(true);
  social->Answer("/me?fields=name", {std::nullopt, {{"name", "Ada"}}, std::nullopt});
  social->Answer("me/picture?type=square&height=128&width=128", {std::nullopt, {}, Picture()});

  // No frame follows, so the stored name and picture must be applied while the screen is being
  // enabled. The manager's userName then refers to this new label.
  AddControl();
  EXPECT_EQ(label->text(), "Ada");
  EXPECT_TRUE(image->object().activeSelf());
  ASSERT_TRUE(image->sprite());
  EXPECT_EQ(manager.userName.get(), label);
}

TEST_F(FacebookAccountControlTest, TheShareButtonSharesThroughTheManagerAndShowsTheOutcome) {
  FacebookManager& manager = AddManager("app");
  engine::Object& content = world->CreateObject("Share");
  content.SetActive(false);
  engine::UiLabel& result = world->CreateObject("Result", &content.node()).AddComponent<engine::UiLabel>();
  FacebookShareControl& share = world->CreateObject("ShareControl").AddComponent<FacebookShareControl>();
  share.content = &content;
  share.resultLabel = &result;
  // The component was added to an active object before its fields were assigned, so switching it
  // off and on runs its enabling again with content and resultLabel set. Enabling also hands the
  // result label to the manager as its errorDisplay.
  share.SetEnabled(false);
  share.SetEnabled(true);
  EXPECT_TRUE(content.activeSelf());
  EXPECT_EQ(manager.errorDisplay.get(), &result);
  share.ShareOnFacebook();
  ASSERT_EQ(social->calls.back(), "ShareLink https://example.com/app [][][]");
  social->FinishShare({false, std::nullopt, "post-9"});
  EXPECT_EQ(result.text(), "PostID : post-9");

  // Without a link to share the button stays hidden.
  manager.appURL_Android.clear();
  // Visibility is decided on enabling, so the cleared link is noticed only after another switch
  // off and on. The control lives outside the content it hides, so it can still be toggled.
  share.SetEnabled(false);
  share.SetEnabled(true);
  EXPECT_FALSE(content.activeSelf());
}

}  // namespace
