#include "clients/net/outbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <regex>

#include "engine/log.h"
#include "support/temp_folder.h"

using namespace clients::net;

namespace {

class OutboxTest : public ::testing::Test {
 protected:
  test_support::TempFolder folder{"ember-outbox"};
  std::filesystem::path file = folder.path() / "net" / "events.db";
};

TEST_F(OutboxTest, KeepsEventsInOrderAcrossReopenUntilRemoved) {
  std::vector<std::string> ids;
  {
    Outbox outbox(file, "Test");
    for (int i = 0; i < 5; ++i) ids.push_back(outbox.Append("event " + std::to_string(i)));
  }
  Outbox reopened(file, "Test");
  ASSERT_EQ(reopened.size(), 5u);
  EXPECT_TRUE(reopened.durable());
  std::vector<OutboxEvent> events = reopened.Oldest(3);
  ASSERT_EQ(events.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(events[i].id, ids[i]);
    EXPECT_EQ(events[i].payload, "event " + std::to_string(i));
  }
  reopened.Remove({events[0].sequence, events[1].sequence});
  EXPECT_EQ(reopened.size(), 3u);
  EXPECT_EQ(reopened.Oldest(1)[0].id, ids[2]);
  reopened.Checkpoint();
  Outbox again(file, "Test");
  EXPECT_EQ(again.size(), 3u);
}

TEST_F(OutboxTest, RemovesExactlyTheEventsNamedConsecutiveOrNot) {
  Outbox outbox(file, "Test");
  for (int i = 0; i < 6; ++i) outbox.Append("e" + std::to_string(i));
  const std::vector<OutboxEvent> events = outbox.Oldest(6);
  outbox.Remove({events[0].sequence, events[2].sequence});  // not consecutive: e1 stays
  outbox.Remove({events[3].sequence, events[4].sequence});  // consecutive
  std::vector<std::string> left;
  for (const OutboxEvent& e : outbox.Oldest(10)) left.push_back(e.payload);
  EXPECT_EQ(left, (std::vector<std::string>{"e1", "e5"}));
  EXPECT_EQ(outbox.size(), 2u);
}

TEST_F(OutboxTest, IdsAreRandomUuidsVersion4) {
  const std::regex uuid("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string id = NewUuidV4();
    EXPECT_TRUE(std::regex_match(id, uuid)) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 200u);
}

TEST_F(OutboxTest, TheCapDropsTheOldestAndLogsOnce) {
  engine::LogCapture log;
  Outbox outbox(file, "Capped", 10);
  for (int i = 0; i < 25; ++i) outbox.Append("e" + std::to_string(i));
  EXPECT_EQ(outbox.size(), 10u);
  EXPECT_EQ(outbox.droppedByCap(), 15u);
  const std::vector<OutboxEvent> events = outbox.Oldest(100);
  ASSERT_EQ(events.size(), 10u);
  EXPECT_EQ(events.front().payload, "e15");
  EXPECT_EQ(events.back().payload, "e24");
  const auto full = std::count_if(log.lines().begin(), log.lines().end(), [](const engine::LogLine& line) {
    return line.text.find("outbox is full (10 events)") != std::string::npos;
  });
  EXPECT_EQ(full, 1);
}

TEST_F(OutboxTest, RetryStateSurvivesReopen) {
  {
    Outbox outbox(file, "Test");
    EXPECT_EQ(outbox.retryState().failures, 0);
    outbox.SetRetryState({3, 123456789});
  }
  Outbox reopened(file, "Test");
  EXPECT_EQ(reopened.retryState().failures, 3);
  EXPECT_EQ(reopened.retryState().nextAttemptMs, 123456789);
}

// A file that is not a database, or a database that is not an outbox, is moved aside and a
// fresh outbox takes its place.
TEST_F(OutboxTest, ADamagedFileIsMovedAsideAndANewOneStarted) {
  const struct {
    const char* name;
    std::string content;
  } cases[] = {
      {"garbage", std::string(8192, '\x5a')},
      {"truncated header", std::string("SQLite format 3\0", 16) + std::string(100, '\x01')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(file.parent_path());
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << c.content;
    engine::LogCapture log;
    Outbox outbox(file, "Damaged");
    EXPECT_TRUE(outbox.durable());
    EXPECT_EQ(outbox.size(), 0u);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "is damaged")) << (log.lines().empty() ? "" : log.lines()[0].text);
    std::filesystem::path aside = file;
    aside += ".damaged-1";
    EXPECT_TRUE(std::filesystem::exists(aside));
    outbox.Append("after");
    EXPECT_EQ(Outbox(file, "Damaged").size(), 1u);
  }
}

TEST_F(OutboxTest, AnUnopenableFileKeepsEventsInMemory) {
  std::filesystem::create_directories(file);  // a folder where the file should be
  engine::LogCapture log;
  Outbox outbox(file, "Blocked");
  EXPECT_FALSE(outbox.durable());
  outbox.Append("kept");
  EXPECT_EQ(outbox.size(), 1u);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "kept in memory"));
}

}  // namespace
