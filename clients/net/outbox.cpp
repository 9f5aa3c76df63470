#include "clients/net/outbox.h"

#include <openssl/rand.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <random>
#include <system_error>

#include "clients/net/redaction.h"

namespace clients::net {
namespace {

// Appends between checkpoints beyond which an Append folds the log itself; the worker
// normally does it long before.
constexpr int CHECKPOINT_BACKSTOP = 4000;

std::string Quoted(const std::filesystem::path& path) { return "\"" + path.string() + "\""; }

bool IsDamage(int code) {
  const int primary = code & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

struct Statement {
  sqlite3_stmt* handle = nullptr;
  ~Statement() { sqlite3_finalize(handle); }
};

}  // namespace

std::int64_t NowUnixMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string NewUuidV4() {
  std::array<unsigned char, 16> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    std::random_device device;
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(device());
  }
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);  // version 4
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);  // RFC 4122 variant
  static constexpr char HEX[] = "0123456789abcdef";
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += HEX[bytes[i] >> 4];
    text += HEX[bytes[i] & 0x0f];
  }
  return text;
}

struct Outbox::Database {
  sqlite3* db = nullptr;
  bool durable = true;
  Statement begin, commit, rollback, insert, dropOldest, oldest, remove, removeRange, count, oldestCreated, getRetry, setRetry;
  int appendsSinceCheckpoint = 0;
  std::string lastLoggedFailure;

  ~Database() {
    // Statements first, then the connection.
    for (Statement* s : {&begin, &commit, &rollback, &insert, &dropOldest, &oldest, &remove, &removeRange, &count, &oldestCreated,
                         &getRetry, &setRetry}) {
      sqlite3_finalize(s->handle);
      s->handle = nullptr;
    }
    sqlite3_close(db);
  }

  // SQLite's code of the first failing step, or SQLITE_OK.
  int Prepare(const std::string& schemaCheck, std::string& reason) {
    auto exec = [&](const char* sql) {
      char* message = nullptr;
      const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
      if (rc != SQLITE_OK) reason = std::string(sql) + ": " + (message ? message : sqlite3_errstr(rc));
      sqlite3_free(message);
      return rc;
    };
    int rc = exec("PRAGMA journal_mode=WAL");
    if (rc == SQLITE_OK) rc = exec("PRAGMA synchronous=NORMAL");
    if (rc == SQLITE_OK) rc = exec("PRAGMA wal_autocheckpoint=0");
    if (rc == SQLITE_OK) {
      rc = exec(
          "CREATE TABLE IF NOT EXISTS events(seq INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT NOT NULL UNIQUE, "
          "created_ms INTEGER NOT NULL, payload TEXT NOT NULL);"
          "CREATE TABLE IF NOT EXISTS retry(one INTEGER PRIMARY KEY CHECK(one = 1), failures INTEGER NOT NULL, "
          "next_attempt_ms INTEGER NOT NULL)");
    }
    if (rc == SQLITE_OK && !schemaCheck.empty()) {
      Statement check;
      rc = sqlite3_prepare_v2(db, schemaCheck.c_str(), -1, &check.handle, nullptr);
      if (rc == SQLITE_OK) {
        rc = sqlite3_step(check.handle);
        const unsigned char* verdict = rc == SQLITE_ROW ? sqlite3_column_text(check.handle, 0) : nullptr;
        if (rc == SQLITE_ROW && verdict != nullptr && std::string_view(reinterpret_cast<const char*>(verdict)) == "ok") {
          rc = SQLITE_OK;
        } else {
          reason = "integrity check: " + std::string(verdict ? reinterpret_cast<const char*>(verdict) : sqlite3_errmsg(db));
          if (rc == SQLITE_ROW) rc = SQLITE_CORRUPT;
        }
      } else {
        reason = std::string("integrity check: ") + sqlite3_errmsg(db);
      }
    }
    const std::pair<Statement*, const char*> statements[] = {
        {&begin, "BEGIN IMMEDIATE"},
        {&commit, "COMMIT"},
        {&rollback, "ROLLBACK"},
        {&insert, "INSERT OR IGNORE INTO events(id, created_ms, payload) VALUES(?1, ?2, ?3)"},
        {&dropOldest, "DELETE FROM events WHERE seq IN (SELECT seq FROM events ORDER BY seq LIMIT ?1)"},
        {&oldest, "SELECT seq, id, created_ms, payload FROM events ORDER BY seq LIMIT ?1"},
        {&remove, "DELETE FROM events WHERE seq = ?1"},
        {&removeRange, "DELETE FROM events WHERE seq BETWEEN ?1 AND ?2"},
        {&count, "SELECT count(*) FROM events"},
        {&oldestCreated, "SELECT created_ms FROM events ORDER BY seq LIMIT 1"},
        {&getRetry, "SELECT failures, next_attempt_ms FROM retry WHERE one = 1"},
        {&setRetry, "INSERT OR REPLACE INTO retry(one, failures, next_attempt_ms) VALUES(1, ?1, ?2)"},
    };
    for (const auto& [statement, sql] : statements) {
      if (rc != SQLITE_OK) break;
      rc = sqlite3_prepare_v2(db, sql, -1, &statement->handle, nullptr);
      if (rc != SQLITE_OK) reason = std::string(sql) + ": " + sqlite3_errmsg(db);
    }
    return rc;
  }

