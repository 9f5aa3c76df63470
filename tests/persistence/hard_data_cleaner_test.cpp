/*
 * Cleans a store through the registered keys and checks what is left: integer, float, string and
 * boolean entries go, while date-times and unregistered keys stay. The store is either passed in
 * or taken from the current binding.
 */
#include "persistence/hard_data_cleaner.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "persistence/hard_data.h"
#include "temp_store.h"

namespace Tessel {
namespace {

using testing::TempStore;

TEST(HardDataCleaner, RemovesTheFourCommonKindsAndKeepsDateTimes) {
  TempStore temp;
  auto& p = temp.store();
  HardData<std::int32_t> level("cleaner-level", 3, p);
  HardData<float> volume("cleaner-volume", 0.5f, p);
  HardData<std::string> nick("cleaner-nick", "ash", p);
  HardData<bool> vibrate("cleaner-vibrate", true, p);
  HardData<DateTime> seen("cleaner-seen", DateTime(12345), p);
  p.SetInt("cleaner-unregistered", 1);

  HardDataCleaner::Clean(p);

  for (const char* gone : {"cleaner-level", "cleaner-volume", "cleaner-nick", "cleaner-vibrate"}) {
    EXPECT_FALSE(p.HasKey(gone)) << gone;
  }
  // A date-time is stored as the decimal text of its ticks, so this shows the entry unchanged.
  EXPECT_EQ(p.GetString("cleaner-seen"), "12345");
  EXPECT_TRUE(p.HasKey("cleaner-unregistered"));  // only registered keys are touched
  EXPECT_EQ(level.value(), 3);                     // live values stay in memory
  EXPECT_EQ(nick.value(), "ash");
}

TEST(HardDataCleaner, UsesTheBoundStore) {
  TempStore temp;
  HardData<float> volume("cleaner-bound-volume", 0.5f, temp.store());
  // With no argument and no binding there is no store to clean, which is an error rather than a
  // silent no-op.
  EXPECT_THROW(HardDataCleaner::Clean(), std::logic_error);
  // The binding lasts to the end of the scope and is what the next call picks up.
  HardDataStore::Binding binding(temp.store());
  HardDataCleaner::Clean();
  EXPECT_FALSE(temp.store().HasKey("cleaner-bound-volume"));
}

}  // namespace
}  // namespace Tessel
