/*
 * Writes analytics events to the log and, as JSON lines, to a file in the data folder. Initialize
 * prepares the file and opens a stream that stays open; both event kinds then go through Append,
 * the one place that writes. A file failure is reported once, and events still reach the log.
 */
#include "clients/local_game_analytics.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <system_error>

#include "engine/log.h"
#include "engine/private_files.h"

namespace clients {

void LocalGameAnalytics::Initialize(const Settings& settings) {
  // Opening a stream that is already open fails, so a second Initialize has to close it first.
  out_.close();
  writeFailureLogged_ = false;
  file_ = settings.dataFolder / FILE_NAME;
  std::error_code error;
  std::filesystem::create_directories(settings.dataFolder, error);
  // Created before the stream opens it, as the stream would make a new file with default
  // permissions.
  if (engine::Result<void> made = engine::CreatePrivateFile(file_); !made) {
    engine::Log::Error("GameAnalytics: " + made.error() + "; events are only logged");
    // Append finds the stream closed and would otherwise report the same failure again.
    writeFailureLogged_ = true;
  } else {
    out_.open(file_, std::ios::app | std::ios::binary);
  }
  initialized_ = true;
  engine::Log::Info("GameAnalytics: initialised; events are written to " + file_.string());
  Append(nlohmann::json{{"event", "initialize"}}.dump());
}

void LocalGameAnalytics::AddProgressionEvent(ProgressionStatus status, std::string_view progression01,
                                             std::string_view progression02) {
  const std::string summary = std::string(ToString(status)) + " " + std::string(progression01) + ":" +
                              std::string(progression02);
  if (!initialized_) {
    engine::Log::Warning("GameAnalytics: progression event " + summary +
                         " before Initialize; dropped (the boot scene initialises the client)");
    return;
  }
  engine::Log::Info("GameAnalytics: progression " + summary);
  nlohmann::json line = {{"event", "progression"},
                         {"status", ToString(status)},
                         {"progression01", progression01},
                         {"progression02", progression02}};
  // Texts that are not UTF-8 are written with replacement characters rather than refused.
  Append(line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void LocalGameAnalytics::Append(const std::string& line) {
  if (out_.is_open()) {
    out_ << line << '\n';
    // Flushing now makes a failed write show in the check below, and leaves the line in the file
    // if the process dies later.
    out_.flush();
  }
  if (!out_.is_open() || !out_) {
    if (!writeFailureLogged_) {
      engine::Log::Error("GameAnalytics: cannot append to " + file_.string() +
                         "; events are only logged from now on");
      writeFailureLogged_ = true;
    }
    // A stream keeps its error state and would refuse later lines; cleared, it tries again with
    // the next event.
    out_.clear();
  }
}

}  // namespace clients
