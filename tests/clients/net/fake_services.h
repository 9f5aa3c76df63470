#pragma once

// The outside services as far as the game uses them, for tests on 127.0.0.1: the social
// network's device login, Graph answers, picture redirect and app events, and the attribution
// service's server-to-server sessions and events. What the person does is set by the test.
#include <httplib.h>

#include <map>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "clients/net/form_encoding.h"
#include "engine/png.h"

namespace test_support::fake_services {

inline constexpr const char* APP_ID = "551234";
inline constexpr const char* CLIENT_TOKEN = "clienttoken-9f8e7d";
inline constexpr const char* ACCESS_TOKEN = "EAAGaccess-token-5566";
inline constexpr const char* EMAIL = "ada.cook@example.com";

inline engine::Image Square(std::uint8_t red) {
  engine::Image image;
  image.width = image.height = 8;
  image.rgba.assign(8 * 8 * 4, 255);
  for (std::size_t i = 0; i < image.rgba.size(); i += 4) image.rgba[i] = red;
  return image;
}

// The service as far as the game uses it. What the person does at the device page and in the
// share dialog is set by the test.
class FakeService {
 public:
  enum class Person { Approves, Declines, LetsItExpire };
  std::mutex mutex;
  Person person = Person::Approves;
  int pendingPolls = 2;
  int pollIntervalSeconds = 0;  // the interval the device login asks the client to poll at
  // The person acts only once the test has seen the code on the screen (which it says with
  // codeSeen), however fast the polls come.
  bool actsOnceCodeSeen = false;
  bool codeSeen = false;
  std::uint8_t pictureRed = 10;
  bool tokenRevoked = false;
  std::vector<std::string> appEvents;  // custom_events of each activities request
  // Attribution requests as "/session" or "/event TOKEN", with the app token they carried.
  std::vector<std::string> attribution;
  std::vector<std::string> attributionAppTokens;
  // How often each event id arrived (Idempotency-Key: one id, or a batch's ids joined by ',').
  std::map<std::string, int> eventIds;

  // Ids that arrived more than once: what a server with this header drops.
  std::vector<std::string> RepeatedIds() {
    std::lock_guard lock(mutex);
    std::vector<std::string> repeated;
    for (const auto& [id, count] : eventIds) {
      if (count > 1) repeated.push_back(id);
    }
    return repeated;
  }

  // False when the header is missing or holds anything but UUIDs.
  bool RecordIds(const std::string& header) {
    static const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    std::vector<std::string> ids;
    std::stringstream list(header);
    for (std::string id; std::getline(list, id, ',');) {
      if (!std::regex_match(id, uuid)) return false;
      ids.push_back(id);
    }
    if (ids.empty()) return false;
    for (const std::string& id : ids) ++eventIds[id];
    return true;
  }

  bool Handle(const httplib::Request& request, httplib::Response& response, const std::string& base) {
    std::lock_guard lock(mutex);
    const clients::net::FormFields form = clients::net::ParseForm(request.body);
    auto json = [&](int status, const std::string& body) {
      response.status = status;
      response.set_content(body, "application/json");
      return true;
    };
    auto error = [&](int code, int subcode, const std::string& message) {
      return json(400, R"({"error":{"message":")" + message + R"(","code":)" + std::to_string(code) +
                           R"(,"error_subcode":)" + std::to_string(subcode) + "}}");
    };
    const bool queued = request.path == "/session" || request.path == "/event" ||
                        request.path == "/" + std::string(APP_ID) + "/activities";
    if (queued && !RecordIds(request.get_header_value("Idempotency-Key"))) {
      return json(400, R"({"error":{"message":"the Idempotency-Key header does not hold event ids","code":100}})");
    }
    if (request.path == "/session" || request.path == "/event") {
      const std::string token = clients::net::FormValue(form, "event_token");
      attribution.push_back(request.path + (token.empty() ? "" : " " + token));
      attributionAppTokens.push_back(clients::net::FormValue(form, "app_token"));
      return json(200, R"({"status":"OK"})");
    }
    if (request.path == "/device/login") {
      if (clients::net::FormValue(form, "access_token") != std::string(APP_ID) + "|" + CLIENT_TOKEN) return error(190, 0, "bad app");
      return json(200, R"({"code":"device-code-77","user_code":"ABCD-1234","verification_uri":)"
                       R"("https://127.0.0.1/device","expires_in":420,"interval":)" +
                           std::to_string(pollIntervalSeconds) + "}");
    }
    if (request.path == "/device/login_status") {
      if (pendingPolls > 0 || (actsOnceCodeSeen && !codeSeen)) {
        if (pendingPolls > 0) --pendingPolls;
        return error(31, 1349174, "authorization_pending");
      }
      switch (person) {
        case Person::Approves: return json(200, std::string(R"({"access_token":")") + ACCESS_TOKEN + R"(","expires_in":5184000})");
        case Person::Declines: return error(31, 1349173, "authorization_declined");
        case Person::LetsItExpire: return error(31, 1349152, "code_expired");
      }
    }
    if (request.path == "/" + std::string(APP_ID) + "/activities") {
      appEvents.push_back(clients::net::FormValue(form, "custom_events") + " anon=" + clients::net::FormValue(form, "anon_id"));
      return json(200, R"({"success":true})");
    }
    if (request.path == "/cdn/picture.png") {
      std::vector<std::uint8_t> png = engine::EncodePng(Square(pictureRed));
      response.set_content(std::string(png.begin(), png.end()), "image/png");
      return true;
    }
    if (request.get_header_value("Authorization") != std::string("Bearer ") + ACCESS_TOKEN || tokenRevoked) {
      return error(190, 460, "Error validating access token: the session has been invalidated");
    }
    if (request.path == "/me" && request.get_param_value("fields") == "id,permissions") {
      return json(200, R"({"id":"10001","permissions":{"data":[{"permission":"public_profile","status":"granted"},)"
                       R"({"permission":"email","status":"granted"},{"permission":"user_friends","status":"declined"}]}})");
    }
    if (request.path == "/me" && request.get_param_value("fields") == "name") return json(200, R"({"name":"Ada Cook","id":"10001"})");
    if (request.path == "/me" && request.get_param_value("fields") == "email") {
      return json(200, std::string(R"({"email":")") + EMAIL + R"(","id":"10001"})");
    }
    if (request.path == "/me/picture") {
      response.status = 302;
      response.set_header("Location", base + "/cdn/picture.png");
      return true;
    }
    return false;
  }
};

}  // namespace test_support::fake_services
