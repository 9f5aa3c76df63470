/*
 * Pins down the easing functions and their names. Loops over ALL_EASES check what must hold for
 * each curve: exact end values, clamped input and a name that parses back to the same ease. A
 * table then fixes single points of chosen curves, which catches a wrong formula that still has
 * the right ends.
 */
#include "engine/tween/easing.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace engine {
namespace {

std::string NameOf(Ease ease) { return std::string(EaseName(ease)); }

TEST(Easing, EveryEaseStartsAtZeroEndsAtOneAndIsContinuousThere) {
  for (Ease ease : ALL_EASES) {
    EXPECT_EQ(ApplyEase(ease, 0.0f), 0.0f) << NameOf(ease);
    EXPECT_EQ(ApplyEase(ease, 1.0f), 1.0f) << NameOf(ease);
    // Just inside the ends the formulas themselves must agree with the exact end values.
    EXPECT_NEAR(ApplyEase(ease, 1e-4f), 0.0f, 1e-3f) << NameOf(ease);
    // Over a step of 1e-4 the value may move by 1e-3, so a curve about ten times as steep as
    // Linear still passes while a jump to the end value fails.
    EXPECT_NEAR(ApplyEase(ease, 1.0f - 1e-4f), 1.0f, 1e-3f) << NameOf(ease);
  }
}

TEST(Easing, ProgressOutsideZeroToOneIsClamped) {
  for (Ease ease : ALL_EASES) {
    EXPECT_EQ(ApplyEase(ease, -2.0f), 0.0f) << NameOf(ease);
    EXPECT_EQ(ApplyEase(ease, 3.0f), 1.0f) << NameOf(ease);
    // NaN compares false with both bounds, so a plain range check would let it through; it has to
    // count as no progress.
    EXPECT_EQ(ApplyEase(ease, std::numeric_limits<float>::quiet_NaN()), 0.0f) << NameOf(ease);
  }
}

// The In and Out forms mirror each other, which helps when adding rows: InBounce at 0.8 is 1 minus
// OutBounce at 0.2, so 1 - 0.3025 = 0.6975.
TEST(Easing, KnownValues) {
  const struct {
    Ease ease;
    float t;
    float expected;
  } cases[] = {
      {Ease::Linear, 0.3f, 0.3f},
      {Ease::InQuad, 0.5f, 0.25f},
      {Ease::OutQuad, 0.5f, 0.75f},
      {Ease::InOutQuad, 0.25f, 0.125f},
      {Ease::InOutQuad, 0.75f, 0.875f},
      {Ease::InCubic, 0.5f, 0.125f},
      {Ease::OutCubic, 0.5f, 0.875f},
      {Ease::InOutCubic, 0.25f, 0.0625f},
      {Ease::InOutCubic, 0.75f, 0.9375f},
      // 1 - 2.70158 * 0.125 + 1.70158 * 0.25: past the target on the way.
      {Ease::OutBack, 0.5f, 1.0876975f},
      {Ease::OutBounce, 0.2f, 0.3025f},
      {Ease::OutBounce, 0.5f, 0.765625f},
      {Ease::OutBounce, 0.8f, 0.94f},
      {Ease::OutBounce, 0.95f, 0.98453125f},
      {Ease::InBounce, 0.5f, 0.234375f},
      {Ease::InBounce, 0.8f, 0.6975f},
      {Ease::InOutSine, 0.5f, 0.5f},
      {Ease::InOutSine, 0.25f, 0.14644661f},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(ApplyEase(c.ease, c.t), c.expected, 1e-5f) << NameOf(c.ease) << " at " << c.t;
  }
}

TEST(Easing, LinearIsTheIdentityAndIncreasing) {
  // Lies below the first value, so the strict comparison also holds at i = 0.
  float previous = -1.0f;
  for (int i = 0; i <= 100; ++i) {
    const float t = static_cast<float>(i) / 100.0f;
    const float value = ApplyEase(Ease::Linear, t);
    EXPECT_FLOAT_EQ(value, t);
    EXPECT_GT(value, previous);
    previous = value;
  }
}

TEST(Easing, NamesRoundTripAndUnknownNamesAreRefused) {
  for (Ease ease : ALL_EASES) {
    const std::optional<Ease> parsed = EaseFromName(EaseName(ease));
    ASSERT_TRUE(parsed.has_value()) << NameOf(ease);
    EXPECT_EQ(*parsed, ease);
  }
  EXPECT_EQ(EaseFromName("OutBounce"), Ease::OutBounce);
  EXPECT_EQ(EaseFromName("InOutSine"), Ease::InOutSine);
  // Matching is exact: a different case, a trailing space or an added prefix is refused, and so is
  // the empty name.
  for (const char* bad : {"", "outbounce", "OutBounce ", "EaseOutBounce", "Bounce"}) {
    EXPECT_FALSE(EaseFromName(bad).has_value()) << '"' << bad << '"';
  }
}

}  // namespace
}  // namespace engine
