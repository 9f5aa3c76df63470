#include "clients/net/outbox_salvage.h"

#include <sqlite3.h>

#include <limits>
#include <optional>

namespace clients::net {
namespace {

// Seeks and steps together, beyond the rows a full outbox holds: this bounds the time a badly
// damaged file can take.
constexpr std::size_t WORK_PER_EVENT = 4;
constexpr std::size_t WORK_FOR_DAMAGE = 100'000;

class Query {
 public:
  Query(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &handle_, nullptr); }
  ~Query() { sqlite3_finalize(handle_); }
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;
  sqlite3_stmt* get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  sqlite3_stmt* handle_ = nullptr;
};

std::optional<std::int64_t> ReadInteger(sqlite3* db, const char* sql) {
  Query query(db, sql);
  if (!query || sqlite3_step(query.get()) != SQLITE_ROW || sqlite3_column_type(query.get(), 0) == SQLITE_NULL) {
    return std::nullopt;
  }
  return sqlite3_column_int64(query.get(), 0);
}

enum class Step { Row, End, Unreadable };

// Reads the rows of events from a sequence on, stopping at the first that cannot be read.
class RowReader {
 public:
  RowReader(sqlite3* db, std::size_t capacity)
      : budget_(capacity * WORK_PER_EVENT + WORK_FOR_DAMAGE),
        query_(db, "SELECT seq, id, created_ms, payload FROM events WHERE seq >= ?1 ORDER BY seq") {}
  bool ready() const { return static_cast<bool>(query_); }

  // Positions the read at the first row with a sequence of at least `from` and reads it.
  Step Seek(std::int64_t from) {
    ++probes_;
    sqlite3_reset(query_.get());
    sqlite3_bind_int64(query_.get(), 1, from);
    return Next();
  }
  Step Next() {
    ++probes_;
    const int rc = sqlite3_step(query_.get());
    if (rc == SQLITE_DONE) return Step::End;
    if (rc != SQLITE_ROW) return Step::Unreadable;
    return Step::Row;
  }
  std::int64_t sequence() const { return sqlite3_column_int64(query_.get(), 0); }
  // The row as an event, or nothing when its fields are not an event's.
  std::optional<OutboxEvent> Event() const {
    sqlite3_stmt* row = query_.get();
    if (sqlite3_column_type(row, 1) != SQLITE_TEXT || sqlite3_column_type(row, 3) != SQLITE_TEXT) return std::nullopt;
    OutboxEvent e;
    e.sequence = sqlite3_column_int64(row, 0);
    e.id = reinterpret_cast<const char*>(sqlite3_column_text(row, 1));
    e.createdMs = sqlite3_column_int64(row, 2);
    e.payload.assign(reinterpret_cast<const char*>(sqlite3_column_text(row, 3)),
                     static_cast<std::size_t>(sqlite3_column_bytes(row, 3)));
    if (e.id.empty()) return std::nullopt;
    return e;
  }
  bool exhausted() const { return probes_ >= budget_; }

 private:
  std::size_t budget_;
  Query query_;
  std::size_t probes_ = 0;
};

// The lowest sequence after `unreadable` (a seek from which fails) at which a seek succeeds,
// or nothing. Gallops forward, then halves back, so that no readable row is jumped over.
std::optional<std::int64_t> FirstReadableAfter(RowReader& reader, std::int64_t unreadable) {
  constexpr std::int64_t TOP = std::numeric_limits<std::int64_t>::max();
  std::int64_t bad = unreadable;
  std::int64_t good = 0;
  bool found = false;
  for (std::int64_t stride = 1; !reader.exhausted() && bad < TOP;) {
    const std::int64_t candidate = bad > TOP - stride ? TOP : bad + stride;
    if (reader.Seek(candidate) != Step::Unreadable) {
      good = candidate;
      found = true;
      break;
    }
    bad = candidate;
    if (stride < TOP / 2) stride *= 2;
  }
  if (!found) return std::nullopt;
  // In unsigned arithmetic: the distance from the lowest sequence can exceed the signed range.
  auto distance = [](std::int64_t low, std::int64_t high) {
    return static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low);
  };
  while (distance(bad, good) > 1 && !reader.exhausted()) {
    const auto middle = static_cast<std::int64_t>(static_cast<std::uint64_t>(bad) + distance(bad, good) / 2);
    if (reader.Seek(middle) == Step::Unreadable) {
      bad = middle;
    } else {
      good = middle;
    }
  }
  return good;
}

