#pragma once

#include <string>
#include <string_view>

namespace clients::net {

// Every line the networked clients log, and every error text they hand out, passes through
// Redact: the secrets registered here, values named like credentials (token, key, secret,
// password, signature, authorization, access_token, ...) in query strings, headers and JSON,
// bearer tokens and e-mail addresses are replaced by "[redacted]" / "[email]".
// Thread-safe.
std::string Redact(std::string_view text);

// Registers a value that must never appear in a log (a game key, a secret, an access token).
// Values shorter than 4 characters are ignored: they would blank out ordinary words.
void RegisterSecret(std::string_view secret);

// Engine log lines, redacted first.
namespace RedactedLog {
void Info(std::string_view text);
void Warning(std::string_view text);
void Error(std::string_view text);
}  // namespace RedactedLog

}  // namespace clients::net
