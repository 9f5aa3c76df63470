// The real game with its outside services configured and pointed at a local server on
// 127.0.0.1: a scripted login through the start screen's button, the profile shown, a share
// from the success screen, and every level event at both services.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "app/game_session.h"
#include "clients/attribution_client.h"
#include "clients/net/networked_attribution_client.h"
#include "clients/net/networked_social_client.h"
#include "clients/social_client.h"
#include "engine/ui/ui_image.h"
#include "engine/ui/ui_label.h"
#include "fake_services.h"
#include "services/adjust_sdk_manager.h"
#include "services/facebook_analytics_manager.h"
#include "services/facebook_manager.h"
#include "support/temp_folder.h"
#include "test_servers.h"

namespace {

using namespace std::chrono_literals;
using namespace test_support::fake_services;
namespace fs = std::filesystem;

// The game's assets with a boot scene whose managers carry test ids and local addresses.
fs::path ConfiguredAssets(const fs::path& folder, const std::string& server) {
  // The scenes folder is rebuilt as a real folder with one link for each of its files, while the
  // rest of the assets is linked whole. Were scenes itself a link, writing Boot.json below would
  // write through it into the shipped assets.
  const fs::path real = EMBER_ASSETS_DIR;
  const fs::path assets = folder / "assets";
  fs::create_directories(assets / "scenes");
  for (const auto& entry : fs::directory_iterator(real)) {
    if (entry.path().filename() != "scenes") fs::create_symlink(entry.path(), assets / entry.path().filename());
  }
  for (const auto& entry : fs::directory_iterator(real / "scenes")) {
    if (entry.path().filename() != "Boot.json") fs::create_symlink(entry.path(), assets / "scenes" / entry.path().filename());
  }
  // The raw text breaks off around each spliced value, so the quote before each closing bracket
  // belongs to the JSON. Values go in unescaped and must hold no quotes or backslashes. The stream
  // is a temporary: it closes at the end of this statement, so the scene is complete on disk
  // before the path is returned to the session.
  std::ofstream(assets / "scenes" / "Boot.json") << R"({"objects": [
    {"id": 1, "name": "Main Camera", "tag": "MainCamera", "position": [0, 1, -10], "components": [{"type": "Camera"}]},
    {"id": 2, "name": "BootManager", "components": [{"type": "BootManager"}]},
    {"id": 3, "name": "AdjustSDKManager", "components": [{"type": "AdjustSDKManager", "fields": {
      "appTokenForAndroid": "adjust-app-7788", "startManually": false, "serverAddress": ")" + server + R"(",
      "listOfAdjustEventTracker": [{"uniqueIdentifier": "1", "eventTokenForAndroid": "level1done"}]}}]},
    {"id": 4, "name": "FacebookManager", "components": [{"type": "FacebookManager", "fields": {
      "appId": ")" + std::string(APP_ID) + R"(", "clientToken": ")" + CLIENT_TOKEN + R"(",
      "graphAddress": ")" + server + R"(", "shareDialogAddress": ")" + server + R"(/dialog/share",
      "appURL_Android": "https://127.0.0.1/ember-chef"}}]},
    {"id": 5, "name": "FacebookAnalyticsManager", "components": [{"type": "FacebookAnalyticsManager"}]}
  ]})";
  return assets;
}

