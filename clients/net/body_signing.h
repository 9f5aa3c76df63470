#pragma once

#include <string>
#include <string_view>

namespace clients::net {

// gzip at zlib's default level (deterministic for one input); empty when zlib fails.
std::string Gzip(std::string_view data);
// A gzip'd body inflated, or empty when it is not gzip.
std::string Gunzip(std::string_view compressed);
// Base64 of HMAC-SHA256(key, data): how a collector batch is signed. Empty when OpenSSL's
// crypto library cannot be loaded (logged once); libcurl cannot load then either, so nothing
// unsigned is sent.
std::string HmacSha256Base64(std::string_view key, std::string_view data);

}  // namespace clients::net
