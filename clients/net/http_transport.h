#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/result.h"

namespace clients::net {

struct CurlLibrary;

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// Response bodies larger than this are not read (the answer keeps its status, the body is
// discarded): JSON answers, and pictures.
inline constexpr std::size_t JSON_BODY_LIMIT = 1u << 20;
inline constexpr std::size_t IMAGE_BODY_LIMIT = 5u << 20;

// The one request shape every client sends.
struct HttpRequest {
  std::string method = "POST";
  std::string url;
  HttpHeaders headers;
  std::string body;
  std::size_t maxResponseBytes = JSON_BODY_LIMIT;
};

// What came back: a status with headers and body, or (status 0) the network error in words.
struct HttpResponse {
  int status = 0;
  HttpHeaders headers;
  std::string body;
  // Empty when an answer arrived; otherwise what went wrong (redacted).
  std::string error;
  // The request never left because the URL was refused; retrying cannot help.
  bool refused = false;
  // The answer's body was larger than the request allowed: the status counts, the body was
  // thrown away (empty here).
  bool bodyDiscarded = false;

  bool answered() const { return error.empty() && status != 0; }
  // First header of that name, compared without case.
  std::optional<std::string_view> Header(std::string_view name) const;
};

struct TransportSettings {
  // Added to the system's CA store (tests trust their own CA this way). Verification of the
  // peer and of the host name is always on; there is no setting to turn it off.
  std::filesystem::path extraCaFile;
  std::chrono::milliseconds connectTimeout{10'000};
  std::chrono::milliseconds requestTimeout{30'000};
  long maxRedirects = 5;
};

// One request prepared for a caller that drives many at once on one curl multi handle (and so
// shares its connections per host): add handle() to the multi; once curl reports it done, Finish
// gives the answer. A request refused before it could be prepared has no handle and Finish says
// why at once.
class HttpTransfer {
 public:
  ~HttpTransfer();
  HttpTransfer(const HttpTransfer&) = delete;
  HttpTransfer& operator=(const HttpTransfer&) = delete;

  // The CURL easy handle, or null when refused.
  void* handle() const { return easy_; }
  // `curlResult` is the CURLcode curl reported for the handle (ignored when refused).
  HttpResponse Finish(int curlResult);

 private:
  friend class HttpTransport;
  HttpTransfer() = default;
  static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user);
  static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user);
  HttpRequest request_;
  std::string where_;
  TransportSettings settings_;
  HttpResponse response_;
  const CurlLibrary* curl_ = nullptr;
  void* easy_ = nullptr;
  void* headers_ = nullptr;
  bool tooLarge_ = false;
  char errorBuffer_[256] = {};
};

// HTTPS through libcurl (loaded on the first request, see curl_library.h): TLS verified against the system's CA store, connect and whole-request
// timeouts, a capped body, redirects to a small limit (https only), gzip and deflate accepted,
// proxies from the environment as curl reads them. Plain http is accepted only for loopback
// hosts (local collectors during development and tests).
// One request at a time per transport; Abort may be called from any thread and makes the
// running and every later Send return at once with an error.
class HttpTransport {
 public:
  explicit HttpTransport(TransportSettings settings = {});
  ~HttpTransport();
  HttpTransport(const HttpTransport&) = delete;
  HttpTransport& operator=(const HttpTransport&) = delete;

  HttpResponse Send(const HttpRequest& request);
  // The same request prepared for a multi handle of the caller's (any thread; no Abort applies).
  std::unique_ptr<HttpTransfer> Prepare(const HttpRequest& request) const;
  void Abort();
  bool aborted() const;

  // Whether a URL may be used; why it is refused before anything is sent (libcurl reads it, so
  // this loads the network library).
  static engine::Result<void> CheckUrl(std::string_view url);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace clients::net
