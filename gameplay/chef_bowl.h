#pragma once

#include <cstdint>
#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/object.h"
#include "engine/ref.h"
#include "engine/type_registry.h"
#include "framework/mox_behaviour.h"
#include "gameplay/run_tally.h"

// The bowl at the chef's table holds what the run cooked: after a success it shows one piece
// per cooked item of each kind (as many as it has room for), and nothing at all (no broth, no
// steam) when nothing was cooked; it sounds each time it lands on the table in its bouncing drop.
class ChefBowl : public MoxBehaviour {
 public:
  // Scene data. The pieces are children of the bowl, hidden until filled.
  engine::Ref<RunTally> tally;
  std::vector<engine::Ref<engine::Object>> chickenPieces;
  std::vector<engine::Ref<engine::Object>> steakPieces;
  std::vector<engine::Ref<engine::Object>> popcornPieces;
  // Shown only when the bowl holds something (the broth, its steam).
  std::vector<engine::Ref<engine::Object>> fullOnly;
  engine::Ref<engine::Object> bowlPoint;
  engine::Ref<engine::AudioSource> landingSource;
  // Height above the table point within which the bowl turning back up counts as a landing.
  float touchHeight = 1.0f;

  static void Describe(engine::TypeBuilder<ChefBowl>& t);

  void OnGameOver() override;

 protected:
  void OnCreate() override;
  void OnFrame() override;

 private:
  static void Fill(const std::vector<engine::Ref<engine::Object>>& pieces, std::int32_t count);

  bool dropping_ = false;
  bool falling_ = false;
  bool hasLastY_ = false;
  float lastY_ = 0;
  int landings_ = 0;
};
