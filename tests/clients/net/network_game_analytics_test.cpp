/*
 * Drives NetworkGameAnalytics against a local TestServer and checks what reaches the collector,
 * the outbox and the log. Events go from AddProgressionEvent into an outbox in the data folder,
 * and a DeliveryWorker sends them in batches and empties it. Tests therefore wait for an empty
 * outbox or a number of requests, then read the requests back through ReceivedEvents. A restart is
 * played by a second client on the same data folder. The last two tests form a pair: one starts
 * this same program again as a child that queues events, kills it, and checks that the next start
 * delivers what was left.
 */
#include "clients/net/network_game_analytics.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <condition_variable>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <thread>

#include "engine/log.h"
#include "engine/world.h"
#include "support/temp_folder.h"
#include "test_servers.h"

// POSIX leaves this declaration to the program. The SIGKILL test copies the list so that its child
// gets the same environment plus three variables.
extern char** environ;

namespace clients::net {
namespace {

using namespace std::chrono_literals;
using test_support::ServerBehaviour;
using test_support::TestCertificates;
using test_support::TestServer;

// Test settings only; no real key is ever used.
constexpr const char* GAME_KEY = "test-game-key-0001";
constexpr const char* SECRET_KEY = "test-secret-not-a-real-one";

// Short delays keep the tests quick, yet 20ms is long enough for a few events added in a row to
// share one batch, which the first test relies on when it expects a single request.
ChannelSettings TestChannel(const std::filesystem::path& caFile) {
  ChannelSettings channel;
  channel.batchDelay = 20ms;
  channel.retry = {5ms, 40ms};
  channel.transport.extraCaFile = caFile;
  channel.transport.requestTimeout = 5s;
  return channel;
}

// The data folder decides what two clients have in common: the same path means a restart with the
// same user id and outbox, a new path means a fresh start.
GameAnalytics::Settings TestSettings(const std::filesystem::path& data, const std::string& url) {
  GameAnalytics::Settings settings;
  settings.dataFolder = data;
  settings.collectorUrl = url;
  settings.gameKey = GAME_KEY;
  settings.secretKey = SECRET_KEY;
  settings.buildVersion = "9.8";
  return settings;
}

// Every event the collector received, in the order received, from the gzip'd JSON arrays.
std::vector<nlohmann::json> ReceivedEvents(const TestServer& server) {
  std::vector<nlohmann::json> events;
  for (const auto& request : server.received()) {
    // The server inflates a gzip'd body before the handler sees it.
    nlohmann::json batch = nlohmann::json::parse(request.body, nullptr, false);
    // With exceptions turned off, a failed parse gives a discarded value, for which is_array() is
    // false. A body that is still compressed thus gets a second try through Gunzip, and one that
    // is no array after that is skipped.
    if (!batch.is_array()) batch = nlohmann::json::parse(test_support::Gunzip(request.body), nullptr, false);
    if (!batch.is_array()) continue;
    for (const auto& e : batch) events.push_back(e);
  }
  return events;
}

// Bounded in time, generously for a loaded machine.
bool WaitUntilEmpty(Outbox& outbox) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (outbox.size() > 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  return outbox.size() == 0;
}

// The order of the members matters: certs and data are built from folder.path(), so folder has to
// come first. It is also destroyed last, after everything that uses its path.
class NetworkGameAnalyticsTest : public ::testing::Test {
 protected:
  test_support::TempFolder folder{"ember-analytics"};
  TestCertificates certs{folder.path()};
  std::filesystem::path data = folder.path() / "data";
};

TEST_F(NetworkGameAnalyticsTest, ABatchArrivesOnceSignedOverItsGzipBodyWithTheFieldsAsSent) {
  TestServer server(&certs.localhost);
  auto worker = std::make_shared<DeliveryWorker>();
  NetworkGameAnalytics client(worker, TestChannel(certs.caFile));
  client.Initialize(TestSettings(data, server.url("/collect/")));
  client.AddProgressionEvent(ProgressionStatus::Start, "World01", "Level 1");
  client.AddProgressionEvent(ProgressionStatus::Complete, "World01", "Level 1");
  client.AddProgressionEvent(ProgressionStatus::Fail, "World01", "Level 2");
  // The ids are copied while the events still wait in the outbox. Once it is empty there is
  // nothing left to compare the received ids with.
  const std::vector<OutboxEvent> queued = client.outbox()->Oldest(10);
  ASSERT_TRUE(WaitUntilEmpty(*client.outbox()));
  worker->Shutdown();

  // One request for three events shows that they travelled as one batch and that nothing was sent
  // twice.
  ASSERT_EQ(server.requestCount(), 1);
  const auto request = server.received()[0];
  EXPECT_EQ(request.path, std::string("/collect/") + GAME_KEY + "/events");
  EXPECT_EQ(request.Header("Content-Encoding"), "gzip");
  // The signature covers the compressed bytes, but request.body is already inflated, so the body
  // is compressed again here. This matches only while test_support::Gzip gives the same bytes as
  // the client's own compression; a change of level or header on one side breaks it.
  EXPECT_EQ(request.Header("Authorization"),
            test_support::HmacSha256Base64(SECRET_KEY, test_support::Gzip(request.body)));
  const std::vector<nlohmann::json> events = ReceivedEvents(server);
  ASSERT_EQ(events.size(), 3u);
  const char* statuses[] = {"start", "complete", "fail"};
  const char* eventIds[] = {"Start:World01:Level 1", "Complete:World01:Level 1", "Fail:World01:Level 2"};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // Comparing by position checks the order as well as the ids: the batch has to follow the order
    // of the outbox.
    EXPECT_EQ(events[i]["id"], queued[i].id);
    EXPECT_EQ(events[i]["status"], statuses[i]);
    EXPECT_EQ(events[i]["event_id"], eventIds[i]);
    EXPECT_EQ(events[i]["progression01"], "World01");
    EXPECT_EQ(events[i]["session_id"], client.sessionId());
    EXPECT_EQ(events[i]["user_id"], client.userId());
    EXPECT_EQ(events[i]["build"], "9.8");
    // The field is in whole seconds, so the millisecond clock is divided by 1000. The margin of 60
    // seconds allows for a slow run.
    EXPECT_NEAR(events[i]["client_ts"].get<double>(), static_cast<double>(NowUnixMs() / 1000), 60);
  }
}

TEST_F(NetworkGameAnalyticsTest, TheUserIdIsKeptAndTheSessionIdIsNewEachStart) {
  auto worker = std::make_shared<DeliveryWorker>();
  NetworkGameAnalytics first(worker);
  first.Initialize(TestSettings(data, ""));
  // The first client is still alive here, so both have the same data folder open at once.
  NetworkGameAnalytics second(worker);
  second.Initialize(TestSettings(data, ""));
  EXPECT_EQ(first.userId(), second.userId());
  EXPECT_NE(first.sessionId(), second.sessionId());
  EXPECT_EQ(first.userId().size(), 36u);
}

TEST_F(NetworkGameAnalyticsTest, UnsafeProgressionNamesAreDroppedWithALogLine) {
  // The two long names mark the limit: 64 characters pass and 65 do not. The last name is an
  // accented letter in UTF-8, two bytes outside ASCII, and is refused although it is a letter.
  const struct {
    std::string name;
    bool safe;
  } cases[] = {
      {"Level 12", true},          {"World01", true},     {"a-b_c.(d)!?", true},   {std::string(64, 'x'), true},
      {"", false},                 {std::string(65, 'x'), false}, {"Level\n1", false}, {"Level;DROP", false},
      {"Level \"1\"", false},      {"Niveau \xC3\xA9", false},
  };
  auto worker = std::make_shared<DeliveryWorker>();
  NetworkGameAnalytics client(worker);
  client.Initialize(TestSettings(data, ""));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NetworkGameAnalytics::IsSafeProgressionName(c.name), c.safe);
    // A new capture for each case, made before the event is added, so that lines()[0] below
    // belongs to this name and not to an earlier one.
    engine::LogCapture log;
    const std::size_t before = client.outbox()->size();
    client.AddProgressionEvent(ProgressionStatus::Start, "World01", c.name);
    // The size can be compared exactly because nothing leaves this outbox during the loop: a safe
    // name adds one event, a refused one adds none.
    EXPECT_EQ(client.outbox()->size(), before + (c.safe ? 1 : 0));
    if (!c.safe) {
      ASSERT_FALSE(log.lines().empty());
      EXPECT_NE(log.lines()[0].text.find("is not 1 to 64 letters"), std::string::npos);
    }
  }
}

