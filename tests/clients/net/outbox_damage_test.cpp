// Outboxes whose file is damaged or cannot be written, started against a stand-in collector on
// 127.0.0.1: every event that can still be read is delivered.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "clients/net/network_game_analytics.h"
#include "clients/net/outbox.h"
#include "engine/log.h"
#include "support/ordinary_user.h"
#include "support/temp_folder.h"
#include "test_servers.h"

namespace clients::net {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test_support::TestServer;

constexpr int EVENTS = 60;
constexpr std::size_t PAGE = 4096;

std::string Marker(int i) { return "event-" + std::to_string(i) + "-"; }
// A JSON payload of about 300 bytes, so that an event page holds about a dozen.
std::string Payload(int i) { return nlohmann::json{{"marker", Marker(i)}, {"filler", std::string(280, 'f')}}.dump(); }

std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
void WriteBytes(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// The start of the page holding the `nth` (0-based) occurrence of `text` in the file.
std::size_t PageOf(const std::string& bytes, const std::string& text, int nth = 0) {
  std::size_t at = bytes.find(text);
  for (int i = 0; i < nth && at != std::string::npos; ++i) at = bytes.find(text, at + 1);
  EXPECT_NE(at, std::string::npos) << text;
  return at == std::string::npos ? 0 : at / PAGE * PAGE;
}

std::string IntegrityOf(const fs::path& file) {
  sqlite3* db = nullptr;
  std::string verdict = "cannot open";
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* check = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr);
    if (sqlite3_step(check) == SQLITE_ROW) verdict = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
    sqlite3_finalize(check);
  }
  sqlite3_close(db);
  return verdict;
}

// The markers of every event the collector received.
std::multiset<std::string> ReceivedMarkers(const TestServer& server) {
  std::multiset<std::string> markers;
  for (const auto& request : server.received()) {
    nlohmann::json batch = nlohmann::json::parse(request.body, nullptr, false);
    if (!batch.is_array()) batch = nlohmann::json::parse(test_support::Gunzip(request.body), nullptr, false);
    if (!batch.is_array()) continue;
    for (const auto& e : batch) {
      if (e.contains("marker")) markers.insert(e["marker"].get<std::string>());
    }
  }
  return markers;
}

ChannelSettings FastChannel() {
  ChannelSettings channel;
  channel.batchDelay = 5ms;
  channel.retry = {5ms, 40ms};
  channel.transport.requestTimeout = 5s;
  return channel;
}

GameAnalytics::Settings Settings(const fs::path& data, const std::string& url) {
  GameAnalytics::Settings settings;
  settings.dataFolder = data;
  settings.collectorUrl = url;
  settings.gameKey = "test-game-key-0001";
  settings.secretKey = "test-secret-not-a-real-one";
  return settings;
}

// Bounded in time, generously for a loaded machine.
bool WaitUntilEmpty(Outbox& outbox) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (outbox.size() > 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  return outbox.size() == 0;
}

class OutboxDamageTest : public ::testing::Test {
 protected:
  test_support::TempFolder folder{"ember-outbox-damage"};
  fs::path data = folder.path() / "data";
  fs::path file = data / NetworkGameAnalytics::OUTBOX_FILE;

  // An outbox left by an earlier run, all of it in the main file.
  void Fill() {
    Outbox outbox(file, "Earlier");
    for (int i = 0; i < EVENTS; ++i) outbox.Append(Payload(i));
    outbox.Checkpoint();
  }
};

