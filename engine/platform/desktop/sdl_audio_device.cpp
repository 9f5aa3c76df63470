#define SDL_MAIN_HANDLED
#include "engine/platform/desktop/sdl_audio_device.h"


#include <cstring>

#include "engine/platform/desktop/sdl_library.h"

namespace engine {
namespace {
// About 23 ms at 44.1 kHz: short enough that a sound starts with its tap, long enough that a
// busy frame does not starve the card.
constexpr Uint16 BUFFER_FRAMES = 1024;
}  // namespace

SdlAudioDevice::~SdlAudioDevice() { Close(); }

Result<void> SdlAudioDevice::OutputAvailable() {
  if (Result<void> library = LoadSdlLibrary(); !library) return Error{"SDL audio: " + library.error()};
  if (sdl().SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return Error{std::string("SDL audio: ") + sdl().SDL_GetError()};
  // -1 means the driver cannot list its outputs; it may still open one.
  const int outputs = sdl().SDL_GetNumAudioDevices(0);
  const std::string driver = sdl().SDL_GetCurrentAudioDriver() ? sdl().SDL_GetCurrentAudioDriver() : "none";
  sdl().SDL_QuitSubSystem(SDL_INIT_AUDIO);
  if (outputs == 0) return Error{"SDL audio driver \"" + driver + "\" sees no output device"};
  return {};
}

Result<void> SdlAudioDevice::Open(int sampleRate, int channels, MixCallback mix) {
  Close();
  if (sampleRate <= 0 || channels <= 0) {
    return Error{"SdlAudioDevice: cannot open at " + std::to_string(sampleRate) + " Hz with " + std::to_string(channels) +
                 " channel(s) (accepted: both 1 or more)"};
  }
  if (Result<void> library = LoadSdlLibrary(); !library) return Error{"SdlAudioDevice: " + library.error()};
  if (sdl().SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    return Error{std::string("SdlAudioDevice: SDL audio: ") + sdl().SDL_GetError()};
  }
  subsystemUp_ = true;
  mix_ = std::move(mix);
  SDL_AudioSpec wanted{};
  wanted.freq = sampleRate;
  wanted.format = AUDIO_F32SYS;
  wanted.channels = static_cast<Uint8>(channels > 8 ? 8 : channels);
  wanted.samples = BUFFER_FRAMES;
  wanted.callback = [](void* self, Uint8* stream, int bytes) { Fill(self, stream, bytes); };
  wanted.userdata = this;
  SDL_AudioSpec got{};
  // SDL converts the float format itself; rate and channels are whatever the card prefers.
  device_ = sdl().SDL_OpenAudioDevice(nullptr, 0, &wanted, &got,
                                SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
  if (device_ == 0) {
    Error error{std::string("SdlAudioDevice: no sound output: ") + sdl().SDL_GetError()};
    Close();
    return error;
  }
  sampleRate_ = got.freq;
  channels_ = got.channels;
  framesPulled_ = 0;
  return {};  // SDL opens devices paused, as the interface asks
}

void SdlAudioDevice::Close() {
  if (device_ != 0) {
    // Waits for a running callback to return: no mix call after this.
    sdl().SDL_CloseAudioDevice(device_);
    device_ = 0;
  }
  mix_ = nullptr;
  if (subsystemUp_) {
    sdl().SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystemUp_ = false;
  }
}

void SdlAudioDevice::SetPaused(bool paused) {
  if (device_ != 0) sdl().SDL_PauseAudioDevice(device_, paused ? 1 : 0);
}

std::int64_t SdlAudioDevice::framesPulled() const {
  if (device_ == 0) return framesPulled_;
  sdl().SDL_LockAudioDevice(device_);
  const std::int64_t frames = framesPulled_;
  sdl().SDL_UnlockAudioDevice(device_);
  return frames;
}

void SdlAudioDevice::Fill(void* self, std::uint8_t* stream, int bytes) {
  auto& device = *static_cast<SdlAudioDevice*>(self);
  const int frames = bytes / static_cast<int>(sizeof(float)) / device.channels_;
  if (device.mix_) {
    device.mix_(reinterpret_cast<float*>(stream), frames);
  } else {
    std::memset(stream, 0, static_cast<std::size_t>(bytes));
  }
  device.framesPulled_ += frames;
}

}  // namespace engine
