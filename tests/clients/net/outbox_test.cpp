#include "clients/net/outbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <set>
#include <regex>
#include <thread>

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

// The main thread appends on its connection while the worker reads and removes on its own:
// every event is stored once, read in order of creation and removed once.
TEST_F(OutboxTest, AppendsBesideTheWorkersReadsAndRemovalsLoseNothing) {
  Outbox outbox(file, "Test");
  constexpr int COUNT = 2000;
  std::vector<std::string> received;
  std::thread worker([&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (received.size() < COUNT && std::chrono::steady_clock::now() < deadline) {
      std::vector<std::int64_t> sequences;
      for (const OutboxEvent& e : outbox.Oldest(50)) {
        received.push_back(e.payload);
        sequences.push_back(e.sequence);
      }
      outbox.Remove(sequences);
      if (outbox.wantsCheckpoint()) outbox.Checkpoint();
    }
  });
  for (int i = 0; i < COUNT; ++i) outbox.Append(std::to_string(i));
  worker.join();
  ASSERT_EQ(received.size(), static_cast<std::size_t>(COUNT));
  for (int i = 0; i < COUNT; ++i) ASSERT_EQ(received[static_cast<std::size_t>(i)], std::to_string(i));
  EXPECT_EQ(outbox.size(), 0u);
  EXPECT_EQ(Outbox(file, "Test").size(), 0u);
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

// With the disk nearly full the outbox keeps what it holds and no more (the newest events,
// said once); once there is room again it grows again.
TEST_F(OutboxTest, ANearlyFullDiskStopsItsGrowthAndSaysSo) {
  engine::LogCapture log;
  std::uintmax_t free = 1u << 30;
  Outbox outbox(file, "Disk", Outbox::DEFAULT_CAPACITY, [&](const std::filesystem::path&) { return free; });
  for (int i = 0; i < 5; ++i) outbox.Append("early " + std::to_string(i));
  free = Outbox::LOW_DISK_BYTES - 1;
  for (int i = 0; i < 20; ++i) outbox.Append("late " + std::to_string(i));
  EXPECT_EQ(outbox.size(), 5u);
  EXPECT_EQ(outbox.Oldest(1)[0].payload, "late 15");
  EXPECT_EQ(outbox.droppedByCap(), 20u);
  const auto said = std::count_if(log.lines().begin(), log.lines().end(), [](const engine::LogLine& line) {
    return line.text.find("is nearly full") != std::string::npos;
  });
  EXPECT_EQ(said, 1);
  free = 1u << 30;
  outbox.Append("with room");
  EXPECT_EQ(outbox.size(), 6u);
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

// Damage that shows only once the outbox is open (pages in the middle of the file overwritten
// under it): the file is moved aside, the events on either side of the damage and the event
// being stored go on in a new file, and the outbox keeps working.
TEST_F(OutboxTest, DamageFoundWhileOpenKeepsWhatIsReadableInANewFile) {
  engine::LogCapture log;
  Outbox outbox(file, "Damaged");
  const std::string filler(900, 'x');  // a few events a page, so the damage hits events
  constexpr int COUNT = 200;
  for (int i = 0; i < COUNT; ++i) outbox.Append(std::to_string(i) + ":" + filler);
  outbox.Checkpoint();  // the events now live in the file itself
  const auto size = static_cast<std::streamoff>(std::filesystem::file_size(file));
  {
    std::fstream damage(file, std::ios::in | std::ios::out | std::ios::binary);
    damage.seekp(size * 2 / 5 / 4096 * 4096);
    const std::string garbage(static_cast<std::size_t>(size / 5), '\xa5');
    damage.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
  }
  outbox.Append("stored after the damage");
  const std::vector<OutboxEvent> events = outbox.Oldest(1000);

  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "found damaged while open"));
  std::filesystem::path aside = file;
  aside += ".damaged-1";
  EXPECT_TRUE(std::filesystem::exists(aside));
  EXPECT_TRUE(outbox.durable());
  ASSERT_GE(events.size(), 3u);
  EXPECT_LT(events.size(), static_cast<std::size_t>(COUNT) + 1);  // the damaged pages' events are gone
  EXPECT_EQ(events.front().payload, "0:" + filler);
  EXPECT_EQ(events[events.size() - 2].payload, std::to_string(COUNT - 1) + ":" + filler);
  EXPECT_EQ(events.back().payload, "stored after the damage");
  EXPECT_TRUE(std::is_sorted(events.begin(), events.end(),
                             [](const OutboxEvent& a, const OutboxEvent& b) { return a.sequence < b.sequence; }));
  EXPECT_EQ(outbox.size(), events.size());

  // What was kept is on disk, and what is removed stays removed.
  outbox.Remove({events.front().sequence});
  outbox.Append("later");
  Outbox reopened(file, "Damaged");
  EXPECT_EQ(reopened.size(), events.size());
  EXPECT_EQ(reopened.Oldest(1)[0].id, events[1].id);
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
