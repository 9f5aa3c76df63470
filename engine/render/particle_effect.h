#pragma once

#include <cstdint>
#include <string>

#include "engine/component.h"
#include "engine/math.h"
#include "engine/type_registry.h"

namespace engine {

// An effect of many small particles at its node ("flame", "explosion", "burst"...). This is
// what a renderer needs to show one: the effect's description and whether it plays.
//
// Fields: "kind", "color", "rate" (particles per second), "lifetime" (seconds each particle
// lives), "playOnCreation" (default true: plays whenever it is enabled, its creation included).
class ParticleEffect : public Component {
 public:
  std::string kind = "burst";
  Color color = Color::White();
  float rate = 10.0f;
  float lifetime = 1.0f;
  bool playOnCreation = true;

  // Starts emitting; playing again restarts the effect.
  void Play();
  // Stops emitting; particles already out live their lifetime.
  void Stop();
  bool isPlaying() const { return playing_; }
  // Grows with every Play, so a renderer sees a restart even between two of its frames.
  std::uint32_t playCount() const { return playCount_; }

  static void Describe(TypeBuilder<ParticleEffect>& t);

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  bool playing_ = false;
  std::uint32_t playCount_ = 0;
};

}  // namespace engine
