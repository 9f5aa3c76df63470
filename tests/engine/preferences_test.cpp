/*
 * Tests Preferences against real SQLite files, one temporary folder per test. Most tests write
 * through one store and open another on the same path, which tells writes that are only pending
 * from those that reached the file by Save, CommitPending or the destructor. The rest prepare
 * trouble first, such as damaged bytes, a lock held by another connection, missing permissions or
 * a killed child process, and check what is kept, what is logged and what Save throws.
 */
#include "engine/preferences.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "engine/log.h"
#include "support/ordinary_user.h"
#include "support/temp_folder.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
using Value = std::variant<int, float, std::string>;

using test_support::TempFolder;

std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the whole content. A failed open goes unreported here, so the parent folder has to
// exist already.
void WriteBytes(const fs::path& file, std::string_view bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Works through its own connection, past Preferences. sqlite3_open creates a missing file, which
// is how the foreign databases come about. A failed ASSERT leaves only this helper, not the test
// that called it.
void Exec(const fs::path& file, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

// The variant holds one alternative, so just one of the three branches runs and the stored type
// picks the setter.
void Set(Preferences& preferences, const std::string& key, const Value& value) {
  if (const int* number = std::get_if<int>(&value)) preferences.SetInt(key, *number);
  if (const float* real = std::get_if<float>(&value)) preferences.SetFloat(key, *real);
  if (const std::string* text = std::get_if<std::string>(&value)) {
    preferences.SetString(key, *text);
  }
}

// NaN is unequal even to itself, so a plain == would fail the "nan" entry after a perfect round
// trip.
bool SameFloat(float a, float b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

class PreferencesTest : public ::testing::Test {
 protected:
  TempFolder folder;
  // Needs `folder` declared above it, as members are initialized in order. Nothing creates
  // "nested" here: a store has to make it on opening, and tests that plant a file first call
  // create_directories.
  fs::path file = folder.path() / "nested" / "prefs.db";
};

TEST_F(PreferencesTest, EveryKindRoundTripsExactlyAcrossReopen) {
  // The entries sit at the edges: the limits of int, floats that are easily lost in rounding, text
  // with a nul inside (the explicit length 3 keeps the bytes after it), a key full of SQL quoting,
  // and the empty key.
  const struct {
    std::string key;
    Value value;
  } entries[] = {
      {"zero", 0},
      {"int min", INT_MIN},
      {"int max", INT_MAX},
      {"minus one", -1},
      {"tenth", 0.1f},
      {"negative", -123.456f},
      {"float max", std::numeric_limits<float>::max()},
      {"denormal", std::numeric_limits<float>::denorm_min()},
      {"infinity", std::numeric_limits<float>::infinity()},
      {"nan", std::numeric_limits<float>::quiet_NaN()},
      {"empty text", std::string()},
      {"text", std::string("Ember Chef \xF0\x9F\x94\xA5")},
      {"embedded nul", std::string("a\0b", 3)},
      {"long text", std::string(100000, 'x')},
      {"it's \"quoted\"; DROP TABLE preferences; --", 7},
      {"", std::string("empty key")},
  };
  {
    Preferences preferences(file);
    ASSERT_TRUE(preferences.persistent());
    for (const auto& entry : entries) Set(preferences, entry.key, entry.value);
    preferences.Save();
  }
  Preferences reopened(file);
  for (const auto& entry : entries) {
    SCOPED_TRACE(entry.key);
    ASSERT_TRUE(reopened.HasKey(entry.key));
    if (const int* number = std::get_if<int>(&entry.value)) {
      // The default 12345 is none of the stored ints, so a read that fell back to it would show.
      EXPECT_EQ(reopened.GetInt(entry.key, 12345), *number);
    } else if (const float* real = std::get_if<float>(&entry.value)) {
      EXPECT_TRUE(SameFloat(reopened.GetFloat(entry.key, 12345.0f), *real))
          << reopened.GetFloat(entry.key) << " != " << *real;
    } else {
      EXPECT_EQ(reopened.GetString(entry.key, "default"), std::get<std::string>(entry.value));
    }
  }
}

TEST_F(PreferencesTest, GetOfAnotherKindReturnsTheDefault) {
  const Value stored[] = {5, 2.5f, std::string("text")};
  for (const Value& value : stored) {
    SCOPED_TRACE(value.index());
    // Starts each kind without the previous round's entry; in the first round there is no file
    // yet, which fs::remove accepts.
    fs::remove(file);
    Preferences preferences(file);
    Set(preferences, "entry", value);
    // Once from the pending write, once from the file.
    for (int pass = 0; pass < 2; ++pass) {
      // Opened on both passes but read only on the second, after the Save that ends the first
      // pass, so what it returns came from the file.
      Preferences other(file);
      const Preferences& reader = pass == 0 ? preferences : other;
      // Only the getter whose kind matches the stored index may return the value. For the stored
      // 5, GetInt gives 5 while GetFloat gives -7.0 and GetString "none".
      EXPECT_EQ(reader.GetInt("entry", -7), value.index() == 0 ? 5 : -7);
      EXPECT_EQ(reader.GetFloat("entry", -7.0f), value.index() == 1 ? 2.5f : -7.0f);
      EXPECT_EQ(reader.GetString("entry", "none"), value.index() == 2 ? "text" : "none");
      if (pass == 0) preferences.Save();
    }
  }
}

TEST_F(PreferencesTest, SettingAnotherKindReplacesTheEntry) {
  {
    Preferences preferences(file);
    preferences.SetInt("volume", 3);
    preferences.Save();
    preferences.SetString("volume", "loud");
    // The int 3 is still in the file while the text is only pending, so the pending entry must
    // hide the stored one for reads of the old kind too.
    EXPECT_EQ(preferences.GetInt("volume", -1), -1);
  }
  Preferences reopened(file);
  EXPECT_EQ(reopened.GetInt("volume", -1), -1);
  EXPECT_EQ(reopened.GetString("volume"), "loud");
}

TEST_F(PreferencesTest, DeletedKeysAreGoneBeforeAndAfterSave) {
  {
    Preferences preferences(file);
    preferences.SetInt("kept", 1);
    preferences.SetInt("deleted", 2);
    preferences.SetInt("deleted before save", 3);
    preferences.Save();
    // This key now has a stored row, a pending write and then a delete. The delete has to win over
    // both, or 3 or 4 would come back.
    preferences.SetInt("deleted before save", 4);
    preferences.DeleteKey("deleted before save");
    preferences.DeleteKey("deleted");
    EXPECT_FALSE(preferences.HasKey("deleted"));
    EXPECT_FALSE(preferences.HasKey("deleted before save"));
    EXPECT_EQ(preferences.GetInt("deleted", -1), -1);
    EXPECT_TRUE(preferences.HasKey("kept"));
    preferences.Save();
  }
  Preferences reopened(file);
  EXPECT_TRUE(reopened.HasKey("kept"));
  EXPECT_FALSE(reopened.HasKey("deleted"));
  EXPECT_FALSE(reopened.HasKey("deleted before save"));
}

TEST_F(PreferencesTest, DeleteAllKeepsOnlyLaterWrites) {
  {
    Preferences preferences(file);
    preferences.SetInt("old", 1);
    preferences.Save();
    preferences.DeleteAll();
    // Set after DeleteAll and before the Save, so the order of pending changes matters: applying
    // the wipe last would lose this entry.
    preferences.SetString("new", "n");
    EXPECT_FALSE(preferences.HasKey("old"));
    preferences.Save();
  }
  Preferences reopened(file);
  EXPECT_FALSE(reopened.HasKey("old"));
  EXPECT_EQ(reopened.GetString("new"), "n");
}

TEST_F(PreferencesTest, UncommittedWritesAreReadableButNeverOnDisk) {
  Preferences writer(file);
  writer.SetInt("coins", 40);
  writer.SetInt("coins", 41);
  EXPECT_EQ(writer.GetInt("coins"), 41);
  {
    // What a restart after a crash would find: the file without this frame's writes.
    Preferences afterCrash(file);
    EXPECT_FALSE(afterCrash.HasKey("coins"));
  }
  // The writer stays open, so the second reader sees the value because of this call and not
  // because of a destructor.
  writer.CommitPending();
  Preferences afterCommit(file);
  EXPECT_EQ(afterCommit.GetInt("coins"), 41);
}

TEST_F(PreferencesTest, DestructorCommitsPendingWrites) {
  { Preferences(file).SetFloat("sensitivity", 0.75f); }
  // Nothing called Save above; the temporary store was destroyed at the end of its statement, and
  // that wrote the value.
  EXPECT_EQ(Preferences(file).GetFloat("sensitivity"), 0.75f);
}

TEST_F(PreferencesTest, RowsWithoutAValidValueAreIgnoredWithAWarning) {
  {
    Preferences preferences(file);
    preferences.SetInt("good", 1);
  }
  // The second column is the kind. The rows hold a kind that is not known, a number beyond
  // INT_MAX, text where an int belongs, and a text entry without text. The table accepts them all,
  // so it is the reader that has to sort them out.
  Exec(file,
       "INSERT INTO preferences VALUES ('unknown kind', 9, 1, NULL, NULL);"
       "INSERT INTO preferences VALUES ('int too big', 1, 9999999999, NULL, NULL);"
       "INSERT INTO preferences VALUES ('int as text', 1, 'abc', NULL, NULL);"
       "INSERT INTO preferences VALUES ('missing text', 3, NULL, NULL, NULL);");
  LogCapture log;
  Preferences preferences(file);
  // Bad rows must not condemn the file: the sound entry beside them is still read, and the four
  // are counted in one warning.
  EXPECT_EQ(preferences.GetInt("good"), 1);
  for (const char* key : {"unknown kind", "int too big", "int as text", "missing text"}) {
    EXPECT_FALSE(preferences.HasKey(key)) << key;
  }
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "ignored 4 entries"));
}

// Writes a database that SQLite reads but that is not a preferences store.
void WriteForeignDatabase(const fs::path& file, const char* sql) {
  Exec(file, sql);
  // Leave no WAL or journal behind: the case is the main file alone.
  ASSERT_FALSE(fs::exists(file.string() + "-wal"));
}

// A sound store with enough entries to span many pages.
std::string SoundStoreBytes(const fs::path& scratch) {
  {
    Preferences preferences(scratch);
    // 200 values of 200 characters are 40,000 bytes of text, enough that halving the file or
    // overwriting its later part hits real entries.
    for (int i = 0; i < 200; ++i) {
      preferences.SetString("key " + std::to_string(i), std::string(200, 'a' + i % 26));
    }
  }
  // The block above has closed the store by now; its destructor did the commit, as there is no
  // Save.
  return ReadBytes(scratch);
}

TEST_F(PreferencesTest, DamagedStoreIsMovedAsideAndTheStoreStartsEmpty) {
  const struct {
    const char* name;
    void (*make)(const fs::path& file, const fs::path& scratch);
  } cases[] = {
      {"garbage bytes",
       [](const fs::path& file, const fs::path&) {
         WriteBytes(file, "these bytes were never a database, whatever the name says\n");
       }},
      {"zeroed", [](const fs::path& file,
                    const fs::path&) { WriteBytes(file, std::string(8192, '\0')); }},
      {"truncated",
       [](const fs::path& file, const fs::path& scratch) {
         const std::string sound = SoundStoreBytes(scratch);
         // The first half keeps a valid header, so the damage shows only in the pages that are
         // gone.
         WriteBytes(file, sound.substr(0, sound.size() / 2));
       }},
      {"pages overwritten",
       [](const fs::path& file, const fs::path& scratch) {
         std::string bytes = SoundStoreBytes(scratch);
         // The first 4096 bytes stay whole, header included, so the file still looks like a
         // database from its start. From there on one byte in seven is overwritten.
         for (std::size_t i = 4096; i < bytes.size(); i += 7) bytes[i] = '\xA5';
         WriteBytes(file, bytes);
       }},
      {"schema format number damaged",
       [](const fs::path& file, const fs::path& scratch) {
         std::string bytes = SoundStoreBytes(scratch);
         // The field is four bytes, big-endian, so this stores 9.
         bytes.replace(44, 4, std::string("\0\0\0\x09", 4));  // the header's schema format: 1 to 4
         WriteBytes(file, bytes);
       }},
      {"other columns",
       [](const fs::path& file, const fs::path&) {
         // A valid database with a table of the right name but the wrong columns: SQLite finds no
         // fault with it, so the store itself has to reject it.
         WriteForeignDatabase(file, "CREATE TABLE preferences (name TEXT, value TEXT);"
                                    "INSERT INTO preferences VALUES ('volume', '3');");
       }},
      {"other tables only",
       [](const fs::path& file, const fs::path&) {
         WriteForeignDatabase(file, "CREATE TABLE scores (player TEXT, score INTEGER);");
       }},
  };
  for (const auto& damage : cases) {
    SCOPED_TRACE(damage.name);
    TempFolder caseFolder;
    const fs::path store = caseFolder.path() / "prefs.db";
    const fs::path aside = caseFolder.path() / "prefs.db.damaged-1";
    damage.make(store, caseFolder.path() / "scratch.db");
    // Read before the store opens, because opening moves the file away; the copy set aside must
    // match these bytes exactly.
    const std::string damagedBytes = ReadBytes(store);

    LogCapture log;
    {
      Preferences preferences(store);
      EXPECT_TRUE(preferences.persistent());
      EXPECT_FALSE(preferences.HasKey("volume"));
      EXPECT_FALSE(preferences.HasKey("key 1"));
      preferences.SetInt("fresh", 1);
      preferences.Save();
    }
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].level, LogLevel::Warning);
    EXPECT_EQ(log.lines()[0].text.find('\n'), std::string::npos) << log.lines()[0].text;
    // The closing quote matters: the path set aside begins with the store's path, so a search
    // without the quote would be met by that one alone.
    EXPECT_NE(log.lines()[0].text.find(store.string() + "\""), std::string::npos)
        << log.lines()[0].text;
    EXPECT_NE(log.lines()[0].text.find(aside.string()), std::string::npos) << log.lines()[0].text;
    EXPECT_EQ(ReadBytes(aside), damagedBytes);

    log.Clear();
    // The replacement has to be a sound store: a second open finds the entry and logs nothing.
    EXPECT_EQ(Preferences(store).GetInt("fresh"), 1);
    // The message indexes lines()[0] only when the check fails, which is when there is a line to
    // show.
    EXPECT_TRUE(log.lines().empty()) << log.lines()[0].text;
  }
}

