/*
 * Checks that progression events reach a local file as one JSON object per line and also appear in
 * the log. The tests give the client a temporary folder through Initialize, send events and read
 * the file back, which shows their order and that a later run appends. Further tests cover events
 * sent too early, a folder that cannot be made and the replaceable shared instance. That instance
 * outlives a single test, so the fixture resets it each time.
 */
#include "clients/game_analytics.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "clients/local_game_analytics.h"
#include "engine/log.h"

namespace clients {
namespace {

namespace fs = std::filesystem;

// parse throws on a line that is not complete JSON, so reading the file also proves that no event
// is split or run together with the next.
std::vector<nlohmann::json> ReadLines(const fs::path& file) {
  std::vector<nlohmann::json> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
  return lines;
}

class GameAnalyticsTest : public ::testing::Test {
 protected:
  GameAnalyticsTest() {
    static std::atomic<int> counter{0};
    // The counter separates the tests of one process and the process id separates processes. Only
    // the name is made here; creating the folder is left to the client or the test.
    folder = fs::temp_directory_path() /
             ("emberchef-analytics-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
  }
  ~GameAnalyticsTest() override {
    GameAnalytics::SetInstance(nullptr);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  fs::path folder;
};

TEST_F(GameAnalyticsTest, LocalClientAppendsOneJsonLinePerEventAndLogsIt) {
  LocalGameAnalytics client;
  engine::LogCapture log;
  client.Initialize({folder});
  ASSERT_TRUE(client.isInitialized());
  EXPECT_EQ(client.file(), folder / "analytics-events.jsonl");
  client.AddProgressionEvent(ProgressionStatus::Start, "World01", "Level 1");
  client.AddProgressionEvent(ProgressionStatus::Complete, "World01", "Level 1");
  client.AddProgressionEvent(ProgressionStatus::Fail, "World01", "Level 12");

  const std::vector<nlohmann::json> lines = ReadLines(client.file());
  // Initialize writes a line of its own, so three events give four lines, and the loop below
  // starts at index 1.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], (nlohmann::json{{"event", "initialize"}}));
  const char* statuses[] = {"start", "complete", "fail"};
  const char* levels[] = {"Level 1", "Level 1", "Level 12"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(lines[1 + i]["event"], "progression");
    EXPECT_EQ(lines[1 + i]["status"], statuses[i]);
    EXPECT_EQ(lines[1 + i]["progression01"], "World01");
    EXPECT_EQ(lines[1 + i]["progression02"], levels[i]);
  }
  EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "GameAnalytics: progression fail World01:Level 12"));
}

TEST_F(GameAnalyticsTest, EventsOfEarlierRunsAreKept) {
  {
    // The inner scope ends the first client before the second opens the same file, as between two
    // launches. The lines are then initialize, start, initialize, fail, which is why 1 and 3 are
    // checked.
    LocalGameAnalytics first;
    first.Initialize({folder});
    first.AddProgressionEvent(ProgressionStatus::Start, "World01", "Level 1");
  }
  LocalGameAnalytics second;
  second.Initialize({folder});
  second.AddProgressionEvent(ProgressionStatus::Fail, "World01", "Level 1");
  const std::vector<nlohmann::json> lines = ReadLines(folder / LocalGameAnalytics::FILE_NAME);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1]["status"], "start");
  EXPECT_EQ(lines[3]["status"], "fail");
}

TEST_F(GameAnalyticsTest, EventBeforeInitializeIsDroppedWithAWarning) {
  LocalGameAnalytics client;
  engine::LogCapture log;
  client.AddProgressionEvent(ProgressionStatus::Start, "World01", "Level 1");
  EXPECT_FALSE(client.isInitialized());
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "before Initialize"));
  // A dropped event must not create the file either.
  EXPECT_FALSE(fs::exists(folder / LocalGameAnalytics::FILE_NAME));
}

TEST_F(GameAnalyticsTest, UnwritableFolderIsLoggedOnceAndEventsStillLogged) {
  fs::create_directories(folder);
  // An ordinary file stands where a parent folder is needed, so creating the folder fails even for
  // root, whom missing write permission would not stop.
  const fs::path notAFolder = folder / "file";
  std::ofstream(notAFolder) << "x";
  LocalGameAnalytics client;
  engine::LogCapture log;
  client.Initialize({notAFolder / "data"});
  client.AddProgressionEvent(ProgressionStatus::Start, "World01", "Level 1");
  client.AddProgressionEvent(ProgressionStatus::Fail, "World01", "Level 1");
  int failures = 0;
  // The comparison adds 1 for each matching line and 0 for the others.
  for (const engine::LogLine& line : log.lines()) failures += line.text.find("cannot append") != std::string::npos;
  // Two events follow the failed Initialize, yet the error may appear only once.
  EXPECT_EQ(failures, 1);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, (notAFolder / "data").string()));
  EXPECT_TRUE(log.Contains("GameAnalytics: progression fail World01:Level 1"));
}

TEST_F(GameAnalyticsTest, InstanceIsTheLocalClientUntilReplaced) {
  GameAnalytics& local = GameAnalytics::Instance();
  EXPECT_NE(dynamic_cast<LocalGameAnalytics*>(&local), nullptr);
  EXPECT_EQ(&GameAnalytics::Instance(), &local);

  auto replacement = std::make_shared<LocalGameAnalytics>();
  GameAnalytics::SetInstance(replacement);
  EXPECT_EQ(&GameAnalytics::Instance(), replacement.get());

  GameAnalytics::SetInstance(nullptr);
  // The test still holds the replacement, so its address cannot be reused and a different address
  // really means a different client.
  EXPECT_NE(&GameAnalytics::Instance(), replacement.get());
  EXPECT_NE(dynamic_cast<LocalGameAnalytics*>(&GameAnalytics::Instance()), nullptr);
}

}  // namespace
}  // namespace clients
