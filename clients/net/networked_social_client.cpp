/*
 * Logs a user in by device code, answers graph queries, shares links through the browser and sends
 * app events. App events go through an outbox to the delivery worker, where AppEventSender builds
 * the requests. Everything else runs as jobs, one at a time, on a thread that the first Run
 * starts. Jobs work on settings copied when they are queued and hand results back with Post, so
 * login_ and prompt_ change on the main thread only. Login and sharing are refused until Init has
 * been given both an app id and a client token.
 */
#include "clients/net/networked_social_client.h"

#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>

#include <nlohmann/json.hpp>

#include <algorithm>

#include "clients/net/form_encoding.h"
#include "clients/net/loopback_redirect_listener.h"
#include "clients/net/picture_decoder.h"
#include "clients/net/private_file.h"
#include "clients/net/redaction.h"
#include "engine/world.h"

// Handed to the child below, since xdg-open finds the desktop session through environment
// variables.
extern char** environ;

namespace clients::net {
namespace {
constexpr const char* NAME = "SocialClient";
// PollDeviceLogin sorts the service's refusals by these three: pending polls again, slow down
// polls again at a longer interval, and expired ends the login.
constexpr int PENDING_SUBCODE = 1349174;
constexpr int SLOW_DOWN_SUBCODE = 1349172;
constexpr int EXPIRED_CODE_SUBCODE = 1349152;
constexpr int SHARE_CANCELLED_CODE = 4201;
// A bound on the polls of one device login, whatever interval and lifetime the service gives.
constexpr int POLL_LIMIT = 2000;
constexpr std::size_t APP_EVENTS_PER_REQUEST = 20;

using Json = nlohmann::json;

// A body that is not JSON, or is JSON but not an object, becomes an empty object, so callers can
// use contains() and value() without a check; value() would throw on an array.
Json ParseObject(const std::string& body) {
  Json json = Json::parse(body, nullptr, false);
  return json.is_object() ? json : Json::object();
}

// The service's error in an answer: its message, code and subcode.
struct ServiceError {
  std::string message;
  // Stays 0 when the answer has no integer here, so a comparison with a known code simply fails.
  int code = 0;
  int subcode = 0;
};
std::optional<ServiceError> ErrorOf(const Json& answer) {
  // The key is tested first because operator[] on a const object must not be used with a missing
  // key.
  if (!answer.contains("error") || !answer["error"].is_object()) return std::nullopt;
  const Json& error = answer["error"];
  ServiceError out;
  out.message = error.value("message", std::string("the service refused the request"));
  // The type is checked because get would throw on a code sent as text.
  if (error.contains("code") && error["code"].is_number_integer()) out.code = error["code"].get<int>();
  if (error.contains("error_subcode") && error["error_subcode"].is_number_integer()) {
    out.subcode = error["error_subcode"].get<int>();
  }
  return out;
}

// Gives a string without quotes and anything else as JSON text: "abc" becomes abc, 12 becomes 12
// and {"a":1} stays {"a":1}.
std::string TextOf(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Why an answer is not a usable one, for error texts (never with the request's secrets).
std::string Failure(const HttpResponse& response, const Json& answer) {
  // Goes from the most basic cause to the least specific text: without an answer there is no body
  // to look at, and the bare status is used only when the body names no error.
  if (!response.answered()) return Redact(response.error);
  if (std::optional<ServiceError> error = ErrorOf(answer)) return Redact(error->message);
  return "the service answered status " + std::to_string(response.status);
}

// Waits for xdg-open to end, which holds up the job thread but leaves no zombie process behind.
bool OpenWithXdgOpen(const std::string& address) {
  // No shell: the address is one argument and cannot run anything.
  std::string program = "xdg-open";
  // argv needs writable pointers and a closing null, hence the local copy of the program name.
  std::vector<char*> argv = {program.data(), const_cast<char*>(address.c_str()), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  ::waitpid(pid, &status, 0);
  // The exit status has a meaning only after a normal exit, so a child killed by a signal counts
  // as a failure.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Callers add the slash themselves, so "/me" and "me" give the same address. Only one slash is
// taken off.
std::string WithoutLeadingSlash(const std::string& query) {
  return !query.empty() && query.front() == '/' ? query.substr(1) : query;
}
}  // namespace

// Builds the app-event requests on the worker; waits while the client has no app id.
class NetworkedSocialClient::AppEventSender : public Channel {
 public:
  std::mutex mutex;
  // Init fills the first three under the lock; anonymousId is set once, before the worker knows
  // the sender.
  std::string appId, clientToken, graphAddress, anonymousId;

  std::optional<HttpRequest> BuildRequest(const std::vector<OutboxEvent>& events) override {
    std::lock_guard lock(mutex);
    // Returning nothing leaves the events in the outbox until Init supplies both values.
    if (appId.empty() || clientToken.empty()) return std::nullopt;
    Json custom = Json::array();
    std::string ids;
    for (const OutboxEvent& event : events) {
      Json one = Json::parse(event.payload, nullptr, false);
      // A payload that cannot be read is left out of the array, but its id still goes into the
      // header.
      if (one.is_object()) custom.push_back(std::move(one));
      ids += (ids.empty() ? "" : ",") + event.id;
    }
    HttpRequest request;
    request.url = graphAddress + "/" + appId + "/activities";
    // Each event's id, oldest first, so that a server can drop what at-least-once sends again.
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}, {"Idempotency-Key", ids}};
    // The access token here is the app's, not the user's: id and client token joined by a bar, so
    // app 12 with token ab sends 12|ab. Events therefore go out without a login.
    request.body = FormEncode({{"event", "CUSTOM_APP_EVENTS"},
                               {"custom_events", custom.dump(-1, ' ', false, Json::error_handler_t::replace)},
                               {"anon_id", anonymousId},
                               {"application_tracking_enabled", "1"},
                               {"advertiser_tracking_enabled", "0"},
                               {"access_token", appId + "|" + clientToken}});
    return request;
  }
};

std::shared_ptr<NetworkedSocialClient> NetworkedSocialClient::Create(NetworkedSocialSettings settings) {
  std::shared_ptr<NetworkedSocialClient> client(new NetworkedSocialClient(std::move(settings)));
  ChannelSettings channel;
  channel.name = NAME;
  channel.outbox = client->outbox_;
  channel.batchLimit = APP_EVENTS_PER_REQUEST;
  // Holding back during a pause is left to the worker; BuildRequest does not check for it.
  channel.sendWhilePaused = false;
  channel.retry = client->settings_.retry;
  channel.transport = client->settings_.transport;
  client->channelId_ = client->worker_->Add(std::move(channel), client->sender_, client->inbox_);
  return client;
}

NetworkedSocialClient::NetworkedSocialClient(NetworkedSocialSettings settings) : settings_(std::move(settings)) {
  // Settings may bring their own way to open an address; xdg-open is the fallback.
  if (!settings_.openBrowser) settings_.openBrowser = OpenWithXdgOpen;
  anonymousId_ = PersistentRandomId(settings_.dataFolder / "social-anonymous-id", "XZ");
  outbox_ = std::make_shared<Outbox>(settings_.dataFolder / "social-app-events.db", NAME);
  worker_ = settings_.worker ? settings_.worker : DeliveryWorker::Shared();
  sender_ = std::make_shared<AppEventSender>();
  sender_->anonymousId = anonymousId_;
  graphAddress_ = settings_.graphAddress;
  shareDialogAddress_ = settings_.shareDialogAddress;
  // Jobs have a transport of their own, apart from the channel's, which the destructor can abort.
  transport_ = std::make_unique<HttpTransport>(settings_.transport);
}

// The job thread has to be joined before any member goes, because its jobs hold a plain pointer to
// this client.
NetworkedSocialClient::~NetworkedSocialClient() {
  worker_->Remove(channelId_);
  {
    // Setting stop_ under the lock keeps RunJobs from testing it, missing the notification and
    // then sleeping on. Run tests it under the same lock, so nothing is queued after the clear.
    std::lock_guard lock(jobsMutex_);
    stop_ = true;
    queue_.clear();
  }
  // The running job's request or wait for the browser ends at once; queued jobs (a device
  // login's next poll among them) are dropped.
  transport_->Abort();
  jobsChanged_.notify_all();
  // Not joinable when no job was ever queued.
  if (jobThread_.joinable()) jobThread_.join();
}

void NetworkedSocialClient::AttachTo(engine::World& world) { PumpEachFrame(world, weak_from_this()); }

void NetworkedSocialClient::OnPlatformEvents(engine::World&) { inbox_->Drain(); }

// Queues a job to run no earlier than the given wait from now. The steady clock keeps that wait
// right when the system time is changed.
void NetworkedSocialClient::Run(std::function<void()> job, std::chrono::milliseconds wait) {
  std::lock_guard lock(jobsMutex_);
  if (stop_) return;
  queue_.push_back({std::chrono::steady_clock::now() + wait, std::move(job)});
  // The new thread first takes the lock held here, so it cannot look at the queue before Run is
  // done.
  if (!jobThread_.joinable()) jobThread_ = std::thread([this] { RunJobs(); });
  // Needed even when the thread is already waiting, since it may be sleeping until a later job
  // than this one.
  jobsChanged_.notify_all();
}

void NetworkedSocialClient::RunJobs() {
  // Linux takes at most 15 characters here; a longer name is refused and the thread keeps its old
  // one.
  pthread_setname_np(pthread_self(), JOB_THREAD_NAME);
  std::unique_lock lock(jobsMutex_);
  while (!stop_) {
    const auto now = std::chrono::steady_clock::now();
    // Takes the first due job in queue order. A login poll due in five seconds therefore does not
    // hold up a query queued after it.
    const auto due = std::find_if(queue_.begin(), queue_.end(), [&](const Job& job) { return job.due <= now; });
    if (due == queue_.end()) {
      // Until the first job is due, a new job comes or the client shuts down.
      std::optional<std::chrono::steady_clock::time_point> next;
      for (const Job& job : queue_) next = next ? std::min(*next, job.due) : job.due;
      if (next) {
        jobsChanged_.wait_until(lock, *next);
      } else {
        jobsChanged_.wait(lock);
      }
      // Goes round again instead of assuming that a job is due, as a wait can also end early or
      // because of shutdown.
      continue;
    }
    // Moved out before the lock is released, because a push_back in Run can make the iterator
    // invalid.
    std::function<void()> job = std::move(due->run);
    queue_.erase(due);
    // Jobs run unlocked: PollDeviceLogin calls Run, which takes this same mutex, and the main
    // thread must be able to queue meanwhile.
    lock.unlock();
    job();
    lock.lock();
  }
}

HttpResponse NetworkedSocialClient::Send(HttpRequest request) { return transport_->Send(request); }

// May be called again; empty addresses leave the current ones in place. The completion delegate is
// answered even when the ids are missing, while the hide delegate and the last argument are not
// used.
void NetworkedSocialClient::Init(const SocialAppSettings& settings, InitDelegate onInitComplete, HideDelegate,
                                 std::optional<std::string>) {
  appId_ = settings.appId;
  clientToken_ = settings.clientToken;
  if (!settings.graphAddress.empty()) graphAddress_ = settings.graphAddress;
  if (!settings.shareDialogAddress.empty()) shareDialogAddress_ = settings.shareDialogAddress;
  // Registered before anything below can write a log line.
  RegisterSecret(clientToken_);
  initialized_ = !appId_.empty() && !clientToken_.empty();
  if (!initialized_ && !missingSaid_) {
    missingSaid_ = true;
    RedactedLog::Warning(std::string(NAME) + ": no app id or client token is set (FacebookManager.appId and "
                                             "clientToken in the boot scene); login, sharing and app events are off");
  }
  if (initialized_) {
    LoadLogin();
    {
      // The worker reads its own copies under this lock, never the client's fields.
      std::lock_guard lock(sender_->mutex);
      sender_->appId = appId_;
      sender_->clientToken = clientToken_;
      sender_->graphAddress = graphAddress_;
    }
    // Events logged before Init are already in the outbox and can go now.
    worker_->Wake();
  }
  // Answered later, as the service would, on the main thread.
  if (onInitComplete) Post(std::move(onInitComplete));
}

void NetworkedSocialClient::ActivateApp() { LogAppEvent("fb_mobile_activate_app", std::nullopt, {}); }

void NetworkedSocialClient::LogAppEvent(const std::string& logEvent, std::optional<float> valueToSum,
                                        const AppEventParameters& parameters) {
  // Before Init an event waits for it; after an Init without ids nothing would ever send it.
  if (missingSaid_ && !initialized_) return;
  // The time is that of the call, not of the sending, which may come much later.
  Json event = {{"_eventName", logEvent}, {"_logTime", NowUnixMs() / 1000}};
  if (valueToSum) event["_valueToSum"] = *valueToSum;
  for (const auto& [name, value] : parameters) {
    // Leading underscores are kept for the fields set above; a parameter named _logTime would
    // otherwise overwrite the time.
    if (!name.empty() && name.front() != '_') event[name] = value;
  }
  outbox_->Append(event.dump(-1, ' ', false, Json::error_handler_t::replace));
  worker_->Wake();
}

// Gives the user id and permissions, not the token itself. Expiry is not checked here but on
// loading and when a query is refused.
std::optional<AccessTokenInfo> NetworkedSocialClient::CurrentAccessToken() const {
  if (!login_) return std::nullopt;
  return AccessTokenInfo{login_->userId, login_->permissions};
}

// Without a file the user is simply not logged in. A damaged file parses to an empty object and
// ends in the warning about an incomplete login.
void NetworkedSocialClient::LoadLogin() {
  std::optional<std::string> stored = engine::ReadWholeFile(loginFile());
  if (!stored) return;
  Json json = ParseObject(*stored);
  Login login;
  login.accessToken = json.value("access_token", "");
  login.userId = json.value("user_id", "");
  login.expiresAtMs = json.value("expires_at_ms", std::int64_t{0});
  if (json.contains("permissions") && json["permissions"].is_array()) {
    for (const Json& p : json["permissions"]) {
      if (p.is_string()) login.permissions.push_back(p.get<std::string>());
    }
  }
  if (login.accessToken.empty() || login.userId.empty()) {
    RedactedLog::Warning(std::string(NAME) + ": the stored login in " + loginFile().string() +
                         " is incomplete; logged out");
    return;
  }
  RegisterSecret(login.accessToken);
  // Zero means that no expiry is known, so such a login is kept until the service refuses it.
  if (login.expiresAtMs != 0 && login.expiresAtMs <= NowUnixMs()) {
    LogOut("the stored login has expired");
    return;
  }
  login_ = std::move(login);
}

// The keys must match those LoadLogin reads, or the next run finds the login incomplete.
void NetworkedSocialClient::StoreLogin(const Login& login) {
  Json json = {{"access_token", login.accessToken},
               {"user_id", login.userId},
               {"permissions", login.permissions},
               {"expires_at_ms", login.expiresAtMs}};
  if (engine::Result<void> kept = engine::WriteFileAtomically(loginFile(), json.dump()); !kept) {
    RedactedLog::Warning(std::string(NAME) + ": " + kept.error() + "; the login lasts for this run only");
  }
}

// Clears the login in memory and on disk together, so that the next run does not load it again.
void NetworkedSocialClient::LogOut(const std::string& why) {
  login_.reset();
  std::error_code ignored;
  // This overload reports through the error code where the other would throw.
  std::filesystem::remove(loginFile(), ignored);
  RedactedLog::Warning(std::string(NAME) + ": " + why + "; logged out");
}

void NetworkedSocialClient::LogInWithReadPermissions(const std::vector<std::string>& permissions,
                                                     std::function<void(const LoginResult&)> callback) {
  if (!initialized_) {
    // Refusals are posted too, so the callback does not run inside this call.
    Post([callback] { callback(LoginResult{false, std::string("the client is not initialised")}); });
    return;
  }
  // prompt_ doubles as the mark of a login in progress.
  if (prompt_) {
    Post([callback] { callback(LoginResult{false, std::string("a login is already waiting")}); });
    return;
  }
  std::string scope;
  // Joins with commas and no trailing one: email and user_friends give "email,user_friends".
  for (const std::string& permission : permissions) scope += (scope.empty() ? "" : ",") + permission;
  // Set, still empty, before the job starts, so that a second call is refused even before the code
  // has come.
  prompt_ = DeviceLoginPrompt{};
  // The settings are copied here on the main thread, because a later Init may change the fields
  // while the job runs.
  Run([this, job = CurrentJobSettings(), scope, callback] { DeviceLogin(job, scope, callback); });
}

// The common end of a device login, successful or not. Clearing prompt_ allows the next one, so an
// ending that skipped this would block logins for the rest of the run.
void NetworkedSocialClient::FinishDeviceLogin(const std::function<void(const LoginResult&)>& callback,
                                              std::optional<Login> login, LoginResult result) {
  Post([this, callback, login = std::move(login), result] {
    prompt_.reset();
    if (login) {
      RegisterSecret(login->accessToken);
      login_ = *login;
      StoreLogin(*login);
    }
    // Called last, so that the callback sees the new login and may itself start another.
    callback(result);
  });
}

void NetworkedSocialClient::DeviceLogin(const JobSettings& job, std::string scope,
                                        std::function<void(const LoginResult&)> callback) {
  HttpRequest ask;
  ask.url = job.graphAddress + "/device/login";
  ask.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
  ask.body = FormEncode({{"access_token", job.AppAccessToken()}, {"scope", scope}});
  HttpResponse asked = Send(ask);
  Json answer = ParseObject(asked.body);
  const std::string code = answer.value("code", "");
  const std::string userCode = answer.value("user_code", "");
  const std::string address = answer.value("verification_uri", "");
  // All three texts are needed: the code to poll with, the user code and address to show.
  if (asked.status != 200 || code.empty() || userCode.empty() || address.empty()) {
    FinishDeviceLogin(callback, std::nullopt, {false, "the device login could not start: " + Failure(asked, answer)});
    return;
  }
  RegisterSecret(code);
  Post([this, prompt = DeviceLoginPrompt{userCode, address}] {
    // Filled in only while the login is still waiting, so a late post cannot bring back a cleared
    // prompt.
    if (prompt_) prompt_ = prompt;
  });
  // Shared by the polls that follow one another, as the count and the interval must carry over
  // from one to the next.
  auto poll = std::make_shared<DevicePoll>();
  poll->job = job;
  poll->code = code;
  // The lifetime is kept within an hour, so 7200 becomes 3600; 420 seconds is used when none is
  // given.
  const std::int64_t expiresIn = std::clamp<std::int64_t>(answer.value("expires_in", std::int64_t{420}), 0, 3600);
  poll->end = std::chrono::steady_clock::now() + std::chrono::seconds(expiresIn);
  // Seconds to milliseconds, at most a minute: 5 gives 5000 and 90 gives 60000. Zero is possible,
  // which is where the limit on polls matters.
  poll->intervalMs = std::clamp<std::int64_t>(answer.value("interval", std::int64_t{5}), 0, 60) * 1000;
  poll->callback = std::move(callback);
  // At shutdown a queued poll is dropped: nobody waits for the login any more.
  Run([this, poll] { PollDeviceLogin(poll); }, std::chrono::milliseconds(poll->intervalMs));
}

// Makes one poll and, if the user has not decided yet, queues the next instead of sleeping, so
// that other jobs can run in between.
void NetworkedSocialClient::PollDeviceLogin(std::shared_ptr<DevicePoll> poll) {
  const JobSettings& job = poll->job;
  // Time is tested first and the count goes up only while time is left, so polls 1 to 2000 are
  // sent and the next ends the login.
  if (std::chrono::steady_clock::now() > poll->end || ++poll->polls > POLL_LIMIT) {
    FinishDeviceLogin(poll->callback, std::nullopt, {true, std::string("the login code expired before it was entered")});
    return;
  }
  HttpRequest status;
  status.url = job.graphAddress + "/device/login_status";
  status.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
  status.body = FormEncode({{"access_token", job.AppAccessToken()}, {"code", poll->code}});
  HttpResponse polled = Send(status);
  Json result = ParseObject(polled.body);
  if (polled.status == 200 && result.contains("access_token") && result["access_token"].is_string()) {
    Login login;
    login.accessToken = result["access_token"].get<std::string>();
    RegisterSecret(login.accessToken);
    const std::int64_t lifetime = result.value("expires_in", std::int64_t{0});
    // Turns a lifetime into a point in time: 3600 seconds adds 3600000 ms. Without a positive
    // lifetime the default stays.
    if (lifetime > 0) login.expiresAtMs = NowUnixMs() + lifetime * 1000;
    // The token answer does not supply the user, so a second request asks for the id and the
    // permissions.
    HttpRequest me;
    me.method = "GET";
    me.url = job.graphAddress + "/me?fields=id,permissions";
    me.headers = {{"Authorization", "Bearer " + login.accessToken}};
    HttpResponse who = Send(me);
    Json person = ParseObject(who.body);
    // TextOf accepts an id sent as a string or as a number.
    login.userId = person.contains("id") ? TextOf(person["id"]) : "";
    if (person.contains("permissions") && person["permissions"].contains("data")) {
      for (const Json& granted : person["permissions"]["data"]) {
        // The list can also hold permissions with another status; only granted ones are kept.
        if (granted.is_object() && granted.value("status", "") == "granted") {
          login.permissions.push_back(granted.value("permission", ""));
        }
      }
    }
    // A login without a user id is given up, since LoadLogin would reject it in the next run as
    // well.
    if (who.status != 200 || login.userId.empty()) {
      FinishDeviceLogin(poll->callback, std::nullopt,
                        {false, "the login was approved but the user is unknown: " + Failure(who, person)});
      return;
    }
    FinishDeviceLogin(poll->callback, std::move(login), {});
    return;
  }
  std::optional<ServiceError> error = ErrorOf(result);
  const bool slowDown = error && error->subcode == SLOW_DOWN_SUBCODE;
  // No answer at all is treated like a pending login, so a short loss of the network does not end
  // it.
  if (!polled.answered() || (error && error->subcode == PENDING_SUBCODE) || slowDown) {
    // The longer interval lasts: two such answers take 5000 ms to 10000 and then 15000.
    if (slowDown) poll->intervalMs += 5000;
    Run([this, poll] { PollDeviceLogin(poll); }, std::chrono::milliseconds(poll->intervalMs));
    return;
  }
  if (error && error->subcode == EXPIRED_CODE_SUBCODE) {
    FinishDeviceLogin(poll->callback, std::nullopt, {true, std::string("the login code expired before it was entered")});
    return;
  }
  // Anything else is final and ends the polling.
  FinishDeviceLogin(poll->callback, std::nullopt, {true, "the login was declined: " + Failure(polled, result)});
}

void NetworkedSocialClient::API(const std::string& query, HttpMethod method,
                                std::function<void(const GraphResult&)> callback) {
  if (method != HttpMethod::GET) {
    Post([callback] { callback(GraphResult{std::string("only GET requests are made"), {}, std::nullopt}); });
    return;
  }
  if (!login_) {
    Post([callback] { callback(GraphResult{std::string("nobody is logged in"), {}, std::nullopt}); });
    return;
  }
  // Copied now, because login_ belongs to the main thread and may be gone when the job runs.
  const std::string token = login_->accessToken;
  Run([this, job = CurrentJobSettings(), query, token, callback] {
    HttpRequest request;
    request.method = "GET";
    request.url = job.graphAddress + "/" + WithoutLeadingSlash(query);
    request.headers = {{"Authorization", "Bearer " + token}};
    request.maxResponseBytes = IMAGE_BODY_LIMIT;
    HttpResponse response = Send(request);
    GraphResult result;
    bool expired = false;
    // An owned copy, tested below for the prefix "image/", so image/png is decoded as a picture
    // and other types are read as JSON.
    const std::string type(response.Header("Content-Type").value_or(""));
    // Tested first, because a discarded body leaves nothing to decode or parse.
    if (response.bodyDiscarded) {
      result.error = "the answer is larger than " + std::to_string(request.maxResponseBytes) + " bytes (status " +
                     std::to_string(response.status) + "); not read";
    } else if (response.status == 200 && type.rfind("image/", 0) == 0) {
      engine::Result<engine::Image> picture = DecodePicture(response.body);
      if (picture) {
        result.texture = std::move(picture).value();
      } else {
        result.error = picture.error();
      }
    } else {
      Json answer = ParseObject(response.body);
      std::optional<ServiceError> error = ErrorOf(answer);
      if (response.status == 200 && !error) {
        // Only the top level is split up: {"id":"7","n":{"a":1}} gives id as 7 and n as the text
        // {"a":1}.
        for (const auto& [name, value] : answer.items()) result.resultDictionary[name] = TextOf(value);
      } else {
        result.error = Failure(response, answer);
        expired = error && error->code == EXPIRED_TOKEN_CODE;
      }
    }
    Post([this, callback, result = std::move(result), expired] {
      // login_ is tested again because another refused query may have logged out already. Logging
      // out comes before the callback, which then sees the new state.
      if (expired && login_) LogOut("the login has expired or was revoked");
      callback(result);
    });
  });
}

// Only the link is used of the four texts. The job holds the thread until the browser returns or
// the time is up, so queries and login polls wait behind it.
void NetworkedSocialClient::ShareLink(const std::string& contentURL, const std::string&, const std::string&,
                                      const std::string&, std::function<void(const ShareResult&)> callback) {
  if (!initialized_) {
    Post([callback] { callback(ShareResult{false, std::string("the client is not initialised"), {}}); });
    return;
  }
  Run([this, job = CurrentJobSettings(), contentURL, callback] {
    auto finish = [this, callback](ShareResult result) { Post([callback, result] { callback(result); }); };
    // Opened before the browser, since its address goes into the dialog's redirect_uri.
    engine::Result<std::unique_ptr<LoopbackRedirectListener>> opened = LoopbackRedirectListener::Open();
    if (!opened) {
      finish({false, opened.error(), {}});
      return;
    }
    std::unique_ptr<LoopbackRedirectListener> listener = std::move(opened).value();
    // Encoding keeps an & or ? inside the shared link from being read as part of the dialog's own
    // query.
    const std::string dialog = job.shareDialogAddress + "?" +
                               FormEncode({{"app_id", job.appId},
                                           {"display", "page"},
                                           {"href", contentURL},
                                           {"redirect_uri", listener->address()}});
    if (!settings_.openBrowser(dialog)) {
      finish({false, std::string("the system browser could not be opened for the share dialog"), {}});
      return;
    }
    std::optional<std::string> query = listener->WaitForRedirect(settings_.shareTimeout, stop_);
    if (!query) {
      // No redirect in time counts as cancelled, as when the user closes the page; during shutdown
      // nobody is answered.
      if (!stop_) finish({true, std::nullopt, {}});
      return;
    }
    const FormFields fields = ParseForm(*query);
    const std::string postId = FormValue(fields, "post_id");
    const std::string errorCode = FormValue(fields, "error_code");
    const std::string message = FormValue(fields, "error_message");
    // Tested before the general error branch, which would otherwise report error_code=4201 as a
    // failed share.
    if (errorCode == std::to_string(SHARE_CANCELLED_CODE)) {
      finish({true, std::nullopt, {}});
    } else if (!errorCode.empty() || !message.empty()) {
      // The service's message is preferred, and the code is named only when there is none.
      finish({false, Redact(message.empty() ? "the share failed (error " + errorCode + ")" : message), {}});
    } else {
      finish({false, std::nullopt, postId});
    }
  });
}

}  // namespace clients::net
