#pragma once

#include <compare>
#include <cstdint>

namespace Tessel {

// A point in time as a count of 100-nanosecond ticks since 0001-01-01 00:00:00, with a marker
// of whether it was taken as local or universal time. The marker is not part of equality and
// is not stored.
class DateTime {
 public:
  enum class Kind { Unspecified, Utc, Local };

  static constexpr std::int64_t TICKS_PER_SECOND = 10'000'000;
  // Ticks from 0001-01-01 to the Unix epoch 1970-01-01.
  static constexpr std::int64_t UNIX_EPOCH_TICKS = 621'355'968'000'000'000;

  constexpr DateTime() = default;
  explicit constexpr DateTime(std::int64_t ticks, Kind kind = Kind::Unspecified)
      : ticks_(ticks), kind_(kind) {}

  static DateTime UtcNow();

  constexpr std::int64_t Ticks() const { return ticks_; }
  constexpr Kind kind() const { return kind_; }

  friend constexpr bool operator==(DateTime a, DateTime b) { return a.ticks_ == b.ticks_; }
  friend constexpr auto operator<=>(DateTime a, DateTime b) { return a.ticks_ <=> b.ticks_; }

 private:
  std::int64_t ticks_ = 0;
  Kind kind_ = Kind::Unspecified;
};

}  // namespace Tessel
