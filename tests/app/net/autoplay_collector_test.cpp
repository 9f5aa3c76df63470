// The game played headless against a collector of the test's own on 127.0.0.1.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/autoplay.h"
#include "clients/game_analytics.h"
#include "clients/net/network_game_analytics.h"
#include "clients/net/outbox.h"
#include "clients/shutdown.h"
#include "clients/net/test_servers.h"
#include "support/temp_folder.h"

namespace {

using namespace std::chrono_literals;

class AutoplayCollectorTest : public ::testing::Test {
 protected:
  AutoplayCollectorTest() {
    clients::GameAnalytics::SetInstance(nullptr);
    std::filesystem::copy(EMBER_ASSETS_DIR, assets, std::filesystem::copy_options::recursive);
  }
  ~AutoplayCollectorTest() override {
    clients::ShutdownClients();
    clients::GameAnalytics::SetInstance(nullptr);
  }

  // The boot scene's manager told where the collector is (test values, no real key).
  void PointBootSceneAt(const std::string& url) {
    const std::filesystem::path boot = assets / "scenes" / "Boot.json";
    nlohmann::json scene = nlohmann::json::parse(std::ifstream(boot));
    for (auto& object : scene["objects"]) {
      for (auto& component : object["components"]) {
        if (component["type"] != "BootManager") continue;
        component["fields"]["gameAnalyticsCollectorUrl"] = url;
        component["fields"]["gameAnalyticsGameKey"] = "autoplay-test-game";
        component["fields"]["gameAnalyticsSecretKey"] = "autoplay-test-secret";
      }
    }
    std::ofstream(boot) << scene.dump(2);
  }

  // Plays and returns what the run printed.
  std::string Play(int levels) {
    emberchef::AutoplaySettings settings;
    settings.levels = levels;
    settings.seed = 7;
    settings.dataDir = data;
    settings.assetsDir = assets;
    std::FILE* out = std::tmpfile();
    EXPECT_EQ(emberchef::RunAutoplay(settings, out), emberchef::AUTOPLAY_DONE);
    std::rewind(out);
    std::string printed;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) printed.append(buffer, n);
    std::fclose(out);
    return printed;
  }

  test_support::TempFolder folder{"ember-autoplay-collector"};
  std::filesystem::path assets = folder.path() / "assets";
  std::filesystem::path data = folder.path() / "data";
};

// What the run's level lines say the analytics must have received: a start and an end per level.
std::vector<std::string> ExpectedEvents(const std::string& printed) {
  std::vector<std::string> expected;
  int level = 1;
  std::istringstream lines(printed);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("level ")) continue;
    const std::string name = "World01:Level " + std::to_string(level);
    expected.push_back("Start:" + name);
    if (line.find(": success") != std::string::npos) {
      expected.push_back("Complete:" + name);
      ++level;
    } else {
      expected.push_back("Fail:" + name);
    }
  }
  return expected;
}

TEST_F(AutoplayCollectorTest, EveryProgressionEventOfTheRunReachesTheCollectorInOrder) {
  test_support::TestServer collector(nullptr);
  PointBootSceneAt(collector.url("/collect"));
  const std::string printed = Play(3);
  clients::ShutdownClients();  // as the game's exit does: the last batch goes within the bound

  const std::vector<std::string> expected = ExpectedEvents(printed);
  ASSERT_GE(expected.size(), 6u) << printed;
  std::vector<std::string> received;
  for (const auto& request : collector.received()) {
    EXPECT_EQ(request.path, "/collect/autoplay-test-game/events");
    for (const auto& event : nlohmann::json::parse(request.body)) received.push_back(event["event_id"]);
  }
  EXPECT_EQ(received, expected) << printed;
  EXPECT_EQ(clients::net::Outbox(data / clients::net::NetworkGameAnalytics::OUTBOX_FILE, "Check").size(), 0u);
}

TEST_F(AutoplayCollectorTest, WithTheCollectorHungTheExitIsPromptAndTheEventsWaitForTheNextStart) {
  test_support::TestServer collector(nullptr);
  collector.SetBehaviour(test_support::ServerBehaviour::Hang);
  PointBootSceneAt(collector.url("/collect"));
  const std::string printed = Play(1);
  const auto start = std::chrono::steady_clock::now();
  clients::ShutdownClients();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);  // correctness bound, not speed
  clients::GameAnalytics::SetInstance(nullptr);
  EXPECT_EQ(clients::net::Outbox(data / clients::net::NetworkGameAnalytics::OUTBOX_FILE, "Check").size(),
            ExpectedEvents(printed).size());
}

}  // namespace
