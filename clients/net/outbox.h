#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/result.h"

struct sqlite3;

namespace clients::net {

struct SalvagedEvents;

// One queued event: its order of creation, its random id (UUID v4, sent with it so that a
// server can drop a duplicate), when it was made (Unix milliseconds) and the client's payload.
struct OutboxEvent {
  std::int64_t sequence = 0;
  std::string id;
  std::int64_t createdMs = 0;
  std::string payload;
};

// When the next attempt may go, after how many failures in a row.
struct RetryState {
  int failures = 0;
  std::int64_t nextAttemptMs = 0;  // Unix milliseconds; 0: now
};

// What a client has not delivered yet, durable across a kill: one SQLite file of its own in the
// data folder (WAL; an Append is one transaction, committed before it returns). Events leave
// only through Remove, once the service accepted them. At most `capacity` events are kept:
// beyond it the oldest go, with one warning; on a nearly full disk it keeps no more than it
// holds, so that the progress store gets the room. A damaged file is moved aside and a new one
// started with every event that can still be read from it, at open or when the damage shows
// only later, with one line saying how many were kept and lost; when the file cannot be
// opened or written, its readable events and the run's new ones are kept in memory for this
// run (and still sent).
// Thread-safe: the main thread appends on a connection of its own while the worker reads,
// removes and checkpoints on another; WAL lets a read run beside an append, so an Append waits
// for the worker only while it commits a removal.
class Outbox {
 public:
  static constexpr std::size_t DEFAULT_CAPACITY = 10'000;
  // Below this much free space on its disk an outbox stops growing (a new event makes the
  // oldest go), so that the progress store, which needs far less, gets the room first.
  static constexpr std::uintmax_t LOW_DISK_BYTES = 8u << 20;
  // Free bytes on the disk that holds a folder (statvfs by default; tests give their own).
  using FreeSpace = std::function<std::uintmax_t(const std::filesystem::path& folder)>;

  // `name` names the outbox in log lines ("GameAnalytics").
  Outbox(std::filesystem::path file, std::string name, std::size_t capacity = DEFAULT_CAPACITY,
         FreeSpace freeSpace = {});
  ~Outbox();
  Outbox(const Outbox&) = delete;
  Outbox& operator=(const Outbox&) = delete;

  // Queues a payload under a new id, which it returns; the event is on disk when this returns.
  std::string Append(std::string_view payload);
  // Queues with an id and creation time chosen by the caller (the id must be new).
  void Append(std::string_view id, std::int64_t createdMs, std::string_view payload);

  // The oldest `count` events, in order of creation.
  std::vector<OutboxEvent> Oldest(std::size_t count);
  // Removes events by sequence (delivered, or refused for good).
  void Remove(const std::vector<std::int64_t>& sequences);

  std::size_t size() const;
  // Creation time of the oldest event, or -1 when empty.
  std::int64_t oldestCreatedMs();
  // Events dropped by the cap (or by a nearly full disk) since this outbox was opened.
  std::size_t droppedByCap() const;

  RetryState retryState();
  void SetRetryState(const RetryState& state);
  // How long the service took lately (the longest of its last requests, in ms), kept across
  // starts so that an exit knows what may still end in time before this run has asked it
  // anything; -1 when nothing is known.
  std::int64_t serviceTimeMs();
  void SetServiceTimeMs(std::int64_t longest);

  // Folds the write-ahead log into the file; the worker calls it after removing, so that the
  // main thread's appends never pay for it.
  void Checkpoint();
  // Whether enough was written since the last checkpoint to fold it now.
  bool wantsCheckpoint() const;

  const std::filesystem::path& file() const { return file_; }
  const std::string& name() const { return name_; }
  // False when the file could not be opened and events are kept in memory only.
  bool durable() const;

 private:
  struct Database;
  // Opens both connections; a file found damaged is replaced by one holding what could be
  // read from it, and a file that cannot be written has its events taken into memory.
  void Open();
  // What failed, with SQLite's code of it in `rc`.
  engine::Result<void> OpenConnections(int& rc);
  // `problem` says what is wrong with the file ("cannot be written (...)"); `kept` goes along.
  void KeepInMemory(const std::string& problem, const SalvagedEvents* kept);
  SalvagedEvents SalvageFromFile() const;
  // Copies `kept` into `d` in one transaction, keeping their sequences; SQLite's code.
  int Carry(Database& d, const SalvagedEvents& kept);
  bool WriteSalvage(const std::filesystem::path& to, const SalvagedEvents& kept);
  // Moves the damaged file aside and starts a new one with `kept` in it. Connections closed.
  void ReplaceDamaged(const std::string& damage, const SalvagedEvents& kept);
  // The file stopped taking writes: what it holds and what follows stay in memory.
  void MoveToMemory(unsigned seenGeneration, const std::string& what);
  // How many events the outbox may hold after this append: the cap, or what it holds now when
  // the disk is nearly full (said once each time that changes). Under appendMutex_.
  std::size_t GrowthLimit();
  // The worker's connection and the lock that guards it (the appending one when in memory).
  Database& WorkerSide(std::unique_lock<std::mutex>& lock);
  // Damage met after opening: what can still be read is carried into a new file that takes
  // the damaged one's place. Called with no lock held; only the first caller of a generation
  // recovers.
  void RecoverFromDamage(unsigned seenGeneration, const std::string& what);

  std::filesystem::path file_;
  std::string name_;
  std::size_t capacity_;
  // Lock order: appendMutex_, then workerMutex_, then writeMutex_.
  mutable std::mutex appendMutex_;  // the main thread's connection
  mutable std::mutex workerMutex_;  // the worker's connection: reads, removals, checkpoints
  std::mutex writeMutex_;           // one write transaction at a time: the two connections take
                                    // turns here instead of in SQLite's sleeping busy wait
  std::unique_ptr<Database> appender_;
  std::unique_ptr<Database> worker_;
  std::atomic<std::size_t> count_{0};
  std::atomic<std::size_t> droppedByCap_{0};
  std::atomic<bool> durable_{true};
  std::atomic<int> writesSinceCheckpoint_{0};
  std::atomic<unsigned> generation_{0};
  // The highest sequence handed out: a recovered file never hands it out again.
  std::atomic<std::int64_t> highestSequence_{0};
  std::string lastLoggedFailure_;  // under appendMutex_
  FreeSpace freeSpace_;
  bool lowDisk_ = false;  // under appendMutex_
};

// A random UUID version 4 in its usual text form ("xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx").
std::string NewUuidV4();
// Unix time in milliseconds.
std::int64_t NowUnixMs();

}  // namespace clients::net
