#pragma once

#include <cstdint>
#include <exception>
#include <utility>

#include "engine/coroutine.h"

namespace engine {

// What a routine waits for: the next frame, seconds of game time (scaled) or real seconds.
struct NextFrame {};
struct Seconds {
  float seconds = 0;
};
struct RealSeconds {
  float seconds = 0;
};

// A coroutine hosted by a component (Component::StartRoutine). Calling it only makes it;
// StartRoutine runs it up to its first wait, then the world resumes it after the frame's
// updates once the wait is over. One that is never started never runs.
class Routine {
 public:
  enum class WaitKind : std::uint8_t { None, NextFrame, GameSeconds, RealSeconds };

  struct promise_type {
    WaitKind waitKind = WaitKind::None;
    float waitSeconds = 0;
    std::exception_ptr failure;

    Routine get_return_object() {
      return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { failure = std::current_exception(); }

    template <class Wait>
    auto await_transform(Wait wait) noexcept {
      if constexpr (std::is_same_v<Wait, NextFrame>) {
        waitKind = WaitKind::NextFrame;
        waitSeconds = 0;
      } else if constexpr (std::is_same_v<Wait, Seconds>) {
        waitKind = WaitKind::GameSeconds;
        waitSeconds = wait.seconds;
      } else {
        static_assert(std::is_same_v<Wait, RealSeconds>,
                      "a routine can wait for NextFrame, Seconds or RealSeconds");
        waitKind = WaitKind::RealSeconds;
        waitSeconds = wait.seconds;
      }
      return std::suspend_always{};
    }
  };

  using Handle = std::coroutine_handle<promise_type>;

  Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Routine& operator=(Routine&& other) noexcept {
    if (this != &other) {
      Release();
      handle_ = std::exchange(other.handle_, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() { Release(); }

  bool done() const { return !handle_ || handle_.done(); }
  // Hands the coroutine over to the world's scheduler.
  Handle Detach() { return std::exchange(handle_, {}); }

 private:
  explicit Routine(Handle handle) : handle_(handle) {}
  void Release() {
    if (handle_) handle_.destroy();
    handle_ = {};
  }
  Handle handle_;
};

}  // namespace engine
