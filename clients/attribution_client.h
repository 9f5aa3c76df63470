#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace clients {

// How much the attribution client writes to the log; suppress silences it.
enum class AdjustLogLevel : std::int32_t {
  VERBOSE = 1,
  DEBUG = 2,
  INFO = 3,
  WARN = 4,
  ERROR = 5,
  ASSERT = 6,
  SUPPRESS = 7,
};

// Which of the service's environments events are counted in.
enum class AdjustEnvironment : std::int32_t { SANDBOX = 0, PRODUCTION = 1 };

// "sandbox" or "production", as the service spells them.
const char* ToString(AdjustEnvironment environment);

// What a start is made with. The three constructor values are required; the rest are set
// one by one before the start.
struct AdjustConfig {
  AdjustConfig(std::string appToken, AdjustEnvironment environment, bool allowSuppressLogLevel)
      : appToken(std::move(appToken)), environment(environment), allowSuppressLogLevel(allowSuppressLogLevel) {}

  std::string appToken;
  AdjustEnvironment environment;
  // Without it a suppress log level falls back to info.
  bool allowSuppressLogLevel;
  AdjustLogLevel logLevel = AdjustLogLevel::INFO;
  bool sendInBackground = false;
  bool eventBuffering = false;
  bool launchDeferredDeeplink = true;
  // Seconds after the start before the first send; events tracked meanwhile wait.
  double delayStart = 0;
  // The service's address; empty: the client's own (tests and local collectors set one).
  std::string serverAddress;
};

// One event to track: its token, and optionally revenue in a currency and a transaction id
// that makes a repeated purchase count once.
struct AdjustEvent {
  explicit AdjustEvent(std::string eventToken) : eventToken(std::move(eventToken)) {}
  void SetRevenue(double amount, std::string currencyCode) {
    revenue = amount;
    currency = std::move(currencyCode);
  }
  void SetTransactionId(std::string id) { transactionId = std::move(id); }

  std::string eventToken;
  std::optional<double> revenue;
  std::string currency;
  std::string transactionId;
};

// The attribution service's client: started with a configuration, then told about events and
// about the application going to the background and back. Main thread only.
class AttributionClient {
 public:
  virtual ~AttributionClient() = default;

  virtual void Start(const AdjustConfig& config) = 0;
  virtual void TrackEvent(const AdjustEvent& event) = 0;
  virtual void OnPause() = 0;
  virtual void OnResume() = 0;

  // The process-wide client: the one set last, else one that sends nothing and says once
  // what is missing.
  static AttributionClient& Instance();
  // Replaces the process-wide client (tests, the networked client); null restores the default.
  static void SetInstance(std::shared_ptr<AttributionClient> client);
};

}  // namespace clients
