#include "engine/platform/web/web_audio_device.h"

#include <emscripten.h>

#include <algorithm>
#include <cstddef>
#include <string>

namespace engine {
namespace {

// About 23 ms at 44.1 kHz, as on the desktop: short enough that a sound starts with its tap.
constexpr int BLOCK_FRAMES = 1024;

using PullFunction = float* (*)(void*, int);
float* PullFrom(void* device, int frames) { return static_cast<WebAudioDevice*>(device)->Pull(frames); }

// The context waits for the first gesture; the processor copies each pulled block out of the
// module's memory, one channel at a time. Promise failures (a context already closed) are
// nothing to report.
EM_JS(void, ember_audio_open, (void* device, PullFunction pull, int rate, int channels, int block), {
  const audio = { context: null, node: null, paused: true, closed: false };
  const gestures = [ 'touchend', 'mousedown', 'keydown' ];
  const quiet = function() {};
  audio.start = function() {
    if (audio.context || audio.closed) return;
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return;
    let context;
    try {
      context = new Context({ sampleRate: rate });
    } catch (e) {
      return;  // a browser that cannot run at the mixer's rate stays silent
    }
    const node = context.createScriptProcessor(block, 0, channels);
    node.onaudioprocess = function(event) {
      const out = event.outputBuffer;
      const frames = out.length;
      const at = wasmTable.get(pull)(device, frames) >> 2;
      const samples = HEAPF32;
      for (let c = 0; c < out.numberOfChannels; ++c) {
        const channel = out.getChannelData(c);
        const from = Math.min(c, channels - 1);
        for (let i = 0; i < frames; ++i) channel[i] = samples[at + i * channels + from];
      }
    };
    node.connect(context.destination);
    audio.context = context;
    audio.node = node;
    (audio.paused ? context.suspend() : context.resume()).catch(quiet);
    gestures.forEach(function(type) { window.removeEventListener(type, audio.start, true); });
  };
  audio.setPaused = function(paused) {
    audio.paused = paused;
    if (audio.context) (paused ? audio.context.suspend() : audio.context.resume()).catch(quiet);
  };
  audio.close = function() {
    audio.closed = true;
    gestures.forEach(function(type) { window.removeEventListener(type, audio.start, true); });
    if (audio.node) audio.node.disconnect();
    if (audio.context) audio.context.close().catch(quiet);
    audio.context = null;
    audio.node = null;
  };
  gestures.forEach(function(type) { window.addEventListener(type, audio.start, true); });
  Module.emberAudio = audio;
});

EM_JS(void, ember_audio_set_paused, (int paused), {
  if (Module.emberAudio) Module.emberAudio.setPaused(paused != 0);
});

EM_JS(void, ember_audio_close, (), {
  if (Module.emberAudio) Module.emberAudio.close();
  Module.emberAudio = null;
});

}  // namespace

WebAudioDevice::~WebAudioDevice() { Close(); }

bool WebAudioDevice::Open(int sampleRate, int channels, MixCallback mix, std::string& error) {
  Close();
  if (sampleRate <= 0 || channels <= 0) {
    error = "WebAudioDevice: cannot open at " + std::to_string(sampleRate) + " Hz with " + std::to_string(channels) +
            " channel(s) (accepted: both 1 or more)";
    return false;
  }
  mix_ = std::move(mix);
  sampleRate_ = sampleRate;
  channels_ = channels;
  block_.assign(static_cast<std::size_t>(BLOCK_FRAMES * channels), 0.0f);
  open_ = true;
  ember_audio_open(this, &PullFrom, sampleRate, channels, BLOCK_FRAMES);
  return true;  // paused until SetPaused(false), as the interface asks
}

void WebAudioDevice::Close() {
  if (!open_) return;
  ember_audio_close();  // no pull after this
  open_ = false;
  mix_ = nullptr;
}

void WebAudioDevice::SetPaused(bool paused) {
  if (open_) ember_audio_set_paused(paused ? 1 : 0);
}

float* WebAudioDevice::Pull(int frames) {
  const auto needed = static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels_);
  if (block_.size() < needed) block_.resize(needed);  // only if the browser asks for more than one block
  if (mix_) {
    mix_(block_.data(), frames);
  } else {
    std::fill(block_.begin(), block_.end(), 0.0f);
  }
  return block_.data();
}

}  // namespace engine
