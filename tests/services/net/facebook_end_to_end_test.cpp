// FacebookManager and FacebookAnalyticsManager with the networked social client against a local
// server on 127.0.0.1 that speaks the service's device login, Graph, share dialog and app events.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "clients/net/form_encoding.h"
#include "clients/net/networked_social_client.h"
#include "engine/log.h"
#include "engine/png.h"
#include "engine/preferences.h"
#include "engine/scene_file.h"
#include "engine/ui/ui_label.h"
#include "engine/world.h"
#include "services/facebook_analytics_manager.h"
#include "services/facebook_manager.h"
#include "support/temp_folder.h"
#include "fake_services.h"
#include "test_servers.h"

namespace {

using namespace std::chrono_literals;
using com::loamridge::SDK::FacebookManager;
using clients::net::FormValue;
using clients::net::ParseForm;

using namespace test_support::fake_services;

class FacebookEndToEndTest : public ::testing::Test {
 protected:
  FacebookEndToEndTest() {
    FacebookManager::Instance = nullptr;
    FacebookAnalyticsManager::instance = nullptr;
    server.SetRoute([this](const httplib::Request& request, httplib::Response& response) {
      return service.Handle(request, response, server.url(""));
    });
    server.Answer(404, R"({"error":{"message":"unknown path","code":100}})");
  }
  // The world goes before the client it was attached to. The browser threads are joined here
  // because destroying a std::thread that is still joinable ends the process.
  ~FacebookEndToEndTest() override {
    world.reset();
    clients::SocialClient::SetInstance(nullptr);
    client.reset();
    for (std::thread& visit : browserVisits) visit.join();
    FacebookManager::Instance = nullptr;
    FacebookAnalyticsManager::instance = nullptr;
  }

