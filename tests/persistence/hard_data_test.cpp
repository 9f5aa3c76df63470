/*
 * Checks a persisted setting that loads its entry when constructed, or stores its initial value if
 * there is none, and writes through on every assignment. Construction also records the key in a
 * registry for its type, which drives both the duplicate warning and the reset. The tests follow
 * each value type through a store and a reopened one, then cover bad input, shared keys,
 * unsupported types, moved-from objects and stores that are gone. A setting uses the store passed
 * to it or else the innermost binding.
 */
#include "persistence/hard_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/log.h"
#include "temp_store.h"

namespace Tessel {
namespace {

using engine::LogCapture;
using engine::LogLevel;
using testing::TempStore;

// The registries are process-wide and only grow, so every test uses keys of its own.
std::string UniqueKey(std::string_view stem) {
  // The number keeps keys apart even for the same stem, so a duplicate warning can only come from
  // a test that reuses its key on purpose.
  static int counter = 0;
  return std::string(stem) + "-" + std::to_string(++counter);
}

template <class T>
long CountInRegistry(const std::string& key) {
  // Looks only at the registry of T; the same key registered under another type is not counted.
  const auto& keys = HardData<T>::keyList();
  return std::count(keys.begin(), keys.end(), key);
}

// ---- One round trip per kind: initial value persisted, a write goes through, a new run
// reads it back, in the stored form of its kind.

template <class T>
struct Kind;
// Each specialization supplies two different values, the expected type tag and a check of the
// stored form. The fallback passed to the getter is neither value, so a missing entry fails: for
// bool it is -1, where 0 would pass as false.
template <>
struct Kind<bool> {
  static bool Initial() { return false; }
  static bool Changed() { return true; }
  static void ExpectStored(engine::Preferences& p, const std::string& k, bool v) {
    EXPECT_EQ(p.GetInt(k, -1), v ? 1 : 0);
  }
  static constexpr auto TYPE = HardData<bool>::SettingTypes::_bool;
};
template <>
struct Kind<std::int32_t> {
  static std::int32_t Initial() { return -7; }
  // The largest 32-bit value, to show that the full range survives.
  static std::int32_t Changed() { return 2147483647; }
  static void ExpectStored(engine::Preferences& p, const std::string& k, std::int32_t v) {
    EXPECT_EQ(p.GetInt(k, -1), v);
  }
  static constexpr auto TYPE = HardData<std::int32_t>::SettingTypes::_int;
};
template <>
struct Kind<float> {
  static float Initial() { return 0.25f; }
  static float Changed() { return -3.5e7f; }
  static void ExpectStored(engine::Preferences& p, const std::string& k, float v) {
    EXPECT_EQ(p.GetFloat(k, -1), v);
  }
  static constexpr auto TYPE = HardData<float>::SettingTypes::_float;
};
template <>
struct Kind<std::string> {
  static std::string Initial() { return "first"; }
  // Holds UTF-8 bytes and quotes, which must come back unchanged.
  static std::string Changed() { return "zweite \xc3\xa9tape, with \"quotes\""; }
  static void ExpectStored(engine::Preferences& p, const std::string& k, const std::string& v) {
    EXPECT_EQ(p.GetString(k, "<none>"), v);
  }
  static constexpr auto TYPE = HardData<std::string>::SettingTypes::_string;
};
template <>
struct Kind<DateTime> {
  static DateTime Initial() { return DateTime(0); }
  // This tick count is above 2^53, so it would lose digits if it passed through a double anywhere;
  // stored as decimal text it stays exact.
  static DateTime Changed() { return DateTime(638'000'000'123'456'789, DateTime::Kind::Utc); }
  static void ExpectStored(engine::Preferences& p, const std::string& k, DateTime v) {
    EXPECT_EQ(p.GetString(k, "<none>"), std::to_string(v.Ticks()));
  }
  static constexpr auto TYPE = HardData<DateTime>::SettingTypes::_dateTime;
};

template <class T>
class HardDataKind : public ::testing::Test {};
using Kinds = ::testing::Types<bool, std::int32_t, float, std::string, DateTime>;
TYPED_TEST_SUITE(HardDataKind, Kinds);

TYPED_TEST(HardDataKind, PersistsInitialValueThenEveryWriteAndReadsItBack) {
  using K = Kind<TypeParam>;
  TempStore temp;
  const std::string key = UniqueKey("round-trip");
  {
    LogCapture log;
    HardData<TypeParam> setting(key, K::Initial(), temp.store());
    EXPECT_EQ(setting.settingType(), K::TYPE);
    EXPECT_EQ(setting.value(), K::Initial());
    K::ExpectStored(temp.store(), key, K::Initial());

    setting = K::Changed();
    EXPECT_EQ(setting.value(), K::Changed());
    K::ExpectStored(temp.store(), key, K::Changed());
    // A supported type must load and save without a word in the log. The message is evaluated only
    // on failure, when there is a line for front() to return.
    EXPECT_TRUE(log.lines().empty()) << log.lines().front().text;
  }
  engine::Preferences& nextRun = temp.Reopen();
  // The initial value is passed again, but the changed one is expected, so it can only have come
  // from the store.
  HardData<TypeParam> again(key, K::Initial(), nextRun);
  const TypeParam& read = again;  // converts to its value
  EXPECT_EQ(read, K::Changed());
  K::ExpectStored(nextRun, key, K::Changed());
}

// ---- Loading

TEST(HardData, BoolLoadsAnyNonZeroIntegerAsTrueAndStoresOneOrZero) {
  const struct {
    const char* name;
    std::optional<int> stored;  // none: no entry yet
    bool initValue;
    bool loaded;
  } cases[] = {
      {"no entry: the initial value is persisted", std::nullopt, true, true},
      {"five", 5, false, true},
      {"minus one", -1, false, true},
      {"zero", 0, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempStore temp;
    const std::string key = UniqueKey("flag");
    if (c.stored) temp.store().SetInt(key, *c.stored);
    // Construction both loads and rewrites the entry: a stored 5 loads as true and is then stored
    // as 1.
    HardData<bool> flag(key, c.initValue, temp.store());
    EXPECT_EQ(flag.value(), c.loaded);
    // The fallback -7 is neither 0 nor 1, so a missing entry cannot pass for a stored flag.
    EXPECT_EQ(temp.store().GetInt(key, -7), c.loaded ? 1 : 0);  // written back in its own form
  }
}

TEST(HardData, StoredEntryReplacesTheInitialValueAndStays) {
  TempStore temp;
  const std::string key = UniqueKey("best");
  temp.store().SetInt(key, 42);
  HardData<std::int32_t> best(key, 0, temp.store());
  EXPECT_EQ(best.value(), 42);
  EXPECT_EQ(temp.store().GetInt(key, -1), 42);
}

TEST(HardData, WriteOfAnUnchangedValueStillGoesToTheStore) {
  TempStore temp;
  const std::string key = UniqueKey("name");
  HardData<std::string> name(key, "chef", temp.store());
  temp.store().DeleteKey(key);
  name.SetValue("chef");
  EXPECT_EQ(temp.store().GetString(key, "<none>"), "chef");
}

TEST(HardData, DateTimeKeepsItsTicksButNotItsKind) {
  TempStore temp;
  const std::string key = UniqueKey("last-visit");
  // Only the ticks are stored, so a value saved as Local comes back as Unspecified with the same
  // tick count.
  const DateTime visit(DateTime::UtcNow().Ticks(), DateTime::Kind::Local);
  { HardData<DateTime> saved(key, visit, temp.store()); }
  HardData<DateTime> loaded(key, DateTime(), temp.Reopen());
  EXPECT_EQ(loaded.value().Ticks(), visit.Ticks());
  EXPECT_EQ(loaded.value().kind(), DateTime::Kind::Unspecified);
}

TEST(HardData, DateTimeTicksCoverTheWholeSignedRange) {
  TempStore temp;
  // Both ends of the range, plus -1 and 0 to cover the sign. The text of INT64_MIN has a magnitude
  // that does not fit a positive 64-bit integer.
  for (std::int64_t ticks : {INT64_MIN, std::int64_t{-1}, std::int64_t{0}, INT64_MAX}) {
    const std::string key = UniqueKey("ticks");
    { HardData<DateTime> saved(key, DateTime(ticks), temp.store()); }
    HardData<DateTime> loaded(key, DateTime(), temp.store());
    EXPECT_EQ(loaded.value().Ticks(), ticks);
  }
}

TEST(HardData, UnparsableDateTimeTextReachesTheCallerWithTheKey) {
  // The whole text has to be one signed 64-bit integer. "12345x" fails despite its leading digits,
  // and the last case is INT64_MAX plus one.
  const struct {
    const char* name;
    const char* text;
  } cases[] = {
      {"words", "yesterday"},
      {"empty", ""},
      {"trailing", "12345x"},
      {"decimal point", "1.5"},
      {"separators", "638,000,000"},
      {"too large", "9223372036854775808"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempStore temp;
    const std::string key = UniqueKey("broken-date");
    temp.store().SetString(key, c.text);
    try {
      HardData<DateTime> broken(key, DateTime(), temp.store());
      // Reached only when the constructor did not throw; without it a silently accepted text would
      // pass.
      ADD_FAILURE() << "no exception for \"" << c.text << "\"";
    } catch (const HardDataError& error) {
      EXPECT_NE(std::string(error.what()).find(key), std::string::npos) << error.what();
      EXPECT_NE(std::string(error.what()).find("tick count"), std::string::npos) << error.what();
    }
    EXPECT_EQ(CountInRegistry<DateTime>(key), 1);  // registered before the load failed
    EXPECT_EQ(temp.store().GetString(key), c.text);  // nothing overwritten
  }
}

// ---- Keys

TEST(HardData, DuplicateKeyOfOneTypeWarnsAndBothShareTheEntry) {
  TempStore temp;
  const std::string key = UniqueKey("coins");
  LogCapture log;
  HardData<std::int32_t> first(key, 1, temp.store());
  EXPECT_FALSE(log.Contains("Duplicate keys"));
  HardData<std::int32_t> second(key, 2, temp.store());
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "Duplicate keys: " + key + "!"));
  // The registry holds one entry per construction, not per distinct key.
  EXPECT_EQ(CountInRegistry<std::int32_t>(key), 2);
  EXPECT_EQ(second.value(), 1);  // the first one's entry was there

  first = 10;
  second = 20;
  EXPECT_EQ(first.value(), 10);  // each keeps its own value in memory
  EXPECT_EQ(temp.store().GetInt(key), 20);  // the entry holds the last write
}

TEST(HardData, SameKeyOfAnotherTypeDoesNotWarn) {
  TempStore temp;
  const std::string key = UniqueKey("shared");
  LogCapture log;
  HardData<std::int32_t> asInt(key, 3, temp.store());
  // Each type has its own registry, so the float setting does not see the integer's key and stays
  // quiet although both use one entry.
  HardData<float> asFloat(key, 1.5f, temp.store());
  EXPECT_FALSE(log.Contains("Duplicate keys"));
  EXPECT_EQ(CountInRegistry<float>(key), 1);
  // One entry for both: each write replaces the other's.
  asFloat = 2.5f;
  EXPECT_EQ(temp.store().GetFloat(key), 2.5f);
  asInt = 4;
  EXPECT_EQ(temp.store().GetInt(key), 4);
}

TEST(HardData, GetKeyReturnsTheKeyGiven) {
  TempStore temp;
  HardData<float> volume("volume-key-as-given", 1.0f, temp.store());
  EXPECT_EQ(volume.GetKey(), "volume-key-as-given");
}

// ---- Reset

TEST(HardData, ResetOfOneTypeDeletesOnlyItsEntriesAndKeepsLiveValues) {
  TempStore temp;
  auto& p = temp.store();
  HardData<std::int32_t> level(UniqueKey("level"), 4, p);
  HardData<float> volume(UniqueKey("volume"), 0.5f, p);
  HardData<std::string> nick(UniqueKey("nick"), "ash", p);
  HardData<bool> vibrate(UniqueKey("vibrate"), true, p);
  HardData<DateTime> seen(UniqueKey("seen"), DateTime(99), p);

  // Walks the registry of integer keys, including those left by earlier tests, which this store
  // does not hold. Settings of other types are not reached.
  HardData<std::int32_t>::ResetAllHardData(p);

  EXPECT_FALSE(p.HasKey(level.GetKey()));
  EXPECT_TRUE(p.HasKey(volume.GetKey()));
  EXPECT_TRUE(p.HasKey(nick.GetKey()));
  EXPECT_TRUE(p.HasKey(vibrate.GetKey()));
  EXPECT_TRUE(p.HasKey(seen.GetKey()));
  EXPECT_EQ(level.value(), 4);
  EXPECT_EQ(CountInRegistry<std::int32_t>(level.GetKey()), 1);  // the registry stays

  level = 4;  // the next write stores the entry again
  EXPECT_EQ(p.GetInt(level.GetKey(), -1), 4);
}

TEST(HardData, NewInstanceAfterResetStartsFromItsInitialValueAndWarns) {
  TempStore temp;
  const std::string key = UniqueKey("score");
  HardData<std::int32_t> score(key, 0, temp.store());
  score = 77;
  // Deletes the entry but leaves the key registered. The next construction therefore finds nothing
  // to load and starts from 5, yet still warns of a duplicate.
  HardData<std::int32_t>::ResetAllHardData(temp.store());
  LogCapture log;
  HardData<std::int32_t> fresh(key, 5, temp.store());
  EXPECT_EQ(fresh.value(), 5);
  EXPECT_TRUE(log.Contains("Duplicate keys: " + key + "!"));
}

// ---- Unsupported types and the bound store

struct Unsupported {
  double weight = 0;
  friend bool operator==(const Unsupported&, const Unsupported&) = default;
};

TEST(HardData, UnsupportedTypeWorksInMemoryAndSaysSo) {
  TempStore temp;
  const std::string key = UniqueKey("odd");
  {
    LogCapture log;
    // Construction logs two errors, one for the unknown type and one for the attempt to persist
    // the initial value. The value itself works normally in memory.
    HardData<Unsupported> odd(key, Unsupported{2.5}, temp.store());
    EXPECT_EQ(odd.settingType(), HardData<Unsupported>::SettingTypes::_UNDEFINEDTYPE);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Undefined setting type!!!"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Pref saving not defined for this type"));
    EXPECT_FALSE(log.Contains("Pref loading not defined"));  // no entry: nothing to load
    EXPECT_FALSE(temp.store().HasKey(key));
    odd = Unsupported{4};
    EXPECT_EQ(odd.value().weight, 4);
  }
  // An entry under the key makes the next construction try to load it, which fails with its own
  // message and leaves the initial value in place.
  temp.store().SetInt(key, 1);
  LogCapture log;
  HardData<Unsupported> again(key, Unsupported{1}, temp.store());
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Pref loading not defined for this type"));
  EXPECT_EQ(again.value().weight, 1);
}

TEST(HardData, AValueThatOutlivesItsStoreKeepsItsValueAndWritesNothing) {
  const std::string key = UniqueKey("outlives");
  // Held by pointer so that the test can destroy the store while the setting is still alive.
  auto store = std::make_unique<TempStore>();
  std::optional<HardData<std::string>> name;
  name.emplace(key, "Chef", store->store());
  store.reset();  // AddressSanitizer reports any write through a dangling store here
  LogCapture log;
  *name = "Sous-chef";
  // The assignment still takes effect in memory; only the write is dropped, with an error naming
  // the key.
  EXPECT_EQ(name->value(), "Sous-chef");
  EXPECT_TRUE(log.Contains(LogLevel::Error, "HardData \"" + key + "\": its preferences store is gone"))
      << (log.lines().empty() ? "" : log.lines()[0].text);
}

TEST(HardData, AMovedFromValueWritesToNoKey) {
  TempStore temp;
  const std::string key = UniqueKey("moved");
  HardData<std::int32_t> original(key, 3, temp.store());
  // The key goes with the move. The source has none left, so a later assignment to it is logged
  // and leaves the stored 3 alone, while the new object goes on writing to the entry.
  HardData<std::int32_t> moved(std::move(original));
  LogCapture log;
  original = 9;  // NOLINT(bugprone-use-after-move): what is tested
  EXPECT_FALSE(temp.store().HasKey(""));
  EXPECT_EQ(temp.store().GetInt(key), 3);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "moved from"));
  moved = 4;
  EXPECT_EQ(temp.store().GetInt(key), 4);
  // Reads from a reopened store, so the 4 was saved and not just held in memory.
  EXPECT_EQ(temp.Reopen().GetInt(key), 4);
  EXPECT_FALSE(temp.store().HasKey(""));
}

