/*
 * Drives NetworkedAttributionClient against a local TestServer and checks the form posts it makes,
 * its duplicate filter and what survives a restart or a kill. Start queues a session and
 * TrackEvent queues an event; a DeliveryWorker posts them, and the tests keep calling
 * OnPlatformEvents, as frames would, while they wait. Clients made from the same fixture share one
 * data folder, so creating another stands for the next run. The kill test starts this program
 * again as a child, lets its first send hang, kills it and has a new client deliver the rest.
 */
#include "clients/net/networked_attribution_client.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>

#include "clients/net/form_encoding.h"
#include "engine/log.h"
#include "engine/world.h"
#include "support/temp_folder.h"
#include "test_servers.h"

using namespace clients;
using namespace clients::net;
using namespace std::chrono_literals;
using test_support::TestCertificates;
using test_support::TestServer;

extern char** environ;

namespace {

constexpr const char* APP_TOKEN = "apptoken4242";

// The members are built from top to bottom, and certs and world both read folder, so folder must
// stay above them. The log comes first and so spans the whole test, including several clients in a
// row.
class NetworkedAttributionClientTest : public ::testing::Test {
 protected:
  // The data folder is the same for every call within a test, whichever server is passed. That is
  // what lets a second client find the device id, transactions and events of the first.
  NetworkedAttributionSettings Settings(const TestServer& server) {
    NetworkedAttributionSettings settings;
    settings.dataFolder = folder.path() / "data";
    settings.serverAddress = server.url("");
    settings.transport.extraCaFile = certs.caFile;
    settings.transport.requestTimeout = 20s;  // incidental: generous for a loaded machine
    settings.retry = {5ms, 40ms};
    settings.worker = worker;
    return settings;
  }
  AdjustConfig Config(std::string token = APP_TOKEN) {
    AdjustConfig config(std::move(token), AdjustEnvironment::SANDBOX, false);
    config.logLevel = AdjustLogLevel::INFO;
    return config;
  }
  // The form fields of every request the server got, by path.
  static std::vector<std::pair<std::string, FormFields>> Forms(const TestServer& server) {
    std::vector<std::pair<std::string, FormFields>> out;
    for (const auto& request : server.received()) out.emplace_back(request.path, ParseForm(request.body));
    return out;
  }
  // Pumps the client's results as frames do until the server has `count` requests; bounded in
  // time, generously for a loaded machine.
  static bool WaitFor(TestServer& server, NetworkedAttributionClient& client, engine::World& world, int count) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (server.requestCount() < count && std::chrono::steady_clock::now() < deadline) {
      client.OnPlatformEvents(world);
      std::this_thread::sleep_for(5ms);
    }
    return server.requestCount() >= count;
  }

  int Count(std::string_view text) const {
    int count = 0;
    // Adds a bool as 0 or 1, so a line counts once however often it holds the text.
    for (const engine::LogLine& line : log.lines()) count += line.text.find(text) != std::string::npos;
    return count;
  }

  engine::LogCapture log;
  test_support::TempFolder folder{"ember-attribution"};
  TestCertificates certs{folder.path()};
  std::shared_ptr<DeliveryWorker> worker = std::make_shared<DeliveryWorker>();
  // A lambda called on the spot, because the settings must be filled in before the world's
  // constructor takes them.
  engine::World world{[this] {
    engine::WorldSettings s;
    s.assetsDir = std::string(EMBER_TEST_FIXTURES) + "/empty";
    s.dataDir = folder.path() / "world";
    return s;
  }()};
};

TEST_F(NetworkedAttributionClientTest, AStartSendsASessionAndEventsGoAsFormFields) {
  TestServer server(&certs.localhost);
  auto client = NetworkedAttributionClient::Create(Settings(server));
  AdjustEvent early("early1");  // tracked before the start: waits for it
  client->TrackEvent(early);
  client->Start(Config());
  AdjustEvent revenue("rev42");
  revenue.SetRevenue(0.99, "EUR");
  client->TrackEvent(revenue);
  // Three requests: the early event, the session and the revenue event.
  ASSERT_TRUE(WaitFor(server, *client, world, 3));

  auto forms = Forms(server);
  ASSERT_EQ(forms.size(), 3u);
  // The early event goes out before the session: the queue keeps the order of the calls, and
  // TrackEvent came before Start.
  EXPECT_EQ(forms[0].first, "/event");
  EXPECT_EQ(FormValue(forms[0].second, "event_token"), "early1");
  EXPECT_EQ(forms[1].first, "/session");
  EXPECT_EQ(forms[2].first, "/event");
  const FormFields& event = forms[2].second;
  EXPECT_EQ(FormValue(event, "app_token"), APP_TOKEN);
  EXPECT_EQ(FormValue(event, "event_token"), "rev42");
  EXPECT_EQ(FormValue(event, "s2s"), "1");
  EXPECT_EQ(FormValue(event, "web_uuid"), client->deviceId());
  EXPECT_EQ(FormValue(event, "environment"), "sandbox");
  EXPECT_EQ(FormValue(event, "revenue"), "0.99");
  EXPECT_EQ(FormValue(event, "currency"), "EUR");
  const long long created = std::stoll(FormValue(event, "created_at_unix"));
  // The field is in seconds, hence the division of the millisecond clock by 1000; 60 seconds of
  // margin cover a slow machine.
  EXPECT_NEAR(static_cast<double>(created), static_cast<double>(NowUnixMs() / 1000), 60);
  EXPECT_EQ(FormValue(forms[1].second, "event_token"), "");
  EXPECT_EQ(FormValue(forms[0].second, "revenue"), "");

  // The device id is the same in the next run.
  const std::string id = client->deviceId();
  // Ends the first run before the next client opens the same data folder.
  client.reset();
  EXPECT_EQ(NetworkedAttributionClient::Create(Settings(server))->deviceId(), id);
  for (const engine::LogLine& line : log.lines()) EXPECT_EQ(line.text.find(APP_TOKEN), std::string::npos) << line.text;
}

