#include "services/facebook_manager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/log.h"
#include "engine/object.h"
#include "engine/png.h"
#include "engine/preferences.h"
#include "engine/ui/ui_image.h"
#include "engine/ui/ui_label.h"
#include "service_world.h"

namespace com::loamridge::SDK {
namespace {

using services_testing::ListenerProbe;
using services_testing::ServiceWorld;
using Calls = std::vector<std::string>;

// These are requests as the client records them. Answer() takes the same text without the leading
// "GET ", and the picture path has no slash at the front, unlike the other two.
constexpr const char* NAME_QUERY = "GET /me?fields=name";
constexpr const char* EMAIL_QUERY = "GET /me?fields=email";
constexpr const char* PICTURE_QUERY = "GET me/picture?type=square&height=128&width=128";

// Makes an opaque square with every channel at 255 except red, which is the first of each four
// bytes. Picture(2, 1) has 16 bytes and red 1 in its four pixels. Size and red value let a test
// tell two pictures apart.
engine::Image Picture(int size, std::uint8_t red) {
  engine::Image image;
  image.width = image.height = size;
  image.rgba.assign(static_cast<std::size_t>(size * size * 4), 255);
  for (std::size_t i = 0; i < image.rgba.size(); i += 4) image.rgba[i] = red;
  return image;
}

// The three parts of a result are the error, the text entries and the image. No error is nullopt.
clients::GraphResult Entries(std::map<std::string, std::string> entries) { return {std::nullopt, std::move(entries), {}}; }
// An empty string is still a present error, so Failure("") is a failed answer and not a successful
// one.
clients::GraphResult Failure(std::string error) { return {std::move(error), {}, {}}; }
clients::GraphResult PictureResult(engine::Image image) { return {std::nullopt, {}, std::move(image)}; }

// The boot scene's manager with every label, the picture, and a probe on each listener list.
const char* FULL_MANAGER = R"([
  {"id": 1, "name": "Labels", "components": [
    {"type": "UiLabel", "id": 11}, {"type": "UiLabel", "id": 12}, {"type": "UiLabel", "id": 13},
    {"type": "UiLabel", "id": 14}, {"type": "UiLabel", "id": 15}, {"type": "UiImage", "id": 16}]},
  {"id": 2, "name": "LoggedIn", "components": [{"type": "ListenerProbe", "id": 21}]},
  {"id": 3, "name": "LoginFailed", "components": [{"type": "ListenerProbe", "id": 31}]},
  {"id": 4, "name": "Shared", "components": [{"type": "ListenerProbe", "id": 41}]},
  {"id": 5, "name": "Facebook", "components": [{"type": "FacebookManager", "fields": {
    "userID": {"ref": 11}, "userName": {"ref": 12}, "userEmail": {"ref": 13}, "userPermission": {"ref": 14},
    "errorDisplay": {"ref": 15}, "userProfilePicture": {"ref": 16},
    "OnFacebookLoggedInSuccessful": [{"target": {"ref": 21}, "method": "Heard"}],
    "OnFacebookLoggedInFailed": [{"target": {"ref": 31}, "method": "Heard"}],
    "OnFacebookShare": [{"target": {"ref": 41}, "method": "Heard"}],
    "appURL_Android": "https://example.com/ember-chef", "appId": "app", "clientToken": "client"}}]}
])";

class FacebookManagerTest : public ::testing::Test {
 protected:
  FacebookManager& Manager() { return *FacebookManager::Instance; }
  // Counts only the UiLabel components in scene order, so index 0 is id 11 and index 4 is id 15.
  // Reordering the labels in FULL_MANAGER would make the named helpers below return the wrong
  // ones.
  engine::UiLabel& Label(int index) {
    return *w.world->FindObject("Labels")->GetComponents<engine::UiLabel>()[static_cast<std::size_t>(index)];
  }
  engine::UiLabel& UserIdLabel() { return Label(0); }
  engine::UiLabel& NameLabel() { return Label(1); }
  engine::UiLabel& EmailLabel() { return Label(2); }
  engine::UiLabel& PermissionLabel() { return Label(3); }
  engine::UiLabel& ErrorLabel() { return Label(4); }
  engine::UiImage& PictureImage() { return *w.world->FindObject("Labels")->GetComponent<engine::UiImage>(); }
  // Returns the running total of a probe. Tests that trigger a listener repeatedly have to compare
  // it with an earlier value.
  int Heard(const char* probe) { return w.world->FindObject(probe)->GetComponent<ListenerProbe>()->calls; }
  std::string Stored(const char* key) { return w.world->preferences().GetString(key); }