  // A run of the game: the client and a world on the same folders as every earlier run.
  void StartRun() {
    world.reset();
    clients::SocialClient::SetInstance(nullptr);
    client.reset();
    FacebookManager::Instance = nullptr;
    FacebookAnalyticsManager::instance = nullptr;
    clients::net::NetworkedSocialSettings settings;
    settings.dataFolder = folder.path() / "clients";
    settings.transport.extraCaFile = certs.caFile;
    settings.transport.requestTimeout = 20s;  // incidental: generous for a loaded machine
    settings.retry = {5ms, 40ms};
    settings.worker = worker;
    settings.openBrowser = [this](const std::string& dialog) { return Browse(dialog); };
    settings.shareTimeout = 30s;  // incidental: the test's browser always comes back
    client = clients::net::NetworkedSocialClient::Create(settings);
    clients::SocialClient::SetInstance(client);
    engine::WorldSettings worldSettings;
    worldSettings.assetsDir = std::string(EMBER_TEST_FIXTURES) + "/empty";
    worldSettings.dataDir = folder.path() / "game";
    world = std::make_unique<engine::World>(worldSettings);
    client->AttachTo(*world);
    const std::string scene = R"({"objects": [
      {"id": 1, "name": "Labels", "components": [{"type": "UiLabel", "id": 11}, {"type": "UiLabel", "id": 12},
                                               {"type": "UiLabel", "id": 13}]},
      {"id": 2, "name": "Facebook", "components": [{"type": "FacebookManager", "fields": {
        "userName": {"ref": 11}, "userEmail": {"ref": 12}, "errorDisplay": {"ref": 13},
        "appURL_Android": "https://example.com/ember-chef", "appId": ")" + std::string(APP_ID) +
                              R"(", "clientToken": ")" + CLIENT_TOKEN + R"(", "graphAddress": ")" + server.url("") +
                              R"(", "shareDialogAddress": ")" + server.url("/dialog/share") + R"("}}]},
      {"id": 3, "name": "Events", "components": [{"type": "FacebookAnalyticsManager"}]}]})";
    engine::Result<engine::BuiltObjects> built = engine::BuildObjectsFromText(*world, scene, "boot.json");
    ASSERT_EQ(built.error(), "");
    world->Enter(std::move(built).value(), nullptr);
    ASSERT_TRUE(RunUntil([] { return clients::SocialClient::Instance().IsInitialized(); }));
  }

  // Frames (each pumps the client) until `done`; bounded in time, generously for a loaded machine.
  template <class Done>
  bool RunUntil(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
      world->Frame(0.02f);
      if (done()) return true;
      std::this_thread::sleep_for(3ms);
    }
    return done();
  }
  FacebookManager& Manager() { return *FacebookManager::Instance; }
  std::string Label(int index) {
    return world->FindObject("Labels")->GetComponents<engine::UiLabel>()[static_cast<std::size_t>(index)]->text();
  }
  // The share dialog as the person uses it: follows the redirect back with what `shareAnswer` says.
  bool Browse(const std::string& dialog) {
    const std::string query = dialog.substr(dialog.find('?') + 1);
    const clients::net::FormFields fields = ParseForm(query);
    dialogs.push_back(dialog);
    std::string back = FormValue(fields, "redirect_uri");
    std::string answer = shareAnswer;
    browserVisits.emplace_back([back, answer] {
      const std::string hostAndPort = back.substr(0, back.find('/', 7));
      httplib::Client browser(hostAndPort);
      browser.set_connection_timeout(20, 0);
      browser.set_read_timeout(20, 0);
      browser.set_url_encode(false);  // the query is sent as the service wrote it
      browser.Get(back.substr(hostAndPort.size()) + (answer.empty() ? "" : "?" + answer));
    });
    return true;
  }
  void ExpectNoSecretInTheLog() {
    for (const engine::LogLine& line : log.Snapshot()) {
      for (const char* secret : {ACCESS_TOKEN, CLIENT_TOKEN, EMAIL, "device-code-77"}) {
        EXPECT_EQ(line.text.find(secret), std::string::npos) << line.text;
      }
    }
  }
  void LogIn() {
    {
      std::lock_guard lock(service.mutex);
      service.actsOnceCodeSeen = true;
      service.codeSeen = false;
    }
    Manager().LogInFacebook();
    ASSERT_TRUE(RunUntil([&] { return client->PendingDeviceLogin() && !client->PendingDeviceLogin()->userCode.empty(); }));
    EXPECT_EQ(client->PendingDeviceLogin()->userCode, "ABCD-1234");
    EXPECT_EQ(client->PendingDeviceLogin()->verificationAddress, "https://127.0.0.1/device");
    {
      std::lock_guard lock(service.mutex);
      service.codeSeen = true;
    }
    ASSERT_TRUE(RunUntil([&] { return !client->PendingDeviceLogin(); }));
  }

  engine::LogCapture log;
  test_support::TempFolder folder{"ember-facebook"};
  // Declared after the folder it is written to and before the server that takes a pointer to its
  // localhost entry; members are built in this order.
  test_support::TestCertificates certs{folder.path()};
  test_support::TestServer server{&certs.localhost};
  FakeService service;
  std::shared_ptr<clients::net::DeliveryWorker> worker = std::make_shared<clients::net::DeliveryWorker>();
  std::shared_ptr<clients::net::NetworkedSocialClient> client;
  std::unique_ptr<engine::World> world;
  // The query the browser brings back from the dialog; empty means a redirect with no query at
  // all.
  std::string shareAnswer;
  std::vector<std::string> dialogs;
  std::vector<std::thread> browserVisits;
};

