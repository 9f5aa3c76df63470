/*
 * Turns an HttpRequest into an HttpResponse through libcurl, whose functions are reached through a
 * table loaded on first use. Prepare checks the URL and sets up an easy handle owned by an
 * HttpTransfer, curl's callbacks fill that transfer's response, and Finish combines curl's result
 * with the HTTP status. Send runs these steps for one request and blocks until it ends, driving
 * the shared multi handle. Failures are returned in the response's error text with status 0. Abort
 * sets a flag that this code never clears, so a transport sends nothing more after it.
 */
#include "clients/net/http_transport.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <mutex>
#include <sstream>

#include "clients/net/curl_library.h"
#include "clients/net/redaction.h"

namespace clients::net {
namespace {

// The sizes are compared first because this form of std::equal would read past the end of a
// shorter b. The casts are needed since tolower is undefined for negative char values.
bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Returns a copy, so a header outlives the curl buffer it was cut from; text that is all
// whitespace gives an empty string.
std::string Trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return std::string(text);
}

struct UrlParts {
  std::string scheme, host, error;
};

// Uses curl's own URL parser, so the scheme and host that are checked are those curl will act on.
// Flags of 0 make the scheme mandatory: "example.com/x" is an error, not a guessed http URL. The
// strings from curl_url_get belong to the caller and go back through curl_free, which accepts
// null.
UrlParts ParseUrl(const CurlLibrary& curl, std::string_view url) {
  UrlParts parts;
  CURLU* handle = curl.curl_url();
  const std::string text(url);
  if (curl.curl_url_set(handle, CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) {
    parts.error = "not an absolute URL";
  } else {
    char* scheme = nullptr;
    char* host = nullptr;
    if (curl.curl_url_get(handle, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK) parts.scheme = scheme;
    if (curl.curl_url_get(handle, CURLUPART_HOST, &host, 0) == CURLUE_OK) parts.host = host;
    curl.curl_free(scheme);
    curl.curl_free(host);
  }
  curl.curl_url_cleanup(handle);
  return parts;
}

bool IsLoopback(std::string_view host) {
  return host == "127.0.0.1" || host == "localhost" || host == "[::1]" || host == "::1";
}

}  // namespace

// Returns the first match in arrival order, ignoring case. The view points into `headers`, so it
// is valid only while that list is unchanged.
std::optional<std::string_view> HttpResponse::Header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (EqualNoCase(key, name)) return std::string_view(value);
  }
  return std::nullopt;
}

struct HttpTransport::State {
  TransportSettings settings;
  // Atomic, like `multi`, because Abort may run on another thread while Send is blocked.
  std::atomic<bool> aborted{false};
  // Made on the first request (the network library is loaded then), from the thread that sends.
  std::once_flag ready;
  const CurlLibrary* curl = nullptr;
  std::atomic<CURLM*> multi{nullptr};
  // The system's CA store with the extra CA file appended, or empty to use the store alone.
  std::string caBundle;
  // Once set, Prepare refuses every request rather than going on with the system store alone.
  std::string caError;

  // Loads the library and makes the handle once; false when the library is missing.
  bool Ready();
};

// A failed load counts as the one run, so it is not tried again. True means only that the library
// loaded: `multi` may still be null and `caError` set, which callers test themselves. `curl` is
// assigned before `multi` because Abort and the destructor take a non-null `multi` as proof that
// `curl` can be used.
bool HttpTransport::State::Ready() {
  std::call_once(ready, [this] {
    curl = LoadCurlLibrary();
    if (curl == nullptr) return;
    if (!settings.extraCaFile.empty()) {
      // CURLOPT_CAINFO would replace the system's store; the extra CA is added to it instead.
      std::ostringstream bundle;
      CURL* probe = curl->curl_easy_init();
      char* systemStore = nullptr;
      if (probe != nullptr && curl->curl_easy_getinfo(probe, CURLINFO_CAINFO, &systemStore) == CURLE_OK &&
          systemStore != nullptr) {
        std::ifstream system(systemStore, std::ios::binary);
        // The newline keeps the store's last line apart from the extra file's first one when the
        // store does not end in a line break.
        bundle << system.rdbuf() << '\n';
      }
      if (probe != nullptr) curl->curl_easy_cleanup(probe);
      std::ifstream extra(settings.extraCaFile, std::ios::binary);
      if (!extra) {
        caError = "cannot read the CA file \"" + settings.extraCaFile.string() + "\"";
      } else {
        bundle << extra.rdbuf();
        caBundle = bundle.str();
      }
    }
    multi = curl->curl_multi_init();
  });
  return curl != nullptr;
}

HttpTransport::HttpTransport(TransportSettings settings) : state_(std::make_unique<State>()) {
  state_->settings = std::move(settings);
}

HttpTransport::~HttpTransport() {
  if (CURLM* multi = state_->multi) state_->curl->curl_multi_cleanup(multi);
}

// The flag is set before the wakeup, so a Send roused from its poll finds it already true. Before
// the first request there is no multi handle, and the flag alone stops later sends.
void HttpTransport::Abort() {
  state_->aborted = true;
  if (CURLM* multi = state_->multi) state_->curl->curl_multi_wakeup(multi);
}

