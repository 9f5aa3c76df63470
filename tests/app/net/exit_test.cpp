// The game binary's exit with its clients holding events: whatever the outboxes hold, the exit
// returns the run's own code and tears nothing down twice.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "clients/net/network_game_analytics.h"
#include "clients/net/outbox.h"
#include "support/game_binary.h"
#include "support/temp_folder.h"
#include "test_servers.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using test_support::GameBinary;

// The game's assets with the boot scene's analytics pointed at `collector` (test keys only).
fs::path AssetsSendingTo(const fs::path& folder, const std::string& collector) {
  const fs::path assets = folder / "assets";
  fs::copy(EMBER_ASSETS_DIR, assets, fs::copy_options::recursive);
  const fs::path boot = assets / "scenes" / "Boot.json";
  nlohmann::json scene = nlohmann::json::parse(std::ifstream(boot));
  for (auto& object : scene["objects"]) {
    if (!object.contains("components")) continue;
    for (auto& component : object["components"]) {
      if (component["type"] != "BootManager") continue;
      component["fields"]["gameAnalyticsCollectorUrl"] = collector;
      component["fields"]["gameAnalyticsGameKey"] = "exit-test-game";
      component["fields"]["gameAnalyticsSecretKey"] = "exit-test-secret";
    }
  }
  std::ofstream(boot) << scene.dump(2);
  return assets;
}

struct Exit {
  int code = -1;
  std::string errors;
  std::chrono::milliseconds took{0};
};

Exit RunGame(const std::string& arguments, const fs::path& errFile) {
  const std::string command = GameBinary().string() + " " + arguments + " >/dev/null 2>" + errFile.string();
  const auto start = std::chrono::steady_clock::now();
  const int status = std::system(command.c_str());
  Exit exit;
  exit.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  exit.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::ifstream in(errFile);
  exit.errors.assign(std::istreambuf_iterator<char>(in), {});
  return exit;
}

// A collector that has been unreachable for long: the analytics outbox is at its cap, and the
// run's first event drops the oldest. The count of dropped events is written at exit, and the
// exit is clean (under the sanitizers too, where a use after free would end the run).
TEST(GameExit, AFullOutboxThatDropsAnEventExitsCleanlyAndSaysHowManyWereDropped) {
  if (!fs::exists(GameBinary())) GTEST_SKIP() << "build the emberchef target first: " << GameBinary();
  test_support::TempFolder folder("ember-exit");
  test_support::ResettingServer unreachable;
  const fs::path assets = AssetsSendingTo(folder.path(), unreachable.url());
  const fs::path data = folder.path() / "data";
  fs::create_directories(data);
  {
    clients::net::Outbox full(data / clients::net::NetworkGameAnalytics::OUTBOX_FILE, "Fill");
    for (std::size_t i = 0; i < clients::net::Outbox::DEFAULT_CAPACITY; ++i) {
      full.Append(R"({"category":"progression","event_id":"Start:World01:Level 1"})");
    }
  }
  const Exit exit = RunGame("--headless --autoplay --levels 1 --seed 5 --data-dir " + data.string() + " --assets " +
                            assets.string(),
                        folder.path() / "stderr.txt");
  EXPECT_EQ(exit.code, 0) << exit.errors;
  EXPECT_NE(exit.errors.find("GameAnalytics: the full outbox dropped"), std::string::npos) << exit.errors;
  EXPECT_EQ(exit.errors.find("AddressSanitizer"), std::string::npos) << exit.errors;
  EXPECT_EQ(clients::net::Outbox(data / clients::net::NetworkGameAnalytics::OUTBOX_FILE, "Check").size(),
            clients::net::Outbox::DEFAULT_CAPACITY);
}

}  // namespace