TEST_F(PreferencesTest, DamagedStoreNeverReplacesAnEarlierDamagedCopy) {
  fs::create_directories(file.parent_path());
  const fs::path first = file.string() + ".damaged-1";
  // Takes the first number, so today's damaged file must go to ".damaged-2" and leave this one's
  // bytes alone.
  WriteBytes(first, "damaged last week");
  WriteBytes(file, "damaged today");

  LogCapture log;
  Preferences preferences(file);
  EXPECT_EQ(ReadBytes(first), "damaged last week");
  EXPECT_EQ(ReadBytes(file.string() + ".damaged-2"), "damaged today");
  EXPECT_TRUE(log.Contains(LogLevel::Warning, file.string() + ".damaged-2"));
}

TEST_F(PreferencesTest, WriteAheadLogOfADamagedStoreMovesWithIt) {
  fs::create_directories(file.parent_path());
  WriteBytes(file, "damaged");
  // SQLite finds a write-ahead log by the database's name plus "-wal". Left in place, this one
  // would sit beside the fresh store as if it were its own.
  WriteBytes(file.string() + "-wal", "its write-ahead log");

  Preferences preferences(file);
  preferences.SetInt("fresh", 1);
  preferences.Save();
  EXPECT_EQ(ReadBytes(file.string() + ".damaged-1-wal"), "its write-ahead log");
  EXPECT_EQ(Preferences(file).GetInt("fresh"), 1);
}

