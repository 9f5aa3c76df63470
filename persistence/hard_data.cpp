/*
 * Holds the process-wide current preferences store and the parts of HardData that do not depend on
 * its type: error logging and the text form of date-times. A Binding swaps the current store in
 * and puts the earlier one back when destroyed. Asking for a store when there is none throws,
 * whereas a HardData write that has lost its store is only logged.
 */
#include "persistence/hard_data.h"

#include <charconv>

#include "engine/log.h"

namespace Tessel {

engine::Ref<engine::Preferences> HardDataStore::current_;

// previous_ copies the current handle before the body replaces it.
HardDataStore::Binding::Binding(engine::Preferences& store) : previous_(current_) {
  current_ = engine::Ref<engine::Preferences>(&store);
}

// Bindings must end in reverse order of creation. If an outer one ended first, the inner one would
// later restore the outer's store as current.
HardDataStore::Binding::~Binding() { current_ = previous_; }

engine::Preferences& HardDataStore::Current(std::string_view user) {
  engine::Preferences* store = current_.get();
  if (store == nullptr) {
    // WasSet tells a store destroyed while bound from one that was never bound, so the message
    // points at the right mistake.
    throw std::logic_error(std::string(user) +
                           (current_.WasSet() ? ": the bound preferences store is gone" : ": no preferences store is bound") +
                           "; pass one, or bind the world's with Tessel::HardDataStore::Binding(world.preferences())");
  }
  return *store;
}

bool HardDataStore::bound() { return current_.get() != nullptr; }

namespace detail {

void LogUndefinedType() { engine::Log::Error("Undefined setting type!!!"); }

void LogDuplicateKey(std::string_view key) {
  engine::Log::Warning("Duplicate keys: " + std::string(key) + "!");
}

void LogSavingNotDefined() { engine::Log::Error("Pref saving not defined for this type"); }

void LogLoadingNotDefined() { engine::Log::Error("Pref loading not defined for this type"); }

void LogNoStore(std::string_view key, bool movedFrom) {
  // Tested first because a moved-from value has lost its key too, leaving none to name.
  if (movedFrom) {
    engine::Log::Error("HardData: a value that was moved from was changed; it has no key and no store, so nothing "
                       "is written (change the HardData it was moved into)");
    return;
  }
  engine::Log::Error("HardData \"" + std::string(key) +
                     "\": its preferences store is gone; the new value is kept in memory only (a HardData must "
                     "not outlive the store it was made with)");
}

std::string TicksToText(std::int64_t ticks) { return std::to_string(ticks); }

std::int64_t TicksFromText(std::string_view key, std::string_view text) {
  std::int64_t ticks = 0;
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(begin, end, ticks);
  // from_chars stops quietly at the first character it cannot use: "12x" yields 12 with stop
  // before end, so the end check is what rejects it. Leading spaces and a plus sign fail as well,
  // and a number beyond 64 bits sets error.
  if (text.empty() || error != std::errc{} || stop != end) {
    throw HardDataError("HardData \"" + std::string(key) + "\": the stored date-time \"" +
                        std::string(text) +
                        "\" is not a tick count; expected a signed 64-bit decimal integer "
                        "(100-ns ticks since 0001-01-01)");
  }
  return ticks;
}

}  // namespace detail
}  // namespace Tessel
