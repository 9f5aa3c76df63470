#pragma once

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "clients/net/body_signing.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace test_support {

// A certificate authority and certificates made at test time (EC P-256), written as PEM into
// `folder`: the CA the clients are told to trust, a server certificate for 127.0.0.1 signed by
// it, one for another host name signed by it, and one for 127.0.0.1 from a CA nobody trusts.
struct TestCertificates {
  explicit TestCertificates(const std::filesystem::path& folder);
  std::filesystem::path caFile;
  struct Pair {
    std::filesystem::path cert, key;
  };
  Pair localhost, wrongHost, untrusted;
};

// What a test server does with a request.
enum class ServerBehaviour {
  Answer,         // status, headers and body as set
  Hang,           // never answers until the server is destroyed
  Slow,           // answers after `slowMs`
};

struct ReceivedRequest {
  std::string method, path, body;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string Header(const std::string& name) const;
};

// An HTTPS (or plain HTTP) server on 127.0.0.1 with a port of its own, in its own thread.
// Only ever binds the loopback address. Thread-safe configuration; records every request.
class TestServer {
 public:
  // TLS with the given certificate, or plain HTTP when `certificate` is null.
  explicit TestServer(const TestCertificates::Pair* certificate);
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  std::string url(const std::string& path = "/") const;
  int port() const { return port_; }

  void Answer(int status, std::string body = "{}", std::vector<std::pair<std::string, std::string>> headers = {});
  void SetBehaviour(ServerBehaviour behaviour, int slowMs = 0);
  // Extra routes, e.g. redirects: called before the behaviour; return true when it answered.
  void SetRoute(std::function<bool(const httplib::Request&, httplib::Response&)> route);

  std::vector<ReceivedRequest> received() const;
  int requestCount() const;
  // Waits (bounded) until at least `count` requests were handled; false on time-out. The
  // default bound is for requests that must come, generous for a loaded machine.
  bool WaitForRequests(int count, int timeoutMs = 30'000) const;

 private:
  void Handle(const httplib::Request& request, httplib::Response& response);

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool closing_ = false;
  ServerBehaviour behaviour_ = ServerBehaviour::Answer;
  int slowMs_ = 0;
  int status_ = 200;
  std::string body_ = "{}";
  std::vector<std::pair<std::string, std::string>> headers_;
  std::function<bool(const httplib::Request&, httplib::Response&)> route_;
  std::vector<ReceivedRequest> received_;
};

// Accepts TCP connections on 127.0.0.1 and resets each at once (no TLS, no HTTP).
class ResettingServer {
 public:
  ResettingServer();
  ~ResettingServer();
  std::string url() const;
  int accepted() const { return accepted_; }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  std::thread thread_;
};

// The clients' own gzip and signature: the servers hand handlers the inflated body, so a test
// compresses it again to check a signature over the sent bytes.
using clients::net::Gunzip;
using clients::net::Gzip;
using clients::net::HmacSha256Base64;

}  // namespace test_support
