// Any bytes as a preferences store left on disk (optionally with a write-ahead log after the
// separator "--wal--"): the store opens it, moves it aside as damaged or works in memory, reads
// every kind, and a value it saves reads back after a reopen. It never crashes or leaks.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include "engine/log.h"
#include "engine/preferences.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view WAL_SEPARATOR = "--wal--";
// Each key is read as every kind, so a stored kind that differs from the requested one is
// exercised too.
constexpr const char* KEYS[] = {"currentLevelNumber", "gameScore", "gameStartTime", "isGameoverSuccess", "", "x"};

const fs::path& Folder() {
  static const fs::path folder = [] {
    engine::Log::SetStderrLevel(engine::LogLevel::Error);
    // mkdtemp overwrites the trailing X characters in place, hence the mutable string.
    std::string pattern = (fs::temp_directory_path() / "emberchef-fuzz-store-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return fs::path(pattern);
  }();
  // Registered after folder is constructed, so at exit the handler runs before that path is
  // destroyed and can still use it.
  static const bool removedAtExit = std::atexit([] {
    std::error_code ignored;
    fs::remove_all(Folder(), ignored);
  }) == 0;
  (void)removedAtExit;
  return folder;
}

void Write(const fs::path& file, std::string_view bytes) {
  // The temporary stream closes at the end of the statement, so the bytes are written out before
  // the store opens the file.
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path& folder = Folder();
  std::error_code ignored;
  // Leftovers of the previous input, including files moved aside, would make a result depend on
  // the order of runs.
  for (const auto& entry : fs::directory_iterator(folder, ignored)) fs::remove_all(entry.path(), ignored);

  const fs::path file = folder / "preferences.db";
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // The first separator splits: "ab--wal--cd" puts "cd" in the log and "ab" in the store; a second
  // separator stays in the log bytes.
  if (const std::size_t split = bytes.find(WAL_SEPARATOR); split != std::string_view::npos) {
    Write(fs::path(file.string() + "-wal"), bytes.substr(split + WAL_SEPARATOR.size()));
    bytes = bytes.substr(0, split);
  }
  Write(file, bytes);

  // Stays false when Save throws or the store is memory-only, as then there is nothing on disk to
  // compare.
  bool saved = false;
  {
    engine::LogCapture quiet;
    engine::Preferences store(file);
    for (const char* key : KEYS) {
      (void)store.HasKey(key);
      (void)store.GetInt(key, -1);
      (void)store.GetFloat(key, -1.0f);
      (void)store.GetString(key, "none");
    }
    store.SetInt("currentLevelNumber", 7);
    store.SetString("fuzz", "kept");
    store.CommitPending();
    try {
      store.Save();
      saved = store.persistent();
    } catch (const engine::PreferencesError&) {
    }
  }
  if (saved) {
    engine::LogCapture quiet;
    engine::Preferences again(file);
    // The abort makes the fuzzer record this input as a failure.
    if (again.GetInt("currentLevelNumber") != 7 || again.GetString("fuzz") != "kept") {
      std::fprintf(stderr, "preferences: a saved value did not read back after a reopen\n");
      std::abort();
    }
  }
  return 0;
}