bool HttpTransport::aborted() const { return state_->aborted; }

engine::Result<void> HttpTransport::CheckUrl(std::string_view url) {
  const CurlLibrary* curl = LoadCurlLibrary();
  if (curl == nullptr) return engine::Error{"the network library \"" + std::string(CURL_LIBRARY) + "\" is not available"};
  const UrlParts parts = ParseUrl(*curl, url);
  if (!parts.error.empty()) return engine::Error{parts.error + " (expected https://host/path)"};
  if (EqualNoCase(parts.scheme, "https")) return {};
  if (EqualNoCase(parts.scheme, "http") && IsLoopback(parts.host)) return {};
  return engine::Error{"scheme \"" + parts.scheme + "\" is not accepted for host \"" + parts.host +
                       "\" (https is; plain http only for 127.0.0.1, localhost and ::1)"};
}

// Always returns a transfer. On failure it has no easy handle and its response already holds the
// error; `refused` is set for a bad URL or CA file, but not when the library or the handle could
// not be had.
std::unique_ptr<HttpTransfer> HttpTransport::Prepare(const HttpRequest& request) const {
  std::unique_ptr<HttpTransfer> transfer(new HttpTransfer);
  transfer->request_ = request;
  transfer->settings_ = state_->settings;
  transfer->where_ = request.method + " " + Redact(request.url);
  HttpResponse& response = transfer->response_;
  const std::string& where = transfer->where_;
  if (!state_->Ready()) {
    response.error = where + ": not sent: the network library \"" + std::string(CURL_LIBRARY) + "\" is not available";
    return transfer;
  }
  const CurlLibrary& curl = *state_->curl;
  if (engine::Result<void> usable = CheckUrl(request.url); !usable) {
    response.error = where + ": refused: " + usable.error();
    response.refused = true;
    return transfer;
  }
  if (!state_->caError.empty()) {
    response.error = where + ": refused: " + state_->caError;
    response.refused = true;
    return transfer;
  }
  CURL* easy = curl.curl_easy_init();
  if (easy == nullptr) {
    response.error = where + ": libcurl could not make a request";
    return transfer;
  }
  // From here the transfer's destructor frees the handle, and below the header list too, which
  // curl uses without copying.
  transfer->easy_ = easy;
  transfer->curl_ = &curl;
  const HttpRequest& kept = transfer->request_;  // what curl reads from lives as long as the transfer
  curl_slist* headers = nullptr;
  for (const auto& [name, value] : kept.headers) headers = curl.curl_slist_append(headers, (name + ": " + value).c_str());
  headers = curl.curl_slist_append(headers, "Expect:");  // no 100-continue round trip
  transfer->headers_ = headers;

  const TransportSettings& settings = state_->settings;
  curl.curl_easy_setopt(easy, CURLOPT_URL, kept.url.c_str());
  // A proxy from the environment never carries a request meant for this machine.
  if (IsLoopback(ParseUrl(curl, kept.url).host)) curl.curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
  // Keeps curl from using signals for timeouts, which would affect the whole multithreaded
  // process.
  curl.curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl.curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->errorBuffer_);
  curl.curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https,http");
  // Stricter than the line above: plain http is allowed for a first request, which CheckUrl limits
  // to loopback, but never as a redirect's target.
  curl.curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl.curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl.curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  curl.curl_easy_setopt(easy, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  if (!state_->caBundle.empty()) {
    // The blob struct is a local, and the copy flag makes curl keep its own copy of the bundle.
    curl_blob blob{state_->caBundle.data(), state_->caBundle.size(), CURL_BLOB_COPY};
    curl.curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
  }
  curl.curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.connectTimeout.count()));
  curl.curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(settings.requestTimeout.count()));
  curl.curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl.curl_easy_setopt(easy, CURLOPT_MAXREDIRS, settings.maxRedirects);
  // curl also decodes the answer, so OnBody counts decompressed bytes against the size cap.
  curl.curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
  curl.curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  curl.curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, HttpTransfer::OnBody);
  curl.curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
  curl.curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, HttpTransfer::OnHeader);
  curl.curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer.get());
  if (kept.method == "GET") {
    curl.curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  } else {
    // Implies POST. curl keeps only the pointer, and the explicit size lets a body contain zero
    // bytes. Another method, such as PUT, then replaces just the verb.
    curl.curl_easy_setopt(easy, CURLOPT_POSTFIELDS, kept.body.data());
    curl.curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(kept.body.size()));
    if (kept.method != "POST") curl.curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, kept.method.c_str());
  }
  return transfer;
}

// A chunk that would pass the cap is dropped whole: with a cap of 1000 and 900 bytes held, 100
// more are accepted but 200 end the transfer.
size_t HttpTransfer::OnBody(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<HttpTransfer*>(user);
  const size_t bytes = size * count;
  if (transfer.response_.body.size() + bytes > transfer.request_.maxResponseBytes) {
    transfer.tooLarge_ = true;
    return 0;  // curl stops the transfer with a write error
  }
  transfer.response_.body.append(data, bytes);
  return bytes;
}

