/*
 * Keeps a fixed table of short note sequences and renders one into a clip on request. A lookup
 * copies the entry into a ToneSpec and passes it to AudioClip::Tone, so no rendered sound is kept
 * here.
 */
#include "engine/audio/builtin_tones.h"

#include <array>
#include <vector>

namespace engine {
namespace {

struct BuiltinTone {
  std::string_view name;
  Waveform waveform;
  float volume;
  float release;
  std::vector<ToneNote> notes;
};

// Built on the first call, so it is ready even for a static initialiser in another file. The array
// size is part of the type: adding a tone means raising it in both places.
const std::array<BuiltinTone, 7>& Table() {
  static const std::array<BuiltinTone, 7> table{{
      // A rising major arpeggio.
      {"win", Waveform::Sine, 0.5f, 0.03f, {{523.25f, 0.12f}, {659.25f, 0.12f}, {783.99f, 0.12f}, {1046.5f, 0.3f}}},
      // A falling minor third and the tonic, softer edged.
      {"lose", Waveform::Triangle, 0.5f, 0.05f, {{392.0f, 0.18f}, {329.63f, 0.18f}, {261.63f, 0.4f}}},
      // Hiss of something on a hot plate.
      {"sizzle", Waveform::Noise, 0.25f, 0.2f, {{6000.0f, 0.6f}}},
      {"pop", Waveform::Sine, 0.6f, 0.04f, {{660.0f, 0.07f}}},
      {"chime", Waveform::Sine, 0.4f, 0.2f, {{1318.5f, 0.15f}, {1760.0f, 0.35f}}},
      {"click", Waveform::Square, 0.3f, 0.005f, {{1200.0f, 0.02f}}},
      // A low rumble for explosions.
      {"boom", Waveform::Noise, 0.6f, 0.35f, {{400.0f, 0.5f}}},
  }};
  return table;
}

}  // namespace

std::shared_ptr<const AudioClip> MakeBuiltinTone(std::string_view name) {
  for (const BuiltinTone& tone : Table()) {
    if (tone.name != name) continue;
    // Attack and sample rate keep the ToneSpec defaults, 0.005 s and 44100 Hz.
    ToneSpec spec;
    spec.notes = tone.notes;
    spec.waveform = tone.waveform;
    spec.volume = tone.volume;
    spec.release = tone.release;
    return AudioClip::Tone(std::string(BUILTIN_TONE_PREFIX) + std::string(name), spec);
  }
  return nullptr;
}

std::string BuiltinToneNames() {
  std::string names;
  for (const BuiltinTone& tone : Table()) {
    if (!names.empty()) names += ", ";
    names += tone.name;
  }
  return names;
}

}  // namespace engine