// Damage of every kind met in the field; `atLeast` events are on pages the damage spares.
TEST_F(OutboxDamageTest, TheReadableEventsOfADamagedOutboxArriveAfterTheNextStart) {
  const struct {
    const char* name;
    std::function<void(std::string&)> damage;
    int atLeast;
    bool movedAside;
  } cases[] = {
      {"truncated by two pages", [](std::string& b) { b.resize(b.size() - 2 * PAGE + 24); }, EVENTS - 30, true},
      {"an event page's header flipped",
       [](std::string& b) {
         const std::size_t page = PageOf(b, Marker(30));
         for (std::size_t i = 0; i < 8; ++i) b[page + i] = static_cast<char>(b[page + i] ^ 0xff);
       },
       EVENTS - 15, true},
      // The id of event 30 appears in its row and in the id index; flipping the index's copy
      // leaves a row the index does not find, which only the full check sees.
      {"bits flipped in the id index",
       [](std::string& b) {
         const std::size_t row = PageOf(b, Marker(30));
         std::size_t at = b.find("\"marker\":\"event-30-\"", row);
         (void)at;
         // Index cells hold only ids: the first 36-character id found outside event pages.
         for (std::size_t page = PAGE; page + PAGE <= b.size(); page += PAGE) {
           const std::string_view content(b.data() + page, PAGE);
           if (static_cast<unsigned char>(b[page]) != 0x0a) continue;  // an index leaf page
           std::size_t cell = content.find('-');
           if (cell == std::string::npos || cell < 8) continue;
           b[page + cell - 3] = static_cast<char>(b[page + cell - 3] ^ 0x01);
           return;
         }
         ADD_FAILURE() << "no index page found";
       },
       EVENTS, true},
      {"garbage after the end", [](std::string& b) { b += std::string(3 * PAGE, '\x5a'); }, EVENTS, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(data);
    Fill();
    std::string bytes = ReadBytes(file);
    c.damage(bytes);
    WriteBytes(file, bytes);

    TestServer server(nullptr);
    engine::LogCapture log;
    {
      NetworkGameAnalytics client(std::make_shared<DeliveryWorker>(), FastChannel());
      client.Initialize(Settings(data, server.url()));
      ASSERT_TRUE(WaitUntilEmpty(*client.outbox()));
      client.Shutdown();
    }
    const std::multiset<std::string> markers = ReceivedMarkers(server);
    EXPECT_GE(static_cast<int>(markers.size()), c.atLeast);
    EXPECT_LE(static_cast<int>(markers.size()), EVENTS);
    for (const std::string& marker : markers) EXPECT_EQ(markers.count(marker), 1u) << marker;
    EXPECT_EQ(fs::exists(file.string() + ".damaged-1"), c.movedAside);
    if (c.movedAside) {
      EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, std::to_string(markers.size()) + " events kept"))
          << (log.lines().empty() ? "" : log.lines()[0].text);
    }
    EXPECT_EQ(IntegrityOf(file), "ok");
  }
}

// An outbox the player may read but not write (another owner's file, mode 0444): its events
// and the run's own go out from memory in the same run.
TEST_F(OutboxDamageTest, AReadOnlyOutboxsEventsArriveInTheSameRun) {
  Fill();
  // Everything runs in the child, the stand-in collector too, so no thread crosses the fork.
  const std::string outcome = test_support::AsOrdinaryUser(folder.path(), [&]() -> std::string {
    ::chmod(file.c_str(), 0444);
    TestServer server(nullptr);
    engine::LogCapture log;
    NetworkGameAnalytics client(std::make_shared<DeliveryWorker>(), FastChannel());
    client.Initialize(Settings(data, server.url()));
    client.outbox()->Append(Payload(EVENTS));
    if (client.outbox()->durable()) return "the read-only outbox was taken as writable";
    if (!WaitUntilEmpty(*client.outbox())) return "the events were not all sent";
    client.Shutdown();
    if (!log.Contains(engine::LogLevel::Error, "cannot be written")) return "no line says the outbox cannot be written";
    const std::multiset<std::string> markers = ReceivedMarkers(server);
    for (int i = 0; i <= EVENTS; ++i) {
      if (markers.count(Marker(i)) != 1) return Marker(i) + " arrived " + std::to_string(markers.count(Marker(i))) + " times";
    }
    return {};
  });
  EXPECT_EQ(outcome, "");
}

}  // namespace
}  // namespace clients::net
