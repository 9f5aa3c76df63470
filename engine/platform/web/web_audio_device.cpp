#include "engine/platform/web/web_audio_device.h"

#include <emscripten.h>

#include <algorithm>
#include <cstddef>
#include <string>

namespace engine {
namespace {

// About 12 ms at 44.1 kHz; with QUEUE_BLOCKS queued a sound starts about 35 ms after its tap,
// and a frame of the page up to that long leaves no gap.
constexpr int BLOCK_FRAMES = 512;
constexpr int QUEUE_BLOCKS = 3;

using PullFunction = float* (*)(void*, int);
float* PullFrom(void* device, int frames) { return static_cast<WebAudioDevice*>(device)->Pull(frames); }

// The context is made at once (suspended: browsers refuse sound before an activation) and
// resumed on the page's first activation: a click, a lifted finger or a key. The page can
// call Module.emberAudio.start() from its own activation handler (its "tap to play" screen).
//
// Playback runs on the audio thread: an AudioWorklet plays blocks the page's thread mixes
// ahead of it and posts over. The page keeps QUEUE_BLOCKS blocks queued, topping up whenever
// the worklet reports one played, so a frame of the page up to that long never gaps the sound.
// Without AudioWorklet (old browsers) a ScriptProcessor pulls blocks on the page's thread.
// `peak` is the loudest sample sent since the last read (the tests read it). Promise failures
// of a closed context are nothing to report.
EM_JS(void, ember_audio_open, (void* device, PullFunction pull, int rate, int channels, int block, int queueBlocks), {
  const audio = { context: null, node: null, paused: true, closed: false, peak: 0, queued: 0, gaps: 0, started: {} };
  const gestures = [ 'touchend', 'mousedown', 'keydown', 'click' ];
  const quiet = function() {};
  const Context = window.AudioContext || window.webkitAudioContext;
  if (!Context) { Module.emberAudio = audio; return; }
  let context;
  try {
    context = new Context({ sampleRate: rate, latencyHint: 'interactive' });
  } catch (e) {
    Module.emberAudio = audio;
    return;  // a browser that cannot run at the mixer's rate stays silent
  }
  audio.context = context;

  // One mixed block, de-interleaved into `planes` (one Float32Array a channel).
  function mixInto(planes) {
    const frames = planes[0].length;
    const at = wasmTable.get(pull)(device, frames) >> 2;
    const samples = HEAPF32;
    let peak = audio.peak;
    for (let c = 0; c < planes.length; ++c) {
      const plane = planes[c];
      const from = Math.min(c, channels - 1);
      for (let i = 0; i < frames; ++i) {
        const v = samples[at + i * channels + from];
        plane[i] = v;
        if (v > peak) peak = v; else if (-v > peak) peak = -v;
      }
    }
    audio.peak = peak;
  }

  function topUp() {
    if (!audio.node || audio.paused || audio.closed || context.state !== 'running') return;
    while (audio.queued < queueBlocks) {
      const planes = [];
      for (let c = 0; c < 2; ++c) planes.push(new Float32Array(block));
      mixInto(planes);
      audio.node.port.postMessage(planes, planes.map(function(p) { return p.buffer; }));
      ++audio.queued;
    }
  }
  audio.topUp = topUp;

  const worklet = "registerProcessor('ember-output', class extends AudioWorkletProcessor {" +
    "constructor() { super(); this.blocks = []; this.at = 0; this.gaps = 0; this.started = false;" +
    "  this.port.onmessage = (e) => { this.blocks.push(e.data); this.started = true; }; }" +
    "process(inputs, outputs) { const out = outputs[0]; const n = out[0].length;" +
    "  for (let i = 0; i < n;) { const b = this.blocks[0];" +
    "    if (!b) { if (this.started) { ++this.gaps; this.port.postMessage({ gaps: this.gaps }); this.started = false; } break; }" +
    "    const take = Math.min(n - i, b[0].length - this.at);" +
    "    for (let c = 0; c < out.length; ++c) out[c].set(b[Math.min(c, b.length - 1)].subarray(this.at, this.at + take), i);" +
    "    i += take; this.at += take;" +
    "    if (this.at >= b[0].length) { this.blocks.shift(); this.at = 0; this.port.postMessage(1); } }" +
    "  return true; } });";

  function connectScriptProcessor() {
    const node = context.createScriptProcessor(block, 0, channels);
    node.onaudioprocess = function(event) {
      const out = event.outputBuffer;
      const planes = [];
      for (let c = 0; c < out.numberOfChannels; ++c) planes.push(out.getChannelData(c));
      mixInto(planes);
    };
    node.connect(context.destination);
    audio.node = null;  // nothing to top up
    audio.fallback = node;
  }

  if (context.audioWorklet && window.AudioWorkletNode) {
    const url = URL.createObjectURL(new Blob([worklet], { type: 'text/javascript' }));
    context.audioWorklet.addModule(url).then(function() {
      if (audio.closed) return;
      const node = new AudioWorkletNode(context, 'ember-output', { numberOfInputs: 0, outputChannelCount: [2] });
      node.port.onmessage = function(e) {
        if (typeof e.data === 'object') { audio.gaps = e.data.gaps; audio.queued = 0; }
        else audio.queued = Math.max(0, audio.queued - 1);
        topUp();
      };
      node.connect(context.destination);
      audio.node = node;
      topUp();
    }, function() { if (!audio.closed) connectScriptProcessor(); });
  } else {
    connectScriptProcessor();
  }
  context.onstatechange = function() { if (context.state === 'running') topUp(); };

  audio.start = function() {
    if (audio.closed) return;
    audio.unlocked = true;
    gestures.forEach(function(type) { window.removeEventListener(type, audio.start, true); });
    if (!audio.paused) context.resume().catch(quiet);
  };
  audio.setPaused = function(paused) {
    audio.paused = paused;
    if (paused) context.suspend().catch(quiet);
    else if (audio.unlocked) context.resume().catch(quiet);
  };
  audio.close = function() {
    audio.closed = true;
    gestures.forEach(function(type) { window.removeEventListener(type, audio.start, true); });
    if (audio.node) audio.node.disconnect();
    if (audio.fallback) audio.fallback.disconnect();
    context.close().catch(quiet);
    audio.node = null;
    audio.fallback = null;
  };
  gestures.forEach(function(type) { window.addEventListener(type, audio.start, true); });
  Module.emberAudio = audio;
});

EM_JS(void, ember_audio_set_paused, (int paused), {
  if (Module.emberAudio && Module.emberAudio.setPaused) Module.emberAudio.setPaused(paused != 0);
});

EM_JS(void, ember_audio_started, (const char* name), {
  if (!Module.emberAudio) return;
  const clip = UTF8ToString(name);
  Module.emberAudio.started[clip] = (Module.emberAudio.started[clip] || 0) + 1;
});

EM_JS(void, ember_audio_close, (), {
  if (Module.emberAudio && Module.emberAudio.close) Module.emberAudio.close();
  Module.emberAudio = null;
});

}  // namespace

WebAudioDevice::~WebAudioDevice() { Close(); }

Result<void> WebAudioDevice::Open(int sampleRate, int channels, MixCallback mix) {
  Close();
  if (sampleRate <= 0 || channels <= 0) {
    return Error{"WebAudioDevice: cannot open at " + std::to_string(sampleRate) + " Hz with " + std::to_string(channels) +
                 " channel(s) (accepted: both 1 or more)"};
  }
  mix_ = std::move(mix);
  sampleRate_ = sampleRate;
  channels_ = channels;
  block_.assign(static_cast<std::size_t>(BLOCK_FRAMES * channels), 0.0f);
  open_ = true;
  ember_audio_open(this, &PullFrom, sampleRate, channels, BLOCK_FRAMES, QUEUE_BLOCKS);
  return {};  // paused until SetPaused(false), as the interface asks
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

void WebAudioDevice::Started(const std::string& clipName) {
  if (open_) ember_audio_started(clipName.c_str());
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
