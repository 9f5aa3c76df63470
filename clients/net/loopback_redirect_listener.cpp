/*
 * Catches one browser redirect as a plain HTTP request on the loopback interface. Open binds the
 * socket and builds the address to hand out; WaitForRedirect then takes connections one at a time,
 * has ReadTarget pull out the request target, compares its path with the one made in Open and
 * answers through Reply. The socket listens from Open until the destructor, so a browser may
 * connect before the wait begins.
 */
#include "clients/net/loopback_redirect_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "clients/net/outbox.h"

namespace clients::net {
namespace {
constexpr std::size_t REQUEST_LIMIT = 16 * 1024;
// Bounds each poll, so an idle wait looks at the cancel flag and the deadline about every 50 ms.
constexpr int SLICE_MS = 50;

void Reply(int connection, const char* status, const std::string& body) {
  std::string reply = std::string("HTTP/1.1 ") + status +
                      "\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\nConnection: close\r\n"
                      "Content-Length: " +
                      std::to_string(body.size()) + "\r\n\r\n" + body;
  std::size_t sent = 0;
  // send may take only part of the reply, so the rest goes out in further rounds. MSG_NOSIGNAL
  // turns a closed peer into an error return, where SIGPIPE would by default end the process.
  while (sent < reply.size()) {
    const ssize_t n = ::send(connection, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
}

// The request line's target of what arrives on the connection within a short time.
std::optional<std::string> ReadTarget(int connection) {
  std::string request;
  char buffer[2048];
  // Each round costs one slice whether it reads or times out, so a silent connection is held for
  // about 40 x 50 ms = 2 seconds. Searching the whole text finds a line end split between two
  // reads.
  for (int slices = 0; slices < 40 && request.find("\r\n") == std::string::npos; ++slices) {
    pollfd p{connection, POLLIN, 0};
    if (::poll(&p, 1, SLICE_MS) <= 0) continue;
    const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    request.append(buffer, static_cast<std::size_t>(n));
    if (request.size() > REQUEST_LIMIT) return std::nullopt;
  }
  const std::size_t lineEnd = request.find("\r\n");
  if (lineEnd == std::string::npos) return std::nullopt;
  const std::string line = request.substr(0, lineEnd);
  const std::size_t first = line.find(' ');
  // In "GET /return/x?code=1 HTTP/1.1" the spaces are at 3 and 20, giving the 16 characters
  // between them. Without a first space, first + 1 wraps to 0 and the check below rejects the
  // line.
  const std::size_t second = line.find(' ', first + 1);
  if (first == std::string::npos || second == std::string::npos || line.substr(0, first) != "GET") return std::nullopt;
  return line.substr(first + 1, second - first - 1);
}
}  // namespace

engine::Result<std::unique_ptr<LoopbackRedirectListener>> LoopbackRedirectListener::Open() {
  std::unique_ptr<LoopbackRedirectListener> listener(new LoopbackRedirectListener());
  listener->socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port; getsockname below writes the chosen one back into
  // address.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (listener->socket_ < 0 || ::bind(listener->socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener->socket_, 4) != 0 ||
      ::getsockname(listener->socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return engine::Error{std::string("cannot listen on 127.0.0.1: ") + std::strerror(errno)};
  }
  listener->path_ = "/return/" + NewUuidV4();
  listener->address_ = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + listener->path_;
  return listener;
}

LoopbackRedirectListener::~LoopbackRedirectListener() {
  if (socket_ >= 0) ::close(socket_);
}

std::optional<std::string> LoopbackRedirectListener::WaitForRedirect(std::chrono::milliseconds timeout,
                                                                     const std::atomic<bool>& cancel) {
  if (taken_) return std::nullopt;
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!cancel && std::chrono::steady_clock::now() < end) {
    pollfd p{socket_, POLLIN, 0};
    if (::poll(&p, 1, SLICE_MS) <= 0) continue;
    const int connection = ::accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    std::optional<std::string> target = ReadTarget(connection);
    // Without a '?' find returns npos, and substr then keeps the whole target as the path.
    const std::string path = target ? target->substr(0, target->find('?')) : std::string();
    if (!target || path != path_) {
      Reply(connection, "404 Not Found", "<!doctype html><title>Not found</title>");
      ::close(connection);
      continue;
    }
    Reply(connection, "200 OK",
          "<!doctype html><meta charset=utf-8><title>Ember Chef</title><p>Done. You can close this window and go "
          "back to the game.");
    ::close(connection);
    // Set only for the matching path, so requests answered with 404 do not use up the one answer.
    taken_ = true;
    const std::size_t query = target->find('?');
    // "/return/N?code=1" yields "code=1". A bare "/return/N" yields an empty string, which callers
    // can tell apart from the nullopt of a timeout or cancel.
    return query == std::string::npos ? std::string() : target->substr(query + 1);
  }
  return std::nullopt;
}

}  // namespace clients::net
