// A collector to try the game's analytics against on this machine: listens on 127.0.0.1 only,
// accepts every batch and prints each event it receives, one line each, with whether the batch's
// signature matches the secret given.
//   emberchef-collector-sandbox [--port N] [--secret TEXT] [--hang]
// Point the boot scene's BootManager at it: "gameAnalyticsCollectorUrl": "http://127.0.0.1:N".
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

namespace {

// The signature covers compressed bytes, so a match needs output identical to the sender's;
// changing the level, memory or strategy settings here can turn a good signature into a mismatch.
std::string Gzip(const std::string& data) {
  z_stream stream{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer.
  deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // Sized for the worst case, so a single deflate call with Z_FINISH can complete the stream; the
  // excess is trimmed afterwards.
  std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

std::string HmacBase64(const std::string& key, const std::string& data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
       data.size(), digest, &length);
  // Base64 turns 3 bytes into 4 characters, and EVP_EncodeBlock adds a terminating zero. A 32-byte
  // SHA-256 digest needs 4 * 11 + 1 = 45 bytes, and the returned length of 44 drops the zero.
  std::string encoded(4 * ((length + 2) / 3) + 1, '\0');
  encoded.resize(static_cast<std::size_t>(
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()), digest, static_cast<int>(length))));
  return encoded;
}

}  // namespace

int main(int argc, char** argv) {
  int port = 8765;
  std::string secret;
  bool hang = false;
  for (int i = 1; i < argc; ++i) {
    // An option given last without its value falls through to the usage text and exit code 2.
    if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
      port = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--secret") == 0 && i + 1 < argc) {
      secret = argv[++i];
    } else if (std::strcmp(argv[i], "--hang") == 0) {
      hang = true;
    } else {
      std::fprintf(stderr, "usage: %s [--port N] [--secret TEXT] [--hang]\n", argv[0]);
      return 2;
    }
  }
  httplib::Server server;
  // The pattern takes a POST to any path, so the sender's URL layout does not matter.
  server.Post(".*", [&](const httplib::Request& request, httplib::Response& response) {
    if (hang) {
      std::printf("%s: holding the request (--hang)\n", request.path.c_str());
      std::fflush(stdout);
      // Keeps the sender waiting for an answer, to show how it copes with a silent collector.
      std::this_thread::sleep_for(std::chrono::hours(1));
    }
    // The server hands over the inflated body; the signature was made over the gzip'd bytes.
    const char* signature = secret.empty() ? "not checked (no --secret)"
                            : request.get_header_value("Authorization") == HmacBase64(secret, Gzip(request.body))
                                ? "valid"
                                : "INVALID";
    // With exceptions turned off, malformed text gives a discarded value, which is not an array
    // and so gets the 400 below.
    const nlohmann::json batch = nlohmann::json::parse(request.body, nullptr, false);
    if (!batch.is_array()) {
      std::printf("%s: not a JSON array (%zu bytes); answered 400\n", request.path.c_str(), request.body.size());
      response.status = 400;
      return;
    }
    std::printf("%s: batch of %zu, signature %s\n", request.path.c_str(), batch.size(), signature);
    for (const auto& event : batch) {
      // A key the event lacks prints as a question mark.
      std::printf("  %s  id %s  session %s\n", event.value("event_id", "?").c_str(), event.value("id", "?").c_str(),
                  event.value("session_id", "?").c_str());
    }
    std::fflush(stdout);
    response.set_content("{}", "application/json");
  });
  std::printf("collector sandbox on http://127.0.0.1:%d\n", port);
  std::fflush(stdout);
  // Blocks while serving; false means the port could not be opened.
  if (!server.listen("127.0.0.1", port)) {
    std::fprintf(stderr, "cannot listen on 127.0.0.1:%d\n", port);
    return 1;
  }
  return 0;
}