TEST_F(NetworkedAttributionClientTest, ARepeatedTransactionIdIsDroppedInThisRunAndTheNext) {
  TestServer server(&certs.localhost);
  {
    auto client = NetworkedAttributionClient::Create(Settings(server));
    client->Start(Config());
    AdjustEvent first("buy1");
    first.SetRevenue(1.5, "USD");
    first.SetTransactionId("order-1");
    client->TrackEvent(first);
    // The same event again, with the same transaction id, so it must be dropped and add no
    // request.
    client->TrackEvent(first);
    // Two requests, the session and one buy1. They have to arrive in this block, since the list
    // checked at the end expects them ahead of the second run's.
    ASSERT_TRUE(WaitFor(server, *client, world, 2));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning,
                             "AttributionClient: revenue event buy1 repeats a transaction already tracked; dropped"));
  }
  auto next = NetworkedAttributionClient::Create(Settings(server));
  next->Start(Config());
  AdjustEvent again("buy1");
  again.SetRevenue(1.5, "USD");
  again.SetTransactionId("order-1");
  next->TrackEvent(again);
  AdjustEvent other("buy2");
  // A new transaction id, so this one passes. Being tracked after the repeated buy1, it also marks
  // the end: had that repeat been queued, it would have arrived first and shown up in the list.
  other.SetTransactionId("order-2");
  next->TrackEvent(other);
  ASSERT_TRUE(WaitFor(server, *next, world, 4));
  std::vector<std::string> sent;
  for (const auto& [path, form] : Forms(server)) sent.push_back(path + " " + FormValue(form, "event_token"));
  // The session entries end in a space because they have no event token to put after it.
  EXPECT_EQ(sent, (std::vector<std::string>{"/session ", "/event buy1", "/session ", "/event buy2"}));
  // One warning from each run; the second shows that the transaction ids outlive the client.
  EXPECT_EQ(Count("repeats a transaction already tracked"), 2);
}

TEST_F(NetworkedAttributionClientTest, WithoutAnAppTokenNothingIsQueuedAndItIsSaidOnce) {
  TestServer server(&certs.localhost);
  auto client = NetworkedAttributionClient::Create(Settings(server));
  client->Start(Config(""));
  client->Start(Config(""));
  client->TrackEvent(AdjustEvent("ignored"));
  // Neither the two starts nor the event left anything in the queue, not even a session.
  EXPECT_EQ(client->outbox().size(), 0u);
  EXPECT_EQ(Count("no app token is set"), 1);
}

