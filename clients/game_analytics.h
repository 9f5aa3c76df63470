#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace clients {

enum class ProgressionStatus { Start, Complete, Fail };

// "start", "complete" or "fail".
std::string_view ToString(ProgressionStatus status);

// The game-analytics client the game talks to: initialised once, in the boot scene, then
// sent progression events ("World01", "Level 3") by the level scenes. Main thread only.
class GameAnalytics {
 public:
  struct Settings {
    // Where a client may keep what it has not sent yet (the local client writes its log here).
    std::filesystem::path dataFolder;
  };

  virtual ~GameAnalytics() = default;

  virtual void Initialize(const Settings& settings) = 0;
  virtual bool isInitialized() const = 0;
  // Before Initialize an event is dropped with a warning in the log.
  virtual void AddProgressionEvent(ProgressionStatus status, std::string_view progression01,
                                   std::string_view progression02) = 0;

  // The process-wide client the game uses: the one set last, else a LocalGameAnalytics.
  static GameAnalytics& Instance();
  // Replaces the process-wide client (tests, the networked client); null restores the local one.
  static void SetInstance(std::shared_ptr<GameAnalytics> client);
};

}  // namespace clients
