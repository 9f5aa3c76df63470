#pragma once

#include <filesystem>
#include <memory>

#include "engine/preferences.h"
#include "support/temp_folder.h"

namespace Tessel::testing {

// A preferences store in a fresh temporary folder, removed afterwards; Reopen() commits and
// opens the file again, as the next run of the game would.
class TempStore {
 public:
  TempStore() : folder_("emberchef-hard-data"), store_(std::make_unique<engine::Preferences>(File())) {}
  TempStore(const TempStore&) = delete;
  TempStore& operator=(const TempStore&) = delete;

  engine::Preferences& store() { return *store_; }
  engine::Preferences& Reopen() {
    store_->Save();
    store_.reset();
    store_ = std::make_unique<engine::Preferences>(File());
    return *store_;
  }

 private:
  std::filesystem::path File() const { return folder_.path() / "prefs.sqlite"; }

  // Declared before the store so the store closes before its folder goes.
  test_support::TempFolder folder_;
  std::unique_ptr<engine::Preferences> store_;
};

}  // namespace Tessel::testing
