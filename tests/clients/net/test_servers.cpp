/*
 * Local servers and throwaway certificates for testing network clients over real sockets. The
 * certificates come first, as files on disk that a TLS server loads and a client can be told to
 * trust. The HTTP server records each request, then lets a route, a hang, a delay or a canned
 * answer decide the reply, with tests and handler threads sharing that state under one mutex. A
 * second, bare socket server accepts connections and resets them at once.
 */
#include "test_servers.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace test_support {
namespace {

struct KeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
  void operator()(X509* c) const { X509_free(c); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

Key NewKey() {
  Key key(EVP_EC_gen("P-256"));
  if (!key) throw std::runtime_error("TestCertificates: EC key generation failed");
  return key;
}

// The value uses OpenSSL's configuration syntax. The context supplies the subject's and issuer's
// keys, which "hash" and "keyid" are worked out from, so the public key must already be set on the
// certificate.
void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (ext == nullptr) throw std::runtime_error(std::string("TestCertificates: bad extension ") + value);
  X509_add_ext(cert, ext, -1);
  // X509_add_ext stores a copy, so this one is still ours to free.
  X509_EXTENSION_free(ext);
}

// A certificate for `key` named `commonName`, signed by `issuerKey` (self-signed when `issuer` is null).
Cert MakeCert(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, const char* altNames) {
  static long serial = 1;
  Cert cert(X509_new());
  X509_set_version(cert.get(), 2);
  // The clock part makes runs differ and the counter separates certificates within a run: at a
  // time ending in 12345 the first gets 1234501 and the next, in the same second, 1234502.
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial++ + static_cast<long>(time(nullptr) % 100000) * 100);
  // Valid from an hour ago, so a small clock difference cannot make it not yet valid.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  // A self-signed certificate is its own issuer, which works only because its subject name is
  // already filled in above.
  X509* signer = issuer != nullptr ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  AddExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
  // No alternative names means a CA, which may sign certificates; otherwise it is a server
  // certificate, whose authority key identifier is taken from the one the CA was given above.
  if (altNames == nullptr) {
    AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    AddExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
    AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature");
    AddExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    AddExtension(cert.get(), signer, NID_subject_alt_name, altNames);
  }
  // Signing comes last because the signature covers every field and extension set before it.
  X509_sign(cert.get(), issuerKey != nullptr ? issuerKey : key, EVP_sha256());
  return cert;
}

// Either pointer may be null to leave that part out. The private key is written without a
// passphrase, so a server can load it unattended.
void WritePem(const std::filesystem::path& file, X509* cert, EVP_PKEY* key) {
  FILE* out = std::fopen(file.c_str(), "wb");
  if (out == nullptr) throw std::runtime_error("TestCertificates: cannot write " + file.string());
  if (cert != nullptr) PEM_write_X509(out, cert);
  if (key != nullptr) PEM_write_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(out);
}

TestCertificates::Pair MakeLeaf(const std::filesystem::path& folder, const std::string& stem, X509* ca,
                                EVP_PKEY* caKey, const char* altNames) {
  Key key = NewKey();
  Cert cert = MakeCert(key.get(), "test server", ca, caKey, altNames);
  TestCertificates::Pair pair{folder / (stem + ".crt"), folder / (stem + ".key")};
  WritePem(pair.cert, cert.get(), nullptr);
  WritePem(pair.key, nullptr, key.get());
  return pair;
}

}  // namespace

TestCertificates::TestCertificates(const std::filesystem::path& folder) {
  Key caKey = NewKey();
  Cert ca = MakeCert(caKey.get(), "Ember test CA", nullptr, nullptr, nullptr);
  caFile = folder / "test-ca.crt";
  WritePem(caFile, ca.get(), nullptr);
  // The three pairs each isolate one outcome for a client that trusts caFile: this one matches
  // both issuer and host.
  localhost = MakeLeaf(folder, "localhost", ca.get(), caKey.get(), "IP:127.0.0.1,DNS:localhost");
  // Signed by the same CA, so only the host name check can reject it.
  wrongHost = MakeLeaf(folder, "wrong-host", ca.get(), caKey.get(), "DNS:collector.invalid");
  Key otherKey = NewKey();
  Cert other = MakeCert(otherKey.get(), "Nobody's CA", nullptr, nullptr, nullptr);
  // Carries the same names as localhost, so only the unknown issuer can reject it; that CA's
  // certificate is never written out.
  untrusted = MakeLeaf(folder, "untrusted", other.get(), otherKey.get(), "IP:127.0.0.1,DNS:localhost");
}

// Header names compare without regard to case, as HTTP requires. The first match wins, and an
// absent header gives the same empty string as an empty one.
std::string ReceivedRequest::Header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (strcasecmp(key.c_str(), name.c_str()) == 0) return value;
  }
  return {};
}

