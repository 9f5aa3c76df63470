// What a start leaves in the data folder: private to its owner whatever the umask, and never
// written through a link.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>

#include "clients/net/network_game_analytics.h"
#include "clients/service_clients.h"
#include "engine/log.h"
#include "engine/preferences.h"
#include "engine/world.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Runs `body` in a child (the umask is the whole process's); what it returns, empty when it
// passed. No thread crosses the fork: the body makes its own.
std::string InChild(const std::function<std::string()>& body) {
  int channel[2];
  if (::pipe(channel) != 0) return "pipe failed";
  const pid_t child = ::fork();
  if (child < 0) return "fork failed";
  if (child == 0) {
    ::close(channel[0]);
    const std::string result = body();
    if (::write(channel[1], result.data(), result.size()) < 0) ::_exit(2);
    ::_exit(0);
  }
  ::close(channel[1]);
  std::string result;
  char buffer[4096];
  for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;) result.append(buffer, static_cast<std::size_t>(n));
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the child did not end normally";
  return result;
}

std::string Mode(const fs::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return "missing";
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(status.st_mode & 07777));
  return text;
}

// Every entry of the folder (and the folder) whose mode is not the owner's alone.
std::string WiderThanTheOwner(const fs::path& folder) {
  std::string wide;
  auto check = [&](const fs::path& path) {
    const std::string mode = Mode(path);
    if (mode == "missing") return;  // removed between the listing and the look (SQLite's log at close)
    const std::string wanted = fs::is_directory(fs::symlink_status(path)) ? "0700" : "0600";
    if (mode != wanted) wide += path.filename().string() + " is " + mode + "; ";
  };
  check(folder);
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!fs::is_symlink(entry.symlink_status())) check(entry.path());
  }
  return wide;
}

// A start: the world opens the store and saves, the service clients make their ids and outboxes
// in services/, the analytics client makes its user id and outbox and queues an event.
struct Start {
  explicit Start(const fs::path& data) : world(engine::WorldSettings{std::string(EMBER_TEST_FIXTURES) + "/empty", data}) {
    world.preferences().SetInt("currentLevelNumber", 2);
    try {
      world.preferences().Save();
    } catch (const engine::PreferencesError&) {
      // A store that says NOT SAVED: the link case.
    }
    clients::GameAnalytics::Settings settings;
    settings.dataFolder = data;
    analytics.Initialize(settings);
    analytics.AddProgressionEvent(clients::ProgressionStatus::Start, "World01", "Level 1");
  }
  ~Start() { analytics.Shutdown(); }
  engine::World world;
  clients::ServiceClients services{world};  // the attribution and social clients, in services/
  clients::net::NetworkGameAnalytics analytics{std::make_shared<clients::net::DeliveryWorker>()};
};

TEST(PrivateDataFolder, EveryFileAndFolderIsTheOwnersAloneWhateverTheUmask) {
  for (const mode_t umask : {mode_t{0000}, mode_t{0022}}) {
    SCOPED_TRACE("umask " + std::to_string(umask));
    test_support::TempFolder folder;
    const fs::path data = folder.path() / "data";
    // Left by an older build: wide, to be narrowed.
    fs::create_directories(data);
    ::chmod(data.c_str(), 0755);
    std::ofstream(data / clients::net::NetworkGameAnalytics::USER_ID_FILE) << "not an id\n";
    ::chmod((data / clients::net::NetworkGameAnalytics::USER_ID_FILE).c_str(), 0666);

    const std::string outcome = InChild([&]() -> std::string {
      ::umask(umask);
      std::string wide;
      {
        Start start(data);
        if (!fs::exists(data / "preferences.db-wal")) return "no log beside the store while it is open";
        wide = WiderThanTheOwner(data);
      }
      if (!wide.empty()) return "while open: " + wide;
      wide = WiderThanTheOwner(data);
      if (!wide.empty()) return "after the exit: " + wide;
      if (fs::exists(data / (std::string(clients::net::NetworkGameAnalytics::USER_ID_FILE) + ".partial"))) {
        return "a partial id file was left";
      }
      return {};
    });
    EXPECT_EQ(outcome, "");
  }
}

// Links in the data folder, one dangling and one to a file elsewhere: neither target is
// written, and each store says why it does not use the file.
TEST(PrivateDataFolder, ALinkInTheDataFolderIsNeverFollowedForWriting) {
  test_support::TempFolder folder;
  const fs::path data = folder.path() / "data";
  fs::create_directories(data);
  const fs::path elsewhere = folder.path() / "elsewhere.db";
  const fs::path existing = folder.path() / "existing.db";
  std::ofstream(existing) << "";
  fs::create_symlink(elsewhere, data / clients::net::NetworkGameAnalytics::OUTBOX_FILE);
  fs::create_symlink(existing, data / "preferences.db");

  engine::LogCapture log;
  {
    Start start(data);
    EXPECT_FALSE(start.analytics.outbox()->durable());
    EXPECT_FALSE(start.world.preferences().persistent());
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(elsewhere)));
  EXPECT_EQ(fs::file_size(existing), 0u);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "never written through a link"));
}

}  // namespace