  // Runs a statement without rows to completion and resets it.
  int Run(Statement& statement) {
    const int rc = sqlite3_step(statement.handle);
    sqlite3_reset(statement.handle);
    sqlite3_clear_bindings(statement.handle);
    return rc == SQLITE_DONE || rc == SQLITE_ROW ? SQLITE_OK : rc;
  }
};

Outbox::Outbox(std::filesystem::path file, std::string name, std::size_t capacity)
    : file_(std::move(file)), name_(std::move(name)), capacity_(capacity == 0 ? 1 : capacity) {
  std::lock_guard lock(mutex_);
  Open();
}

Outbox::~Outbox() {
  sqlite3_close(checkpointDb_);
  if (droppedByCap_ > 0) {
    RedactedLog::Warning(name_ + ": the full outbox dropped " + std::to_string(droppedByCap_) +
                         " of its oldest events this run");
  }
}

void Outbox::Open() {
  auto attempt = [this](const char* where, std::string& reason) -> int {
    db_ = std::make_unique<Database>();
    const int rc = sqlite3_open_v2(where, &db_->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                   nullptr);
    if (rc != SQLITE_OK) {
      reason = std::string("open: ") + (db_->db ? sqlite3_errmsg(db_->db) : sqlite3_errstr(rc));
      return rc;
    }
    sqlite3_busy_timeout(db_->db, 2000);
    return db_->Prepare("PRAGMA quick_check", reason);
  };
  auto inMemory = [this](const std::string& why) {
    RedactedLog::Error(name_ + ": outbox " + Quoted(file_) + " cannot be opened (" + why +
                       "); unsent events are kept in memory for this run only");
    std::string ignored;
    db_ = std::make_unique<Database>();
    sqlite3_open_v2(":memory:", &db_->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    db_->Prepare("", ignored);
    db_->durable = false;
  };

  std::error_code error;
  std::filesystem::create_directories(file_.parent_path(), error);
  if (error) return inMemory("cannot create its folder: " + error.message());

  std::string reason;
  int rc = attempt(file_.c_str(), reason);
  if (rc != SQLITE_OK && IsDamage(rc)) {
    db_.reset();
    std::filesystem::path aside;
    for (int n = 1; n <= 1000; ++n) {
      aside = file_;
      aside += ".damaged-" + std::to_string(n);
      if (!std::filesystem::exists(std::filesystem::symlink_status(aside, error))) break;
    }
    std::filesystem::rename(file_, aside, error);
    if (error) return inMemory("it is damaged (" + reason + ") and cannot be moved aside: " + error.message());
    // A log or index left beside the damaged file would be replayed into the new one.
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
      std::filesystem::path side = file_;
      side += suffix;
      std::filesystem::path sideAside = aside;
      sideAside += suffix;
      if (std::filesystem::exists(std::filesystem::symlink_status(side, error))) std::filesystem::rename(side, sideAside, error);
    }
    RedactedLog::Warning(name_ + ": outbox " + Quoted(file_) + " is damaged (" + reason + "); moved it to " +
                         Quoted(aside) + " and starting an empty one");
    reason.clear();
    rc = attempt(file_.c_str(), reason);
  }
  if (rc != SQLITE_OK) return inMemory(reason);

  if (sqlite3_step(db_->count.handle) == SQLITE_ROW) count_ = static_cast<std::size_t>(sqlite3_column_int64(db_->count.handle, 0));
  sqlite3_reset(db_->count.handle);
}