class ServicesInGameTest : public ::testing::Test {
 protected:
  ServicesInGameTest() {
    // These pointers are static and outlive a test, so what an earlier session in the same process
    // left in them is cleared before the test body calls Boot().
    AdjustSDKManager::Instance = nullptr;
    com::loamridge::SDK::FacebookManager::Instance = nullptr;
    FacebookAnalyticsManager::instance = nullptr;
    server.SetRoute([this](const httplib::Request& request, httplib::Response& response) {
      return service.Handle(request, response, server.url(""));
    });
    server.Answer(404, R"({"error":{"message":"unknown path","code":100}})");
    // Set without the mutex that the tests take, because no client exists yet and so no request
    // can be reading it.
    service.pendingPolls = 3;

    clients::net::NetworkedAttributionSettings attributionSettings;
    attributionSettings.dataFolder = session.dataDir() / "services";
    attributionSettings.transport.extraCaFile = certs.caFile;
    attributionSettings.retry = {5ms, 40ms};
    // Both clients deliver through the same worker, which the fixture shares with them.
    attributionSettings.worker = worker;
    attribution = clients::net::NetworkedAttributionClient::Create(attributionSettings);
    attribution->AttachTo(session.world());
    // The clients are installed here, in the constructor, so they are in place before the test
    // body calls Boot() and the configured managers start.
    clients::AttributionClient::SetInstance(attribution);

    clients::net::NetworkedSocialSettings socialSettings;
    socialSettings.dataFolder = session.dataDir() / "services";
    socialSettings.transport.extraCaFile = certs.caFile;
    socialSettings.retry = {5ms, 40ms};
    socialSettings.worker = worker;
    socialSettings.shareTimeout = 30s;  // incidental: the test's browser always comes back
    // Stands in for the player's browser. The query after the question mark is parsed as a form to
    // find where the dialog sends the player back. The visit runs on its own thread, so the game
    // goes on with its frames meanwhile, and it copies the address because the local is gone once
    // this callback returns.
    socialSettings.openBrowser = [this](const std::string& dialog) {
      const std::string back =
          clients::net::FormValue(clients::net::ParseForm(dialog.substr(dialog.find('?') + 1)), "redirect_uri");
      visits.emplace_back([back] {
        const std::string hostAndPort = back.substr(0, back.find('/', 7));
        httplib::Client browser(hostAndPort);
        browser.set_read_timeout(20, 0);
        browser.Get(back.substr(hostAndPort.size()) + "?post_id=10001_42");
      });
      return true;
    };
    social = clients::net::NetworkedSocialClient::Create(socialSettings);
    social->AttachTo(session.world());
    clients::SocialClient::SetInstance(social);
  }
  ~ServicesInGameTest() override {
    clients::AttributionClient::SetInstance(nullptr);
    clients::SocialClient::SetInstance(nullptr);
    // Destroying a thread that was not joined ends the process. Joining here, in the destructor's
    // body, also means that the server and the social client are still alive while the last visit
    // finishes.
    for (std::thread& visit : visits) visit.join();
  }

  // Frames with a little real time between them, for the network; bounded in time, generously
  // for a loaded machine.
  template <class Done>
  bool RunUntilReal(Done done) {
    // The limit is on real time, not the game's clock, because the answers come from other
    // threads. The condition is checked after each round of frames and once more past the
    // deadline, since another thread may have met it during the last sleep.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
      session.Frames();
      if (done()) return true;
      std::this_thread::sleep_for(2ms);
    }
    return done();
  }
  // Looks on the start screen first and then on the success screen, so a path found in both gives
  // the start screen's object. A missing path throws, which fails the test with the path in the
  // message.
  engine::Object& Find(const std::string& path) {
    engine::Object* start = session.manager().gameStartingUI->object().FindChild("Panel/" + path);
    if (start != nullptr) return *start;
    engine::Object* success = session.manager().gameSuccessUI->object().FindChild("Panel/" + path);
    if (success == nullptr) throw std::runtime_error("no " + path);
    return *success;
  }
  std::string AccountText() { return Find("Account/LogInButton/Label").GetComponent<engine::UiLabel>()->text(); }
  std::string LoginErrorText() { return Find("Account/LoginError").GetComponent<engine::UiLabel>()->text(); }

  // The order of these members matters. The certificates are written into the folder, the server
  // needs the certificates, and the session's boot scene needs the address of a server that
  // already exists. Destruction runs the other way, so the session goes before the server and the
  // folder it reads from.
  test_support::TempFolder folder{"ember-game-services"};
  test_support::TestCertificates certs{folder.path()};
  test_support::TestServer server{&certs.localhost};
  FakeService service;
  app_testing::GameSession session{ConfiguredAssets(folder.path(), server.url(""))};
  std::shared_ptr<clients::net::DeliveryWorker> worker = std::make_shared<clients::net::DeliveryWorker>();
  std::shared_ptr<clients::net::NetworkedAttributionClient> attribution;
  std::shared_ptr<clients::net::NetworkedSocialClient> social;
  std::vector<std::thread> visits;
};