TEST_F(NetworkGameAnalyticsTest, WithoutSettingsEventsStayOnThisMachineAndThatIsSaidOnce) {
  // The instance is global to the process. A destructor clears it even when the ASSERT below
  // leaves the test early, so later tests do not inherit this one's client.
  struct Restore {
    ~Restore() { GameAnalytics::SetInstance(nullptr); }
  } restore;
  GameAnalytics::SetInstance(nullptr);
  engine::WorldSettings worldSettings;
  worldSettings.assetsDir = EMBER_ASSETS_DIR;
  worldSettings.dataDir = data;
  engine::World world(worldSettings);
  engine::LogCapture log;
  GameAnalytics::Settings settings;
  settings.dataFolder = data;
  GameAnalytics& client = GameAnalytics::Start(settings, world);
  // The pointer form of dynamic_cast gives null for another type, so this says that Start chose
  // something other than the networked client.
  EXPECT_EQ(dynamic_cast<NetworkGameAnalytics*>(&client), nullptr);
  client.AddProgressionEvent(ProgressionStatus::Start, "World01", "Level 1");
  const auto said = std::count_if(log.lines().begin(), log.lines().end(), [](const engine::LogLine& line) {
    return line.text.find("no collector is configured") != std::string::npos;
  });
  EXPECT_EQ(said, 1);

  // A collector setting picks the networked client; one that is not complete keeps events queued.
  GameAnalytics::SetInstance(nullptr);
  // Only the address is added and gameKey stays unset. That is enough to pick the networked
  // client, and the error expected below names the key as what keeps it from sending.
  settings.collectorUrl = "http://127.0.0.1:9/";
  GameAnalytics& networked = GameAnalytics::Start(settings, world);
  ASSERT_NE(dynamic_cast<NetworkGameAnalytics*>(&networked), nullptr);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error,
                           "GameAnalytics: initialised, but the game key must be 1 to 128 letters, digits, '-' or '_'; "
                           "events are kept on this machine in \"" +
                               (data / NetworkGameAnalytics::OUTBOX_FILE).string() +
                               "\" and not sent (0 events waiting from earlier runs)"));
  networked.AddProgressionEvent(ProgressionStatus::Fail, "World01", "Level 1");
  // Just the one event added here: the event given to the earlier client did not go into this
  // outbox, which agrees with the 0 waiting events in the log line.
  EXPECT_EQ(dynamic_cast<NetworkGameAnalytics&>(networked).outbox()->size(), 1u);
  networked.Shutdown();
}

