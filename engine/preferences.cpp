#include "engine/preferences.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <system_error>
#include <utility>
#include <variant>

#include "engine/damaged_file.h"
#include "engine/log.h"
#include "engine/private_files.h"
#include "engine/result.h"

namespace engine {
namespace {

using Value = std::variant<int, float, std::string>;

// Stored in the kind column: these numbers are part of the file format.
enum class Kind : int { Int = 1, Float = 2, Text = 3 };

constexpr const char* CREATE_TABLE_SQL =
    "CREATE TABLE preferences (key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, "
    "int_value INTEGER, real_value REAL, text_value TEXT)";

struct Column {
  std::string_view name;
  std::string_view type;
};
constexpr Column COLUMNS[] = {{"key", "TEXT"},
                              {"kind", "INTEGER"},
                              {"int_value", "INTEGER"},
                              {"real_value", "REAL"},
                              {"text_value", "TEXT"}};
constexpr std::size_t COLUMN_COUNT = std::size(COLUMNS);
constexpr std::string_view EXPECTED_COLUMNS =
    "key TEXT, kind INTEGER, int_value INTEGER, real_value REAL, text_value TEXT";

// What sits beside a database and belongs to it; it goes where the database goes.
constexpr const char* SIDE_FILE_SUFFIXES[] = {"-journal", "-wal", "-shm"};

struct DatabaseCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Database = std::unique_ptr<sqlite3, DatabaseCloser>;
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

std::string Quoted(const std::filesystem::path& path) { return "\"" + path.string() + "\""; }

std::string Mode(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// What keeps `path` from being a regular file this process can read and write, or nothing.
// A path that does not exist is no problem here.
std::optional<std::string> EntryProblem(const std::filesystem::path& path) {
  struct stat link {};
  if (::lstat(path.c_str(), &link) != 0) {
    if (errno == ENOENT) return std::nullopt;
    return Quoted(path) + ": " + std::strerror(errno);
  }
  struct stat target {};
  if (::stat(path.c_str(), &target) != 0) {
    std::error_code error;
    const std::filesystem::path to = std::filesystem::read_symlink(path, error);
    return Quoted(path) + " is a dangling link (to " + Quoted(to) + ", which does not exist)";
  }
  if (S_ISDIR(target.st_mode)) return Quoted(path) + " is a directory, not a file";
  if (S_ISFIFO(target.st_mode)) return Quoted(path) + " is a FIFO (named pipe), not a file";
  if (S_ISSOCK(target.st_mode)) return Quoted(path) + " is a socket, not a file";
  if (S_ISCHR(target.st_mode) || S_ISBLK(target.st_mode)) {
    return Quoted(path) + " is a device, not a file";
  }
  if (!S_ISREG(target.st_mode)) return Quoted(path) + " is not a regular file";
  if (::access(path.c_str(), R_OK | W_OK) != 0) {
    return "permission denied: " + Quoted(path) + " cannot be " +
           (::access(path.c_str(), R_OK) != 0 ? "read" : "written") + " (mode " +
           Mode(target.st_mode) + ", owner uid " + std::to_string(target.st_uid) + ")";
  }
  return std::nullopt;
}

// The file system's reason why the store at `file` cannot be opened or written: the file
// itself, its folder, or the log and index files SQLite keeps beside it. Nothing when none of
// them shows a problem (a full disk, say, shows only in SQLite's own message).
std::optional<std::string> FileSystemCause(const std::filesystem::path& file) {
  if (std::optional<std::string> problem = EntryProblem(file)) return problem;
  std::filesystem::path folder = file.parent_path();
  if (folder.empty()) folder = ".";
  struct stat status {};
  if (::stat(folder.c_str(), &status) == 0 && ::access(folder.c_str(), W_OK | X_OK) != 0) {
    return "permission denied: the folder " + Quoted(folder) + " cannot be written (mode " +
           Mode(status.st_mode) + ", owner uid " + std::to_string(status.st_uid) + ")";
  }
  for (const char* suffix : SIDE_FILE_SUFFIXES) {
    std::filesystem::path side = file;
    side += suffix;
    if (std::optional<std::string> problem = EntryProblem(side)) return problem;
  }
  return std::nullopt;
}

// "file:" and the absolute path, with everything but letters, digits, "/" and "-._~"
// percent-encoded.
std::string FileUri(const std::filesystem::path& file) {
  std::error_code error;
  const std::string path = std::filesystem::absolute(file, error).string();
  std::string uri = "file:";
  for (const char c : path) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '/' || c == '-' || c == '.' || c == '_' || c == '~';
    if (plain) {
      uri += c;
    } else {
      char code[4];
      std::snprintf(code, sizeof code, "%%%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
      uri += code;
    }
  }
  return uri;
}

const char* KindName(const Value& value) {
  switch (value.index()) {
    case 0: return "an int";
    case 1: return "a float";
    default: return "a text";
  }
}

std::string ValueText(const Value& value) {
  if (const int* number = std::get_if<int>(&value)) return std::to_string(*number);
  if (const float* real = std::get_if<float>(&value)) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(*real));
    return text;
  }
  constexpr std::size_t SHOWN = 40;
  const std::string& text = std::get<std::string>(value);
  return "\"" + text.substr(0, SHOWN) + (text.size() > SHOWN ? "...\"" : "\"");
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string_view ColumnText(sqlite3_stmt* statement, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  if (text == nullptr) return {};
  return {text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column))};
}

