#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/ref.h"

namespace engine {

// A preferences store could not be written; the message names the file, the step and SQLite's
// reason. Save() throws it instead of returning a Result because saving the progress record
// lets a failing store reach the caller of what saves (SavefileManager::SaveGameData).
class PreferencesError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Integer, float and text entries under text keys, kept in one SQLite file.
//
// Writes are buffered and committed together by Save() or CommitPending() (the frame loop calls
// it at the end of every frame and at quit), so a crash never leaves a half-written store; reads
// see the buffered writes at once. A Save() (what saving progress calls) also copies the
// write-ahead log into the main file, so that a killed process leaves the saved progress in the
// main file itself; the frame's commit leaves its writes in the log, safe but cheaper. A log
// left by a killed run is copied into the file when the store opens. Each key
// holds one kind of value: a get of another kind returns the default (and warns once, naming
// the key and both kinds). Floats come back exactly as set, NaN included, except that a zero
// loses its sign. A damaged file is moved aside and the store starts empty; a file that cannot
// be created at all leaves the store working in memory only. Every error names the file
// system's cause when it is one (permission denied, a folder or FIFO in the file's place, a
// dangling link, a folder that cannot be written). Main thread only. Values that write to a
// store hold an engine::Ref to it, which reads empty once the store is gone.
class Preferences : public detail::Handled {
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

  // Commits every pending write in one transaction and copies the log into the file; throws
  // PreferencesError when the commit fails, keeping the writes pending so that a later call
  // (or the frame's commit) can retry, copying the log then.
  void Save();
  // The frame loop's commit: like Save() but without copying the log into the file (unless it
  // retries a failed Save), and a failure is logged instead of thrown.
  void CommitPending() noexcept;

  const std::filesystem::path& file() const;
  // False when the file could not be opened or created and entries live in memory only.
  bool persistent() const;
  // Commits that reached the file since the store opened. A backend that must copy the file
  // on to where it lasts (the browser's) looks at it after each frame.
  std::uint64_t commitCount() const;
  // Why writes do not reach the file: the last commit's failure (while writes are still
  // pending after it), why a memory-only store has no file, or why a store opened read-only
  // cannot write. Empty when every write made so far is in the file or simply waiting for the
  // end of the frame.
  const std::string& unsavedReason() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace engine
