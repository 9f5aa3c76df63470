#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/png.h"

namespace clients {

// What the game is registered as with the social network, and where the service is (empty:
// the client's own addresses; tests and local servers set them). All scene data.
struct SocialAppSettings {
  std::string appId;
  std::string clientToken;
  std::string graphAddress;
  std::string shareDialogAddress;
};

enum class HttpMethod { GET, POST, DELETE };

// The answer to a Graph request. An error text, even an empty one, means it failed; otherwise
// the top-level entries of the answer by name, and the decoded image of a picture request.
struct GraphResult {
  std::optional<std::string> error;
  std::map<std::string, std::string> resultDictionary;
  std::optional<engine::Image> texture;
};

// How a login ended. The logged-in state of the client is what counts; this says why.
struct LoginResult {
  bool cancelled = false;
  std::optional<std::string> error;
};

// How a share ended: cancelled by the person, failed with a text, or posted (with the post's
// id when the service gives one).
struct ShareResult {
  bool cancelled = false;
  std::optional<std::string> error;
  std::string postId;
};

// The person logged in: the id of the user the token belongs to and what it may read. The
// token text itself never leaves the client.
struct AccessTokenInfo {
  std::string userId;
  std::vector<std::string> permissions;
};

// A device login waiting for the person: the code to enter at the address, on any device.
struct DeviceLoginPrompt {
  std::string userCode;
  std::string verificationAddress;
  friend bool operator==(const DeviceLoginPrompt&, const DeviceLoginPrompt&) = default;
};

// The social network's client: initialisation, app activation, login, Graph requests, link
// sharing and app events. Every callback is made on the main thread. Main thread only.
class SocialClient {
 public:
  using InitDelegate = std::function<void()>;
  // Called with false when the client covers the game with its own screen, true when it is gone.
  using HideDelegate = std::function<void(bool isGameShown)>;
  using AppEventParameters = std::map<std::string, std::string>;

  virtual ~SocialClient() = default;

  virtual bool IsInitialized() const = 0;
  // onInitComplete runs once the client has tried, initialised or not. authResponse: a
  // stored login to resume, if any.
  virtual void Init(const SocialAppSettings& settings, InitDelegate onInitComplete, HideDelegate onHideUnity,
                    std::optional<std::string> authResponse) = 0;
  virtual void ActivateApp() = 0;
  virtual bool IsLoggedIn() const = 0;
  virtual void LogInWithReadPermissions(const std::vector<std::string>& permissions,
                                        std::function<void(const LoginResult&)> callback) = 0;
  // Set while logged in.
  virtual std::optional<AccessTokenInfo> CurrentAccessToken() const = 0;
  // Set while a login waits for the person to enter the code.
  virtual std::optional<DeviceLoginPrompt> PendingDeviceLogin() const = 0;
  virtual void API(const std::string& query, HttpMethod method, std::function<void(const GraphResult&)> callback) = 0;
  virtual void ShareLink(const std::string& contentURL, const std::string& contentTitle,
                         const std::string& contentDescription, const std::string& photoURL,
                         std::function<void(const ShareResult&)> callback) = 0;
  // Events logged before initialisation wait for it.
  virtual void LogAppEvent(const std::string& logEvent, std::optional<float> valueToSum,
                           const AppEventParameters& parameters) = 0;

  // The process-wide client: the one set last, else one that sends nothing and says once
  // what is missing.
  static SocialClient& Instance();
  // Replaces the process-wide client (tests, the networked client); null restores the default.
  static void SetInstance(std::shared_ptr<SocialClient> client);
};

}  // namespace clients
