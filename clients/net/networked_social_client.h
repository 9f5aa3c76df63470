#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "clients/net/delivery_worker.h"
#include "clients/net/main_thread_inbox.h"
#include "clients/net/outbox.h"
#include "clients/social_client.h"

namespace engine {
class World;
}

namespace clients::net {

struct NetworkedSocialSettings {
  // Where the login, the anonymous id and the app-event outbox are kept.
  std::filesystem::path dataFolder;
  // The service's addresses, unless the app settings name others.
  std::string graphAddress = "https://graph.facebook.com/v19.0";
  std::string shareDialogAddress = "https://www.facebook.com/dialog/share";
  TransportSettings transport;
  RetryPolicy retry;
  // Opens an address in the person's browser; false when it could not. Default: xdg-open,
  // started without a shell.
  std::function<bool(const std::string& address)> openBrowser;
  // How long a share dialog may take before it counts as abandoned.
  std::chrono::milliseconds shareTimeout{10 * 60'000};
  // Null: the process's shared worker (app events).
  std::shared_ptr<DeliveryWorker> worker;
};

// The social network's client over its public HTTP interfaces. Login is the service's device
// login: the client asks for a code, PendingDeviceLogin shows it with the address to enter it at,
// and the client polls at the interval it was given until the person approves, declines or the
// code expires. The access token, its user id and its permissions are kept in a file of the
// client's own (0600), so a later start is logged in; an expired or revoked token logs out.
// Graph requests are GETs with the token, their JSON turned into entries and a picture (after
// the service's redirect) decoded. A share opens the service's share dialog in the browser with
// a redirect back to a one-shot listener on 127.0.0.1. App events go through a durable outbox
// with a persistent anonymous id and wait for initialisation (each request carries its events'
// ids in an Idempotency-Key header). Login, Graph requests and shares are jobs, run one at a
// time in order on one job thread of the client's own; each poll of a device login is a job of
// its own, queued again for after its interval, so Graph requests and shares go between the
// polls. Every callback runs on the main thread in the platform-events phase. The token is never
// written to a log.
class NetworkedSocialClient : public SocialClient,
                              public PlatformEventsListener,
                              public std::enable_shared_from_this<NetworkedSocialClient> {
 public:
  // The job thread's name (as the system lists threads).
  static constexpr const char* JOB_THREAD_NAME = "ember-social";
  // The service's error code of an expired or revoked token.
  static constexpr int EXPIRED_TOKEN_CODE = 190;

  static std::shared_ptr<NetworkedSocialClient> Create(NetworkedSocialSettings settings);
  ~NetworkedSocialClient() override;

  bool IsInitialized() const override { return initialized_; }
  void Init(const SocialAppSettings& settings, InitDelegate onInitComplete, HideDelegate onHideUnity,
            std::optional<std::string> authResponse) override;
  void ActivateApp() override;
  bool IsLoggedIn() const override { return login_.has_value(); }
  void LogInWithReadPermissions(const std::vector<std::string>& permissions,
                                std::function<void(const LoginResult&)> callback) override;
  std::optional<AccessTokenInfo> CurrentAccessToken() const override;
  std::optional<DeviceLoginPrompt> PendingDeviceLogin() const override { return prompt_; }
  void API(const std::string& query, HttpMethod method, std::function<void(const GraphResult&)> callback) override;
  void ShareLink(const std::string& contentURL, const std::string& contentTitle,
                 const std::string& contentDescription, const std::string& photoURL,
                 std::function<void(const ShareResult&)> callback) override;
  void LogAppEvent(const std::string& logEvent, std::optional<float> valueToSum,
                   const AppEventParameters& parameters) override;

  void AttachTo(engine::World& world);
  void OnPlatformEvents(engine::World& world) override;

  const std::string& anonymousId() const { return anonymousId_; }
  Outbox& appEventOutbox() { return *outbox_; }
  std::filesystem::path loginFile() const { return settings_.dataFolder / "social-login.json"; }

 private:
  struct Login {
    std::string accessToken;
    std::string userId;
    std::vector<std::string> permissions;
    std::int64_t expiresAtMs = 0;  // 0: no known end
  };
  class AppEventSender;

  // What a job reads of the client's settings: copied when the job is queued.
  struct JobSettings {
    std::string appId, clientToken, graphAddress, shareDialogAddress;
    std::string AppAccessToken() const { return appId + "|" + clientToken; }
  };

  explicit NetworkedSocialClient(NetworkedSocialSettings settings);
  JobSettings CurrentJobSettings() const { return {appId_, clientToken_, graphAddress_, shareDialogAddress_}; }
  // Queues `job` for the client's job thread (started on the first job), to run once `wait` has
  // passed; the thread runs the due jobs one at a time in the order they were queued. Results
  // come back through the inbox.
  void Run(std::function<void()> job, std::chrono::milliseconds wait = std::chrono::milliseconds(0));
  void RunJobs();
  HttpResponse Send(HttpRequest request);
  void LoadLogin();
  void StoreLogin(const Login& login);
  void LogOut(const std::string& why);
  // A device login waiting for the person, between its polls.
  struct DevicePoll {
    JobSettings job;
    std::string code;
    std::chrono::steady_clock::time_point end;
    std::int64_t intervalMs = 0;
    int polls = 0;
    std::function<void(const LoginResult&)> callback;
  };
  // Job thread: asks for the code, then queues the first poll.
  void DeviceLogin(const JobSettings& job, std::string scope, std::function<void(const LoginResult&)> callback);
  // Job thread: one poll; queues the next or posts the result.
  void PollDeviceLogin(std::shared_ptr<DevicePoll> poll);
  void FinishDeviceLogin(const std::function<void(const LoginResult&)>& callback, std::optional<Login> login,
                         LoginResult result);
  void Post(std::function<void()> callback) { inbox_->Post(std::move(callback)); }

  NetworkedSocialSettings settings_;
  std::string anonymousId_;
  std::shared_ptr<Outbox> outbox_;
  std::shared_ptr<MainThreadInbox> inbox_ = std::make_shared<MainThreadInbox>();
  std::shared_ptr<AppEventSender> sender_;
  std::shared_ptr<DeliveryWorker> worker_;
  int channelId_ = 0;

  // Main thread.
  bool initialized_ = false;
  bool missingSaid_ = false;
  std::optional<Login> login_;
  std::optional<DeviceLoginPrompt> prompt_;
  // Set at Init; jobs get a copy.
  std::string appId_, clientToken_, graphAddress_, shareDialogAddress_;

  // The job thread, its queue, and the transport its one request at a time goes through (cut
  // off at the end). The destructor ends and joins it.
  std::mutex jobsMutex_;
  std::condition_variable jobsChanged_;
  std::atomic<bool> stop_{false};
  struct Job {
    std::chrono::steady_clock::time_point due;
    std::function<void()> run;
  };
  std::deque<Job> queue_;
  std::thread jobThread_;
  std::unique_ptr<HttpTransport> transport_;
};

}  // namespace clients::net