  // Creates the manager and finishes the client's initialisation.
  void StartInitialised(bool loggedInBefore = false) {
    // Set before the initialisation finishes, because the manager then decides whether to refresh
    // an earlier login.
    w.social->loggedIn = loggedInBefore;
    w.Enter(FULL_MANAGER);
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_TRUE(FacebookManager::Instance);
    w.social->FinishInit();
  }
  void LogIn() {
    // The token has to be in place before the login finishes, since the manager reads the user id
    // and permissions while handling the success. The profile queries are left pending for the
    // test to answer.
    w.social->token = {"1234567890", {"public_profile", "email", "user_friends"}};
    Manager().LogInFacebook();
    w.social->FinishLogin(true);
  }

  // Declared before the world so that it is destroyed after it and also captures lines logged
  // during the world's teardown.
  engine::LogCapture log;
  ServiceWorld w;
};

TEST_F(FacebookManagerTest, CreationInitialisesTheClientWithTheSceneIdsThenReportsActivation) {
  w.Enter(FULL_MANAGER);
  EXPECT_TRUE(Manager().object().isKeptAlive());
  // Activation is not reported yet; it waits until the client has finished initialising.
  EXPECT_EQ(w.social->calls, Calls{"Init"});
  ASSERT_EQ(w.social->inits.size(), 1u);
  EXPECT_EQ(w.social->inits[0].appId, "app");
  EXPECT_EQ(w.social->inits[0].clientToken, "client");
  w.social->FinishInit();
  // Nobody was logged in: nothing is fetched.
  EXPECT_EQ(w.social->calls, (Calls{"Init", "ActivateApp"}));
}

TEST_F(FacebookManagerTest, AFailedInitialisationIsLoggedAndShown) {
  // Makes the client finish its initialisation without becoming initialised, which is how the
  // manager recognises the failure. ActivateApp is then left out.
  w.social->initializesOnInit = false;
  w.Enter(FULL_MANAGER);
  w.social->FinishInit();
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Failed to Initialize the Facebook SDK"));
  EXPECT_EQ(ErrorLabel().text(), "Failed to Initialize the Facebook SDK");
  EXPECT_EQ(w.social->calls, Calls{"Init"});
}

// Only the name and picture are requested again after a restart. No email query is sent, so the
// stored address stays as it was.
TEST_F(FacebookManagerTest, ALoginKeptFromAnEarlierRunRefreshesTheNameAndPictureButNotTheAddress) {
  w.world->preferences().SetString("FACEBOOK_USER_NAME", "Old Name");
  w.world->preferences().SetString("FACEBOOK_USER_EMAIL", "old@example.com");
  StartInitialised(/*loggedInBefore=*/true);
  EXPECT_EQ(w.social->calls, (Calls{"Init", "ActivateApp", NAME_QUERY, PICTURE_QUERY}));
  // The picture is answered before the name although it was requested after it; the replies do not
  // depend on the order of the requests.
  w.social->Answer("me/picture?type=square&height=128&width=128", PictureResult(Picture(4, 10)));
  w.social->Answer("/me?fields=name", Entries({{"name", "New Name"}}));
  EXPECT_EQ(Stored("FACEBOOK_USER_NAME"), "New Name");
  EXPECT_EQ(NameLabel().text(), "New Name");
  EXPECT_EQ(Stored("FACEBOOK_USER_EMAIL"), "old@example.com");
  EXPECT_TRUE(std::filesystem::exists(Manager().ProfilePicturePath()));
}

