#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace engine {

// How many damaged copies of one file are kept beside it before a new one is refused.
inline constexpr int MAX_DAMAGED_COPIES = 10000;

// Moves a damaged SQLite file aside to "<file>.damaged-N", N the lowest number not yet taken,
// together with the log, index and journal SQLite keeps beside it ("-wal", "-shm", "-journal"
// follow as "<file>.damaged-N-wal" and so on), so that none of them is replayed into the file
// that takes its place. An earlier damaged copy is never overwritten: with `limit` copies
// there already, nothing moves. The new name, or nothing with the reason in `error`.
std::optional<std::filesystem::path> MoveDamagedFileAside(const std::filesystem::path& file, std::string& error,
                                                          int limit = MAX_DAMAGED_COPIES);

}  // namespace engine
