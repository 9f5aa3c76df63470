/*
 * Walks the key registries that HardData constructors fill, so an entry whose HardData was never
 * constructed in this run stays in the store.
 */
#include "persistence/hard_data_cleaner.h"

#include <cstdint>
#include <string>

#include "persistence/hard_data.h"

namespace Tessel {

void HardDataCleaner::Clean(engine::Preferences& store) {
  HardData<std::int32_t>::ResetAllHardData(store);
  HardData<float>::ResetAllHardData(store);
  HardData<std::string>::ResetAllHardData(store);
  HardData<bool>::ResetAllHardData(store);
}

void HardDataCleaner::Clean() { Clean(HardDataStore::Current("HardDataCleaner::Clean")); }

}  // namespace Tessel