// A row as the store writes it, or nothing when the row does not hold a valid entry.
std::optional<Value> ReadValue(sqlite3_stmt* row) {
  if (sqlite3_column_type(row, 1) != SQLITE_INTEGER) return std::nullopt;
  switch (static_cast<Kind>(sqlite3_column_int64(row, 1))) {
    case Kind::Int: {
      if (sqlite3_column_type(row, 2) != SQLITE_INTEGER) return std::nullopt;
      const std::int64_t value = sqlite3_column_int64(row, 2);
      if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
        return std::nullopt;
      }
      return Value(static_cast<int>(value));
    }
    case Kind::Float:
      switch (sqlite3_column_type(row, 3)) {
        case SQLITE_FLOAT:
        case SQLITE_INTEGER: return Value(static_cast<float>(sqlite3_column_double(row, 3)));
        // SQLite turns a bound NaN into NULL.
        case SQLITE_NULL: return Value(std::numeric_limits<float>::quiet_NaN());
        default: return std::nullopt;
      }
    case Kind::Text:
      if (sqlite3_column_type(row, 4) == SQLITE_NULL) return std::nullopt;
      return Value(std::string(ColumnText(row, 4)));
  }
  return std::nullopt;
}

// The integrity report can run to hundreds of lines; the warning about it is one.
std::string IntegrityProblem(std::string_view report) {
  std::string first;
  int more = 0;
  while (!report.empty()) {
    const std::size_t end = std::min(report.find('\n'), report.size());
    const std::string_view line = report.substr(0, end);
    report.remove_prefix(std::min(end + 1, report.size()));
    if (line.empty() || line.starts_with("***")) continue;  // "*** in database main ***"
    if (first.empty()) {
      first = line;
    } else {
      ++more;
    }
  }
  std::string problem = "integrity check: " + first;
  if (more > 0) problem += " and " + std::to_string(more) + " more problems";
  return problem;
}

enum class OpenOutcome { Open, Damaged, Failed };

struct OpenAttempt {
  OpenOutcome outcome;
  std::string reason;
  // The store was empty and its table was made by this open: no log of an earlier run to fold.
  bool created = false;
};

OpenAttempt Failure(sqlite3* db, int resultCode, std::string_view step) {
  const int primary = resultCode & 0xff;
  const std::string_view message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(resultCode);
  // A schema format number past the last one SQLite ever wrote (a damaged header) reads as
  // "unsupported file format": damaged too, or the store would never save again.
  const bool damaged = primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT ||
                       (primary == SQLITE_ERROR && message == "unsupported file format");
  std::string reason(step);
  reason += ": ";
  reason += message;
  return {damaged ? OpenOutcome::Damaged : OpenOutcome::Failed, std::move(reason)};
}

}  // namespace

