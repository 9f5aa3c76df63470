/*
 * Checks which folder is chosen for user data by setting XDG_DATA_HOME and HOME for each table row
 * and comparing the result. Each row's guards put the old values back before the next row starts.
 */
#include "engine/data_folder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

namespace engine {
namespace {

// Restores an environment variable when the test ends.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    // Copied into a string, because the pointer from getenv may not survive the setenv or unsetenv
    // below.
    if (const char* old = getenv(name)) old_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedVariable() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  // Only the pointer is kept, so the name must outlive the guard; the test passes literals.
  const char* name_;
  std::optional<std::string> old_;
};

// An empty or relative XDG_DATA_HOME counts as unset: "relative/data" falls through to HOME.
TEST(DataFolder, FollowsXdgDataHomeThenHomeThenTheWorkingFolder) {
  const struct {
    const char* xdgDataHome;
    const char* home;
    const char* expected;
  } cases[] = {
      {"/xdg/data", "/home/cook", "/xdg/data/emberchef"},
      {nullptr, "/home/cook", "/home/cook/.local/share/emberchef"},
      {"", "/home/cook", "/home/cook/.local/share/emberchef"},
      {"relative/data", "/home/cook", "/home/cook/.local/share/emberchef"},
      {nullptr, nullptr, "./emberchef-data"},
      {"", "", "./emberchef-data"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("XDG_DATA_HOME=") + (c.xdgDataHome ? c.xdgDataHome : "(unset)") +
                 " HOME=" + (c.home ? c.home : "(unset)"));
    ScopedVariable xdg("XDG_DATA_HOME", c.xdgDataHome);
    ScopedVariable home("HOME", c.home);
    EXPECT_EQ(DefaultDataFolder(), std::filesystem::path(c.expected));
  }
}

}  // namespace
}  // namespace engine
