#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace engine {
class World;
}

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
    // The collector the networked client sends to, from scene data (the boot scene's manager);
    // none ships with the game. The events endpoint is <collectorUrl>/<gameKey>/events; each
    // batch is signed with secretKey.
    std::string collectorUrl;
    std::string gameKey;
    std::string secretKey;
    // Sent with every event.
    std::string buildVersion = "0.1";

    bool anyCollectorSetting() const { return !collectorUrl.empty() || !gameKey.empty() || !secretKey.empty(); }
  };

  virtual ~GameAnalytics() = default;

  virtual void Initialize(const Settings& settings) = 0;
  virtual bool isInitialized() const = 0;
  // Before Initialize an event is dropped with a warning in the log.
  virtual void AddProgressionEvent(ProgressionStatus status, std::string_view progression01,
                                   std::string_view progression02) = 0;

  // Main thread, once a frame in the platform-events phase (the networked client takes its
  // results and the pause state here); Start arranges it.
  virtual void OnPlatformEvents(engine::World& /*world*/) {}
  // At exit, once the worker has flushed every client: the client lets go of its channel;
  // what is unsent stays for the next start.
  virtual void Shutdown() {}

  // The process-wide client the game uses: the one set last, else a LocalGameAnalytics.
  static GameAnalytics& Instance();
  // The boot scene's start of analytics: when no client was set and the settings name a
  // collector, installs the networked client (in builds that have one), otherwise keeps the
  // local one and says why once; then initialises the client and has `world` pump it.
  static GameAnalytics& Start(const Settings& settings, engine::World& world);
  // Replaces the process-wide client (tests, the networked client); null restores the local one.
  static void SetInstance(std::shared_ptr<GameAnalytics> client);
};

}  // namespace clients
