// The exit of every networked client at once, through the process's shared worker.
#include "clients/shutdown.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "clients/attribution_client.h"
#include "clients/game_analytics.h"
#include "clients/net/network_game_analytics.h"
#include "clients/net/networked_attribution_client.h"
#include "clients/net/networked_social_client.h"
#include "clients/social_client.h"
#include "support/temp_folder.h"
#include "test_servers.h"

namespace clients::net {
namespace {

using namespace std::chrono_literals;
using test_support::ServerBehaviour;
using test_support::TestCertificates;
using test_support::TestServer;

// Whether a thread of this process has that name.
bool ThreadRuns(const char* threadName) {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string name;
    std::getline(std::ifstream(task.path() / "comm"), name);
    if (name == threadName) return true;
  }
  return false;
}
bool WorkerThreadRuns() { return ThreadRuns(DeliveryWorker::THREAD_NAME); }

std::size_t EventsIn(const TestServer& server) {
  std::size_t count = 0;
  for (const auto& request : server.received()) {
    nlohmann::json batch = nlohmann::json::parse(request.body, nullptr, false);
    if (batch.is_array()) count += batch.size();
  }
  return count;
}

// The three networked clients of a game, on the shared worker, each sending to its own server.
class ShutdownClientsTest : public ::testing::Test {
 protected:
  ~ShutdownClientsTest() override { ShutdownClients(); }

  void MakeClients(const std::string& collector, const std::string& attributionServer, const std::string& graph) {
    ChannelSettings channel;
    channel.batchDelay = 3s;  // as the game's: the exit sends what waits for its batch
    channel.transport.extraCaFile = certs.caFile;
    auto analytics = std::make_shared<NetworkGameAnalytics>(DeliveryWorker::Shared(), channel);
    GameAnalytics::Settings settings;
    settings.dataFolder = data;
    settings.collectorUrl = collector;
    settings.gameKey = "shutdown-test-game";
    settings.secretKey = "shutdown-test-secret";
    GameAnalytics::SetInstance(analytics);
    analytics->Initialize(settings);
    analytics_ = analytics;

    NetworkedAttributionSettings attributionSettings;
    attributionSettings.dataFolder = data / "services";
    attributionSettings.serverAddress = attributionServer;
    attributionSettings.transport.extraCaFile = certs.caFile;
    attribution_ = NetworkedAttributionClient::Create(attributionSettings);
    AttributionClient::SetInstance(attribution_);
    attribution_->Start(AdjustConfig("shutdown-test-token", AdjustEnvironment::SANDBOX, false));

    NetworkedSocialSettings socialSettings;
    socialSettings.dataFolder = data / "services";
    socialSettings.transport.extraCaFile = certs.caFile;
    social_ = NetworkedSocialClient::Create(socialSettings);
    SocialClient::SetInstance(social_);
    social_->Init({"551234", "shutdown-test-client-token", graph, ""}, nullptr, nullptr, std::nullopt);
  }
  // What the next start finds queued, per client.
  std::size_t LeftFor(const char* file) const { return Outbox(file, "Check").size(); }

  test_support::TempFolder folder{"ember-shutdown"};
  TestCertificates certs{folder.path()};
  std::filesystem::path data = folder.path() / "data";
  std::shared_ptr<NetworkGameAnalytics> analytics_;
  std::shared_ptr<NetworkedAttributionClient> attribution_;
  std::shared_ptr<NetworkedSocialClient> social_;
};

// A hung attribution server holds only its own events: the analytics keep arriving while its
// request hangs, and the exit still ends within its bound with the worker's thread gone.
TEST_F(ShutdownClientsTest, AHungServiceDelaysOnlyItsOwnEventsAndTheExitStaysWithinItsBound) {
  TestServer collector(&certs.localhost);
  TestServer hung(&certs.localhost);
  hung.SetBehaviour(ServerBehaviour::Hang);
  MakeClients(collector.url("/collect"), hung.url(""), hung.url(""));
  ASSERT_TRUE(hung.WaitForRequests(1));  // the attribution session, held
  constexpr int EVENTS = 300;
  for (int i = 0; i < EVENTS; ++i) analytics_->AddProgressionEvent(ProgressionStatus::Start, "World01", "Level 1");
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (EventsIn(collector) < EVENTS && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(EventsIn(collector), static_cast<std::size_t>(EVENTS));
  EXPECT_EQ(hung.requestCount(), 1) << "the attribution request is still held";
  social_->LogAppEvent("Level_Start", std::nullopt, {});
  analytics_ = nullptr;
  attribution_ = nullptr;
  social_ = nullptr;
  ASSERT_TRUE(WorkerThreadRuns());

  const auto start = std::chrono::steady_clock::now();
  ShutdownClients();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
  EXPECT_FALSE(WorkerThreadRuns());
  EXPECT_EQ(LeftFor((data / "services" / "attribution-outbox.db").c_str()), 1u);
}

// A clean exit against fast servers sends every client's last events; none wait for the next start.
TEST_F(ShutdownClientsTest, EveryClientsLastEventsLeaveAtACleanExit) {
  TestServer server(&certs.localhost);
  MakeClients(server.url("/collect"), server.url(""), server.url(""));
  analytics_->AddProgressionEvent(ProgressionStatus::Complete, "World01", "Level 1");
  attribution_->TrackEvent(AdjustEvent("level1done"));
  social_->LogAppEvent("Level_Complete", std::nullopt, {{"Level_Info", "1"}});
  analytics_ = nullptr;
  attribution_ = nullptr;
  social_ = nullptr;
  ShutdownClients(20s);  // generous for a loaded machine: the point is what is left
  EXPECT_FALSE(WorkerThreadRuns());
  EXPECT_EQ(LeftFor((data / NetworkGameAnalytics::OUTBOX_FILE).c_str()), 0u);
  EXPECT_EQ(LeftFor((data / "services" / "attribution-outbox.db").c_str()), 0u);
  EXPECT_EQ(LeftFor((data / "services" / "social-app-events.db").c_str()), 0u);
}

// The social client's jobs run on one thread of its own; a job held by a hung server ends, and
// the thread is joined, when the exit releases the client.
TEST_F(ShutdownClientsTest, TheSocialJobThreadEndsWithTheExitEvenWhenAJobHangs) {
  TestServer fast(&certs.localhost);
  TestServer hung(&certs.localhost);
  hung.SetBehaviour(ServerBehaviour::Hang);
  MakeClients(fast.url("/collect"), fast.url(""), hung.url(""));
  bool answered = false;
  social_->LogInWithReadPermissions({"public_profile"}, [&](const LoginResult&) { answered = true; });
  ASSERT_TRUE(hung.WaitForRequests(1));  // the device login's first request, held
  ASSERT_TRUE(ThreadRuns(NetworkedSocialClient::JOB_THREAD_NAME));
  social_ = nullptr;
  const auto start = std::chrono::steady_clock::now();
  ShutdownClients();
  // A correctness bound, far below the request's 30 s time-out and generous for a loaded machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  EXPECT_FALSE(ThreadRuns(NetworkedSocialClient::JOB_THREAD_NAME));
  EXPECT_FALSE(answered);
}

}  // namespace
}  // namespace clients::net