// A null certificate gives plain HTTP, any other gives TLS. The port is bound before the thread
// starts, so url() is usable as soon as the constructor returns.
TestServer::TestServer(const TestCertificates::Pair* certificate) {
  if (certificate != nullptr) {
    server_ = std::make_unique<httplib::SSLServer>(certificate->cert.c_str(), certificate->key.c_str());
  } else {
    server_ = std::make_unique<httplib::Server>();
  }
  // A held request occupies a pool thread, so up to three can hang while a fourth is still
  // answered. The server takes ownership of the pool.
  server_->new_task_queue = [] { return new httplib::ThreadPool(4); };
  auto handler = [this](const httplib::Request& request, httplib::Response& response) { Handle(request, response); };
  server_->Get(".*", handler);
  server_->Post(".*", handler);
  server_->Put(".*", handler);
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("TestServer: cannot bind a port on 127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // A stop before the listening loop runs would be missed and leave the thread in accept.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!server_->is_running() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Held requests must be released before the join, since the listening thread waits for its pool to
// finish. Setting closing_ under the mutex keeps a handler from missing the wake-up between its
// check and its wait.
TestServer::~TestServer() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  changed_.notify_all();
  server_->stop();
  thread_.join();
}

std::string TestServer::url(const std::string& path) const {
  const bool tls = dynamic_cast<httplib::SSLServer*>(server_.get()) != nullptr;
  return std::string(tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
}

void TestServer::Answer(int status, std::string body, std::vector<std::pair<std::string, std::string>> headers) {
  std::lock_guard lock(mutex_);
  behaviour_ = ServerBehaviour::Answer;
  status_ = status;
  body_ = std::move(body);
  headers_ = std::move(headers);
}

// Wakes held requests, so leaving Hang lets them be answered. A Slow request already waiting keeps
// its old delay, as only closing cuts that short.
void TestServer::SetBehaviour(ServerBehaviour behaviour, int slowMs) {
  std::lock_guard lock(mutex_);
  behaviour_ = behaviour;
  slowMs_ = slowMs;
  changed_.notify_all();
}

// The route runs with the mutex held, so routes run one at a time and must return promptly.
// Returning true ends the handling with the route's own response; false goes on to the current
// behaviour.
void TestServer::SetRoute(std::function<bool(const httplib::Request&, httplib::Response&)> route) {
  std::lock_guard lock(mutex_);
  route_ = std::move(route);
}

std::vector<ReceivedRequest> TestServer::received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

int TestServer::requestCount() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(received_.size());
}

// Counts requests since the server started, not since this call, so it returns true at once if
// enough have arrived and false on time-out.
bool TestServer::WaitForRequests(int count, int timeoutMs) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return static_cast<int>(received_.size()) >= count; });
}

// The request is recorded before any waiting, so tests can see one that is still held. The
// reference into the vector is valid only until the lock is released, because another request may
// then make it grow.
void TestServer::Handle(const httplib::Request& request, httplib::Response& response) {
  std::unique_lock lock(mutex_);
  ReceivedRequest& seen = received_.emplace_back();
  seen.method = request.method;
  seen.path = request.path;
  seen.body = request.body;
  for (const auto& [key, value] : request.headers) seen.headers.emplace_back(key, value);
  changed_.notify_all();
  if (route_ && route_(request, response)) return;
  switch (behaviour_) {
    case ServerBehaviour::Hang:
      // Waiting releases the mutex, so other requests and the test's own calls go on meanwhile.
      changed_.wait(lock, [&] { return closing_ || behaviour_ != ServerBehaviour::Hang; });
      break;
    case ServerBehaviour::Slow:
      changed_.wait_for(lock, std::chrono::milliseconds(slowMs_), [&] { return closing_; });
      break;
    case ServerBehaviour::Answer:
      break;
  }
  // Read after the wait, so a released request gets the answer set by then, not the one in force
  // when it arrived.
  response.status = status_;
  for (const auto& [key, value] : headers_) response.set_header(key, value);
  response.set_content(body_, "application/json");
}

ResettingServer::ResettingServer() {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free one, which getsockname reads back below.
  address.sin_port = 0;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 16) != 0) {
    throw std::runtime_error("ResettingServer: cannot listen on 127.0.0.1");
  }
  socklen_t length = sizeof address;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] {
    while (!stop_) {
      pollfd waiting{listener_, POLLIN, 0};
      // The 20 ms time-out brings the loop back to check stop_; a blocking accept could keep the
      // destructor waiting for a connection that never comes.
      if (::poll(&waiting, 1, 20) <= 0) continue;
      const int connection = ::accept(listener_, nullptr, nullptr);
      if (connection < 0) continue;
      ++accepted_;
      linger reset{1, 0};  // close with RST instead of FIN
      ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
      ::close(connection);
    }
  });
}

ResettingServer::~ResettingServer() {
  stop_ = true;
  // Joined before the listener closes, so the loop cannot poll a closed descriptor.
  thread_.join();
  ::close(listener_);
}

// The scheme is https although no TLS is spoken here: the connection is reset before a handshake
// can complete.
std::string ResettingServer::url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/"; }

}  // namespace test_support
