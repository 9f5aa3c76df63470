// The game played headless against a collector of the test's own on 127.0.0.1.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <condition_variable>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

#include "app/autoplay.h"
#include "clients/game_analytics.h"
#include "clients/net/network_game_analytics.h"
#include "clients/net/outbox.h"
#include "clients/shutdown.h"
#include "clients/net/test_servers.h"
#include "support/temp_folder.h"

// Plays levels headless and compares the progression events that reach a local collector with what
// the run itself printed or logged. The fixture copies the assets, points the boot scene of the
// copy at the collector and holds the data folder where the outbox lives. The tests cover delivery
// in order, a collector that hangs, and a child process killed while it plays. The analytics
// instance is shared by the whole process, so the clients are shut down before an outbox file is
// opened for checking, and the instance is cleared between runs.
extern char** environ;

namespace {

using namespace std::chrono_literals;

class AutoplayCollectorTest : public ::testing::Test {
 protected:
  AutoplayCollectorTest() {
    clients::GameAnalytics::SetInstance(nullptr);
    std::filesystem::copy(EMBER_ASSETS_DIR, assets, std::filesystem::copy_options::recursive);
  }
  // Runs even when an ASSERT leaves the test early. The body comes before the members are
  // destroyed, so the clients stop while the data folder is still there.
  ~AutoplayCollectorTest() override {
    clients::ShutdownClients();
    clients::GameAnalytics::SetInstance(nullptr);
  }

  // The boot scene's manager told where the collector is (test values, no real key).
  void PointBootSceneAt(const std::string& url) {
    const std::filesystem::path boot = assets / "scenes" / "Boot.json";
    // The temporary input stream is closed when this statement ends, before the same file is
    // opened for writing below.
    nlohmann::json scene = nlohmann::json::parse(std::ifstream(boot));
    for (auto& object : scene["objects"]) {
      if (!object.contains("components")) continue;  // a grouping object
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
    // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value; the
    // printed text is still returned after a failed run. The analytics instance outlives the run,
    // so the caller has to shut it down.
    EXPECT_EQ(emberchef::RunAutoplay(settings, out), emberchef::AUTOPLAY_DONE);
    // A stream opened for update must be repositioned between writing and reading.
    std::rewind(out);
    std::string printed;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) printed.append(buffer, n);
    std::fclose(out);
    return printed;
  }

  // Declared first because both paths below are built from it.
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
    // The level number comes from this counter, not from the line, and moves on only after a
    // success. Lines of success, failure, success give Start 1, Complete 1, Start 2, Fail 2, Start
    // 2, Complete 2.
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
  // As the game's exit does: the last batch goes within the bound, generous for a loaded machine.
  clients::ShutdownClients(20s);

  const std::vector<std::string> expected = ExpectedEvents(printed);
  // Three levels give at least a start and an end each. The check also keeps two empty lists from
  // comparing equal below.
  ASSERT_GE(expected.size(), 6u) << printed;
  std::vector<std::string> received;
  // One request may carry several events, so the batches are flattened in the order they arrived.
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
  // Started after the play, so only the shutdown is timed.
  const auto start = std::chrono::steady_clock::now();
  clients::ShutdownClients();
  // A correctness bound, far below the request's time-out and generous for a loaded machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  clients::GameAnalytics::SetInstance(nullptr);
  EXPECT_EQ(clients::net::Outbox(data / clients::net::NetworkGameAnalytics::OUTBOX_FILE, "Check").size(),
            ExpectedEvents(printed).size());
}

// The networked client, saying on stderr which event it has queued once the call returned.
class SayingWhatIsQueued : public clients::GameAnalytics {
 public:
  void Initialize(const Settings& settings) override { client_->Initialize(settings); }
  bool isInitialized() const override { return client_->isInitialized(); }
  void AddProgressionEvent(clients::ProgressionStatus status, std::string_view progression01,
                           std::string_view progression02) override {
    // The event is queued before the line is written, so a line the parent has read stands for an
    // event already in the outbox. A kill between the two leaves an event without a line, never
    // the reverse.
    client_->AddProgressionEvent(status, progression01, progression02);
    // The views need not end in a null, so their lengths are passed. The parent searches for this
    // exact prefix and splits the rest at its first space, so the format must change in both
    // places.
    std::fprintf(stderr, "GameAnalytics: progression %s %.*s:%.*s\n", std::string(clients::ToString(status)).c_str(),
                 static_cast<int>(progression01.size()), progression01.data(), static_cast<int>(progression02.size()),
                 progression02.data());
  }
  void OnPlatformEvents(engine::World& world) override { client_->OnPlatformEvents(world); }
  void Shutdown() override { client_->Shutdown(); }

