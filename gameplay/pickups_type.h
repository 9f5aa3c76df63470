#pragma once

#include <cstdint>

// The kind of a pickup. A pickup holds one model child per kind, in this order.
enum class PickupsType : std::int32_t {
  CHICKEN = 0,
  STEAK = 1,
  POPCORN = 2,
  SMALL_BOMB = 3,
  BIGBOMB = 4,
  // Not a kind: the number of kinds (and of model children).
  last_index = 5,
};

constexpr bool IsBomb(std::int32_t pickupsIndex) {
  return pickupsIndex == static_cast<std::int32_t>(PickupsType::SMALL_BOMB) ||
         pickupsIndex == static_cast<std::int32_t>(PickupsType::BIGBOMB);
}
