#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "engine/result.h"

namespace clients::net {

// Where a browser is sent back to once a dialog of the service is done: a one-shot HTTP
// listener on 127.0.0.1 with a port of its own and an unguessable path. Only a request for that
// exact path counts; anything else gets 404 and the wait goes on. The one answer is a short
// page telling the person to go back to the game.
class LoopbackRedirectListener {
 public:
  // The reason when no socket can be bound.
  static engine::Result<std::unique_ptr<LoopbackRedirectListener>> Open();
  ~LoopbackRedirectListener();
  LoopbackRedirectListener(const LoopbackRedirectListener&) = delete;
  LoopbackRedirectListener& operator=(const LoopbackRedirectListener&) = delete;

  // "http://127.0.0.1:PORT/return/NONCE".
  const std::string& address() const { return address_; }

  // The query string of the request for the path (empty when it had none), or nothing when
  // `timeout` passed or `cancel` was set first. At most one answer is ever taken.
  std::optional<std::string> WaitForRedirect(std::chrono::milliseconds timeout, const std::atomic<bool>& cancel);

 private:
  LoopbackRedirectListener() = default;
  int socket_ = -1;
  std::string path_;
  std::string address_;
  bool taken_ = false;
};

}  // namespace clients::net