SalvagedEvents ReadEvents(sqlite3* db, std::size_t capacity);

}  // namespace

SalvagedEvents SalvageEvents(sqlite3* db, std::size_t capacity) {
  // Lets SQLite read a file shorter than its header says (a truncated one) up to where it ends.
  sqlite3_exec(db, "PRAGMA writable_schema=ON", nullptr, nullptr, nullptr);
  SalvagedEvents salvaged = ReadEvents(db, capacity);
  sqlite3_exec(db, "PRAGMA writable_schema=OFF", nullptr, nullptr, nullptr);
  return salvaged;
}

namespace {

SalvagedEvents ReadEvents(sqlite3* db, std::size_t capacity) {
  SalvagedEvents salvaged;
  RowReader reader(db, capacity);
  if (!reader.ready()) {
    salvaged.tableReadable = false;
    return salvaged;
  }
  const std::optional<std::int64_t> handedOut = ReadInteger(db, "SELECT seq FROM sqlite_sequence WHERE name = 'events'");

  constexpr std::int64_t TOP = std::numeric_limits<std::int64_t>::max();
  std::optional<std::int64_t> lastRead;
  bool afterDamage = false;
  // The lowest sequence not read yet: every row read moves it on, so the read ends.
  std::int64_t from = std::numeric_limits<std::int64_t>::min();
  Step step = reader.Seek(from);
  while (!reader.exhausted()) {
    while (step == Step::Row && !reader.exhausted()) {
      const std::int64_t sequence = reader.sequence();
      if (sequence < from) {  // a damaged tree leading back: no row of it is trusted
        step = Step::Unreadable;
        break;
      }
      if (afterDamage && lastRead) salvaged.lost += sequence - *lastRead - 1;
      afterDamage = false;
      if (std::optional<OutboxEvent> event = reader.Event()) {
        salvaged.events.push_back(std::move(*event));
      } else {
        ++salvaged.lost;
      }
      lastRead = sequence;
      if (sequence == TOP) break;
      from = sequence + 1;
      step = reader.Next();
    }
    if (step != Step::Unreadable || reader.exhausted() || (lastRead && *lastRead == TOP)) break;
    afterDamage = true;
    // The next row may be readable by a seek even when stepping to it failed.
    step = reader.Seek(from);
    if (step == Step::Row && reader.sequence() >= from) continue;
    if (step == Step::End) break;
    const std::optional<std::int64_t> resume = FirstReadableAfter(reader, from);
    if (!resume) break;
    from = *resume;
    step = reader.Seek(from);
  }
  if (afterDamage && lastRead && handedOut && *handedOut > *lastRead) salvaged.lost += *handedOut - *lastRead;

  salvaged.highestSequence = std::max(handedOut.value_or(0), lastRead.value_or(0));
  if (salvaged.events.size() > capacity) {
    salvaged.events.erase(salvaged.events.begin(),
                          salvaged.events.end() - static_cast<std::ptrdiff_t>(capacity));
  }
  Query retry(db, "SELECT failures, next_attempt_ms FROM retry WHERE one = 1");
  if (retry && sqlite3_step(retry.get()) == SQLITE_ROW) {
    salvaged.retry.failures = sqlite3_column_int(retry.get(), 0);
    salvaged.retry.nextAttemptMs = sqlite3_column_int64(retry.get(), 1);
  }
  return salvaged;
}

}  // namespace
}  // namespace clients::net