bool Outbox::durable() const {
  std::lock_guard lock(mutex_);
  return db_->durable;
}

std::string Outbox::Append(std::string_view payload) {
  std::string id = NewUuidV4();
  Append(id, NowUnixMs(), payload);
  return id;
}

void Outbox::Append(std::string_view id, std::int64_t createdMs, std::string_view payload) {
  std::lock_guard lock(mutex_);
  Database& d = *db_;
  int rc = d.Run(d.begin);
  if (rc == SQLITE_OK) {
    sqlite3_bind_text(d.insert.handle, 1, id.data(), static_cast<int>(id.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(d.insert.handle, 2, createdMs);
    sqlite3_bind_text(d.insert.handle, 3, payload.data(), static_cast<int>(payload.size()), SQLITE_TRANSIENT);
    rc = d.Run(d.insert);
    const bool added = rc == SQLITE_OK && sqlite3_changes(d.db) > 0;
    std::size_t dropped = 0;
    if (added && count_ + 1 > capacity_) {
      dropped = count_ + 1 - capacity_;
      sqlite3_bind_int64(d.dropOldest.handle, 1, static_cast<sqlite3_int64>(dropped));
      rc = d.Run(d.dropOldest);
    }
    if (rc == SQLITE_OK) rc = d.Run(d.commit);
    if (rc == SQLITE_OK) {
      if (added) count_ = count_ + 1 - dropped;
      if (dropped > 0) {
        if (droppedByCap_ == 0) {
          RedactedLog::Warning(name_ + ": outbox is full (" + std::to_string(capacity_) +
                               " events); dropping the oldest to make room, the number dropped is logged at exit");
        }
        droppedByCap_ += dropped;
      }
    } else {
      d.Run(d.rollback);
    }
  }
  if (rc != SQLITE_OK) {
    const std::string failure = sqlite3_errstr(rc);
    if (failure != d.lastLoggedFailure) {
      RedactedLog::Error(name_ + ": outbox " + Quoted(file_) + " could not store an event (" + failure +
                         "); it is lost");
      d.lastLoggedFailure = failure;
    }
    return;
  }
  d.lastLoggedFailure.clear();
  if (++d.appendsSinceCheckpoint >= CHECKPOINT_BACKSTOP) {
    sqlite3_wal_checkpoint_v2(d.db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    d.appendsSinceCheckpoint = 0;
  }
}

std::vector<OutboxEvent> Outbox::Oldest(std::size_t count) {
  std::lock_guard lock(mutex_);
  std::vector<OutboxEvent> events;
  Database& d = *db_;
  sqlite3_bind_int64(d.oldest.handle, 1, static_cast<sqlite3_int64>(count));
  while (sqlite3_step(d.oldest.handle) == SQLITE_ROW) {
    OutboxEvent& e = events.emplace_back();
    e.sequence = sqlite3_column_int64(d.oldest.handle, 0);
    const auto* id = reinterpret_cast<const char*>(sqlite3_column_text(d.oldest.handle, 1));
    e.id = id ? id : "";
    e.createdMs = sqlite3_column_int64(d.oldest.handle, 2);
    const auto* payload = reinterpret_cast<const char*>(sqlite3_column_text(d.oldest.handle, 3));
    e.payload.assign(payload ? payload : "", static_cast<std::size_t>(sqlite3_column_bytes(d.oldest.handle, 3)));
  }
  sqlite3_reset(d.oldest.handle);
  sqlite3_clear_bindings(d.oldest.handle);
  return events;
}

void Outbox::Remove(const std::vector<std::int64_t>& sequences) {
  if (sequences.empty()) return;
  std::lock_guard lock(mutex_);
  Database& d = *db_;
  int rc = d.Run(d.begin);
  std::size_t removed = 0;
  // A delivered batch is a run of consecutive sequences (the oldest, and sequences are never
  // reused): one statement removes it, so the worker holds the outbox briefly.
  const auto [low, high] = std::minmax_element(sequences.begin(), sequences.end());
  const bool consecutive = std::is_sorted(sequences.begin(), sequences.end()) &&
                           std::adjacent_find(sequences.begin(), sequences.end()) == sequences.end() &&
                           *high - *low + 1 == static_cast<std::int64_t>(sequences.size());
  if (consecutive && rc == SQLITE_OK) {
    sqlite3_bind_int64(d.removeRange.handle, 1, *low);
    sqlite3_bind_int64(d.removeRange.handle, 2, *high);
    rc = d.Run(d.removeRange);
    removed = static_cast<std::size_t>(sqlite3_changes(d.db));
  }
  for (std::int64_t sequence : sequences) {
    if (rc != SQLITE_OK || consecutive) break;
    sqlite3_bind_int64(d.remove.handle, 1, sequence);
    rc = d.Run(d.remove);
    removed += static_cast<std::size_t>(sqlite3_changes(d.db));
  }
  if (rc == SQLITE_OK) rc = d.Run(d.commit);
  if (rc != SQLITE_OK) {
    d.Run(d.rollback);
    // The events stay and are sent again; the id lets the server drop the duplicate.
    RedactedLog::Error(name_ + ": outbox " + Quoted(file_) + " could not remove delivered events (" +
                       sqlite3_errstr(rc) + "); they will be sent again");
    return;
  }
  count_ -= std::min(count_, removed);
  ++d.appendsSinceCheckpoint;
}

std::size_t Outbox::size() const {
  std::lock_guard lock(mutex_);
  return count_;
}

std::size_t Outbox::droppedByCap() const {
  std::lock_guard lock(mutex_);
  return droppedByCap_;
}

std::int64_t Outbox::oldestCreatedMs() {
  std::lock_guard lock(mutex_);
  Database& d = *db_;
  std::int64_t created = -1;
  if (sqlite3_step(d.oldestCreated.handle) == SQLITE_ROW) created = sqlite3_column_int64(d.oldestCreated.handle, 0);
  sqlite3_reset(d.oldestCreated.handle);
  return created;
}

RetryState Outbox::retryState() {
  std::lock_guard lock(mutex_);
  Database& d = *db_;
  RetryState state;
  if (sqlite3_step(d.getRetry.handle) == SQLITE_ROW) {
    state.failures = sqlite3_column_int(d.getRetry.handle, 0);
    state.nextAttemptMs = sqlite3_column_int64(d.getRetry.handle, 1);
  }
  sqlite3_reset(d.getRetry.handle);
  return state;
}

void Outbox::SetRetryState(const RetryState& state) {
  std::lock_guard lock(mutex_);
  Database& d = *db_;
  sqlite3_bind_int(d.setRetry.handle, 1, state.failures);
  sqlite3_bind_int64(d.setRetry.handle, 2, state.nextAttemptMs);
  if (const int rc = d.Run(d.setRetry); rc != SQLITE_OK) {
    RedactedLog::Warning(name_ + ": outbox could not store its retry time (" + std::string(sqlite3_errstr(rc)) +
                         "); a restart retries at once");
  }
}

bool Outbox::wantsCheckpoint() const {
  constexpr int WORTH_A_CHECKPOINT = 100;
  std::lock_guard lock(mutex_);
  return db_->durable && db_->appendsSinceCheckpoint >= WORTH_A_CHECKPOINT;
}

void Outbox::Checkpoint() {
  {
    std::lock_guard lock(mutex_);
    if (db_->appendsSinceCheckpoint == 0 || !db_->durable) return;
    db_->appendsSinceCheckpoint = 0;
  }
  // On a connection of its own and outside the outbox's lock: a passive checkpoint runs beside
  // the main thread's appends instead of holding them up while it writes the file back.
  std::lock_guard lock(checkpointMutex_);
  if (checkpointDb_ == nullptr) {
    if (sqlite3_open_v2(file_.c_str(), &checkpointDb_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
      sqlite3_close(checkpointDb_);
      checkpointDb_ = nullptr;
      return;
    }
  }
  sqlite3_wal_checkpoint_v2(checkpointDb_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
}

}  // namespace clients::net
