#pragma once

#include <functional>
#include <string>

#include "engine/result.h"

namespace engine {

// Fills `frames` frames of interleaved samples (frames * channels floats, -1..1) into out.
// With out null it moves every sound on by that many frames without producing any.
using MixCallback = std::function<void(float* out, int frames)>;

// Where mixed sound goes. The device pulls: it calls the mix callback whenever it needs more
// frames, on whatever thread it runs its output on, so its pulls are the sound's clock.
class AudioDevice {
 public:
  virtual ~AudioDevice() = default;

  // Opens the output paused: mix is not called before SetPaused(false). The device may run at
  // another rate or channel count than asked; sampleRate() and channels() say what it took.
  // Fails, with the reason, when the output cannot be opened.
  virtual Result<void> Open(int sampleRate, int channels, MixCallback mix) = 0;
  // Once this returns, mix is never called again.
  virtual void Close() = 0;
  virtual void SetPaused(bool paused) = 0;
  // Called once per frame with the real time elapsed. A device with a clock of its own (a
  // sound card asking for more) ignores it.
  virtual void Advance(float seconds) { (void)seconds; }
  // Told of every clip a source starts, by its asset name, on the main thread. A device that
  // keeps a record (the silent one, for tests and headless runs) keeps it here.
  virtual void Started(const std::string& clipName) { (void)clipName; }

  virtual int sampleRate() const = 0;
  virtual int channels() const = 0;
};

}  // namespace engine
