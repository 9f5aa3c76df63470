#pragma once

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "engine/preferences.h"

namespace Tessel::testing {

// A preferences store in a fresh temporary folder, removed afterwards; Reopen() commits and
// opens the file again, as the next run of the game would.
class TempStore {
 public:
  TempStore() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "emberchef-hard-data-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    folder_ = pattern;
    store_ = std::make_unique<engine::Preferences>(folder_ / "prefs.sqlite");
  }
  ~TempStore() {
    store_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  TempStore(const TempStore&) = delete;
  TempStore& operator=(const TempStore&) = delete;

  engine::Preferences& store() { return *store_; }
  engine::Preferences& Reopen() {
    store_->Save();
    store_.reset();
    store_ = std::make_unique<engine::Preferences>(folder_ / "prefs.sqlite");
    return *store_;
  }

 private:
  std::filesystem::path folder_;
  std::unique_ptr<engine::Preferences> store_;
};

}  // namespace Tessel::testing