struct Preferences::State {
  std::filesystem::path file;
  // Declared before the statements so that it is closed after them.
  Database db;
  Statement begin, commit, rollback, write, erase, eraseAll;
  // Why db is null, for the error Save() throws.
  std::string unavailableReason;
  // The SQLite message and extended result code of the last failed step.
  std::string stepError;
  int stepCode = SQLITE_OK;
  // The last commit failure logged, so that a failure repeated every frame is logged once.
  std::string loggedFailure;
  // What unsavedReason() reports.
  std::string unsaved;
  bool checkpointWarned = false;
  // Set by Save(): its commit, or the frame commit that retries it, copies the log into the
  // file.
  bool checkpointDue = false;
  // Keys whose read of another kind was already warned about; a write clears the key.
  mutable std::set<std::string, std::less<>> kindWarned;

  // What reads see: the committed entries with the pending writes applied.
  std::map<std::string, Value, std::less<>> values;
  // Writes since the last commit, by key; nothing means the key is deleted.
  std::map<std::string, std::optional<Value>, std::less<>> pending;
  bool pendingDeleteAll = false;
  // Commits that reached the file.
  std::uint64_t commits = 0;

  void Open();
  // Opens `file`, or `name` (a URI) when one is given.
  OpenAttempt TryOpen(int flags, const std::string& name = {});
  OpenAttempt CheckAndPrepare(sqlite3* connection);
  void StartInMemory(std::string reason);
  // `reason` followed by the file system's cause, when it shows one.
  std::string WithCause(std::string reason, int code = SQLITE_OK) const;
  void WarnOtherKind(std::string_view key, const Value& found, const char* expected,
                     const std::string& defaultText) const;

  bool HasPending() const { return pendingDeleteAll || !pending.empty(); }
  void Set(std::string_view key, Value value);
  const Value* Find(std::string_view key) const;
  // Commits every pending write, or says why it failed.
  Result<void> Commit();
  int Step(sqlite3_stmt* statement);
};

