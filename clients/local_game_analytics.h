#pragma once

#include <filesystem>
#include <fstream>

#include "clients/game_analytics.h"

namespace clients {

// Keeps events on this machine: each one is logged and appended as one JSON line to
// <dataFolder>/analytics-events.jsonl, so runs and tests can see what the game reported.
//   {"event":"initialize"}
//   {"event":"progression","status":"start","progression01":"World01","progression02":"Level 1"}
class LocalGameAnalytics : public GameAnalytics {
 public:
  static constexpr const char* FILE_NAME = "analytics-events.jsonl";

  // Re-initialising moves the log to the new folder.
  void Initialize(const Settings& settings) override;
  bool isInitialized() const override { return initialized_; }
  void AddProgressionEvent(ProgressionStatus status, std::string_view progression01,
                           std::string_view progression02) override;

  // Empty before Initialize.
  const std::filesystem::path& file() const { return file_; }

 private:
  void Append(const std::string& line);

  bool initialized_ = false;
  std::filesystem::path file_;
  std::ofstream out_;
  bool writeFailureLogged_ = false;
};

}  // namespace clients