TEST_F(FacebookManagerTest, ALoginStoresTheUserIdShowsThePermissionsFetchesAllThreeAndCallsTheListenersFirst) {
  StartInitialised();
  // Drops Init and ActivateApp, so the list below holds only what the login itself causes.
  w.social->calls.clear();
  LogIn();
  EXPECT_EQ(w.social->calls,
            (Calls{"LogInWithReadPermissions public_profile,email,user_friends", NAME_QUERY, EMAIL_QUERY, PICTURE_QUERY}));
  EXPECT_EQ(Stored("FACEBOOK_USER_ACCESS_TOKEN"), "1234567890");
  EXPECT_EQ(Manager().GetUserAccessToken(), "1234567890");
  EXPECT_EQ(UserIdLabel().text(), "1234567890");
  // Each permission is followed by a comma, the last one included, unlike the list in the login
  // request.
  EXPECT_EQ(PermissionLabel().text(), "public_profile,email,user_friends,");
  EXPECT_EQ(Heard("LoggedIn"), 1);
  EXPECT_EQ(Heard("LoginFailed"), 0);
  EXPECT_TRUE(Manager().IsFacebookLoggedIn());
  // The listener runs before "Login Successful", and before any answer.
  std::vector<std::string> infos;
  // The log serves as a timeline: the probe writes "heard LoggedIn", and its position is compared
  // with that of "Login Successful".
  for (const engine::LogLine& line : log.lines()) infos.push_back(line.text);
  auto heard = std::find(infos.begin(), infos.end(), "heard LoggedIn");
  auto done = std::find(infos.begin(), infos.end(), "Login Successful");
  ASSERT_NE(heard, infos.end());
  ASSERT_NE(done, infos.end());
  EXPECT_LT(heard, done);
  // The name query is still unanswered here, so the listeners have already run while the label is
  // empty.
  EXPECT_EQ(NameLabel().text(), "");

  w.social->Answer("/me?fields=email", Entries({{"email", "cook@example.com"}}));
  w.social->Answer("/me?fields=name", Entries({{"name", "Ada Cook"}}));
  EXPECT_EQ(Manager().GetUsereEmail(), "cook@example.com");
  EXPECT_EQ(EmailLabel().text(), "cook@example.com");
  EXPECT_EQ(Manager().GetUserName(), "Ada Cook");
  // Neither the whole user id nor the address is ever written to the log.
  for (const engine::LogLine& line : log.lines()) {
    EXPECT_EQ(line.text.find("1234567890"), std::string::npos) << line.text;
    EXPECT_EQ(line.text.find("cook@example.com"), std::string::npos) << line.text;
  }
  // The log shows the ten-digit id with only its last four digits: six stars, then 7890.
  EXPECT_TRUE(log.Contains("******7890"));
}

// A cancellation and an error both end in the same message and the same listener; the error text
// "denied" is not what the label shows.
TEST_F(FacebookManagerTest, ACancelledOrFailedLoginIsReportedAndStoresNothing) {
  for (clients::LoginResult result : {clients::LoginResult{true, std::nullopt}, clients::LoginResult{false, "denied"}}) {
    SCOPED_TRACE(result.cancelled);
    log.Clear();
    // Both passes share one world. Clearing the instance keeps the second manager from being
    // treated as a duplicate, and resetting initialized makes the client go through initialisation
    // again.
    FacebookManager::Instance = nullptr;
    w.social->initialized = false;
    StartInitialised();
    Manager().LogInFacebook();
    w.social->FinishLogin(false, result);
    EXPECT_TRUE(log.Contains("User cancelled login"));
    EXPECT_EQ(ErrorLabel().text(), "User cancelled login");
    EXPECT_EQ(Heard("LoginFailed"), 1);
    EXPECT_EQ(Heard("LoggedIn"), 0);
    EXPECT_FALSE(w.world->preferences().HasKey("FACEBOOK_USER_ACCESS_TOKEN"));
    EXPECT_TRUE(w.social->pendingGraph.empty());
    // The old objects are removed because lookups go by name. Otherwise the second pass could read
    // the first pass's labels and probes. The frame afterwards completes the destruction.
    for (const char* name : {"Labels", "LoggedIn", "LoginFailed", "Shared", "Facebook"}) {
      w.world->FindObject(name)->Destroy();
    }
    w.world->Frame(0.02f);
  }
}