TEST_F(PreferencesTest, FailedCommitKeepsTheWritesForALaterRetry) {
  Preferences preferences(file);
  preferences.SetInt("level", 1);
  preferences.Save();
  // Pending on top of a saved 1, so the later checks can tell a kept write (2) from a fall back to
  // the file (1).
  preferences.SetInt("level", 2);

  // Another connection holding the write lock makes every commit fail, even as root.
  sqlite3* blocker = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &blocker), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(blocker, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  {
    LogCapture log;
    // Two calls stand for two frames. Both fail without throwing, and the second adds no log line.
    preferences.CommitPending();
    preferences.CommitPending();
    ASSERT_EQ(log.lines().size(), 1u) << "a failure repeated every frame is logged once";
    EXPECT_EQ(log.lines()[0].level, LogLevel::Error);
    EXPECT_NE(log.lines()[0].text.find(file.string()), std::string::npos) << log.lines()[0].text;
  }
  try {
    // The same failure that CommitPending only logs has to reach the caller of Save as an
    // exception.
    preferences.Save();
    ADD_FAILURE() << "Save did not throw";
  } catch (const PreferencesError& error) {
    const std::string message = error.what();
    EXPECT_NE(message.find(file.string()), std::string::npos) << message;
    EXPECT_NE(message.find("saving"), std::string::npos) << message;
    EXPECT_NE(message.find("database is locked"), std::string::npos) << message;
  }
  // The failed attempts must not drop the pending value: it stays readable, and unsavedReason says
  // why it is not in the file.
  EXPECT_EQ(preferences.GetInt("level"), 2);
  EXPECT_NE(preferences.unsavedReason().find("database is locked"), std::string::npos)
      << preferences.unsavedReason();
  sqlite3_exec(blocker, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(blocker);

  // No new SetInt comes before this, so the 2 found in the file afterwards is the write kept from
  // the failed commits.
  preferences.Save();
  EXPECT_EQ(preferences.unsavedReason(), "");
  EXPECT_EQ(Preferences(file).GetInt("level"), 2);
}

// The browser copies the store on to IndexedDB whenever this count moves.
TEST_F(PreferencesTest, CommitCountMovesOnlyWhenACommitReachesTheFile) {
  Preferences preferences(file);
  EXPECT_EQ(preferences.commitCount(), 0u);
  // With nothing pending, neither call may move the count, or a watcher of it would copy an
  // unchanged store.
  preferences.CommitPending();
  preferences.Save();
  EXPECT_EQ(preferences.commitCount(), 0u) << "nothing pending, nothing written";
  preferences.SetInt("level", 1);
  preferences.CommitPending();
  EXPECT_EQ(preferences.commitCount(), 1u);
  preferences.SetInt("level", 2);
  preferences.Save();
  EXPECT_EQ(preferences.commitCount(), 2u);

  preferences.SetInt("level", 3);
  sqlite3* blocker = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &blocker), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(blocker, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  {
    LogCapture log;
    preferences.CommitPending();
  }
  EXPECT_EQ(preferences.commitCount(), 2u) << "a failed commit wrote nothing";
  sqlite3_exec(blocker, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(blocker);
  // The write that failed is still pending, so this one successful commit takes the count from 2
  // to 3.
  preferences.CommitPending();
  EXPECT_EQ(preferences.commitCount(), 3u);
}

TEST_F(PreferencesTest, StoreThatCannotBeCreatedWorksInMemoryAndSaveThrows) {
  // A file where the folder should be stops creation whoever runs the test.
  const fs::path blocker = folder.path() / "blocker";
  WriteBytes(blocker, "a file, not a folder");
  const fs::path unreachable = blocker / "prefs.db";

  LogCapture log;
  Preferences preferences(unreachable);
  EXPECT_FALSE(preferences.persistent());
  EXPECT_TRUE(log.Contains(LogLevel::Error, unreachable.string()));
  // Without a file the store still answers reads from what was set in this run; only saving fails.
  preferences.SetString("name", "Chef");
  EXPECT_EQ(preferences.GetString("name"), "Chef");
  try {
    preferences.Save();
    ADD_FAILURE() << "Save did not throw";
  } catch (const PreferencesError& error) {
    EXPECT_NE(std::string(error.what()).find(unreachable.string()), std::string::npos)
        << error.what();
  }
  // What stands in the way is left as it was: it is not the store's own file, so it is neither
  // moved nor overwritten.
  EXPECT_EQ(ReadBytes(blocker), "a file, not a folder");
  EXPECT_NE(preferences.unsavedReason().find("could not be opened"), std::string::npos)
      << preferences.unsavedReason();
}

// The first line of the log that mentions `text`, or a note that none does.
std::string LineWith(const LogCapture& log, std::string_view text) {
  for (const LogLine& line : log.lines()) {
    if (line.text.find(text) != std::string::npos) return line.text;
  }
  // The note carries the whole log, so a failed check shows what was written instead of the
  // expected line.
  std::string all = "no log line contains \"" + std::string(text) + "\"; the log:";
  for (const LogLine& line : log.lines()) all += "\n  " + line.text;
  return all;
}

TEST_F(PreferencesTest, PathsThatCannotHoldAStoreSayWhatTheyAre) {
  // `make` puts the obstacle at the store's path or on its folder, and `cause` is the text that
  // both the log line and unsavedReason must contain.
  const struct {
    const char* name;
    std::function<void(const fs::path&)> make;
    const char* cause;
  } cases[] = {
      {"folder", [](const fs::path& f) { fs::create_directories(f); }, "is a directory, not a file"},
      {"fifo", [](const fs::path& f) { ::mkfifo(f.c_str(), 0644); }, "is a FIFO (named pipe), not a file"},
      {"dangling link", [](const fs::path& f) { fs::create_symlink(f.parent_path() / "gone.db", f); },
       "is a dangling link"},
      {"mode 0000", [](const fs::path& f) { WriteBytes(f, "x"), fs::permissions(f, fs::perms::none); },
       "cannot be read (mode 0000"},
      {"unwritable folder", [](const fs::path& f) { fs::permissions(f.parent_path(), fs::perms::owner_read | fs::perms::owner_exec); },
       "permission denied: the folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder place;
    const fs::path store = place.path() / "data" / "preferences.db";
    fs::create_directories(store.parent_path());
    // Permission bits do not stop root, so the permission cases need an ordinary user. The
    // callback returns the first failure as text, or an empty string for success, and the EXPECT
    // after it reports that.
    const std::string failure = test_support::AsOrdinaryUser(place.path(), [&]() -> std::string {
      c.make(store);
      LogCapture log;
      Preferences preferences(store);
      if (preferences.persistent()) return "the store opened";
      const std::string line = LineWith(log, "cannot be opened");
      if (line.find(c.cause) == std::string::npos) return "the error does not say \"" + std::string(c.cause) + "\": " + line;
      if (line.find(store.string()) == std::string::npos) return "the error does not name the file: " + line;
      if (preferences.unsavedReason().find(c.cause) == std::string::npos) return "unsavedReason: " + preferences.unsavedReason();
      return "";
    });
    EXPECT_EQ(failure, "");
  }
}

TEST_F(PreferencesTest, StoreThatCannotBeWrittenSaysWhyAndKeepsTheStoredProgress) {
  // `lock` takes away write permission from one thing at a time: the file (owner read is mode
  // 0400), its folder, or the log beside it.
  const struct {
    const char* name;
    std::function<void(const fs::path&)> lock;
    const char* cause;
  } cases[] = {
      {"read-only file", [](const fs::path& f) { fs::permissions(f, fs::perms::owner_read); },
       "cannot be written (mode 0400"},
      {"read-only folder",
       [](const fs::path& f) { fs::permissions(f.parent_path(), fs::perms::owner_read | fs::perms::owner_exec); },
       "the folder"},
      {"read-only write-ahead log",
       [](const fs::path& f) {
         // An empty log that can be read but not written, while the store and its folder stay
         // writable.
         WriteBytes(f.string() + "-wal", "");
         fs::permissions(f.string() + "-wal", fs::perms::owner_read);
       },
       "write-ahead log"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder place;
    const fs::path store = place.path() / "data" / "preferences.db";
    fs::create_directories(store.parent_path());
    const std::string failure = test_support::AsOrdinaryUser(place.path(), [&]() -> std::string {
      {
        // Closed before the lock is applied, so the 4 is in the file and the locked store has
        // something to read.
        Preferences first(store);
        first.SetInt("currentLevelNumber", 4);
        first.Save();
      }
      c.lock(store);
      LogCapture log;
      {
        Preferences locked(store);
        if (locked.GetInt("currentLevelNumber") != 4) return "the stored progress was not read";
        // The reason has to be there right after opening, before any write was tried, so that a
        // player can be told before progress is lost.
        if (locked.unsavedReason().find(c.cause) == std::string::npos) {
          return "unsavedReason before any save: \"" + locked.unsavedReason() + "\"";
        }
        locked.SetInt("currentLevelNumber", 5);
        try {
          locked.Save();
          return "Save did not throw";
        } catch (const PreferencesError& error) {
          if (std::string(error.what()).find(c.cause) == std::string::npos) return std::string("Save: ") + error.what();
        }
        if (locked.unsavedReason().find(c.cause) == std::string::npos) return "unsavedReason: " + locked.unsavedReason();
      }
      // Lifts the lock so that the file can be opened again. The folder comes first, since
      // removing entries from it needs write permission on it.
      fs::permissions(store.parent_path(), fs::perms::owner_all);
      fs::permissions(store, fs::perms::owner_read | fs::perms::owner_write);
      // With the log files gone, the read below shows the main file alone.
      fs::remove(store.string() + "-wal");
      fs::remove(store.string() + "-shm");
      // Still 4: neither the failed Save nor the destructor of `locked` may have put the pending 5
      // there.
      const int kept = Preferences(store).GetInt("currentLevelNumber");
      if (kept != 4) return "the file holds " + std::to_string(kept) + " instead of 4";
      return "";
    });
    EXPECT_EQ(failure, "");
  }
}

TEST_F(PreferencesTest, ReadsOfAnotherKindWarnOnceNamingTheKeyAndBothKinds) {
  // Both values look like the int 7, and the float is even printed as 7, yet neither is converted:
  // the read gives the default and the warning names both kinds.
  const struct {
    Value stored;
    const char* warning;
  } cases[] = {
      {7.0f, "\"currentLevelNumber\" holds a float (7), read as an int; the read gives the default 0"},
      {std::string("7"), "\"currentLevelNumber\" holds a text (\"7\"), read as an int; the read gives the default 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.warning);
    fs::remove(file);
    {
      Preferences writer(file);
      Set(writer, "currentLevelNumber", c.stored);
    }
    Preferences preferences(file);
    // Starts after the store is open, so the count of one below covers only the two reads.
    LogCapture log;
    EXPECT_EQ(preferences.GetInt("currentLevelNumber"), 0);
    EXPECT_EQ(preferences.GetInt("currentLevelNumber"), 0);
    ASSERT_EQ(log.lines().size(), 1u) << "warned once per key";
    EXPECT_EQ(log.lines()[0].level, LogLevel::Warning);
    EXPECT_NE(log.lines()[0].text.find(c.warning), std::string::npos) << log.lines()[0].text;
    EXPECT_NE(log.lines()[0].text.find(file.string()), std::string::npos) << log.lines()[0].text;
    // Replaces the entry with an int, so the next read matches its kind and the log stays at one
    // line.
    preferences.SetInt("currentLevelNumber", 7);
    EXPECT_EQ(preferences.GetInt("currentLevelNumber"), 7);
    EXPECT_EQ(log.lines().size(), 1u);
  }
}

TEST_F(PreferencesTest, ZeroLengthFileIsTakenAsEmptyWithAWarning) {
  fs::create_directories(file.parent_path());
  // SQLite itself takes a zero-length file as an empty database, so without the warning a store
  // cut to nothing would look like a new one.
  WriteBytes(file, "");
  LogCapture log;
  Preferences preferences(file);
  EXPECT_TRUE(preferences.persistent());
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "\"" + file.string() + "\" is an empty file (0 bytes)"))
      << LineWith(log, "empty");
  preferences.SetInt("level", 3);
  preferences.Save();
  EXPECT_EQ(Preferences(file).GetInt("level"), 3);
}

TEST_F(PreferencesTest, SavedProgressIsInTheMainFileWhenTheProcessIsKilled) {
  // The child saves, commits one more write the way a frame does, and dies closing nothing.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // SIGKILL runs no destructors, so neither the commit on destruction nor SQLite's work on
    // closing can help the data along. Save must have put the 21 in the main file by itself.
    Preferences preferences(file);
    preferences.SetInt("currentLevelNumber", 21);
    preferences.Save();
    preferences.SetFloat("music volume", 0.5f);
    preferences.CommitPending();
    ::kill(::getpid(), SIGKILL);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Confirms that the child was ended by a signal; a normal exit would mean that it never got to
  // the kill.
  ASSERT_TRUE(WIFSIGNALED(status));
  // The main file alone, as a damaged or lost log would leave it.
  const fs::path alone = folder.path() / "alone.db";
  // Under the new name there is no "-wal" beside it, so SQLite cannot find the log. The copy is
  // made before `reopened` opens the original, which could change the file.
  fs::copy_file(file, alone);
  EXPECT_EQ(Preferences(alone).GetInt("currentLevelNumber"), 21);
  // With its log, the frame's commit is there too.
  Preferences reopened(file);
  EXPECT_EQ(reopened.GetInt("currentLevelNumber"), 21);
  EXPECT_EQ(reopened.GetFloat("music volume"), 0.5f);
}

// A run killed with saved progress still in the log (before or during the copy into the file),
// then a start killed too, then the log damaged: the start folded the log into the file, so the
// completed level stays.
TEST_F(PreferencesTest, ALogLeftByAKilledRunIsFoldedInAtOpenSoItsDamageLosesNoLevel) {
  // Runs `run` in a child that dies with the store still open: nothing is closed.
  auto killedWhileOpen = [this](const std::function<void(Preferences&)>& run) {
    // The lambda returns void because the ASSERT macros return from the function they stand in; a
    // failed one ends only this call.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      Preferences preferences(file);
      run(preferences);
      ::kill(::getpid(), SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
  };
  killedWhileOpen([](Preferences& preferences) {
    preferences.SetInt("currentLevelNumber", 1);
    preferences.Save();
    preferences.SetInt("currentLevelNumber", 2);  // committed to the log only
    preferences.CommitPending();
  });
  const fs::path log = file.string() + "-wal";
  // Makes sure that the kill left a log with content; with an empty one the rest of the test would
  // prove nothing.
  ASSERT_GT(fs::file_size(log), 0u);
  // The child does nothing but open the store, so whatever moved from the log to the file was
  // moved by opening.
  killedWhileOpen([](Preferences&) {});  // the next start, killed at once

  // From here the log is useless, so only the main file can supply the level. Had the open not
  // folded the log in, the read would give the saved 1 and not 2.
  WriteBytes(log, std::string(8192, '\xa5'));
  EXPECT_EQ(Preferences(file).GetInt("currentLevelNumber"), 2);
}

}  // namespace
}  // namespace engine
