#include "clients/net/redaction.h"

#include <algorithm>
#include <mutex>
#include <regex>
#include <set>

#include "engine/log.h"

namespace clients::net {
namespace {

// Long texts (a server's body) are cut before the patterns run: logs need the start, and
// std::regex recursion grows with the input.
constexpr std::size_t MAX_REDACTED_LENGTH = 2000;

// Never destroyed, like the patterns below: a client may log at exit, after other statics are gone.
std::mutex& SecretsMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}
std::set<std::string, std::greater<>>& Secrets() {
  // Longest first (greater<> on equal prefixes), so a secret containing another goes whole.
  static auto* secrets = new std::set<std::string, std::greater<>>;
  return *secrets;
}

const std::regex& CredentialPattern() {
  // name=value (query strings, forms), name: value (headers), "name": "value" (JSON).
  static const auto* pattern = new std::regex(
      R"re(((?:access_?token|refresh_?token|token|api_?key|app_?secret|secret(?:_?key)?|game_?key|key|password|passwd|signature|sig|authorization|auth|hmac|cookie|set-cookie)"?\s*[=:]\s*"?)(?:bearer\s+|basic\s+)?([^\s"&,;}]+))re",
      std::regex::icase | std::regex::ECMAScript);
  return *pattern;
}
const std::regex& BearerPattern() {
  static const auto* pattern = new std::regex(R"re(\b(bearer|basic)\s+[A-Za-z0-9._~+/=-]+)re", std::regex::icase);
  return *pattern;
}
const std::regex& EmailPattern() {
  static const auto* pattern = new std::regex(R"re([A-Za-z0-9._%+-]+(@|%40)[A-Za-z0-9-]+(\.[A-Za-z0-9-]+)+)re");
  return *pattern;
}

}  // namespace

void RegisterSecret(std::string_view secret) {
  if (secret.size() < 4) return;
  std::lock_guard lock(SecretsMutex());
  Secrets().emplace(secret);
}

std::string Redact(std::string_view text) {
  std::string out(text.substr(0, MAX_REDACTED_LENGTH));
  if (text.size() > MAX_REDACTED_LENGTH) out += "...(" + std::to_string(text.size()) + " bytes)";
  {
    std::lock_guard lock(SecretsMutex());
    for (const std::string& secret : Secrets()) {
      for (std::size_t at = out.find(secret); at != std::string::npos; at = out.find(secret, at)) {
        out.replace(at, secret.size(), "[redacted]");
      }
    }
  }
  out = std::regex_replace(out, EmailPattern(), "[email]");
  out = std::regex_replace(out, BearerPattern(), "$1 [redacted]");
  out = std::regex_replace(out, CredentialPattern(), "$1[redacted]");
  return out;
}

namespace RedactedLog {
void Info(std::string_view text) { engine::Log::Info(Redact(text)); }
void Warning(std::string_view text) { engine::Log::Warning(Redact(text)); }
void Error(std::string_view text) { engine::Log::Error(Redact(text)); }
}  // namespace RedactedLog

}  // namespace clients::net
