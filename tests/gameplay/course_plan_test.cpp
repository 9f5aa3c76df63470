/*
 * Checks that a course drawn from rules has the counts asked for, that a crowded track is thinned
 * without breaking its spacing, that a hopeless one stays empty, and that later rounds scale up to
 * a cap. The Track helper supplies the geometry, and each drawing test then sets its count bands
 * with min equal to max, which fixes the wanted number. Those tests seed engine::Random before
 * drawing, so a failing course can be drawn again.
 */
#include "gameplay/course_plan.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/random.h"

namespace {

// The limits follow the length: 60 gives lastZ 50 and gates between 30 and 40, while 15 gives a
// gateLastZ of -5, below gateFirstZ, so no gate position exists.
CoursePlan::Rules Track(float length) {
  CoursePlan::Rules rules;
  rules.lastZ = length - 10;
  rules.gateFirstZ = 30;
  rules.gateLastZ = length - 20;
  rules.gap = 2;
  rules.topSpeed = 10;
  rules.warningReach = 5;
  return rules;
}

int Bombs(const CoursePlan::Course& course) {
  return static_cast<int>(std::count_if(course.pickups.begin(), course.pickups.end(), [](const CoursePlan::Pickup& p) {
    return IsBomb(static_cast<std::int32_t>(p.kind));
  }));
}

TEST(CoursePlan, CountsComeFromTheirBands) {
  CoursePlan::Rules rules = Track(200);
  rules.foodMin = rules.foodMax = 7;
  rules.bombMin = rules.bombMax = 4;
  rules.gateMin = rules.gateMax = 3;
  engine::Random::Seed(1);
  const CoursePlan::Course course = CoursePlan::Draw(rules);
  EXPECT_EQ(course.gates.size(), 3u);
  EXPECT_EQ(Bombs(course), 4);
  EXPECT_EQ(static_cast<int>(course.pickups.size()) - Bombs(course), 7) << "the first chicken among them";
  EXPECT_TRUE(std::is_sorted(course.gates.begin(), course.gates.end()));
}

TEST(CoursePlan, WhatCannotFitIsCutToWhatFits) {
  // Sixty bombs two apart on a track with 40 units for pickups, two gates taking their room.
  CoursePlan::Rules rules = Track(60);
  rules.foodMin = rules.foodMax = 1;
  rules.bombMin = rules.bombMax = 60;
  rules.gateMin = rules.gateMax = 2;
  for (std::uint64_t seed = 1; seed <= 20; ++seed) {
    engine::Random::Seed(seed);
    const CoursePlan::Course course = CoursePlan::Draw(rules);
    const int bombs = Bombs(course);
    EXPECT_GT(bombs, 0);
    // A gap of 2 over 40 units leaves about 20 places, and the food and the bomb-free stretches
    // around the gates use up some of them.
    EXPECT_LT(bombs, 20);
    for (std::size_t i = 0; i + 1 < course.pickups.size(); ++i) {
      // Subtracting neighbours also demands ascending z; the small tolerance allows for float
      // rounding.
      EXPECT_GE(course.pickups[i + 1].z - course.pickups[i].z, rules.gap - 1e-3f) << "seed " << seed;
    }
    for (float gate : course.gates) {
      for (const CoursePlan::Pickup& p : course.pickups) {
        if (!IsBomb(static_cast<std::int32_t>(p.kind))) continue;
        EXPECT_TRUE(p.z <= gate - rules.BombFreeBefore() || p.z >= gate + rules.BombFreeAfter()) << "seed " << seed;
      }
    }
  }
}

TEST(CoursePlan, ATrackTooShortForAnythingStaysEmpty) {
  CoursePlan::Rules rules = Track(15);
  rules.foodMin = rules.foodMax = 5;
  rules.bombMin = rules.bombMax = 5;
  rules.gateMin = rules.gateMax = 1;
  engine::Random::Seed(3);
  const CoursePlan::Course course = CoursePlan::Draw(rules);
  EXPECT_TRUE(course.pickups.empty());
  EXPECT_TRUE(course.gates.empty());
}

TEST(CoursePlan, LaterRoundsAreFasterAndFullerUpToTheCap) {
  CoursePlan plan;
  plan.foodMin = 10;
  plan.foodMax = 12;
  plan.bombMin = 5;
  plan.bombMax = 6;
  plan.roundSpeedFactor = 1.1f;
  plan.roundDensityFactor = 1.2f;
  plan.roundCap = 2;
  EXPECT_EQ(plan.RoundOf(0), 0);
  EXPECT_EQ(plan.RoundOf(4), 0);
  EXPECT_EQ(plan.RoundOf(5), 1);
  EXPECT_EQ(plan.RoundOf(99), 2) << "capped";
  EXPECT_EQ(plan.RoundOf(-7), 0);
  // The first argument is the round. Round 1 applies each factor once: speed 10 * 1.1 is 11,
  // foodMax 12 * 1.2 = 14.4 becomes 14, and bombMax 6 * 1.2 = 7.2 becomes 7.
  const CoursePlan::Rules first = plan.RulesFor(0, 120, 5, 5);
  const CoursePlan::Rules second = plan.RulesFor(1, 120, 5, 5);
  EXPECT_FLOAT_EQ(first.topSpeed, 10);
  EXPECT_FLOAT_EQ(second.topSpeed, 11);
  EXPECT_EQ(second.foodMin, 12);
  EXPECT_EQ(second.foodMax, 14);
  EXPECT_EQ(second.bombMin, 6);
  EXPECT_EQ(second.bombMax, 7);
}

}  // namespace
