#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "clients/net/outbox.h"

struct sqlite3;

namespace clients::net {

// What could still be read from an outbox file that is damaged or cannot be written.
struct SalvagedEvents {
  std::vector<OutboxEvent> events;  // in order of sequence, at most the outbox's capacity
  // Events known to have been there that could not be read (from the gaps in the sequence
  // numbers around the damage and the highest one handed out).
  std::int64_t lost = 0;
  // False when not even the table could be found: nothing is known of what it held.
  bool tableReadable = true;
  RetryState retry;
  std::int64_t highestSequence = 0;
};

// Reads every event that can still be read from `db`, row by row in order of sequence: where a
// page cannot be read, the read skips to the first row after it that can, so the damage loses
// only the rows on that page. Bounded in work whatever the damage. Keeps the newest `capacity`.
SalvagedEvents SalvageEvents(sqlite3* db, std::size_t capacity);

}  // namespace clients::net