 private:
  std::shared_ptr<clients::net::NetworkGameAnalytics> client_ = std::make_shared<clients::net::NetworkGameAnalytics>();
};

// The child side of the SIGKILL test: plays many levels until it is killed.
TEST(AutoplayKillTarget, PlayUntilKilled) {
  const char* assets = std::getenv("EMBER_AUTOPLAY_KILL_ASSETS");
  if (assets == nullptr) GTEST_SKIP() << "started only by the SIGKILL test";
  clients::GameAnalytics::SetInstance(std::make_shared<SayingWhatIsQueued>());
  emberchef::AutoplaySettings settings;
  // Far more than needed: the parent waits for at most 14 events, and a level gives at least two.
  settings.levels = 200;
  settings.dataDir = std::getenv("EMBER_AUTOPLAY_KILL_DATA");
  settings.assetsDir = assets;
  std::FILE* out = std::fopen("/dev/null", "w");
  emberchef::RunAutoplay(settings, out);
  std::fclose(out);
  std::this_thread::sleep_for(10s);  // the parent kills long before
}

// Each round starts this same executable as a child that runs only the kill target, kills it after
// a random number of logged events, then plays one level on the same data folder. The events the
// child logged must all have reached the collector, either before the kill or from the next start.
TEST_F(AutoplayCollectorTest, AKilledRunLosesNoEventItQueued) {
  test_support::TestServer collector(nullptr);
  PointBootSceneAt(collector.url("/collect"));
  std::mt19937 random(std::random_device{}());
  constexpr int KILL_POINTS = 3;
  for (int round = 0; round < KILL_POINTS; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::filesystem::path roundData = folder.path() / ("killed-" + std::to_string(round));
    // The collector serves all the rounds, so requests from earlier ones are skipped by index.
    const std::size_t requestsBefore = collector.received().size();
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    env.push_back("EMBER_AUTOPLAY_KILL_ASSETS=" + assets.string());
    env.push_back("EMBER_AUTOPLAY_KILL_DATA=" + roundData.string());
    std::vector<char*> envp;
    // The pointers are taken only after the last push_back, since a growing vector may move its
    // strings and leave earlier pointers dangling.
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=AutoplayKillTarget.PlayUntilKilled";
    char* argv[] = {self.data(), filter.data(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, self.c_str(), &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its own write end, or the reader would never see the end of the pipe
    // and join would hang.
    close(err[1]);
    // Killed after a random number of queued events (and a few milliseconds more, to land
    // inside a send now and then), whatever speed this build runs at; bounded in time.
    std::string logged;
    std::mutex loggedMutex;
    std::condition_variable grew;
    bool ended = false;
    // Draining the pipe all the time keeps the child from blocking on a full one and lets the wait
    // below follow the count.
    std::thread reader([&] {
      char buffer[4096];
      for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) > 0;) {
        std::lock_guard lock(loggedMutex);
        logged.append(buffer, static_cast<std::size_t>(n));
        grew.notify_all();
      }
      std::lock_guard lock(loggedMutex);
      // Set at the end of the pipe, so a child that dies early ends the wait at once instead of
      // after 30 seconds.
      ended = true;
      grew.notify_all();
    });
    const int killAfter = std::uniform_int_distribution<int>(1, 14)(random);
    {
      std::unique_lock lock(loggedMutex);
      // The whole log is counted again on each wake, because a marker can be split across two
      // reads. On a time-out the kill goes ahead anyway.
      grew.wait_for(lock, 30s, [&] {
        int queuedSoFar = 0;
        for (std::size_t at = logged.find("GameAnalytics: progression "); at != std::string::npos;
             at = logged.find("GameAnalytics: progression ", at + 1)) {
          ++queuedSoFar;
        }
        return ended || queuedSoFar >= killAfter;
      });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 15)(random)));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    // Joined after the child is gone, which closes the last write end. From here the log is
    // complete and can be read without the lock.
    reader.join();
    close(err[0]);
    // Fails if the child ended by itself before the signal came.
    EXPECT_TRUE(WIFSIGNALED(status));

    // Each event the killed run logged was committed before the line was written.
    std::map<std::string, int> queued;
    const std::map<std::string, std::string> statusNames = {{"start", "Start"}, {"complete", "Complete"}, {"fail", "Fail"}};
    std::istringstream lines(logged);
    for (std::string line; std::getline(lines, line);) {
      const std::string marker = "GameAnalytics: progression ";
      const std::size_t at = line.find(marker);
      if (at == std::string::npos) continue;
      const std::string rest = line.substr(at + marker.size());  // "start World01:Level 1"
      const std::size_t space = rest.find(' ');
      // "start World01:Level 1" becomes "Start:World01:Level 1", the form of the collector's
      // event_id. Counting matters because a level played again after a failure repeats its name.
      ++queued[statusNames.at(rest.substr(0, space)) + ":" + rest.substr(space + 1)];
    }

    // The next start on the same data folder sends what the killed one left.
    data = roundData;
    Play(1);
    // Read before the instance is cleared below; the cast throws if the run installed another kind
    // of client.
    const std::string nextSession =
        dynamic_cast<clients::net::NetworkGameAnalytics&>(clients::GameAnalytics::Instance()).sessionId();
    clients::ShutdownClients(20s);  // what the killed run left goes, however loaded the machine
    clients::GameAnalytics::SetInstance(nullptr);
    std::map<std::string, int> arrived;
    const auto received = collector.received();
    for (std::size_t i = requestsBefore; i < received.size(); ++i) {
      for (const auto& event : nlohmann::json::parse(received[i].body)) {
        // Leaves out the new run's own events, so what remains was queued by the killed one.
        if (event["session_id"] != nextSession) ++arrived[event["event_id"].get<std::string>()];
      }
    }
    int total = 0;
    for (const auto& [name, count] : queued) {
      // More arrivals than lines are allowed, since an event may have been queued just before its
      // line could be written. A name that never arrived reads as 0 and fails.
      EXPECT_GE(arrived[name], count) << name << " was lost";
      total += count;
    }
    // With nothing logged the loop above would check nothing and pass.
    EXPECT_GT(total, 0) << "the kill came before the first level started";
    std::printf("round %d: killed after %d queued events (asked for %d), all delivered\n", round, total, killAfter);
    EXPECT_EQ(clients::net::Outbox(roundData / clients::net::NetworkGameAnalytics::OUTBOX_FILE, "Check").size(), 0u);
  }
}

}  // namespace