// curl calls this once per header line. Splitting at the first colon keeps those inside a value,
// as in a Location URL; the blank line that ends the headers has none and is skipped.
size_t HttpTransfer::OnHeader(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<HttpTransfer*>(user);
  const size_t bytes = size * count;
  const std::string_view line(data, bytes);
  if (line.starts_with("HTTP/")) {
    transfer.response_.headers.clear();  // a redirect's or 100-continue's headers are not the answer's
  } else if (const std::size_t colon = line.find(':'); colon != std::string_view::npos) {
    transfer.response_.headers.emplace_back(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
  }
  return bytes;
}

HttpTransfer::~HttpTransfer() {
  if (curl_ == nullptr) return;  // refused before curl made anything
  curl_->curl_slist_free_all(static_cast<curl_slist*>(headers_));
  if (easy_ != nullptr) curl_->curl_easy_cleanup(easy_);
}

// Leaves either a status with no error, or an error with status 0 and an empty body, so a 200
// whose body then times out counts as a failure. Without an easy handle it returns what Prepare
// recorded.
HttpResponse HttpTransfer::Finish(int curlResult) {
  HttpResponse& response = response_;
  if (easy_ == nullptr) return response;
  const auto result = static_cast<CURLcode>(curlResult);
  long status = 0;
  curl_->curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
  // Tested first because stopping in OnBody makes curl report a write error, which would otherwise
  // turn an answered request into a failed one.
  if (tooLarge_ && status >= 200) {
    // The status is the answer; a body past the cap is not read, whatever it held.
    response.bodyDiscarded = true;
    response.body.clear();
  } else if (result == CURLE_UNSUPPORTED_PROTOCOL && status >= 300 && status <= 399) {
    // The headers kept are the redirect's own: no answer came after it.
    const std::string next(response.Header("Location").value_or(""));
    response.error = where_ + ": the server redirected to \"" + Redact(next) +
                     "\", which is not https; an insecure redirect is never followed";
  } else if (result != CURLE_OK) {
    // The buffer holds curl's detailed message for this transfer; the generic text for the code is
    // used when it is empty.
    std::string detail = errorBuffer_[0] != '\0' ? errorBuffer_ : curl_->curl_easy_strerror(result);
    // Said the same way whichever phase (connect, handshake, answer) the clock ran out in.
    if (result == CURLE_OPERATION_TIMEDOUT) {
      detail = "timed out (connect limit " + std::to_string(settings_.connectTimeout.count()) + " ms, request limit " +
               std::to_string(settings_.requestTimeout.count()) + " ms): " + detail;
    }
    response.error = where_ + ": " + Redact(detail) + " (curl error " + std::to_string(static_cast<int>(result)) + ")";
  }
  if (response.error.empty()) {
    response.status = static_cast<int>(status);
  } else {
    response.status = 0;
    response.body.clear();
  }
  return response;
}

// Must not run on two threads at once, since curl does not allow a multi handle to be shared that
// way. The handle outlives each call, so later requests can reuse its open connections.
HttpResponse HttpTransport::Send(const HttpRequest& request) {
  const std::string where = request.method + " " + Redact(request.url);
  if (state_->aborted) {
    HttpResponse response;
    response.error = where + ": not sent, the client is shutting down";
    return response;
  }
  if (!state_->Ready() || state_->multi == nullptr) {
    HttpResponse response;
    response.error = where + ": not sent: the network library \"" + std::string(CURL_LIBRARY) + "\" is not available";
    return response;
  }
  const CurlLibrary& curl = *state_->curl;
  CURLM* multi = state_->multi;
  std::unique_ptr<HttpTransfer> transfer = Prepare(request);
  CURL* easy = transfer->handle();
  if (easy == nullptr) return transfer->Finish(CURLE_OK);

  CURLcode result = CURLE_OK;
  bool abortedMidway = false;
  curl.curl_multi_add_handle(multi, easy);
  for (;;) {
    int running = 0;
    if (curl.curl_multi_perform(multi, &running) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
    // Checked before the abort flag, so a request that has just completed still returns its real
    // result.
    if (running == 0) {
      int queued = 0;
      while (CURLMsg* message = curl.curl_multi_info_read(multi, &queued)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy) result = message->data.result;
      }
      break;
    }
    if (state_->aborted) {
      abortedMidway = true;
      break;
    }
    // Returns early on socket activity or on Abort's wakeup; 250 ms is only the longest wait. The
    // flag is tested again afterwards so that no further work is done once aborted.
    curl.curl_multi_poll(multi, nullptr, 0, 250, nullptr);
    if (state_->aborted) {
      abortedMidway = true;
      break;
    }
  }
  // Must come before `transfer` is destroyed, because an easy handle has to leave the multi handle
  // before it is cleaned up.
  curl.curl_multi_remove_handle(multi, easy);
  if (abortedMidway) {
    // A new response, so nothing partly received is returned; the server may still have got the
    // request.
    HttpResponse response;
    response.error = where + ": cut off, the client is shutting down";
    return response;
  }
  return transfer->Finish(result);
}

}  // namespace clients::net
