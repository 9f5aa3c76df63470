#pragma once

#include <filesystem>

#include "engine/result.h"

namespace engine {

// How many damaged copies of one file are kept beside it before a new one is refused.
inline constexpr int MAX_DAMAGED_COPIES = 10000;

// Moves a damaged SQLite file aside to "<file>.damaged-N", N the lowest number not yet taken,
// together with the log, index and journal SQLite keeps beside it ("-wal", "-shm", "-journal"
// follow as "<file>.damaged-N-wal" and so on), so that none of them is replayed into the file
// that takes its place. An earlier damaged copy is never overwritten: with `limit` copies
// there already, nothing moves. The new name, or the reason nothing (more) moved.
Result<std::filesystem::path> MoveDamagedFileAside(const std::filesystem::path& file,
                                                   int limit = MAX_DAMAGED_COPIES);

}  // namespace engine
