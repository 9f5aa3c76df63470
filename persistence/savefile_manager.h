#pragma once

#include <memory>

#include "engine/component.h"
#include "engine/type_registry.h"
#include "persistence/gameplay_data.h"

namespace com::bramblewick::utility {

// Stores the progress record in the preferences store as six independent entries, one per
// field, under the keys of ConstantManager:
//   "isGameoverSuccess"        integer 1 or 0     (reads true only for exactly 1)
//   "gameScore"                integer
//   "currentLevelNumber"       integer
//   "gameStartTime"            float
//   "gameEndTime"              float
//   "totalLevelCompletedTime"  float
// Values are stored as they are; an absent key reads as 0 or false.
class SavefileManager : public engine::Component {
 public:
  static void Describe(engine::TypeBuilder<SavefileManager>&) {}

  // Writes the six entries in the order above, then commits them. A failure of the flag's
  // write is swallowed; a failure of any later write, or of the commit, throws
  // engine::PreferencesError to the caller (the entries stay pending for a later commit).
  void SaveGameData(const GameplayData& gameplayData);

  // A new record with each field read on its own, defaulted when absent. Cannot fail.
  std::shared_ptr<GameplayData> LoadGameData();
};

}  // namespace com::bramblewick::utility