TEST_F(FacebookEndToEndTest, AnApprovedDeviceLoginStoresTheProfileAndALaterRunRefreshesIt) {
  StartRun();
  LogIn();
  ASSERT_TRUE(client->IsLoggedIn());
  EXPECT_EQ(client->CurrentAccessToken()->permissions, (std::vector<std::string>{"public_profile", "email"}));
  const std::filesystem::path picture = Manager().ProfilePicturePath();
  ASSERT_TRUE(RunUntil([&] { return Manager().GetUsereEmail() == EMAIL && std::filesystem::exists(picture); }));
  EXPECT_TRUE(RunUntil([&] { return Manager().GetUserName() == "Ada Cook"; }));
  EXPECT_EQ(Manager().GetUserAccessToken(), "10001");
  EXPECT_EQ(Label(0), "Ada Cook");
  EXPECT_EQ(engine::ReadPngFile(picture)->rgba[0], 10);
  // The login is kept for the owner only.
  struct stat info {};
  ASSERT_EQ(::stat(client->loginFile().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // The next run is logged in at once and fetches the name and a newer picture again.
  {
    std::lock_guard lock(service.mutex);
    service.pictureRed = 200;
  }
  StartRun();
  EXPECT_TRUE(client->IsLoggedIn());
  ASSERT_TRUE(RunUntil([&] { return engine::ReadPngFile(picture)->rgba[0] == 200; }));
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(picture.parent_path())) files.push_back(entry.path());
  EXPECT_EQ(files, std::vector<std::filesystem::path>{picture});
  ExpectNoSecretInTheLog();
}

TEST_F(FacebookEndToEndTest, ADeclinedOrExpiredLoginStoresNothing) {
  for (FakeService::Person person : {FakeService::Person::Declines, FakeService::Person::LetsItExpire}) {
    SCOPED_TRACE(static_cast<int>(person));
    {
      std::lock_guard lock(service.mutex);
      service.person = person;
      service.pendingPolls = 1;
    }
    StartRun();
    LogIn();
    EXPECT_FALSE(client->IsLoggedIn());
    EXPECT_EQ(Label(2), "User cancelled login");
    EXPECT_FALSE(std::filesystem::exists(client->loginFile()));
    EXPECT_FALSE(world->preferences().HasKey("FACEBOOK_USER_ACCESS_TOKEN"));
  }
  ExpectNoSecretInTheLog();
}

// A device login waits between its polls without holding the client: a Graph request asked
// for meanwhile is answered while the login still waits for the person.
TEST_F(FacebookEndToEndTest, AGraphRequestIsAnsweredWhileADeviceLoginWaits) {
  StartRun();
  LogIn();
  ASSERT_TRUE(client->IsLoggedIn());
  {
    std::lock_guard lock(service.mutex);
    service.pendingPolls = 1000;  // the person never gets round to it in this test
    service.pollIntervalSeconds = 1;
  }
  std::optional<clients::LoginResult> login;
  client->LogInWithReadPermissions({"public_profile"}, [&](const clients::LoginResult& result) { login = result; });
  ASSERT_TRUE(RunUntil([&] { return client->PendingDeviceLogin() && !client->PendingDeviceLogin()->userCode.empty(); }));
  std::optional<clients::GraphResult> answer;
  bool loginWaitedMeanwhile = false;
  client->API("/me?fields=name", clients::HttpMethod::GET, [&](const clients::GraphResult& result) {
    answer = result;
    loginWaitedMeanwhile = client->PendingDeviceLogin().has_value();
  });
  ASSERT_TRUE(RunUntil([&] { return answer.has_value(); }));
  EXPECT_EQ(answer->error, std::nullopt);
  EXPECT_EQ(answer->resultDictionary["name"], "Ada Cook");
  EXPECT_TRUE(loginWaitedMeanwhile) << "the request waited for the login to end";
  EXPECT_FALSE(login.has_value());
}

TEST_F(FacebookEndToEndTest, ARevokedTokenLogsThePlayerOut) {
  StartRun();
  LogIn();
  ASSERT_TRUE(RunUntil([&] { return Manager().GetUserName() == "Ada Cook"; }));
  {
    std::lock_guard lock(service.mutex);
    service.tokenRevoked = true;
  }
  StartRun();  // the kept login asks for the name again, and is refused
  ASSERT_TRUE(RunUntil([&] { return !client->IsLoggedIn(); }));
  EXPECT_FALSE(std::filesystem::exists(client->loginFile()));
  // The name and picture answers come in either order; each reports its own failure.
  EXPECT_TRUE(RunUntil([&] {
    const std::vector<engine::LogLine> lines = log.Snapshot();
    return std::any_of(lines.begin(), lines.end(), [](const engine::LogLine& line) {
      return line.text.starts_with("Failed to fetch user name : Error validating access token");
    });
  }));
  ExpectNoSecretInTheLog();
}

TEST_F(FacebookEndToEndTest, SharesReturnAPostIdOrAreCancelledOrFail) {
  StartRun();
  // Each row pairs the redirect's query with the exact label text. Code 4201 shows no message
  // after "ShareLink Error: ", while code 100 shows its message with '+' decoded to a space.
  struct Case {
    const char* answer;
    const char* shown;
  } cases[] = {
      {"post_id=10001_42", "PostID : 10001_42"},
      {"error_code=4201&error_message=User+canceled+the+Dialog+flow", "ShareLink Error: "},
      {"error_code=100&error_message=Invalid+href", "ShareLink Error: Invalid href"},
      {"", "ShareLink success!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    shareAnswer = c.answer;
    // Cleared so that the text of the previous case cannot satisfy the wait below.
    world->FindObject("Labels")->GetComponents<engine::UiLabel>()[2]->SetText("");
    Manager().ShareOnFacebook();
    EXPECT_TRUE(RunUntil([&] { return Label(2) == c.shown; })) << Label(2);
  }
  // Fatal, because dialogs[0] on an empty vector is undefined.
  ASSERT_FALSE(dialogs.empty());
  const clients::net::FormFields dialog = ParseForm(dialogs[0].substr(dialogs[0].find('?') + 1));
  EXPECT_TRUE(dialogs[0].starts_with(server.url("/dialog/share?")));
  EXPECT_EQ(FormValue(dialog, "href"), "https://example.com/ember-chef");
  EXPECT_EQ(FormValue(dialog, "app_id"), APP_ID);
  EXPECT_TRUE(FormValue(dialog, "redirect_uri").starts_with("http://127.0.0.1:"));
}

TEST_F(FacebookEndToEndTest, AppEventsCarryLevelInfoAndTheAnonymousId) {
  StartRun();
  FacebookAnalyticsManager::instance->FBALevelStart(3);
  FacebookAnalyticsManager::instance->FBALevelComplete(12);
  ASSERT_TRUE(RunUntil([&] {
    std::lock_guard lock(service.mutex);
    std::string all;
    for (const std::string& e : service.appEvents) all += e;
    return all.find("Level_Complete") != std::string::npos;
  }));
  std::string all;
  {
    std::lock_guard lock(service.mutex);
    for (const std::string& e : service.appEvents) all += e + "\n";
  }
  EXPECT_NE(all.find(R"("_eventName":"fb_mobile_activate_app")"), std::string::npos) << all;
  EXPECT_NE(all.find(R"("Level_Info":"3","_eventName":"Level_Start")"), std::string::npos) << all;
  EXPECT_NE(all.find(R"("Level_Info":"12","_eventName":"Level_Complete")"), std::string::npos) << all;
  EXPECT_NE(all.find("anon=" + client->anonymousId()), std::string::npos) << all;
  EXPECT_TRUE(client->anonymousId().starts_with("XZ"));
  // Each event went with its own id (the stand-in refuses a request without them), once.
  std::lock_guard lock(service.mutex);
  EXPECT_GE(service.eventIds.size(), 3u);
  for (const auto& [id, count] : service.eventIds) EXPECT_EQ(count, 1) << id;
  EXPECT_EQ(all.find("_valueToSum"), std::string::npos);
}

}  // namespace

namespace {

TEST_F(FacebookEndToEndTest, AppEventsLoggedBeforeInitialisationWaitForIt) {
  clients::net::NetworkedSocialSettings settings;
  settings.dataFolder = folder.path() / "early";
  settings.transport.extraCaFile = certs.caFile;
  settings.worker = worker;
  // This client is not attached to a world, so the event has to arrive without any frame being
  // run.
  auto early = clients::net::NetworkedSocialClient::Create(settings);
  early->LogAppEvent("Level_Start", std::nullopt, {{"Level_Info", "7"}});
  // Before Init the event must be held in the outbox.
  ASSERT_EQ(early->appEventOutbox().size(), 1u);
  early->Init({APP_ID, CLIENT_TOKEN, server.url(""), ""}, [] {}, [](bool) {}, std::nullopt);
  bool arrived = false;
  // RunUntil cannot be used here, since it steps a world and this test has none.
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!arrived && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(3ms);
    std::lock_guard lock(service.mutex);
    for (const std::string& e : service.appEvents) arrived |= e.find(R"("Level_Info":"7")") != std::string::npos;
  }
  EXPECT_TRUE(arrived);
}

}  // namespace