TEST(HardData, ABindingWhoseStoreIsGoneIsRefusedClearly) {
  auto store = std::make_unique<TempStore>();
  // The binding does not keep the store alive. Once the store is destroyed, bound() turns false
  // even though the binding object still exists.
  HardDataStore::Binding binding(store->store());
  store.reset();
  EXPECT_FALSE(HardDataStore::bound());
  try {
    HardData<std::int32_t> value(UniqueKey("gone"), 1);
    ADD_FAILURE() << "made a HardData on a store that is gone";
  } catch (const std::logic_error& error) {
    EXPECT_NE(std::string(error.what()).find("the bound preferences store is gone"), std::string::npos) << error.what();
  }
}

TEST(HardData, WithoutAStoreUsesTheBoundOneAndFailsClearlyWhenNoneIs) {
  // A binding left behind by another test would supply a store and hide the failure expected next.
  ASSERT_FALSE(HardDataStore::bound());
  EXPECT_THROW(HardData<std::int32_t>(UniqueKey("unbound"), 1), std::logic_error);

  TempStore outer;
  TempStore inner;
  const std::string key = UniqueKey("bound");
  {
    HardDataStore::Binding outerBinding(outer.store());
    {
      // The inner binding hides the outer one until its scope ends, after which the outer store is
      // current again.
      HardDataStore::Binding innerBinding(inner.store());
      HardData<std::int32_t> inInner(key, 1);
      EXPECT_EQ(inner.store().GetInt(key, -1), 1);
    }
    // The same key starts from its own initial value here, because the 1 was stored only in the
    // inner store.
    HardData<std::int32_t> inOuter(key, 2);
    EXPECT_EQ(outer.store().GetInt(key, -1), 2);
    // Without an argument the reset works on the bound store, which is the outer one at this
    // point.
    HardData<std::int32_t>::ResetAllHardData();
    EXPECT_FALSE(outer.store().HasKey(key));
  }
  EXPECT_FALSE(HardDataStore::bound());
}

}  // namespace
}  // namespace Tessel
