#pragma once

#include <cstdint>
#include <optional>

#include "engine/type_registry.h"
#include "framework/mox_behaviour.h"

// Passes a level's road on to the outside services: the start, completion, failure and
// restart of the level (by the number the player sees) as social app events, and for each
// completed level the attribution event pre-configured under that number. Without the
// service managers in the game it does nothing.
class ServiceEventRelay : public MoxBehaviour {
 public:
  void OnGameDataLoad() override;
  void OnGameStart() override;
  void OnGameOver() override;

  // The level number the player sees: the stored 0-based one plus one.
  std::int32_t ShownLevelNumber() const;

  // Forgets the failed level a reload would count as a restart (tests, a new run).
  static void ForgetFailedLevel() { failedLevelNumber.reset(); }

 private:
  // The stored level number of the last play that failed; the next scene of the same level
  // is its restart. Class-wide: the relay of each scene is a new one.
  static inline std::optional<std::int32_t> failedLevelNumber;
};
