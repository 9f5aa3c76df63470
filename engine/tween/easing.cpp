/*
 * Turns tween progress into eased progress through closed formulas, and converts eases to and from
 * their scene names through one table. ApplyEase settles both ends first, so the formulas only see
 * values strictly between 0 and 1. Nothing here keeps state between calls.
 */
#include "engine/tween/easing.h"

#include <cmath>
#include <numbers>

namespace engine {
namespace {

struct NamedEase {
  std::string_view name;
  Ease ease;
};

constexpr NamedEase NAMES[] = {
    {"Linear", Ease::Linear},         {"InQuad", Ease::InQuad},
    {"OutQuad", Ease::OutQuad},       {"InOutQuad", Ease::InOutQuad},
    {"InCubic", Ease::InCubic},       {"OutCubic", Ease::OutCubic},
    {"InOutCubic", Ease::InOutCubic}, {"OutBack", Ease::OutBack},
    {"OutBounce", Ease::OutBounce},   {"InBounce", Ease::InBounce},
    {"InOutSine", Ease::InOutSine},
};
static_assert(std::size(NAMES) == ALL_EASES.size(), "every ease needs a name");

// Four parabolas of equal steepness, each lifted so that it meets the next at 1. Since D * D
// equals N, the first reaches 1 at t = 1/2.75; the second dips to 0.75 at 1.5/2.75 and is back at
// 1 at 2/2.75.
float OutBounce(float t) {
  constexpr float N = 7.5625f;
  constexpr float D = 2.75f;
  if (t < 1.0f / D) return N * t * t;
  if (t < 2.0f / D) {
    t -= 1.5f / D;
    return N * t * t + 0.75f;
  }
  if (t < 2.5f / D) {
    t -= 2.25f / D;
    return N * t * t + 0.9375f;
  }
  t -= 2.625f / D;
  return N * t * t + 0.984375f;
}

}  // namespace

float ApplyEase(Ease ease, float t) {
  // Also catches NaN, which would otherwise run through every formula.
  if (!(t > 0.0f)) return 0.0f;
  if (t >= 1.0f) return 1.0f;
  const float u = 1.0f - t;
  switch (ease) {
    case Ease::Linear:
      return t;
    case Ease::InQuad:
      return t * t;
    case Ease::OutQuad:
      return 1.0f - u * u;
    case Ease::InOutQuad:
      return t < 0.5f ? 2.0f * t * t : 1.0f - 2.0f * u * u;
    case Ease::InCubic:
      return t * t * t;
    case Ease::OutCubic:
      return 1.0f - u * u * u;
    case Ease::InOutCubic:
      return t < 0.5f ? 4.0f * t * t * t : 1.0f - 4.0f * u * u * u;
    case Ease::OutBack: {
      constexpr float C1 = 1.70158f;
      constexpr float C3 = C1 + 1.0f;
      // At u = 1 this gives 1 - 2.70158 + 1.70158 = 0; the peak is about 1.1, near t = 0.58.
      return 1.0f - C3 * u * u * u + C1 * u * u;
    }
    case Ease::OutBounce:
      return OutBounce(t);
    case Ease::InBounce:
      return 1.0f - OutBounce(u);
    case Ease::InOutSine:
      return 0.5f * (1.0f - std::cos(std::numbers::pi_v<float> * t));
  }
  // Reached only by a value outside the enumerators, which then acts as Linear.
  return t;
}

std::optional<Ease> EaseFromName(std::string_view name) {
  for (const NamedEase& entry : NAMES) {
    if (entry.name == name) return entry.ease;
  }
  return std::nullopt;
}

std::string_view EaseName(Ease ease) {
  for (const NamedEase& entry : NAMES) {
    if (entry.ease == ease) return entry.name;
  }
  return "Unknown";
}

}  // namespace engine
