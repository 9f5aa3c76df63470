#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace engine {

// A preferences store could not be written; the message names the file, the step and SQLite's
// reason.
class PreferencesError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Integer, float and text entries under text keys, kept in one SQLite file.
//
// Writes are buffered and committed together by Save() or CommitPending() (the frame loop calls
// it at the end of every frame and at quit), so a crash never leaves a half-written store; reads
// see the buffered writes at once. Each key holds one kind of value: a get of another kind
// returns the default. Floats come back exactly as set, NaN included, except that a zero loses
// its sign. A damaged file is moved aside and the store starts empty; a file that
// cannot be created at all leaves the store working in memory only. Main thread only.
class Preferences {
 public:
  explicit Preferences(std::filesystem::path file);
  ~Preferences();  // commits what is pending
  Preferences(const Preferences&) = delete;
  Preferences& operator=(const Preferences&) = delete;
  Preferences(Preferences&&) = delete;
  Preferences& operator=(Preferences&&) = delete;

  void SetInt(std::string_view key, int value);
  void SetFloat(std::string_view key, float value);
  void SetString(std::string_view key, std::string_view value);

  int GetInt(std::string_view key, int defaultValue = 0) const;
  float GetFloat(std::string_view key, float defaultValue = 0.0f) const;
  std::string GetString(std::string_view key, std::string_view defaultValue = {}) const;

  bool HasKey(std::string_view key) const;
  void DeleteKey(std::string_view key);
  void DeleteAll();

  // Commits every pending write in one transaction; throws PreferencesError when that fails,
  // keeping the writes pending so a later call can retry.
  void Save();
  // Save() for the frame loop: a failure is logged instead of thrown.
  void CommitPending() noexcept;

  const std::filesystem::path& file() const;
  // False when the file could not be opened or created and entries live in memory only.
  bool persistent() const;
  // Commits that reached the file since the store opened. A backend that must copy the file
  // on to where it lasts (the browser's) looks at it after each frame.
  std::uint64_t commitCount() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace engine