void Preferences::State::Open() {
  // SQLite would take an empty name as a temporary database and silently lose every write.
  if (file.empty()) return StartInMemory("no file name was given");
  std::error_code error;
  const std::filesystem::path folder = file.parent_path();
  if (!folder.empty()) std::filesystem::create_directories(folder, error);
  if (error) {
    StartInMemory("cannot create folder " + Quoted(folder) + ": " + error.message());
    return;
  }

  // SQLite would wait for ever on a FIFO and give only "unable to open database file" for a
  // folder or a dangling link: such a path is refused here with what it is.
  std::optional<std::string> problem = EntryProblem(file);
  if (problem && !problem->starts_with("permission denied")) return StartInMemory(*problem);
  const bool emptyFile =
      std::filesystem::is_regular_file(file, error) && std::filesystem::file_size(file, error) == 0;
  if (Result<void> made = CreatePrivateFile(file); !made) return StartInMemory(made.error());
  if (emptyFile) {
    Log::Warning("preferences store " + Quoted(file) +
                 " is an empty file (0 bytes); it is taken as a store with no entries");
  }

  OpenAttempt attempt = TryOpen(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  if (attempt.outcome == OpenOutcome::Failed) {
    // A store that cannot be written may still be read, so that its progress is not lost for
    // this run while every save says why it fails. It is read as the file stands: without a
    // folder to write in SQLite cannot use the log beside it, and saves copy the log into the
    // file anyway.
    if (TryOpen(SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, FileUri(file) + "?immutable=1").outcome !=
        OpenOutcome::Open) {
      return StartInMemory(WithCause(std::move(attempt.reason)));
    }
  }
  if (attempt.outcome == OpenOutcome::Damaged) {
    const Result<std::filesystem::path> aside = MoveDamagedFileAside(file);
    if (!aside) {
      return StartInMemory("it is damaged (" + attempt.reason + ") and cannot be moved aside: " +
                           aside.error());
    }
    Log::Warning("preferences store " + Quoted(file) + " is damaged (" + attempt.reason +
                 "); moved it to " + Quoted(*aside) + " and starting with empty preferences");
    attempt = TryOpen(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (attempt.outcome != OpenOutcome::Open) {
      return StartInMemory(WithCause(std::move(attempt.reason)));
    }
  }
  // SQLite opens a file (or a write-ahead log) it may not write read-only, without a word;
  // taking the write lock once finds out now rather than at the first save.
  // (A lock held by another connection is no such problem: it goes away.)
  bool readOnly = sqlite3_db_readonly(db.get(), "main") == 1;
  if (readOnly) {
    stepCode = SQLITE_READONLY;
  } else if (Step(begin.get()) == SQLITE_DONE) {
    Step(rollback.get());
  } else {
    readOnly = (stepCode & 0xff) == SQLITE_READONLY;
  }
  if (readOnly) {
    const std::string problem = WithCause("preferences store " + Quoted(file) + " can only be read", stepCode);
    Log::Error(problem + "; the stored entries are read, but changes will not be saved");
    unsaved = "the " + problem + "; nothing is written to it";
    return;
  }
  // A log left by a run killed before (or during) its save's copy still holds saved progress:
  // folding it into the main file now means a later damage of the log cannot take it back.
  // A store made by this open has no such log.
  if (attempt.created) return;
  const int checkpoint =
      sqlite3_wal_checkpoint_v2(db.get(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  if (checkpoint != SQLITE_OK) {
    checkpointWarned = true;
    Log::Warning(WithCause("preferences store " + Quoted(file) +
                           ": the write-ahead log left by the last run could not be copied into "
                           "the file (" + sqlite3_errmsg(db.get()) + "); it is kept and read"));
  }
}

OpenAttempt Preferences::State::TryOpen(int flags, const std::string& name) {
  sqlite3* raw = nullptr;
  const int result =
      sqlite3_open_v2(name.empty() ? file.c_str() : name.c_str(), &raw, flags | SQLITE_OPEN_NOFOLLOW, nullptr);
  Database connection(raw);
  if (result != SQLITE_OK) return Failure(raw, result, "open");
  sqlite3_extended_result_codes(raw, 1);
  // Until the file is known to be sound, closing must not checkpoint into it.
  sqlite3_db_config(raw, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);

  OpenAttempt attempt = CheckAndPrepare(raw);
  if (attempt.outcome != OpenOutcome::Open) {
    begin.reset(), commit.reset(), rollback.reset(), write.reset(), erase.reset(), eraseAll.reset();
    values.clear();
    return attempt;
  }
  sqlite3_db_config(raw, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
  db = std::move(connection);
  return attempt;
}

OpenAttempt Preferences::State::CheckAndPrepare(sqlite3* connection) {
  auto prepare = [connection](const char* sql, Statement& out) {
    sqlite3_stmt* raw = nullptr;
    const int result = sqlite3_prepare_v2(connection, sql, -1, &raw, nullptr);
    out.reset(raw);
    return result;
  };
  int result = SQLITE_OK;

  Statement check;
  if ((result = prepare("PRAGMA integrity_check", check)) != SQLITE_OK) {
    return Failure(connection, result, "integrity check");
  }
  result = sqlite3_step(check.get());
  if (result == SQLITE_ROW && ColumnText(check.get(), 0) != "ok") {
    return {OpenOutcome::Damaged, IntegrityProblem(ColumnText(check.get(), 0))};
  }
  if (result != SQLITE_ROW && result != SQLITE_DONE) {
    return Failure(connection, result, "integrity check");
  }
  check.reset();

  Statement shape;
  if ((result = prepare("SELECT name, type FROM pragma_table_info('preferences')", shape)) !=
      SQLITE_OK) {
    return Failure(connection, result, "reading the table shape");
  }
  std::string found;
  bool matches = true;
  std::size_t columnCount = 0;
  while ((result = sqlite3_step(shape.get())) == SQLITE_ROW) {
    const std::string_view name = ColumnText(shape.get(), 0);
    const std::string_view type = ColumnText(shape.get(), 1);
    matches = matches && columnCount < COLUMN_COUNT &&
              EqualsIgnoringCase(name, COLUMNS[columnCount].name) &&
              EqualsIgnoringCase(type, COLUMNS[columnCount].type);
    if (!found.empty()) found += ", ";
    found.append(name).append(" ").append(type);
    ++columnCount;
  }
  if (result != SQLITE_DONE) return Failure(connection, result, "reading the table shape");
  shape.reset();

  if (columnCount == 0) {
    Statement anything;
    if ((result = prepare("SELECT count(*) FROM sqlite_schema", anything)) != SQLITE_OK ||
        (result = sqlite3_step(anything.get())) != SQLITE_ROW) {
      return Failure(connection, result, "reading the schema");
    }
    if (sqlite3_column_int64(anything.get(), 0) != 0) {
      return {OpenOutcome::Damaged, "it holds other tables but no preferences table"};
    }
  } else if (!matches || columnCount != COLUMN_COUNT) {
    return {OpenOutcome::Damaged, "the preferences table has columns (" + found + ") instead of (" +
                                      std::string(EXPECTED_COLUMNS) + ")"};
  }

  // A new store is made without waiting for the disk: it holds nothing yet, and a file cut
  // short by a power loss is found damaged and made again, empty, which is what it was. The
  // first save syncs it. This keeps the disk out of a first start's way to its first frame.
  const bool creating = columnCount == 0;
  if (creating) sqlite3_exec(connection, "PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
  // WAL keeps each commit atomic without a sync per frame; a store that cannot use it
  // (a file system without shared memory) stays in rollback-journal mode, just as safe.
  sqlite3_exec(connection, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
  if (creating && (result = sqlite3_exec(connection, CREATE_TABLE_SQL, nullptr, nullptr, nullptr)) != SQLITE_OK) {
    return Failure(connection, result, "creating the preferences table");
  }
  sqlite3_exec(connection, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);

  if ((result = prepare("BEGIN IMMEDIATE", begin)) != SQLITE_OK ||
      (result = prepare("COMMIT", commit)) != SQLITE_OK ||
      (result = prepare("ROLLBACK", rollback)) != SQLITE_OK ||
      (result = prepare("INSERT OR REPLACE INTO preferences "
                        "(key, kind, int_value, real_value, text_value) "
                        "VALUES (?1, ?2, ?3, ?4, ?5)",
                        write)) != SQLITE_OK ||
      (result = prepare("DELETE FROM preferences WHERE key = ?1", erase)) != SQLITE_OK ||
      (result = prepare("DELETE FROM preferences", eraseAll)) != SQLITE_OK) {
    return Failure(connection, result, "preparing statements");
  }

  Statement rows;
  if ((result = prepare("SELECT key, kind, int_value, real_value, text_value FROM preferences",
                        rows)) != SQLITE_OK) {
    return Failure(connection, result, "reading entries");
  }
  int ignored = 0;
  std::string firstIgnored;
  while ((result = sqlite3_step(rows.get())) == SQLITE_ROW) {
    std::optional<Value> value = ReadValue(rows.get());
    std::string key(ColumnText(rows.get(), 0));
    if (!value || sqlite3_column_type(rows.get(), 0) == SQLITE_NULL) {
      if (ignored++ == 0) firstIgnored = std::move(key);
      continue;
    }
    values.emplace(std::move(key), std::move(*value));
  }
  if (result != SQLITE_DONE) return Failure(connection, result, "reading entries");
  if (ignored > 0) {
    Log::Warning("preferences store " + Quoted(file) + ": ignored " + std::to_string(ignored) +
                 " entries that hold no valid int, float or text value (first: \"" +
                 firstIgnored + "\")");
  }
  return {OpenOutcome::Open, {}, creating};
}

void Preferences::State::StartInMemory(std::string reason) {
  Log::Error("preferences store " + Quoted(file) + " cannot be opened (" + reason +
             "); preferences are kept in memory only and will not be saved");
  unsaved = "the preferences store " + Quoted(file) + " could not be opened (" + reason +
            "); nothing is written to it";
  unavailableReason = std::move(reason);
}

std::string Preferences::State::WithCause(std::string reason, int code) const {
  if (std::optional<std::string> cause = FileSystemCause(file)) {
    reason += " (" + *cause + ")";
  } else if ((code & 0xff) == SQLITE_READONLY) {
    // The permissions may have changed since: SQLite keeps what it found at open.
    reason += " (the store was opened read-only: the file, its folder or its write-ahead log " +
              Quoted(file.filename().string() + "-wal") + " could not be written when it was opened)";
  }
  return reason;
}

void Preferences::State::WarnOtherKind(std::string_view key, const Value& found,
                                       const char* expected, const std::string& defaultText) const {
  if (kindWarned.contains(key)) return;
  kindWarned.emplace(key);
  Log::Warning("preferences store " + Quoted(file) + ": \"" + std::string(key) + "\" holds " +
               KindName(found) + " (" + ValueText(found) + "), read as " + expected +
               "; the read gives the default " + defaultText);
}

void Preferences::State::Set(std::string_view key, Value value) {
  if (!kindWarned.empty()) {
    if (auto warned = kindWarned.find(key); warned != kindWarned.end()) kindWarned.erase(warned);
  }
  if (auto entry = values.find(key); entry != values.end()) {
    entry->second = value;
  } else {
    values.emplace(std::string(key), value);
  }
  if (auto change = pending.find(key); change != pending.end()) {
    change->second = std::move(value);
  } else {
    pending.emplace(std::string(key), std::move(value));
  }
}

const Value* Preferences::State::Find(std::string_view key) const {
  const auto entry = values.find(key);
  return entry == values.end() ? nullptr : &entry->second;
}

int Preferences::State::Step(sqlite3_stmt* statement) {
  int result = sqlite3_step(statement);
  if (result != SQLITE_DONE && result != SQLITE_ROW) {
    stepError = sqlite3_errmsg(db.get());
    stepCode = sqlite3_extended_errcode(db.get());
  }
  sqlite3_reset(statement);
  sqlite3_clear_bindings(statement);
  return result;
}

Result<void> Preferences::State::Commit() {
  auto fail = [this](std::string_view step) {
    std::string message = "saving preferences to " + Quoted(file) + " failed at ";
    message.append(step).append(": ").append(stepError);
    const int code = stepCode;
    if (sqlite3_get_autocommit(db.get()) == 0) Step(rollback.get());
    return Error{WithCause(std::move(message), code)};
  };
  auto bindFailed = [this](int result) {
    if (result == SQLITE_OK) return false;
    stepError = sqlite3_errstr(result);
    sqlite3_reset(write.get());
    sqlite3_clear_bindings(write.get());
    return true;
  };

  if (Step(begin.get()) != SQLITE_DONE) return fail("BEGIN");
  if (pendingDeleteAll && Step(eraseAll.get()) != SQLITE_DONE) return fail("deleting all entries");
  for (const auto& [key, change] : pending) {
    sqlite3_stmt* statement = change ? write.get() : erase.get();
    if (bindFailed(sqlite3_bind_text64(statement, 1, key.data(), key.size(), SQLITE_STATIC,
                                       SQLITE_UTF8))) {
      return fail("writing \"" + key + "\"");
    }
    if (change) {
      int result = SQLITE_OK;
      if (const int* number = std::get_if<int>(&*change)) {
        result = sqlite3_bind_int(statement, 2, static_cast<int>(Kind::Int));
        if (result == SQLITE_OK) result = sqlite3_bind_int(statement, 3, *number);
      } else if (const float* real = std::get_if<float>(&*change)) {
        result = sqlite3_bind_int(statement, 2, static_cast<int>(Kind::Float));
        if (result == SQLITE_OK) result = sqlite3_bind_double(statement, 4, *real);
      } else {
        const std::string& text = std::get<std::string>(*change);
        result = sqlite3_bind_int(statement, 2, static_cast<int>(Kind::Text));
        if (result == SQLITE_OK) {
          result = sqlite3_bind_text64(statement, 5, text.data(), text.size(), SQLITE_STATIC,
                                       SQLITE_UTF8);
        }
      }
      if (bindFailed(result)) return fail("writing \"" + key + "\"");
    }
    if (Step(statement) != SQLITE_DONE) {
      return fail((change ? "writing \"" : "deleting \"") + key + "\"");
    }
  }
  if (Step(commit.get()) != SQLITE_DONE) return fail("COMMIT");

  pending.clear();
  pendingDeleteAll = false;
  if (!checkpointDue) return {};
  checkpointDue = false;
  // The commit sits in the write-ahead log; copying it into the main file now means a killed
  // process leaves the main file complete, and an emptied log cannot be replayed over a
  // restored copy later. It costs two syncs, so only saves ask for it, not the frame's commit.
  // The commit is already safe in the log when this fails.
  const int checkpoint =
      sqlite3_wal_checkpoint_v2(db.get(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  if (checkpoint != SQLITE_OK && !checkpointWarned) {
    checkpointWarned = true;
    Log::Warning(WithCause("preferences store " + Quoted(file) +
                           ": the write-ahead log could not be copied into the file (" +
                           sqlite3_errmsg(db.get()) + "); the commits are kept in the log"));
  }
  return {};
}

Preferences::Preferences(std::filesystem::path file) : state_(std::make_unique<State>()) {
  state_->file = std::move(file);
  state_->Open();
}

Preferences::~Preferences() { CommitPending(); }

void Preferences::SetInt(std::string_view key, int value) { state_->Set(key, value); }
void Preferences::SetFloat(std::string_view key, float value) { state_->Set(key, value); }
void Preferences::SetString(std::string_view key, std::string_view value) {
  state_->Set(key, std::string(value));
}

int Preferences::GetInt(std::string_view key, int defaultValue) const {
  const Value* value = state_->Find(key);
  if (value == nullptr) return defaultValue;
  if (const int* number = std::get_if<int>(value)) return *number;
  state_->WarnOtherKind(key, *value, "an int", std::to_string(defaultValue));
  return defaultValue;
}

float Preferences::GetFloat(std::string_view key, float defaultValue) const {
  const Value* value = state_->Find(key);
  if (value == nullptr) return defaultValue;
  if (const float* real = std::get_if<float>(value)) return *real;
  state_->WarnOtherKind(key, *value, "a float", ValueText(defaultValue));
  return defaultValue;
}

std::string Preferences::GetString(std::string_view key, std::string_view defaultValue) const {
  const Value* value = state_->Find(key);
  if (value == nullptr) return std::string(defaultValue);
  if (const std::string* text = std::get_if<std::string>(value)) return *text;
  state_->WarnOtherKind(key, *value, "a text", ValueText(std::string(defaultValue)));
  return std::string(defaultValue);
}

bool Preferences::HasKey(std::string_view key) const { return state_->Find(key) != nullptr; }

void Preferences::DeleteKey(std::string_view key) {
  State& state = *state_;
  if (auto entry = state.values.find(key); entry != state.values.end()) state.values.erase(entry);
  if (auto warned = state.kindWarned.find(key); warned != state.kindWarned.end()) {
    state.kindWarned.erase(warned);
  }
  if (auto change = state.pending.find(key); change != state.pending.end()) {
    change->second.reset();
  } else {
    state.pending.emplace(std::string(key), std::nullopt);
  }
}

void Preferences::DeleteAll() {
  state_->kindWarned.clear();
  state_->values.clear();
  state_->pending.clear();
  state_->pendingDeleteAll = true;
}

void Preferences::Save() {
  State& state = *state_;
  if (!state.db) {
    throw PreferencesError("saving preferences to " + Quoted(state.file) +
                           " failed: the store could not be opened (" + state.unavailableReason +
                           ")");
  }
  if (!state.HasPending()) return;
  state.checkpointDue = true;
  if (Result<void> committed = state.Commit(); !committed) {
    state.unsaved = committed.error();
    throw PreferencesError(committed.error());
  }
  ++state.commits;
  state.loggedFailure.clear();
  state.unsaved.clear();
}

void Preferences::CommitPending() noexcept {
  State& state = *state_;
  // A store that could not be opened said so once, when it was opened.
  if (!state.HasPending() || !state.db) return;
  try {
    if (Result<void> committed = state.Commit(); !committed) {
      state.unsaved = committed.error();
      if (committed.error() != state.loggedFailure) {
        Log::Error(committed.error() + "; the writes are kept and retried at the end of the next frame");
        state.loggedFailure = committed.error();
      }
      return;
    }
    ++state.commits;
    state.unsaved.clear();
    if (!state.loggedFailure.empty()) {
      Log::Info("preferences saved to " + Quoted(state.file) + " after an earlier failure");
      state.loggedFailure.clear();
    }
  } catch (const std::exception&) {
    // Only building a message can throw (out of memory); the writes stay pending.
  }
}

const std::filesystem::path& Preferences::file() const { return state_->file; }

bool Preferences::persistent() const { return state_->db != nullptr; }

std::uint64_t Preferences::commitCount() const { return state_->commits; }
const std::string& Preferences::unsavedReason() const { return state_->unsaved; }

}  // namespace engine