// The first login stores good values and the second one opens new queries, which then fail. The
// old name, address and picture must survive that.
TEST_F(FacebookManagerTest, FailedAnswersAreShownWithTheirPrefixesAndKeepWhatWasStored) {
  StartInitialised();
  LogIn();
  w.social->Answer("/me?fields=name", Entries({{"name", "Ada"}}));
  w.social->Answer("/me?fields=email", Entries({{"email", "a@example.com"}}));
  w.social->Answer("me/picture?type=square&height=128&width=128", PictureResult(Picture(2, 1)));
  LogIn();
  struct Case {
    const char* query;
    clients::GraphResult answer;
    const char* logged;
    const char* shown;
  } cases[] = {
      {"/me?fields=name", Failure("timeout"), "Failed to fetch user name : timeout", "Failed fetch user name : timeout"},
      {"/me?fields=email", Failure(""), "Failed to fetch email : ", "Failed to fetch email : "},
      {"me/picture?type=square&height=128&width=128", Failure("gone"), "Unable to fetch profile picture : gone",
       "Unable to fetch profile picture : gone"},
  };
  // The logged and the shown text are checked separately because they differ for the name. The
  // empty error in the email case still counts as a failure and leaves the prefix with nothing
  // after it.
  for (Case& c : cases) {
    SCOPED_TRACE(c.query);
    w.social->Answer(c.query, c.answer);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, c.logged));
    EXPECT_EQ(ErrorLabel().text(), c.shown);
  }
  EXPECT_EQ(Manager().GetUserName(), "Ada");
  EXPECT_EQ(Manager().GetUsereEmail(), "a@example.com");
  // Width 2 is that of the picture from the first login, so the failed download has not replaced
  // the file.
  EXPECT_EQ(Manager().GetUserProfilePicture().texture->width, 2);
}

// These answers carry no error but lack what was asked for. A missing name or address is simply
// not stored, while a missing picture is shown as a failure with an empty reason.
TEST_F(FacebookManagerTest, AnAnswerWithoutTheEntryOrWithoutAPictureStoresNothing) {
  StartInitialised();
  LogIn();
  w.social->Answer("/me?fields=name", Entries({{"id", "1"}}));
  w.social->Answer("/me?fields=email", Entries({}));
  w.social->Answer("me/picture?type=square&height=128&width=128", Entries({}));
  EXPECT_FALSE(w.world->preferences().HasKey("FACEBOOK_USER_NAME"));
  EXPECT_FALSE(w.world->preferences().HasKey("FACEBOOK_USER_EMAIL"));
  EXPECT_EQ(ErrorLabel().text(), "Unable to fetch profile picture : ");
  EXPECT_FALSE(std::filesystem::exists(Manager().ProfilePicturePath()));
  // With no picture file to read, the getter throws instead of returning an empty sprite.
  EXPECT_THROW(Manager().GetUserProfilePicture(), std::runtime_error);
}

TEST_F(FacebookManagerTest, TwoPicturesLeaveOneFileWithTheNewerAndTheImageShowsIt) {
  StartInitialised();
  LogIn();
  w.social->Answer("me/picture?type=square&height=128&width=128", PictureResult(Picture(128, 10)));
  LogIn();
  w.social->Answer("me/picture?type=square&height=128&width=128", PictureResult(Picture(64, 200)));
  std::filesystem::path folder = w.data.path() / "userFacebookInfoFolder";
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry.path());
  EXPECT_EQ(files, std::vector<std::filesystem::path>{folder / "userFacebookProfilePicture.png"});
  engine::Result<engine::Image> stored = engine::ReadPngFile(files.at(0));
  ASSERT_TRUE(stored) << stored.error();
  EXPECT_EQ(stored->width, 64);
  EXPECT_EQ(stored->rgba[0], 200);

  const engine::Sprite& shown = PictureImage().sprite();
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown.texture->width, 64);
  EXPECT_EQ(shown.rect, engine::Rect::FromMinSize({0, 0}, {64, 64}));
  EXPECT_EQ(shown.pivot.x, 0.5f);
  EXPECT_EQ(shown.pivot.y, 0.5f);
  EXPECT_EQ(shown.pixelsPerUnit, 128.0f);
  // A new sprite every call.
  EXPECT_NE(Manager().GetUserProfilePicture().texture, Manager().GetUserProfilePicture().texture);
}

