#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/audio/audio_clip.h"

namespace engine {

// Sounds made in code, so a game can ship without audio files. Asset names "tone:NAME" load
// them (see AudioClip::LoadAsset).
inline constexpr std::string_view BUILTIN_TONE_PREFIX = "tone:";

// The tone called `name` (without the prefix), synthesised anew; null for an unknown name.
std::shared_ptr<const AudioClip> MakeBuiltinTone(std::string_view name);
// "win, lose, ...", for messages that say what is accepted.
std::string BuiltinToneNames();

}  // namespace engine
