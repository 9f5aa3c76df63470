/*
 * Replaces the attribution and social clients with recorders, so tests can check what the services
 * ask for without a network. Calls that change or request something add a line to `calls`, while
 * state queries just return what the test has set. The social client also queues callbacks, and
 * the test later releases them through the Finish methods or Answer, oldest first. Those methods
 * take a callback out of its queue before running it, so the callback may start a new request of
 * the same kind.
 */
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "clients/attribution_client.h"
#include "clients/social_client.h"

namespace test_support {

// Writes down every call as one line ("Start", "TrackEvent abc revenue 1.5 EUR tx t1") and
// keeps the configurations and events; installed as the process-wide client for its lifetime.
class RecordingAttributionClient : public clients::AttributionClient {
 public:
  std::vector<std::string> calls;
  std::vector<clients::AdjustConfig> starts;
  std::vector<clients::AdjustEvent> events;

  // Replaces whichever client was installed before. Nothing here restores it, so the test has to
  // clear the instance when it is done.
  static std::shared_ptr<RecordingAttributionClient> Install() {
    auto client = std::make_shared<RecordingAttributionClient>();
    clients::AttributionClient::SetInstance(client);
    return client;
  }

  void Start(const clients::AdjustConfig& config) override {
    calls.push_back("Start");
    starts.push_back(config);
  }
  void TrackEvent(const clients::AdjustEvent& event) override {
    std::string line = "TrackEvent " + event.eventToken;
    // std::to_string writes six decimals, so 1.5 EUR is recorded as "revenue 1.500000 EUR". The
    // currency appears only together with a revenue.
    if (event.revenue) line += " revenue " + std::to_string(*event.revenue) + " " + event.currency;
    if (!event.transactionId.empty()) line += " tx " + event.transactionId;
    calls.push_back(line);
    events.push_back(event);
  }
  void OnPause() override { calls.push_back("OnPause"); }
  void OnResume() override { calls.push_back("OnResume"); }
};

// A social client whose state the test sets and whose answers the test gives: every call is
// written down as one line, and the callbacks wait until the test runs them.
class RecordingSocialClient : public clients::SocialClient {
 public:
  std::vector<std::string> calls;
  // Stays false after Init is called, until FinishInit runs.
  bool initialized = false;
  // What Init leaves behind once its callback is run.
  bool initializesOnInit = true;
  bool loggedIn = false;
  // Handed out by CurrentAccessToken only while loggedIn is true; setting it alone does not log
  // anyone in.
  clients::AccessTokenInfo token;
  // Set by the test to imitate a device login in progress; FinishLogin clears it.
  std::optional<clients::DeviceLoginPrompt> prompt;
  std::vector<clients::SocialAppSettings> inits;

  // New entries go to the back, so the front is the oldest.
  std::vector<InitDelegate> pendingInits;
  std::vector<std::function<void(const clients::LoginResult&)>> pendingLogins;
  std::vector<std::pair<std::string, std::function<void(const clients::GraphResult&)>>> pendingGraph;
  std::vector<std::function<void(const clients::ShareResult&)>> pendingShares;
  struct AppEvent {
    std::string name;
    std::optional<float> valueToSum;
    AppEventParameters parameters;
  };
  std::vector<AppEvent> appEvents;

  static std::shared_ptr<RecordingSocialClient> Install() {
    auto client = std::make_shared<RecordingSocialClient>();
    clients::SocialClient::SetInstance(client);
    return client;
  }

  bool IsInitialized() const override { return initialized; }
  void Init(const clients::SocialAppSettings& settings, InitDelegate onInitComplete, HideDelegate,
            std::optional<std::string> authResponse) override {
    // Of a stored login only its presence is recorded, not its content. The hide callback is
    // dropped.
    calls.push_back(authResponse ? "Init with a stored login" : "Init");
    inits.push_back(settings);
    pendingInits.push_back(std::move(onInitComplete));
  }
  void ActivateApp() override { calls.push_back("ActivateApp"); }
  bool IsLoggedIn() const override { return loggedIn; }
  void LogInWithReadPermissions(const std::vector<std::string>& permissions,
                                std::function<void(const clients::LoginResult&)> callback) override {
    std::string line = "LogInWithReadPermissions";
    // A space comes before the first permission and commas between the rest:
    // "LogInWithReadPermissions public_profile,email".
    for (std::size_t i = 0; i < permissions.size(); ++i) line += (i ? "," : " ") + permissions[i];
    calls.push_back(line);
    pendingLogins.push_back(std::move(callback));
  }
  std::optional<clients::AccessTokenInfo> CurrentAccessToken() const override {
    return loggedIn ? std::optional(token) : std::nullopt;
  }
  std::optional<clients::DeviceLoginPrompt> PendingDeviceLogin() const override { return prompt; }
  void API(const std::string& query, clients::HttpMethod method,
           std::function<void(const clients::GraphResult&)> callback) override {
    calls.push_back(std::string(method == clients::HttpMethod::GET ? "GET " : "not GET ") + query);
    pendingGraph.emplace_back(query, std::move(callback));
  }
  void ShareLink(const std::string& contentURL, const std::string& contentTitle,
                 const std::string& contentDescription, const std::string& photoURL,
                 std::function<void(const clients::ShareResult&)> callback) override {
    calls.push_back("ShareLink " + contentURL + " [" + contentTitle + "][" + contentDescription + "][" + photoURL +
                    "]");
    pendingShares.push_back(std::move(callback));
  }
  void LogAppEvent(const std::string& logEvent, std::optional<float> valueToSum,
                   const AppEventParameters& parameters) override {
    calls.push_back("LogAppEvent " + logEvent);
    appEvents.push_back({logEvent, valueToSum, parameters});
  }

  // Finishes the oldest Init: the client is initialised then unless initializesOnInit is off.
  void FinishInit() {
    // Set before the callback runs, so the callback already sees the final state.
    initialized = initializesOnInit;
    // Needs a pending Init, as front() on an empty vector is undefined. FinishLogin and
    // FinishShare have the same precondition.
    InitDelegate callback = std::move(pendingInits.front());
    pendingInits.erase(pendingInits.begin());
    // An Init without a callback is accepted; the other queues call theirs unchecked.
    if (callback) callback();
  }
  // The login state changes and the prompt disappears before the callback runs. State and result
  // are independent, so a test must pass a pair that fits together.
  void FinishLogin(bool asLoggedIn, clients::LoginResult result = {}) {
    loggedIn = asLoggedIn;
    prompt.reset();
    auto callback = std::move(pendingLogins.front());
    pendingLogins.erase(pendingLogins.begin());
    callback(result);
  }
  // Answers the oldest request for `query`.
  void Answer(const std::string& query, const clients::GraphResult& result) {
    for (auto it = pendingGraph.begin(); it != pendingGraph.end(); ++it) {
      // The query must match exactly. Of two requests with the same query, the earlier one is
      // answered and the later one stays pending.
      if (it->first != query) continue;
      // Moved out first, because erase invalidates the iterator and the callback may add to the
      // list.
      auto callback = std::move(it->second);
      pendingGraph.erase(it);
      callback(result);
      return;
    }
    // Answering a request that was not made stops the test instead of passing unnoticed.
    throw std::runtime_error("no pending Graph request " + query);
  }
  void FinishShare(const clients::ShareResult& result) {
    auto callback = std::move(pendingShares.front());
    pendingShares.erase(pendingShares.begin());
    callback(result);
  }
};

}  // namespace test_support
