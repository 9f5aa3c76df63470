#include "clients/game_analytics.h"

#include <utility>

#include "clients/local_game_analytics.h"

namespace clients {
namespace {
std::shared_ptr<GameAnalytics>& Installed() {
  static std::shared_ptr<GameAnalytics> client;
  return client;
}
}  // namespace

std::string_view ToString(ProgressionStatus status) {
  switch (status) {
    case ProgressionStatus::Start: return "start";
    case ProgressionStatus::Complete: return "complete";
    case ProgressionStatus::Fail: return "fail";
  }
  return "unknown";
}

GameAnalytics& GameAnalytics::Instance() {
  std::shared_ptr<GameAnalytics>& client = Installed();
  if (!client) client = std::make_shared<LocalGameAnalytics>();
  return *client;
}

void GameAnalytics::SetInstance(std::shared_ptr<GameAnalytics> client) { Installed() = std::move(client); }

}  // namespace clients