TEST_F(NetworkedAttributionClientTest, AServerDownForAWhileGetsEverythingOnceItIsBack) {
  TestServer server(&certs.localhost);
  server.Answer(503, "down");
  auto client = NetworkedAttributionClient::Create(Settings(server));
  client->Start(Config());
  for (int i = 0; i < 5; ++i) client->TrackEvent(AdjustEvent("e" + std::to_string(i)));
  // Six items are queued, a session and five events. Four requests that were answered 503 or are
  // about to be make sure that sends have failed before the server recovers.
  ASSERT_TRUE(WaitFor(server, *client, world, 4));
  server.Answer(200, "{}");
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  // Waits for the outbox and not for a request count, because the number of failed attempts
  // differs from run to run.
  while (client->outbox().size() > 0 && std::chrono::steady_clock::now() < deadline) {
    client->OnPlatformEvents(world);
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(client->outbox().size(), 0u);
  std::set<std::string> delivered;
  auto requests = server.received();
  // The last 6 answers were 200s: every event is among them once.
  for (std::size_t i = requests.size() - 6; i < requests.size(); ++i) {
    delivered.insert(requests[i].path + FormValue(ParseForm(requests[i].body), "event_token"));
  }
  EXPECT_EQ(delivered, (std::set<std::string>{"/session", "/evente0", "/evente1", "/evente2", "/evente3", "/evente4"}));

  // Every request carries its event's id, the same on each attempt: a server sees the repeats.
  std::map<std::string, std::set<std::string>> keys;
  for (const auto& request : requests) {
    ASSERT_FALSE(request.Header("Idempotency-Key").empty()) << request.path;
    // The path and token together name one event, such as "/evente0", and the set collects the ids
    // seen over all its attempts.
    keys[request.path + FormValue(ParseForm(request.body), "event_token")].insert(request.Header("Idempotency-Key"));
  }
  std::set<std::string> distinct;
  for (const auto& [event, ids] : keys) {
    EXPECT_EQ(ids.size(), 1u) << event << " carried different ids";
    distinct.insert(ids.begin(), ids.end());
  }
  // If two events shared an id, the merged set would be smaller than the number of events.
  EXPECT_EQ(distinct.size(), keys.size());
  // With no more requests than events there would have been no second attempt, and the check for
  // equal ids would have proved nothing.
  EXPECT_GT(requests.size(), keys.size()) << "no event was sent twice, so no repeat was seen";
}

// The child side: runs only when started by the test below. Tracks ten events, says so, and
// waits to be killed while the first send hangs.
TEST(NetworkedAttributionKillTarget, TrackAndWait) {
  // Unset in an ordinary run, where this test skips itself at once instead of sleeping for a
  // minute.
  const char* data = std::getenv("EMBER_ATTRIBUTION_KILL_DATA");
  if (data == nullptr) GTEST_SKIP() << "started only by the SIGKILL test";
  NetworkedAttributionSettings settings;
  settings.dataFolder = data;
  settings.serverAddress = std::getenv("EMBER_ATTRIBUTION_KILL_URL");
  settings.transport.extraCaFile = std::getenv("EMBER_ATTRIBUTION_KILL_CA");
  settings.worker = std::make_shared<DeliveryWorker>();
  auto client = NetworkedAttributionClient::Create(settings);
  client->Start(AdjustConfig(APP_TOKEN, AdjustEnvironment::SANDBOX, false));
  for (int i = 0; i < 10; ++i) client->TrackEvent(AdjustEvent("k" + std::to_string(i)));
  // Printed after the last TrackEvent has returned, so the parent knows that all ten events were
  // handed over before it kills. The flush is needed because stdout is a pipe and would otherwise
  // hold the text back.
  std::printf("tracked\n");
  std::fflush(stdout);
  std::this_thread::sleep_for(60s);  // the parent kills long before
}

TEST_F(NetworkedAttributionClientTest, AKillDuringSendsLosesNoEvent) {
  TestServer hung(&certs.localhost);
  hung.SetBehaviour(test_support::ServerBehaviour::Hang);
  // The parent takes only the paths and the address from these settings. It creates no client
  // until the child is dead, so the two do not use the data folder together.
  const NetworkedAttributionSettings settings = Settings(hung);
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  env.push_back("EMBER_ATTRIBUTION_KILL_DATA=" + settings.dataFolder.string());
  env.push_back("EMBER_ATTRIBUTION_KILL_URL=" + settings.serverAddress);
  env.push_back("EMBER_ATTRIBUTION_KILL_CA=" + certs.caFile.string());
  // Filled after env is complete, because a later push_back could move the strings these pointers
  // refer to.
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string filter = "--gtest_filter=NetworkedAttributionKillTarget.TrackAndWait";
  char* argv[] = {self.data(), filter.data(), nullptr};
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, self.c_str(), &actions, nullptr, argv, envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  // Bounded: the child says "tracked" (or ends), and its first send reaches the hung server.
  std::string printed;
  char buffer[512];
  // The text is searched before each read, so the loop does not block on the pipe once "tracked"
  // has come. If the child ends early, read returns 0 and the loop stops too.
  for (ssize_t n; printed.find("tracked") == std::string::npos && (n = ::read(out[0], buffer, sizeof buffer)) > 0;) {
    printed.append(buffer, static_cast<std::size_t>(n));
  }
  // Waits for the request only if the child got as far as "tracked". The result is kept and
  // asserted after the child has been killed and reaped, so that a failure does not leave it
  // running.
  const bool sending = printed.find("tracked") != std::string::npos && hung.WaitForRequests(1, 20000);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(out[0]);
  ASSERT_TRUE(sending) << printed;

  TestServer server(&certs.localhost);
  // Same data folder but another server: the events the child queued for the hung one are
  // delivered to the address of the new client.
  auto client = NetworkedAttributionClient::Create(Settings(server));
  client->Start(Config());
  // The child left a session and ten events, 11 in all, and the new start adds its own session,
  // which makes 12.
  ASSERT_TRUE(WaitFor(server, *client, world, 12));
  std::set<std::string> tokens;
  for (const auto& [path, form] : Forms(server)) tokens.insert(FormValue(form, "event_token"));
  // The two sessions add no k token to the set, so what is checked is that k0 to k9 all arrived.
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(tokens.count("k" + std::to_string(i))) << i;
}

}  // namespace