TEST_F(NetworkGameAnalyticsTest, ShutdownWithAHungCollectorIsBoundedAndTheEventsGoNextStart) {
  TestServer server(&certs.localhost);
  server.SetBehaviour(ServerBehaviour::Hang);
  {
    ChannelSettings channel = TestChannel(certs.caFile);
    channel.transport.requestTimeout = 60s;  // the exit must not wait for it
    NetworkGameAnalytics client(std::make_shared<DeliveryWorker>(), channel);
    client.Initialize(TestSettings(data, server.url()));
    client.AddProgressionEvent(ProgressionStatus::Start, "World01", "Level 1");
    client.AddProgressionEvent(ProgressionStatus::Fail, "World01", "Level 1");
    // Shutdown has to meet a request that is already under way; without this wait it could run
    // before the batch left and the time measured would show nothing.
    ASSERT_TRUE(server.WaitForRequests(1));
    const auto start = std::chrono::steady_clock::now();
    client.Shutdown();
    // A correctness bound, far below the request's time-out and generous for a loaded machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  }
  server.SetBehaviour(ServerBehaviour::Answer);
  // The first client went out of scope with the block above, so this one opens the data folder
  // alone, as a real next start would.
  NetworkGameAnalytics next(std::make_shared<DeliveryWorker>(), TestChannel(certs.caFile));
  next.Initialize(TestSettings(data, server.url()));
  // Both events are still there because a batch without an answer is not removed from the outbox.
  EXPECT_EQ(next.outbox()->size(), 2u);
  ASSERT_TRUE(WaitUntilEmpty(*next.outbox()));
  std::vector<std::string> names;
  for (const auto& e : ReceivedEvents(server)) names.push_back(e["event_id"]);
  // The hung request carried them once already (never answered), then the next start did.
  EXPECT_EQ(names, (std::vector<std::string>{"Start:World01:Level 1", "Fail:World01:Level 1", "Start:World01:Level 1",
                                             "Fail:World01:Level 1"}));
}

TEST_F(NetworkGameAnalyticsTest, APausedApplicationSendsNothingUntilItResumes) {
  TestServer server(&certs.localhost);
  engine::WorldSettings worldSettings;
  worldSettings.dataDir = data;
  engine::World world(worldSettings);
  auto client = std::make_shared<NetworkGameAnalytics>(std::make_shared<DeliveryWorker>(), TestChannel(certs.caFile));
  // The lambda holds its own shared_ptr, so the client stays alive as long as the world keeps the
  // pump. The pause reaches the client through OnPlatformEvents, which is why a Frame follows each
  // report below.
  world.AddPlatformEventPump([client](engine::World& w) { client->OnPlatformEvents(w); });
  client->Initialize(TestSettings(data, server.url()));
  world.ReportApplicationPause(true);
  world.Frame(1.0f / 60);
  client->AddProgressionEvent(ProgressionStatus::Start, "World01", "Level 1");
  // False is the wanted result: the wait ran out and no request came. It has to last longer than
  // the batch delay, or an unpaused client would pass too.
  EXPECT_FALSE(server.WaitForRequests(1, 200));
  world.ReportApplicationPause(false);
  world.Frame(1.0f / 60);
  EXPECT_TRUE(server.WaitForRequests(1));
  client->Shutdown();
}

// The log of a run with failures, refusals and a server that echoes credentials holds none of them.
TEST_F(NetworkGameAnalyticsTest, NoLogLineHoldsAKeyATokenOrAnEmailAddress) {
  engine::LogCapture log;
  TestServer server(&certs.localhost);
  // The answer repeats both keys, an address and a token, so a client that copied the server's
  // reply into its log unmasked would be caught by the loop below.
  const std::string echo = std::string("{\"error\":\"bad signature for key ") + GAME_KEY + " secret " + SECRET_KEY +
                           "\",\"contact\":\"player.one@example.com\",\"access_token\":\"EAAB1234567890\"}";
  server.Answer(400, echo);
  {
    NetworkGameAnalytics client(std::make_shared<DeliveryWorker>(), TestChannel(certs.caFile));
    client.Initialize(TestSettings(data, server.url("/v2?api_key=querykey123456&token=tok987654321")));
    client.AddProgressionEvent(ProgressionStatus::Start, "World01", "Level 1");
    ASSERT_TRUE(server.WaitForRequests(1));
    server.Answer(500, echo);
    client.AddProgressionEvent(ProgressionStatus::Start, "World01", "Level 2");
    // Two more requests after the first, while the server answers 500, so the lines written around
    // failed sends are in the log as well.
    ASSERT_TRUE(server.WaitForRequests(3));
    client.Shutdown();
  }
  ASSERT_FALSE(log.lines().empty());
  // Guards against an empty success: if the refusal were not logged at all, the search for secrets
  // would pass without having looked at the line most likely to hold one.
  bool sawRefusal = false;
  for (const engine::LogLine& line : log.lines()) {
    SCOPED_TRACE(line.text);
    for (const char* secret : {GAME_KEY, SECRET_KEY, "player.one@example.com", "EAAB1234567890", "querykey123456",
                               "tok987654321"}) {
      EXPECT_EQ(line.text.find(secret), std::string::npos) << secret;
    }
    sawRefusal = sawRefusal || line.text.find("status 400") != std::string::npos;
  }
  EXPECT_TRUE(sawRefusal);
}

// ---- Durability across SIGKILL ------------------------------------------------------------

// The child side: runs only when started by the test below, queues numbered events while the
// worker sends, printing each number once its event is committed, until it is killed.
TEST(NetworkGameAnalyticsKillTarget, QueueUntilKilled) {
  // In an ordinary run of the whole program the variable is not set and this test skips itself;
  // otherwise it would sit here queueing for seconds.
  const char* dataDir = std::getenv("EMBER_KILL_TARGET_DATA");
  if (dataDir == nullptr) GTEST_SKIP() << "started only by the SIGKILL test";
  ChannelSettings channel = TestChannel(std::getenv("EMBER_KILL_TARGET_CA"));
  channel.batchDelay = 5ms;
  NetworkGameAnalytics client(std::make_shared<DeliveryWorker>(), channel);
  client.Initialize(TestSettings(dataDir, std::getenv("EMBER_KILL_TARGET_URL")));
  // At 1ms or more per event the loop lasts at least two seconds, far beyond the 150 events after
  // which the parent kills at the latest.
  for (int i = 0; i < 2000; ++i) {
    client.AddProgressionEvent(ProgressionStatus::Start, "World01", "Level " + std::to_string(i));
    std::printf("queued %d\n", i);
    // Stdout is a pipe here and so fully buffered. Without the flush the parent would not see the
    // numbers in time, and the kill would throw away those still in the buffer.
    std::fflush(stdout);
    std::this_thread::sleep_for(1ms);
  }
  std::this_thread::sleep_for(10s);  // the parent kills long before
}

TEST_F(NetworkGameAnalyticsTest, EveryEventSurvivesASigkillAtRandomPoints) {
  TestServer server(&certs.localhost);
  server.SetBehaviour(ServerBehaviour::Slow, 3);  // widens the window of a kill mid-send
  std::mt19937 random(std::random_device{}());
  constexpr int KILL_POINTS = 8;
  int duplicates = 0;
  for (int round = 0; round < KILL_POINTS; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::filesystem::path roundData = folder.path() / ("kill-" + std::to_string(round));
    // The server is shared by all rounds and keeps its requests, so this count marks where the
    // events of this round begin.
    const std::size_t receivedBefore = ReceivedEvents(server).size();
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    env.push_back("EMBER_KILL_TARGET_DATA=" + roundData.string());
    env.push_back("EMBER_KILL_TARGET_CA=" + certs.caFile.string());
    env.push_back("EMBER_KILL_TARGET_URL=" + server.url());
    // The pointers are taken after the last push_back on env, since growing that vector would move
    // the strings and leave them dangling. The list ends with a null pointer, as posix_spawn
    // requires.
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    // On Linux this link names the running program, so the child is this same binary and the
    // filter makes it run just the kill target.
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=NetworkGameAnalyticsKillTarget.QueueUntilKilled";
    char* argv[] = {self.data(), filter.data(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, self.c_str(), &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its copy of the write end. While it is open the pipe has no end of
    // file, and the reader below would not finish after the child's death.
    close(out[1]);

    // Killed after a random number of committed events, plus a few milliseconds to land inside
    // a send now and then, whatever speed this build runs at; bounded in time.
    std::string printed;
    std::mutex printedMutex;
    std::condition_variable grew;
    bool ended = false;
    // Reads on its own thread so that the wait below can have a time limit, which a blocking read
    // has not. The mutex covers both printed and ended; after the join they are used without it.
    std::thread reader([&] {
      char buffer[4096];
      for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) {
        std::lock_guard lock(printedMutex);
        printed.append(buffer, static_cast<std::size_t>(n));
        grew.notify_all();
      }
      std::lock_guard lock(printedMutex);
      ended = true;
      grew.notify_all();
    });
    const int killAfter = std::uniform_int_distribution<int>(1, 150)(random);
    {
      std::unique_lock lock(printedMutex);
      grew.wait_for(lock, 30s, [&] {
        // The numbers start at 0, so for killAfter 5 the line awaited is "queued 4". The newline
        // in the search keeps "queued 1" from matching "queued 10".
        return ended || printed.find("queued " + std::to_string(killAfter - 1) + "\n") != std::string::npos;
      });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 10)(random)));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    // The order counts: the child's death closes the last write end, the reader then sees the end
    // of the pipe and can be joined, and only then is the read end closed.
    reader.join();
    close(out[0]);
    // False if the child ended by itself, for instance because it skipped or failed, in which case
    // the round would have tested no kill.
    EXPECT_TRUE(WIFSIGNALED(status));
    std::set<std::string> committed;
    for (std::size_t at = printed.find("queued "); at != std::string::npos; at = printed.find("queued ", at + 1)) {
      // The number lies between the 7 characters of "queued " and the newline. For "queued 12"
      // found at 0 the newline is at 9, so 9 - 0 - 7 = 2 characters are taken.
      committed.insert("Level " + printed.substr(at + 7, printed.find('\n', at) - at - 7));
    }

    // A second start on the same data folder sends what the first left.
    {
      NetworkGameAnalytics next(std::make_shared<DeliveryWorker>(), TestChannel(certs.caFile));
      next.Initialize(TestSettings(roundData, server.url()));
      ASSERT_TRUE(WaitUntilEmpty(*next.outbox()));
      next.Shutdown();
    }
    std::map<std::string, int> arrived;
    const std::vector<nlohmann::json> events = ReceivedEvents(server);
    std::set<std::string> ids;
    for (std::size_t i = receivedBefore; i < events.size(); ++i) {
      ++arrived[events[i]["progression02"].get<std::string>()];
      // A batch sent again carries the same ids, so an id that is already in the set is a repeat
      // and not a new event.
      if (!ids.insert(events[i]["id"].get<std::string>()).second) ++duplicates;
    }
    EXPECT_GE(committed.size(), static_cast<std::size_t>(killAfter));
    // For a name that did not arrive, operator[] gives 0 and the check fails. Events that arrived
    // without having been printed are accepted: the kill can fall between the commit and the
    // print.
    for (const std::string& name : committed) EXPECT_GE(arrived[name], 1) << name << " was lost";
  }
  // At least once: a kill between the answer and the removal sends a batch again, with its ids.
  std::printf("SIGKILL rounds: %d, duplicates delivered: %d\n", KILL_POINTS, duplicates);
}

}  // namespace
}  // namespace clients::net