TEST_F(ServicesInGameTest, LogInFromTheStartScreenPlayShareAndEveryEventReachesTheServices) {
  session.Boot();
  ASSERT_TRUE(session.RunToStartScreen("Level1"));
  ASSERT_TRUE(Find("Account").activeSelf());
  EXPECT_EQ(AccountText(), "Log in");

  {
    // The block ends the lock before any frames run. Held during RunUntilReal, it would block
    // every other thread that needs the service's state.
    std::lock_guard lock(service.mutex);
    service.actsOnceCodeSeen = true;  // however fast the polls come, the code shows first
  }
  ASSERT_TRUE(session.ClickButton("LogIn"));
  ASSERT_TRUE(RunUntilReal([&] { return AccountText() == "Enter ABCD-1234\nat https://127.0.0.1/device"; }))
      << AccountText();
  {
    std::lock_guard lock(service.mutex);
    service.codeSeen = true;
  }
  // Name and picture are awaited together, because the next check reads the picture's texture
  // straight away.
  ASSERT_TRUE(RunUntilReal([&] { return AccountText() == "Ada Cook" && Find("Account/Picture").activeSelf(); }))
      << AccountText();
  EXPECT_EQ(Find("Account/Picture").GetComponent<engine::UiImage>()->sprite().texture->width, 8);
  // A press on the button must not also count as the tap on the screen that starts play.
  EXPECT_EQ(session.manager().gameState, GameState::GAME_INITIALIZED) << "the button's press started no play";

  ASSERT_TRUE(session.CompleteLevel(8));
  ASSERT_TRUE(Find("Share").activeSelf());
  ASSERT_TRUE(session.ClickButton("ShareOnFacebook"));
  // The id is the one the browser thread appended to the return address, so this text proves the
  // whole way round: dialog opened, player sent back, result read by the client and shown on the
  // label.
  ASSERT_TRUE(RunUntilReal([&] { return Find("Share/ShareResult").GetComponent<engine::UiLabel>()->text() == "PostID : 10001_42"; }));

  // Takes the lock for the check alone and leaves it free during frames and sleeps. The checks
  // passed in must not lock the mutex themselves.
  auto seen = [&](auto check) {
    return RunUntilReal([&] {
      std::lock_guard lock(service.mutex);
      return check();
    });
  };
  // The token comes from the boot scene's tracker list, where the identifier "1" is paired with
  // "level1done".
  EXPECT_TRUE(seen([&] {
    return std::find(service.attribution.begin(), service.attribution.end(), "/event level1done") !=
           service.attribution.end();
  }));
  // The received bodies are joined before searching, so it makes no difference whether events
  // arrive together or one by one. The searched pieces do rely on the order of keys inside an
  // event, with "Level_Info" directly before "_eventName".
  EXPECT_TRUE(seen([&] {
    std::string all;
    for (const std::string& e : service.appEvents) all += e;
    return all.find(R"("Level_Info":"1","_eventName":"Level_Start")") != std::string::npos &&
           all.find(R"("Level_Info":"1","_eventName":"Level_Complete")") != std::string::npos &&
           all.find("fb_mobile_activate_app") != std::string::npos;
  }));
  std::lock_guard lock(service.mutex);
  EXPECT_EQ(service.attribution.front(), "/session");
  for (const std::string& token : service.attributionAppTokens) EXPECT_EQ(token, "adjust-app-7788");
}

// A declined login as the player meets it: pressing the start screen's button, the reason shows
// under it; pressed again, the reason is gone while the new login waits.
TEST_F(ServicesInGameTest, ADeclinedLoginIsSaidUnderTheButtonUntilTheNextTry) {
  {
    // The answer is chosen before the boot, so the first login already meets it.
    std::lock_guard lock(service.mutex);
    service.person = FakeService::Person::Declines;
  }
  session.Boot();
  ASSERT_TRUE(session.RunToStartScreen("Level1"));
  EXPECT_EQ(LoginErrorText(), "");
  ASSERT_TRUE(session.ClickButton("LogIn"));
  ASSERT_TRUE(RunUntilReal([&] { return LoginErrorText() == "User cancelled login"; })) << LoginErrorText();
  EXPECT_EQ(AccountText(), "Log in");

  {
    std::lock_guard lock(service.mutex);
    // At one poll a second, 1000 pending answers last far longer than the 30 seconds RunUntilReal
    // allows, so the second login cannot settle while the labels are being checked.
    service.pendingPolls = 1000;  // the second try waits for the person
    service.pollIntervalSeconds = 1;
  }
  ASSERT_TRUE(session.ClickButton("LogIn"));
  // Checked without waiting: the old reason has to be gone by the time the click returns, not when
  // the service answers. The check after the code appears makes sure that it has not come back.
  EXPECT_EQ(LoginErrorText(), "");
  ASSERT_TRUE(RunUntilReal([&] { return AccountText() == "Enter ABCD-1234\nat https://127.0.0.1/device"; }))
      << AccountText();
  EXPECT_EQ(LoginErrorText(), "");
}

}  // namespace
