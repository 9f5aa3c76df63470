#pragma once

namespace engine {
class Preferences;
}

namespace Tessel {

// Resets the typed persistent values of the common kinds together.
class HardDataCleaner {
 public:
  HardDataCleaner() = delete;

  // ResetAllHardData for integer, float, text and bool values, in that order; date-time
  // values are kept.
  static void Clean(engine::Preferences& store);
  // Uses the store bound through HardDataStore.
  static void Clean();
};

}  // namespace Tessel
