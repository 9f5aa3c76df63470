#include "clients/net/outbox.h"

#include <sqlite3.h>
#include <sys/random.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <chrono>
#include <iterator>
#include <random>
#include <system_error>

#include "clients/net/outbox_salvage.h"
#include "clients/net/redaction.h"
#include "engine/damaged_file.h"
#include "engine/private_files.h"

namespace clients::net {
namespace {

// Writes between checkpoints beyond which an Append folds the log itself; the worker
// normally does it long before (a worker held up by a hung request does not).
constexpr int CHECKPOINT_BACKSTOP = 4000;

std::string Quoted(const std::filesystem::path& path) { return "\"" + path.string() + "\""; }

// SQLite's extended codes keep the primary code in the low byte: SQLITE_CORRUPT_INDEX is 779, and
// 779 & 0xff gives 11, SQLITE_CORRUPT. Only these two codes lead to the file being replaced; a
// locked file or a full disk leaves it where it is.
bool IsDamage(int code) {
  const int primary = code & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// The file cannot take writes (a read-only file, log or folder, another owner, a full disk):
// the outbox goes on in memory rather than lose events.
bool IsUnwritable(int code) {
  const int primary = code & 0xff;
  return primary == SQLITE_READONLY || primary == SQLITE_FULL || primary == SQLITE_IOERR ||
         primary == SQLITE_CANTOPEN || primary == SQLITE_PERM || primary == SQLITE_AUTH;
}

// Up to this size (file and log together) the open runs the full integrity check, which also
// reads the id index; a larger file, which only a cap raised far above the default makes,
// gets the quick check of its pages.
constexpr std::uintmax_t FULL_CHECK_LIMIT = 16u << 20;

std::uintmax_t SizeOnDisk(const std::filesystem::path& file) {
  std::uintmax_t total = 0;
  for (const char* suffix : {"", "-wal"}) {
    std::filesystem::path part = file;
    part += suffix;
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(part, error);
    if (!error) total += size;
  }
  return total;
}

std::string Counted(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

void RemoveWithSideFiles(const std::filesystem::path& file) {
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    std::filesystem::path part = file;
    part += suffix;
    std::error_code ignored;
    std::filesystem::remove(part, ignored);
  }
}

// Raises `value` to at least `candidate`, whichever thread gets there first.
void RaiseTo(std::atomic<std::int64_t>& value, std::int64_t candidate) {
  std::int64_t seen = value;
  // A failed exchange reloads `seen`, so the loop ends once another thread has stored something
  // higher. With value 5 and candidate 7, a thread that stores 9 in between makes the exchange
  // fail, and 9 stays.
  while (seen < candidate && !value.compare_exchange_weak(seen, candidate)) {
  }
}

// Finalizes its statement on the way out, including on early exits. Finalizing null does nothing,
// so a handle that was not prepared, or was already finalized and cleared, needs no special case.
struct Statement {
  sqlite3_stmt* handle = nullptr;
  ~Statement() { sqlite3_finalize(handle); }
};

}  // namespace

std::int64_t NowUnixMs() {
  // Wall-clock time, because the value is stored with the event and must still mean the same after
  // a restart, which a steady clock's reading would not.
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string NewUuidV4() {
  std::array<unsigned char, 16> bytes{};
  // The kernel's generator (what OpenSSL's would draw from), without loading OpenSSL for it.
  if (::getrandom(bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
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
  Statement begin, commit, rollback, insert, insertWithSequence, clearSequence, setSequence, dropOldest, oldest, newest, remove,
      removeRange, count, oldestCreated, getRetry, setRetry, getServiceTime, setServiceTime, restartLog;

  ~Database() {
    // Statements first, then the connection.
    for (Statement* s : {&begin, &commit, &rollback, &insert, &insertWithSequence, &clearSequence, &setSequence, &dropOldest, &oldest,
                         &newest, &remove, &removeRange, &count, &oldestCreated, &getRetry, &setRetry, &getServiceTime, &setServiceTime, &restartLog}) {
      sqlite3_finalize(s->handle);
      s->handle = nullptr;
    }
    sqlite3_close(db);
  }

  // True for a file with no page yet (just made by the open).
  bool IsEmptyFile() const {
    Statement pages;
    if (sqlite3_prepare_v2(db, "PRAGMA page_count", -1, &pages.handle, nullptr) != SQLITE_OK) return false;
    return sqlite3_step(pages.handle) == SQLITE_ROW && sqlite3_column_int64(pages.handle, 0) == 0;
  }

  // What failed first, with SQLite's code of it in `rc` (SQLITE_OK when nothing failed).
  engine::Result<void> Prepare(const std::string& schemaCheck, int& rc) {
    std::string reason;
    auto exec = [&](const char* sql) {
      char* message = nullptr;
      const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
      if (rc != SQLITE_OK) reason = std::string(sql) + ": " + (message ? message : sqlite3_errstr(rc));
      sqlite3_free(message);
      return rc;
    };
    // A new outbox is made without waiting for the disk: it holds no event yet, and one cut
    // short by a power loss is found damaged and made again. Its first events are synced as
    // every outbox's are.
    const bool creating = IsEmptyFile();
    rc = exec(creating ? "PRAGMA synchronous=OFF" : "PRAGMA synchronous=NORMAL");
    if (rc == SQLITE_OK) rc = exec("PRAGMA journal_mode=WAL");
    if (rc == SQLITE_OK) rc = exec("PRAGMA wal_autocheckpoint=0");
    if (rc == SQLITE_OK) {
      rc = exec(
          "CREATE TABLE IF NOT EXISTS events(seq INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT NOT NULL UNIQUE, "
          "created_ms INTEGER NOT NULL, payload TEXT NOT NULL);"
          "CREATE TABLE IF NOT EXISTS retry(one INTEGER PRIMARY KEY CHECK(one = 1), failures INTEGER NOT NULL, "
          "next_attempt_ms INTEGER NOT NULL);"
          "CREATE TABLE IF NOT EXISTS service_time(one INTEGER PRIMARY KEY CHECK(one = 1), longest_ms INTEGER NOT NULL)");
    }
    if (rc == SQLITE_OK && creating) rc = exec("PRAGMA synchronous=NORMAL");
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
        {&insertWithSequence, "INSERT OR IGNORE INTO events(seq, id, created_ms, payload) VALUES(?1, ?2, ?3, ?4)"},
        {&clearSequence, "DELETE FROM sqlite_sequence WHERE name = 'events'"},
        {&setSequence, "INSERT INTO sqlite_sequence(name, seq) VALUES('events', ?1)"},
        {&dropOldest, "DELETE FROM events WHERE seq IN (SELECT seq FROM events ORDER BY seq LIMIT ?1)"},
        {&oldest, "SELECT seq, id, created_ms, payload FROM events ORDER BY seq LIMIT ?1"},
        {&newest, "SELECT seq, id, created_ms, payload FROM events ORDER BY seq DESC LIMIT ?1"},
        {&remove, "DELETE FROM events WHERE seq = ?1"},
        {&removeRange, "DELETE FROM events WHERE seq BETWEEN ?1 AND ?2"},
        {&count, "SELECT count(*) FROM events"},
        {&oldestCreated, "SELECT created_ms FROM events ORDER BY seq LIMIT 1"},
        {&getRetry, "SELECT failures, next_attempt_ms FROM retry WHERE one = 1"},
        {&setRetry, "INSERT OR REPLACE INTO retry(one, failures, next_attempt_ms) VALUES(1, ?1, ?2)"},
        {&getServiceTime, "SELECT longest_ms FROM service_time WHERE one = 1"},
        {&setServiceTime, "INSERT OR REPLACE INTO service_time(one, longest_ms) VALUES(1, ?1)"},
        // Writes the file's header page, changing nothing the outbox reads.
        {&restartLog, "PRAGMA user_version = 0"},
    };
    for (const auto& [statement, sql] : statements) {
      if (rc != SQLITE_OK) break;
      rc = sqlite3_prepare_v2(db, sql, -1, &statement->handle, nullptr);
      if (rc != SQLITE_OK) reason = std::string(sql) + ": " + sqlite3_errmsg(db);
    }
    if (rc != SQLITE_OK) return engine::Error{reason};
    return {};
  }

  // Runs a statement without rows to completion and resets it.
  int Run(Statement& statement) {
    // The code is saved before the reset, which also happens after a failure so that the statement
    // can be used again. Clearing the bindings releases the copies of the id and payload.
    const int rc = sqlite3_step(statement.handle);
    sqlite3_reset(statement.handle);
    sqlite3_clear_bindings(statement.handle);
    return rc == SQLITE_DONE || rc == SQLITE_ROW ? SQLITE_OK : rc;
  }

  // Reads events from a prepared query (ORDER BY ... LIMIT ?1) until its end or the first
  // failing step, whose code it returns (SQLITE_OK at the end).
  int Read(Statement& query, std::size_t limit, std::vector<OutboxEvent>& events) {
    sqlite3_bind_int64(query.handle, 1, static_cast<sqlite3_int64>(limit));
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(query.handle)) == SQLITE_ROW) {
      // Events read before a failing step stay in the vector. RecoverFromDamage depends on this to
      // save the readable part of a damaged table.
      OutboxEvent& e = events.emplace_back();
      e.sequence = sqlite3_column_int64(query.handle, 0);
      const auto* id = reinterpret_cast<const char*>(sqlite3_column_text(query.handle, 1));
      e.id = id ? id : "";
      e.createdMs = sqlite3_column_int64(query.handle, 2);
      const auto* payload = reinterpret_cast<const char*>(sqlite3_column_text(query.handle, 3));
      // The length comes from SQLite, so a payload containing zero bytes is kept whole. It is
      // asked for after sqlite3_column_text, because fetching the text may convert the value and
      // change its size.
      e.payload.assign(payload ? payload : "", static_cast<std::size_t>(sqlite3_column_bytes(query.handle, 3)));
    }
    // Resetting also ends the read transaction. A query left open would pin its snapshot and keep
    // later checkpoints from finishing the log.
    sqlite3_reset(query.handle);
    sqlite3_clear_bindings(query.handle);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
  }

  // One integer from a query of one row (`fallback` when there is none); the step's code.
  int ReadInteger(Statement& query, std::int64_t& value, std::int64_t fallback) {
    value = fallback;
    const int rc = sqlite3_step(query.handle);
    if (rc == SQLITE_ROW) value = sqlite3_column_int64(query.handle, 0);
    sqlite3_reset(query.handle);
    return rc == SQLITE_ROW || rc == SQLITE_DONE ? SQLITE_OK : rc;
  }
};

std::uintmax_t DiskFreeSpace(const std::filesystem::path& folder) {
  struct statvfs disk {};
  if (::statvfs(folder.empty() ? "." : folder.c_str(), &disk) != 0) return UINTMAX_MAX;
  return static_cast<std::uintmax_t>(disk.f_bavail) * disk.f_frsize;
}

Outbox::Outbox(std::filesystem::path file, std::string name, std::size_t capacity, FreeSpace freeSpace)
    : file_(std::move(file)),
      name_(std::move(name)),
      capacity_(capacity == 0 ? 1 : capacity),
      freeSpace_(freeSpace ? std::move(freeSpace) : FreeSpace(DiskFreeSpace)) {
  std::scoped_lock lock(appendMutex_, workerMutex_, writeMutex_);
  Open();
}

Outbox::~Outbox() {
  if (droppedByCap_ > 0) {
    RedactedLog::Warning(name_ + ": the full outbox dropped " + std::to_string(droppedByCap_) +
                         " of its oldest events this run");
  }
}

engine::Result<void> Outbox::OpenConnections(int& rc) {
  std::string reason;
  auto connect = [&](std::unique_ptr<Database>& connection, int busyMs, const char* check) {
    connection = std::make_unique<Database>();
    rc = sqlite3_open_v2(file_.c_str(), &connection->db,
                         SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW, nullptr);
    if (rc != SQLITE_OK) {
      reason = std::string("open: ") + (connection->db ? sqlite3_errmsg(connection->db) : sqlite3_errstr(rc));
      return false;
    }
    sqlite3_extended_result_codes(connection->db, 1);
    // Only another process on the same file makes a connection wait: the main thread waits
    // briefly rather than lose the event, the worker longer.
    sqlite3_busy_timeout(connection->db, busyMs);
    engine::Result<void> prepared = connection->Prepare(check, rc);
    if (!prepared) reason = prepared.error();
    return prepared.ok();
  };
  // Private from its first byte (the log and index beside it take its mode), never through a link.
  if (engine::Result<void> made = engine::CreatePrivateFile(file_); !made) {
    rc = SQLITE_CANTOPEN;
    return engine::Error{made.error()};
  }
  const char* check = SizeOnDisk(file_) <= FULL_CHECK_LIMIT ? "PRAGMA integrity_check(1)" : "PRAGMA quick_check(1)";
  bool opened = connect(appender_, 250, check) && connect(worker_, 2000, "");
  if (opened) {
    // SQLite opens a file (or log) it may not write read-only without a word: taking the
    // write lock once finds out now rather than at the first event.
    if (sqlite3_db_readonly(appender_->db, "main") == 1) {
      rc = SQLITE_READONLY;
      reason = "it can only be read";
      opened = false;
    } else if ((rc = appender_->Run(appender_->begin)) == SQLITE_OK) {
      appender_->Run(appender_->rollback);
    } else if ((rc & 0xff) == SQLITE_BUSY) {
      rc = SQLITE_OK;  // another process writing: that lock goes away
    } else {
      reason = std::string("taking the write lock: ") + sqlite3_errmsg(appender_->db);
      opened = false;
    }
  }
  if (!opened) {
    worker_.reset();
    appender_.reset();
    return engine::Error{reason};
  }
  return {};
}

void Outbox::KeepInMemory(const std::string& problem, const SalvagedEvents* kept) {
  const std::size_t carried = kept != nullptr ? kept->events.size() : 0;
  RedactedLog::Error(name_ + ": outbox " + Quoted(file_) + " " + problem +
                     (carried > 0 ? "; its " + Counted(carried, "readable event", "readable events") + " and" : ";") +
                     " this run's events are kept in memory for this run only and sent if the network allows");
  int ignored = SQLITE_OK;
  worker_.reset();
  appender_ = std::make_unique<Database>();
  sqlite3_open_v2(":memory:", &appender_->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  (void)appender_->Prepare("", ignored);
  durable_ = false;
  if (kept != nullptr) Carry(*appender_, *kept);
  std::int64_t count = 0;
  appender_->ReadInteger(appender_->count, count, 0);
  count_ = static_cast<std::size_t>(count);
}

SalvagedEvents Outbox::SalvageFromFile() const {
  sqlite3* db = nullptr;
  SalvagedEvents salvaged;
  // Read-only, and without its log when even that cannot be opened.
  const std::string immutable = "file:" + std::filesystem::absolute(file_).string() + "?immutable=1";
  if (sqlite3_open_v2(file_.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK) {
    salvaged = SalvageEvents(db, capacity_);
  } else {
    salvaged.tableReadable = false;
  }
  sqlite3_close(db);
  db = nullptr;
  if (!salvaged.tableReadable &&
      sqlite3_open_v2(immutable.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr) ==
          SQLITE_OK) {
    salvaged = SalvageEvents(db, capacity_);
  }
  sqlite3_close(db);
  return salvaged;
}

int Outbox::Carry(Database& d, const SalvagedEvents& kept) {
  // One transaction, keeping each event's sequence, so a batch in flight is still removed by
  // them; new events are numbered after every sequence handed out so far.
  std::int64_t highest = std::max<std::int64_t>(highestSequence_, kept.highestSequence);
  int rc = d.Run(d.begin);
  for (const OutboxEvent& e : kept.events) {
    if (rc != SQLITE_OK) break;
    sqlite3_bind_int64(d.insertWithSequence.handle, 1, e.sequence);
    sqlite3_bind_text(d.insertWithSequence.handle, 2, e.id.data(), static_cast<int>(e.id.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(d.insertWithSequence.handle, 3, e.createdMs);
    sqlite3_bind_text(d.insertWithSequence.handle, 4, e.payload.data(), static_cast<int>(e.payload.size()),
                      SQLITE_TRANSIENT);
    rc = d.Run(d.insertWithSequence);
    highest = std::max(highest, e.sequence);
  }
  if (rc == SQLITE_OK) rc = d.Run(d.clearSequence);
  if (rc == SQLITE_OK) {
    sqlite3_bind_int64(d.setSequence.handle, 1, highest);
    rc = d.Run(d.setSequence);
  }
  if (rc == SQLITE_OK && (kept.retry.failures != 0 || kept.retry.nextAttemptMs != 0)) {
    sqlite3_bind_int(d.setRetry.handle, 1, kept.retry.failures);
    sqlite3_bind_int64(d.setRetry.handle, 2, kept.retry.nextAttemptMs);
    rc = d.Run(d.setRetry);
  }
  if (rc == SQLITE_OK) rc = d.Run(d.commit);
  if (rc != SQLITE_OK) d.Run(d.rollback);
  highestSequence_ = highest;
  return rc;
}

bool Outbox::WriteSalvage(const std::filesystem::path& to, const SalvagedEvents& kept) {
  RemoveWithSideFiles(to);
  bool written = false;
  {
    Database d;
    int ignored = SQLITE_OK;
    written = sqlite3_open_v2(to.c_str(), &d.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                              nullptr) == SQLITE_OK &&
              d.Prepare("", ignored).ok() &&
              // A rollback journal: once committed, everything is in the one file that moves.
              sqlite3_exec(d.db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr) == SQLITE_OK &&
              Carry(d, kept) == SQLITE_OK;
  }
  if (!written) RemoveWithSideFiles(to);
  return written;
}

void Outbox::ReplaceDamaged(const std::string& damage, const SalvagedEvents& kept) {
  // The readable events go into a new file first, which takes the damaged one's place only
  // once the damaged one is aside: a kill at any moment leaves them in one file or the other.
  std::filesystem::path fresh = file_;
  fresh += ".salvage";
  bool carried = WriteSalvage(fresh, kept);
  const engine::Result<std::filesystem::path> aside = engine::MoveDamagedFileAside(file_);
  if (!aside) {
    RemoveWithSideFiles(fresh);
    return KeepInMemory(damage + " and cannot be moved aside (" + aside.error() + ")", &kept);
  }
  if (carried) {
    std::error_code error;
    std::filesystem::rename(fresh, file_, error);
    if (error) {
      RemoveWithSideFiles(fresh);
      carried = false;
    }
  }
  std::string salvage;
  if (!kept.tableReadable) {
    salvage = "none of its events could be read";
  } else {
    salvage = Counted(kept.events.size(), "event", "events") + " kept, " + std::to_string(kept.lost) + " lost";
  }
  RedactedLog::Warning(name_ + ": outbox " + Quoted(file_) + " " + damage + "; moved it to " + Quoted(*aside) +
                       " and started a new one (" + salvage + ")");
  int rc = SQLITE_OK;
  if (engine::Result<void> opened = OpenConnections(rc); !opened) {
    return KeepInMemory("cannot be opened (" + opened.error() + ")", &kept);
  }
  if (!carried && !kept.events.empty() && Carry(*appender_, kept) != SQLITE_OK) {
    RedactedLog::Error(name_ + ": outbox " + Quoted(file_) + " could not take over the readable events (" +
                       sqlite3_errmsg(appender_->db) + "); they are lost");
  }
  durable_ = true;
  std::int64_t count = 0;
  appender_->ReadInteger(appender_->count, count, 0);
  count_ = static_cast<std::size_t>(count);
}

void Outbox::Open() {
  std::error_code error;
  std::filesystem::create_directories(file_.parent_path(), error);
  if (error) return KeepInMemory("cannot be opened (cannot create its folder: " + error.message() + ")", nullptr);

  int rc = SQLITE_OK;
  const engine::Result<void> opened = OpenConnections(rc);
  if (opened) {
    durable_ = true;
    std::int64_t count = 0;
    appender_->ReadInteger(appender_->count, count, 0);
    count_ = static_cast<std::size_t>(count);
    return;
  }
  const std::string& reason = opened.error();
  if (IsDamage(rc)) return ReplaceDamaged("is damaged (" + reason + ")", SalvageFromFile());
  // A file that cannot be written may still be read: its events go out from memory.
  const SalvagedEvents kept = SalvageFromFile();
  KeepInMemory((IsUnwritable(rc) ? "cannot be written (" : "cannot be opened (") + reason + ")", &kept);
}

bool Outbox::durable() const { return durable_; }

// The reference is valid only while `lock` is held, because recovery destroys and replaces the
// connections under these mutexes. The worker mutex is released before the append mutex is taken,
// so this function does not hold both.
Outbox::Database& Outbox::WorkerSide(std::unique_lock<std::mutex>& lock) {
  // In memory there is one database, so one connection for both sides.
  lock = std::unique_lock(workerMutex_);
  if (worker_) return *worker_;
  lock.unlock();
  lock = std::unique_lock(appendMutex_);
  return *appender_;
}

std::string Outbox::Append(std::string_view payload) {
  std::string id = NewUuidV4();
  Append(id, NowUnixMs(), payload);
  return id;
}

std::size_t Outbox::GrowthLimit() {
  if (!durable_) return capacity_;
  const std::uintmax_t free = freeSpace_(file_.parent_path());
  const bool low = free < LOW_DISK_BYTES;
  if (low != lowDisk_) {
    lowDisk_ = low;
    if (low) {
      RedactedLog::Warning(name_ + ": the disk holding outbox " + Quoted(file_) + " is nearly full (" +
                           std::to_string(free / 1024) + " KiB free); the outbox stops growing at " +
                           std::to_string(count_) + " events, a new one making the oldest go, so that the progress is saved first");
    } else {
      RedactedLog::Info(name_ + ": the disk holding outbox " + Quoted(file_) + " has room again; the outbox grows again");
    }
  }
  return low ? std::min(capacity_, std::max<std::size_t>(count_, 1)) : capacity_;
}

void Outbox::Append(std::string_view id, std::int64_t createdMs, std::string_view payload) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    const unsigned generation = generation_;
    std::unique_lock lock(appendMutex_);
    Database& d = *appender_;
    const std::size_t limit = GrowthLimit();
    int rc = SQLITE_OK;
    {
      std::lock_guard write(writeMutex_);
      rc = d.Run(d.begin);
      if (rc == SQLITE_OK) {
        sqlite3_bind_text(d.insert.handle, 1, id.data(), static_cast<int>(id.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(d.insert.handle, 2, createdMs);
        sqlite3_bind_text(d.insert.handle, 3, payload.data(), static_cast<int>(payload.size()), SQLITE_TRANSIENT);
        rc = d.Run(d.insert);
        const bool added = rc == SQLITE_OK && sqlite3_changes(d.db) > 0;
        const std::int64_t sequence = sqlite3_last_insert_rowid(d.db);
        const std::size_t count = count_;
        std::size_t dropped = 0;
        if (added && count + 1 > limit) {
          dropped = count + 1 - limit;
          sqlite3_bind_int64(d.dropOldest.handle, 1, static_cast<sqlite3_int64>(dropped));
          rc = d.Run(d.dropOldest);
        }
        if (rc == SQLITE_OK) rc = d.Run(d.commit);
        if (rc == SQLITE_OK) {
          if (added) {
            count_ = count + 1 - dropped;
            RaiseTo(highestSequence_, sequence);
          }
          if (dropped > 0) {
            if (droppedByCap_ == 0 && !lowDisk_) {
              RedactedLog::Warning(name_ + ": outbox is full (" + std::to_string(capacity_) +
                                   " events); dropping the oldest to make room, the number dropped is logged at exit");
            }
            droppedByCap_ += dropped;
          }
        } else {
          d.Run(d.rollback);
        }
      }
    }
    if (rc == SQLITE_OK) {
      lastLoggedFailure_.clear();
      if (++writesSinceCheckpoint_ >= CHECKPOINT_BACKSTOP) {
        sqlite3_wal_checkpoint_v2(d.db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        writesSinceCheckpoint_ = 0;
      }
      return;
    }
    const std::string failure = sqlite3_errstr(rc);
    if (IsDamage(rc) && attempt == 0) {
      lock.unlock();
      RecoverFromDamage(generation, "storing an event: " + failure);
      continue;  // into the new file
    }
    if (IsUnwritable(rc) && durable_ && attempt == 0) {
      lock.unlock();
      MoveToMemory(generation, "storing an event: " + failure);
      continue;  // into memory
    }
    if (failure != lastLoggedFailure_) {
      RedactedLog::Error(name_ + ": outbox " + Quoted(file_) + " could not store an event (" + failure +
                         "); it is lost");
      lastLoggedFailure_ = failure;
    }
    return;
  }
}

std::vector<OutboxEvent> Outbox::Oldest(std::size_t count) {
  std::vector<OutboxEvent> events;
  for (int attempt = 0; attempt < 2; ++attempt) {
    const unsigned generation = generation_;
    std::unique_lock<std::mutex> lock;
    Database& d = WorkerSide(lock);
    events.clear();
    const int rc = d.Read(d.oldest, count, events);
    // Errors other than damage also end the loop, and the events read before the error are still
    // returned.
    if (!IsDamage(rc)) break;
    lock.unlock();
    events.clear();
    RecoverFromDamage(generation, std::string("reading events: ") + sqlite3_errstr(rc));
  }
  // Records what the caller is about to hold. Should the file be replaced while that batch is
  // being sent, new events are numbered above it, and removing the batch cannot hit one of them.
  if (!events.empty()) RaiseTo(highestSequence_, events.back().sequence);
  return events;
}

void Outbox::Remove(const std::vector<std::int64_t>& sequences) {
  if (sequences.empty()) return;
  // A delivered batch is a run of consecutive sequences (the oldest, and sequences are never
  // reused): one statement removes it, so the write is short.
  const auto [low, high] = std::minmax_element(sequences.begin(), sequences.end());
  // All three tests are needed before a range may be deleted. 7, 8, 9 passes, since 9 - 7 + 1 = 3;
  // 7, 9 spans 3 but has 2 entries, and a range would also delete event 8, which was not in the
  // list.
  const bool consecutive = std::is_sorted(sequences.begin(), sequences.end()) &&
                           std::adjacent_find(sequences.begin(), sequences.end()) == sequences.end() &&
                           *high - *low + 1 == static_cast<std::int64_t>(sequences.size());
  for (int attempt = 0; attempt < 2; ++attempt) {
    const unsigned generation = generation_;
    int rc = SQLITE_OK;
    {
      std::unique_lock<std::mutex> lock;
      Database& d = WorkerSide(lock);
      std::lock_guard write(writeMutex_);
      rc = d.Run(d.begin);
      std::size_t removed = 0;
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
      if (rc == SQLITE_OK) {
        // `removed` counts the rows that were really deleted, so events the cap had already
        // dropped are not subtracted twice: of a batch of 10 with 2 dropped meanwhile, 8 are taken
        // off. The min keeps the unsigned count from wrapping below zero.
        count_ -= std::min<std::size_t>(count_, removed);
        ++writesSinceCheckpoint_;
        return;
      }
      d.Run(d.rollback);
    }
    if (IsDamage(rc) && attempt == 0) {
      // The new file keeps the sequences of what could be read, so the removal is tried there.
      RecoverFromDamage(generation, std::string("removing delivered events: ") + sqlite3_errstr(rc));
      continue;
    }
    // The events stay and are sent again; the id lets the server drop the duplicate.
    RedactedLog::Error(name_ + ": outbox " + Quoted(file_) + " could not remove delivered events (" +
                       sqlite3_errstr(rc) + "); they will be sent again");
    return;
  }
}

std::size_t Outbox::size() const { return count_; }

std::size_t Outbox::droppedByCap() const { return droppedByCap_; }

// Returns -1 for an empty outbox, and also when the time cannot be read.
std::int64_t Outbox::oldestCreatedMs() {
  std::int64_t created = -1;
  for (int attempt = 0; attempt < 2; ++attempt) {
    const unsigned generation = generation_;
    std::unique_lock<std::mutex> lock;
    Database& d = WorkerSide(lock);
    const int rc = d.ReadInteger(d.oldestCreated, created, -1);
    if (!IsDamage(rc)) break;
    lock.unlock();
    RecoverFromDamage(generation, std::string("reading the oldest event: ") + sqlite3_errstr(rc));
  }
  return created;
}

RetryState Outbox::retryState() {
  RetryState state;
  std::unique_lock<std::mutex> lock;
  Database& d = WorkerSide(lock);
  // Unreadable retry state only means the next attempt goes at once.
  if (sqlite3_step(d.getRetry.handle) == SQLITE_ROW) {
    state.failures = sqlite3_column_int(d.getRetry.handle, 0);
    state.nextAttemptMs = sqlite3_column_int64(d.getRetry.handle, 1);
  }
  sqlite3_reset(d.getRetry.handle);
  return state;
}

// A single statement is its own transaction, so no begin or commit is needed. It replaces the
// table's only row, which the CHECK on `one` enforces.
void Outbox::SetRetryState(const RetryState& state) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    const unsigned generation = generation_;
    int rc = SQLITE_OK;
    {
      std::unique_lock<std::mutex> lock;
      Database& d = WorkerSide(lock);
      std::lock_guard write(writeMutex_);
      sqlite3_bind_int(d.setRetry.handle, 1, state.failures);
      sqlite3_bind_int64(d.setRetry.handle, 2, state.nextAttemptMs);
      rc = d.Run(d.setRetry);
    }
    if (rc == SQLITE_OK) return;
    if (IsDamage(rc) && attempt == 0) {
      RecoverFromDamage(generation, std::string("storing the retry time: ") + sqlite3_errstr(rc));
      continue;
    }
    RedactedLog::Warning(name_ + ": outbox could not store its retry time (" + std::string(sqlite3_errstr(rc)) +
                         "); a restart retries at once");
    return;
  }
}

std::int64_t Outbox::serviceTimeMs() {
  std::int64_t longest = -1;
  std::unique_lock<std::mutex> lock;
  Database& d = WorkerSide(lock);
  // Unreadable: nothing known, as for a new outbox.
  if (sqlite3_step(d.getServiceTime.handle) == SQLITE_ROW) longest = sqlite3_column_int64(d.getServiceTime.handle, 0);
  sqlite3_reset(d.getServiceTime.handle);
  return longest;
}

void Outbox::SetServiceTimeMs(std::int64_t longest) {
  std::unique_lock<std::mutex> lock;
  Database& d = WorkerSide(lock);
  std::lock_guard write(writeMutex_);
  sqlite3_bind_int64(d.setServiceTime.handle, 1, longest);
  // Not kept only means the next start's exit knows no more than a new outbox's.
  (void)d.Run(d.setServiceTime);
}

bool Outbox::wantsCheckpoint() const {
  // A few megabytes of log: folding it rarely keeps rare the moment below where an append
  // may wait for the worker's sync.
  constexpr int WORTH_A_CHECKPOINT = 400;
  return durable_ && writesSinceCheckpoint_ >= WORTH_A_CHECKPOINT;
}

void Outbox::Checkpoint() {
  if (writesSinceCheckpoint_ == 0 || !durable_) return;
  const unsigned generation = generation_;
  int rc = SQLITE_OK;
  {
    // On the worker's connection: a passive checkpoint runs beside the main thread's appends
    // instead of holding them up while it writes the file back.
    std::lock_guard lock(workerMutex_);
    if (!worker_) return;
    // Cleared before the checkpoint starts, so appends that run beside it count towards the next
    // one.
    writesSinceCheckpoint_ = 0;
    int logFrames = 0;
    int folded = 0;
    rc = sqlite3_wal_checkpoint_v2(worker_->db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logFrames, &folded);
    // A passive checkpoint may stop early because of a reader. With 480 of 500 frames folded, the
    // next write would extend the log and not restart it, so there is no restart to bring forward.
    if (rc == SQLITE_OK && logFrames > 0 && folded == logFrames) {
      // All of the log is in the file, so the next write starts it over and syncs its header
      // to disk: that write is this one, on the worker, not the main thread's next event.
      std::lock_guard write(writeMutex_);
      rc = worker_->Run(worker_->restartLog);
    }
  }
  // Done outside the block above, since recovery needs workerMutex_ itself.
  if (IsDamage(rc)) RecoverFromDamage(generation, std::string("checkpoint: ") + sqlite3_errstr(rc));
}

void Outbox::RecoverFromDamage(unsigned seenGeneration, const std::string& what) {
  std::scoped_lock lock(appendMutex_, workerMutex_, writeMutex_);
  if (generation_ != seenGeneration) return;  // the other thread has already done it
  ++generation_;
  // What can still be read, row by row: a damaged page loses only its own events.
  const SalvagedEvents kept = appender_ ? SalvageEvents(appender_->db, capacity_) : SalvagedEvents{};
  worker_.reset();
  appender_.reset();
  ReplaceDamaged("was found damaged while open (" + what + ")", kept);
  writesSinceCheckpoint_ = 1;
}

void Outbox::MoveToMemory(unsigned seenGeneration, const std::string& what) {
  std::scoped_lock lock(appendMutex_, workerMutex_, writeMutex_);
  if (generation_ != seenGeneration || !durable_) return;
  ++generation_;
  const SalvagedEvents kept = appender_ ? SalvageEvents(appender_->db, capacity_) : SalvagedEvents{};
  worker_.reset();
  appender_.reset();
  KeepInMemory("cannot be written any more (" + what + ")", &kept);
}

}  // namespace clients::net
