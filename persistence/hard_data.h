#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/preferences.h"
#include "engine/ref.h"
#include "persistence/date_time.h"

namespace Tessel {

// A stored value could not be read back (a date-time entry that is not a tick count); the
// message names the key, the stored text and what would be accepted.
class HardDataError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The store a HardData uses when none is passed: bound by the application for as long as its
// world lives, e.g. `Tessel::HardDataStore::Binding binding(world.preferences());`.
// Bindings nest; the innermost one is current.
class HardDataStore {
 public:
  class Binding {
   public:
    explicit Binding(engine::Preferences& store);
    ~Binding();
    Binding(const Binding&) = delete;
    Binding& operator=(const Binding&) = delete;

   private:
    engine::Ref<engine::Preferences> previous_;
  };

  // The bound store; throws std::logic_error naming `user` when none is bound (or the bound
  // one is gone).
  static engine::Preferences& Current(std::string_view user);
  static bool bound();

 private:
  static engine::Ref<engine::Preferences> current_;
};

namespace detail {
void LogUndefinedType();
void LogDuplicateKey(std::string_view key);
void LogSavingNotDefined();
void LogLoadingNotDefined();
// A write that has no store to go to: the store was destroyed, or the value was moved from.
void LogNoStore(std::string_view key, bool movedFrom);
std::string TicksToText(std::int64_t ticks);
// Throws HardDataError naming `key` when `text` is not a signed 64-bit decimal integer.
std::int64_t TicksFromText(std::string_view key, std::string_view text);
}  // namespace detail

// A typed setting bound to one preferences key: loads the stored value when made, writes it
// back on every change, and reads as its value. It holds a checked handle to its store: once
// the store is gone, a change stays in memory and logs an error instead of writing. A moved-
// from HardData keeps no key and no store; changing it logs an error and writes nothing.
template <class T>
class HardData {
 public:
  enum class SettingTypes { _bool = 0, _int = 1, _float = 2, _string = 3, _dateTime = 4, _UNDEFINEDTYPE = 5 };

  // Uses the store bound through HardDataStore.
  HardData(std::string Key, T initValue)
      : HardData(std::move(Key), std::move(initValue), HardDataStore::Current("HardData")) {}

  // Registers the key (warning when this T already uses it), loads a stored entry over
  // `initValue` and writes the result back, so the entry exists from now on.
  HardData(std::string Key, T initValue, engine::Preferences& store)
      : type(TypeOf()), store_(&store) {
    if (type == SettingTypes::_UNDEFINEDTYPE) detail::LogUndefinedType();
    savedKey = std::move(Key);
    auto& keys = Registry();
    for (const std::string& known : keys) {
      if (known == savedKey) {
        detail::LogDuplicateKey(savedKey);
        break;
      }
    }
    keys.push_back(savedKey);
    localValue = std::move(initValue);
    loadFromPref();
    saveToPref();
  }

  // One instance, one registration: a copy would bypass it, and assigning one HardData to
  // another would rebind rather than write through. Assign the value instead.
  HardData(const HardData&) = delete;
  HardData& operator=(const HardData&) = delete;
  HardData(HardData&& other) noexcept
      : savedKey(std::move(other.savedKey)),
        localValue(std::move(other.localValue)),
        type(other.type),
        store_(std::exchange(other.store_, {})) {
    other.savedKey.clear();
    other.movedFrom_ = true;
  }
  HardData& operator=(HardData&&) = delete;

  const T& value() const { return localValue; }
  // Writes through at once, also when the value is unchanged.
  void SetValue(T newValue) {
    localValue = std::move(newValue);
    saveToPref();
  }
  HardData& operator=(T newValue) {
    SetValue(std::move(newValue));
    return *this;
  }
  operator const T&() const { return localValue; }

  const std::string& GetKey() const { return savedKey; }
  SettingTypes settingType() const { return type; }

  // Deletes the stored entry of every key registered for this T, in registration order; live
  // instances keep their values in memory.
  static void ResetAllHardData(engine::Preferences& store) {
    for (const std::string& key : Registry()) store.DeleteKey(key);
  }
  static void ResetAllHardData() { ResetAllHardData(HardDataStore::Current("HardData::ResetAllHardData")); }

  // Every key registered for this T, in registration order, duplicates included.
  static const std::vector<std::string>& keyList() { return Registry(); }

 private:
  static constexpr SettingTypes TypeOf() {
    if constexpr (std::is_same_v<T, bool>) return SettingTypes::_bool;
    else if constexpr (std::is_same_v<T, std::int32_t>) return SettingTypes::_int;
    else if constexpr (std::is_same_v<T, float>) return SettingTypes::_float;
    else if constexpr (std::is_same_v<T, std::string>) return SettingTypes::_string;
    else if constexpr (std::is_same_v<T, DateTime>) return SettingTypes::_dateTime;
    else return SettingTypes::_UNDEFINEDTYPE;
  }

  static std::vector<std::string>& Registry() {
    static std::vector<std::string> keys;
    return keys;
  }

  void saveToPref() {
    engine::Preferences* store = store_.get();
    if (store == nullptr) return detail::LogNoStore(savedKey, movedFrom_);
    if constexpr (std::is_same_v<T, bool>) store->SetInt(savedKey, localValue ? 1 : 0);
    else if constexpr (std::is_same_v<T, std::int32_t>) store->SetInt(savedKey, localValue);
    else if constexpr (std::is_same_v<T, float>) store->SetFloat(savedKey, localValue);
    else if constexpr (std::is_same_v<T, std::string>) store->SetString(savedKey, localValue);
    else if constexpr (std::is_same_v<T, DateTime>) store->SetString(savedKey, detail::TicksToText(localValue.Ticks()));
    else detail::LogSavingNotDefined();
  }

  // Only the constructor loads, while the store it was given is alive.
  void loadFromPref() {
    engine::Preferences& store = *store_.get();
    if (!store.HasKey(savedKey)) return;
    if constexpr (std::is_same_v<T, bool>) localValue = store.GetInt(savedKey) != 0;
    else if constexpr (std::is_same_v<T, std::int32_t>) localValue = store.GetInt(savedKey);
    else if constexpr (std::is_same_v<T, float>) localValue = store.GetFloat(savedKey);
    else if constexpr (std::is_same_v<T, std::string>) localValue = store.GetString(savedKey);
    else if constexpr (std::is_same_v<T, DateTime>) localValue = DateTime(detail::TicksFromText(savedKey, store.GetString(savedKey)));
    else detail::LogLoadingNotDefined();
  }

  std::string savedKey;
  T localValue{};
  SettingTypes type;
  engine::Ref<engine::Preferences> store_;
  bool movedFrom_ = false;
};

}  // namespace Tessel