// A cancellation or a non-empty error is decided first, then a post id, and what remains is a
// success. "post-1" with the cancelled flag therefore shows an error. The listener runs only for
// the last outcome, so a share that returns a post id does not call it. An empty error text counts
// as no error here, unlike in the profile answers.
TEST_F(FacebookManagerTest, ShareOutcomes) {
  StartInitialised();
  struct Case {
    const char* name;
    clients::ShareResult result;
    const char* text;
    int listenerCalls;
  } cases[] = {
      {"post id", {false, std::nullopt, "post-42"}, "PostID : post-42", 0},
      {"cancelled without a text", {true, std::nullopt, ""}, "ShareLink Error: ", 0},
      {"cancelled with a post id", {true, std::nullopt, "post-1"}, "ShareLink Error: ", 0},
      {"failed", {false, "no network", ""}, "ShareLink Error: no network", 0},
      {"empty error text", {false, "", ""}, "ShareLink success!", 1},
      {"posted without an id", {false, std::nullopt, ""}, "ShareLink success!", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The probe is never reset between cases, so the check uses the difference.
    int before = Heard("Shared");
    w.social->calls.clear();
    log.Clear();
    Manager().ShareOnFacebook();
    EXPECT_EQ(w.social->calls, Calls{"ShareLink https://example.com/ember-chef [][][]"});
    w.social->FinishShare(c.result);
    EXPECT_EQ(ErrorLabel().text(), c.text);
    EXPECT_TRUE(log.Contains(c.text));
    EXPECT_EQ(Heard("Shared") - before, c.listenerCalls);
  }
}

TEST_F(FacebookManagerTest, AShareLinkThatIsNotAnAbsoluteWebAddressFailsBeforeTheClient) {
  // Each is refused before any client sees it; the hosts are this machine's own all the same.
  for (const char* address : {"", "127.0.0.1/app", "ftp://127.0.0.1", "https://", "https://127.0 .0.1",
                              "mailto:cook@127.0.0.1", "https:///path"}) {
    SCOPED_TRACE(address);
    ServiceWorld fresh;
    std::string scene = R"([{"name": "F", "components": [{"type": "FacebookManager", "fields": {"appURL_Android": ")" +
                        std::string(address) + R"("}}]}])";
    fresh.Enter(scene);
    fresh.social->calls.clear();
    EXPECT_THROW(FacebookManager::Instance->ShareOnFacebook(), InvalidShareAddress);
    // Scene data (a button) gets an error line instead of an exception.
    engine::LogCapture data;
    EXPECT_TRUE(FacebookManager::Instance->CallMethod("ShareOnFacebook"));
    EXPECT_TRUE(data.Contains(engine::LogLevel::Error, "is not an absolute http or https address"));
    EXPECT_EQ(fresh.social->calls, Calls{});
  }
}

// The client is already initialised when the second manager appears, so it reports activation at
// once and does not call Init again.
TEST_F(FacebookManagerTest, ADuplicateIsDestroyedButStillReportsActivation) {
  StartInitialised();
  FacebookManager* first = FacebookManager::Instance.get();
  w.social->calls.clear();
  engine::Object* second = w.Enter(R"([{"name": "Second", "components": [{"type": "FacebookManager"}]}])");
  EXPECT_TRUE(second->isDestroying());
  EXPECT_EQ(FacebookManager::Instance.get(), first);
  EXPECT_EQ(w.social->calls, Calls{"ActivateApp"});
}

// The scene leaves every label, image and listener list unset. Failing the initialisation first
// runs the error display without a label to write to.
TEST_F(FacebookManagerTest, WithoutUiElementsEverythingStillWorks) {
  w.Enter(R"([{"name": "F", "components": [{"type": "FacebookManager"}]}])");
  w.social->initializesOnInit = false;
  w.social->FinishInit();
  // Set by hand after the failed initialisation so that the login below can go ahead.
  w.social->initialized = true;
  LogIn();
  w.social->Answer("/me?fields=name", Entries({{"name", "Ada"}}));
  w.social->Answer("me/picture?type=square&height=128&width=128", PictureResult(Picture(2, 3)));
  EXPECT_EQ(Manager().GetUserName(), "Ada");
  EXPECT_TRUE(std::filesystem::exists(Manager().ProfilePicturePath()));
}

}  // namespace
}  // namespace com::loamridge::SDK
