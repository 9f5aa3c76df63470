// A collector to try the game's analytics against on this machine: listens on 127.0.0.1 only,
// accepts every batch and prints each event it receives, one line each, with whether the batch's
// signature matches the secret given.
//   emberchef-collector-sandbox [--port N] [--secret TEXT] [--hang]
// Point the boot scene's BootManager at it: "gameAnalyticsCollectorUrl": "http://127.0.0.1:N".
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "clients/net/body_signing.h"


int main(int argc, char** argv) {
  int port = 8765;
  std::string secret;
  bool hang = false;
  for (int i = 1; i < argc; ++i) {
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
  server.Post(".*", [&](const httplib::Request& request, httplib::Response& response) {
    if (hang) {
      std::printf("%s: holding the request (--hang)\n", request.path.c_str());
      std::fflush(stdout);
      std::this_thread::sleep_for(std::chrono::hours(1));
    }
    // The server hands over the inflated body; the signature was made over the gzip'd bytes.
    const std::string expected = clients::net::HmacSha256Base64(secret, clients::net::Gzip(request.body));
    const char* signature = secret.empty()                                        ? "not checked (no --secret)"
                            : request.get_header_value("Authorization") == expected ? "valid"
                                                                                    : "INVALID";
    const nlohmann::json batch = nlohmann::json::parse(request.body, nullptr, false);
    if (!batch.is_array()) {
      std::printf("%s: not a JSON array (%zu bytes); answered 400\n", request.path.c_str(), request.body.size());
      response.status = 400;
      return;
    }
    std::printf("%s: batch of %zu, signature %s\n", request.path.c_str(), batch.size(), signature);
    for (const auto& event : batch) {
      std::printf("  %s  id %s  session %s\n", event.value("event_id", "?").c_str(), event.value("id", "?").c_str(),
                  event.value("session_id", "?").c_str());
    }
    std::fflush(stdout);
    response.set_content("{}", "application/json");
  });
  std::printf("collector sandbox on http://127.0.0.1:%d\n", port);
  std::fflush(stdout);
  if (!server.listen("127.0.0.1", port)) {
    std::fprintf(stderr, "cannot listen on 127.0.0.1:%d\n", port);
    return 1;
  }
  return 0;
}
