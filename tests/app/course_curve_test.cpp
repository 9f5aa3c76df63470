// The courses of the real levels, drawn over many seeds: counts in their bands, bands rising
// level by level without overlap, the fairness rules around every torch gate, and the curve
// they make for the human-like player.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/preferences.h"
#include "engine/random.h"
#include "game_session.h"
#include "gameplay/bomb_warning.h"
#include "gameplay/course_plan.h"
#include "gameplay/lane_gate.h"
#include "support/temp_folder.h"

namespace {

using app_testing::GameSession;

constexpr int LEVEL_COUNT = 5;
constexpr std::uint64_t SEEDS = 400;

// What a course must hold, however it was drawn; empty when it does.
std::string Broken(const CoursePlan::Rules& rules, const CoursePlan::Course& course) {
  int food = 0;
  int bombs = 0;
  std::vector<float> bombZs;
  for (const CoursePlan::Pickup& p : course.pickups) {
    if (IsBomb(static_cast<std::int32_t>(p.kind))) {
      ++bombs;
      bombZs.push_back(p.z);
    } else {
      ++food;
    }
  }
  const auto gates = static_cast<int>(course.gates.size());
  if (food < rules.foodMin || food > rules.foodMax) return "food count " + std::to_string(food) + " out of its band";
  if (bombs < rules.bombMin || bombs > rules.bombMax) return "bomb count " + std::to_string(bombs) + " out of its band";
  if (gates < rules.gateMin || gates > rules.gateMax) return "gate count " + std::to_string(gates) + " out of its band";
  if (course.pickups.empty() || course.pickups.front().kind != PickupsType::CHICKEN ||
      course.pickups.front().z != rules.firstZ) {
    return "the first pickup is not a chicken at the start";
  }
  for (std::size_t i = 0; i + 1 < course.pickups.size(); ++i) {
    if (course.pickups[i + 1].z - course.pickups[i].z < rules.gap - 1e-3f) {
      return "pickups closer than the gap at z " + std::to_string(course.pickups[i].z);
    }
  }
  if (course.pickups.back().z >= rules.lastZ) return "a pickup at or past the last spot";
  const float halfSecond = 0.5f * rules.topSpeed;
  const float approach = rules.gateApproach * rules.topSpeed;
  for (float gate : course.gates) {
    for (float bomb : bombZs) {
      const std::string where = " (gate at z " + std::to_string(gate) + ", bomb at z " + std::to_string(bomb) + ")";
      if (std::fabs(bomb - gate) < halfSecond) return "a bomb within half a second of a gate" + where;
      // The lighter is in the gate's approach or on its pad from `approach` before the gate
      // to a contact reach past it; no ring shows then.
      for (float lighter = gate - approach; lighter <= gate + rules.contactReach; lighter += 0.05f) {
        if (BombWarning::InReach(bomb, lighter, rules.warningReach)) {
          return "a ring shows in a gate's approach, lighter at z " + std::to_string(lighter) + where;
        }
      }
    }
    for (const CoursePlan::Pickup& p : course.pickups) {
      if (std::fabs(p.z - (gate + rules.enemyOffset)) < rules.enemyRoom) {
        return "a pickup at z " + std::to_string(p.z) + " where a gate's enemy stands";
      }
    }
  }
  return {};
}

// The level's plan as its scene has it, on the start screen of a fresh session.
struct LevelCourse {
  CoursePlan::Rules rules;
  CoursePlan* plan = nullptr;
};

LevelCourse OpenLevel(GameSession& game, int level, int storedLevel) {
  game.world().preferences().SetInt(ConstantManager::currentLevelNumber, storedLevel);
  game.Boot();
  EXPECT_TRUE(game.RunToStartScreen("Level" + std::to_string(level)));
  LevelCourse out;
  out.plan = game.world().FindComponent<CoursePlan>();
  if (out.plan == nullptr) {
    ADD_FAILURE() << "Level" << level << " has no CoursePlan";
    return out;
  }
  PlayerController& lighter = game.lighter();
  const float factor = std::pow(out.plan->roundSpeedFactor, static_cast<float>(out.plan->RoundOf(storedLevel)));
  // The lighter already runs at the round's pace: its speeds before the factor.
  out.rules = out.plan->RulesFor(out.plan->RoundOf(storedLevel), lighter.finishLine->node().position().z,
                                 lighter.defaultSpeed / factor, lighter.additonalSpeed / factor);
  return out;
}

TEST(CourseCurve, BandsRiseLevelByLevelWithoutOverlap) {
  std::vector<CoursePlan::Rules> levels;
  for (int level = 1; level <= LEVEL_COUNT; ++level) {
    GameSession game;
    levels.push_back(OpenLevel(game, level, level - 1).rules);
  }
  for (std::size_t i = 0; i + 1 < levels.size(); ++i) {
    SCOPED_TRACE("Level" + std::to_string(i + 1) + " and the next");
    const CoursePlan::Rules& a = levels[i];
    const CoursePlan::Rules& b = levels[i + 1];
    EXPECT_LE(a.foodMin, a.foodMax);
    EXPECT_LT(a.foodMax, b.foodMin);
    EXPECT_LT(a.bombMax, b.bombMin);
    EXPECT_LT(a.gateMax, b.gateMin);
    EXPECT_LE(a.topSpeed, b.topSpeed);
    EXPECT_GE(a.warningReach, b.warningReach);
  }
}

class Courses : public ::testing::TestWithParam<int> {};

TEST_P(Courses, EverySeedKeepsTheBandsAndTheRulesAroundTheGates) {
  const int level = GetParam();
  GameSession game;
  const LevelCourse opened = OpenLevel(game, level, level - 1);
  ASSERT_NE(opened.plan, nullptr);
  for (std::uint64_t seed = 1; seed <= SEEDS; ++seed) {
    engine::Random::Seed(seed);
    const std::string broken = Broken(opened.rules, CoursePlan::Draw(opened.rules));
    ASSERT_EQ(broken, "") << "seed " << seed;
  }
  engine::Random::Seed(7);
  const CoursePlan::Course once = CoursePlan::Draw(opened.rules);
  engine::Random::Seed(7);
  const CoursePlan::Course again = CoursePlan::Draw(opened.rules);
  ASSERT_EQ(once.pickups.size(), again.pickups.size());
  for (std::size_t i = 0; i < once.pickups.size(); ++i) EXPECT_EQ(once.pickups[i].z, again.pickups[i].z) << "same seed";
  EXPECT_EQ(once.gates, again.gates);
}

// What the scene laid is its plan's course: pickups, bombs' rings and gates where it says.
TEST_P(Courses, TheSceneLaysItsPlan) {
  const int level = GetParam();
  for (const int stored : {level - 1, level - 1 + 5}) {
    SCOPED_TRACE("stored level " + std::to_string(stored));
    GameSession game;
    const LevelCourse opened = OpenLevel(game, level, stored);
    ASSERT_NE(opened.plan, nullptr);
    const CoursePlan::Course& course = opened.plan->course();
    EXPECT_EQ(Broken(opened.rules, course), "");
    std::vector<float> laid;
    for (PickupsItem* item : game.world().FindComponents<PickupsItem>()) laid.push_back(item->node().position().z);
    std::sort(laid.begin(), laid.end());
    ASSERT_EQ(laid.size(), course.pickups.size());
    for (std::size_t i = 0; i < laid.size(); ++i) EXPECT_NEAR(laid[i], course.pickups[i].z, 1e-3f);
    for (BombWarning* warning : game.world().FindComponents<BombWarning>(true)) {
      EXPECT_EQ(warning->reach, opened.rules.warningReach);
    }
    std::vector<float> gates;
    for (LaneGate* gate : game.world().FindComponents<LaneGate>()) gates.push_back(gate->node().position().z);
    std::sort(gates.begin(), gates.end());
    ASSERT_EQ(gates.size(), course.gates.size()) << "the gates it does not use are off the track";
    for (std::size_t i = 0; i < gates.size(); ++i) EXPECT_NEAR(gates[i], course.gates[i], 1e-3f);
    if (stored >= 5) {
      // The second round: faster, and more on the track.
      GameSession first;
      const LevelCourse firstRound = OpenLevel(first, level, level - 1);
      EXPECT_GT(game.lighter().defaultSpeed, first.lighter().defaultSpeed);
      EXPECT_GT(opened.rules.bombMax, firstRound.rules.bombMax);
      EXPECT_GT(opened.rules.foodMax, firstRound.rules.foodMax);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, Courses, ::testing::Range(1, LEVEL_COUNT + 1),
                         [](const ::testing::TestParamInfo<int>& info) { return "Level" + std::to_string(info.param); });

// The curve itself: the human-like player over seeds 1 to 30 of every level, played by the game
// binary's report on every core, wins Level1 at least 90 times in 100, each level less than
// the one before, and Level5 at least 35 times in 100.
TEST(CourseCurve, TheHumanLikePlayerWinsLessLevelByLevel) {
  namespace fs = std::filesystem;
  const fs::path game = fs::canonical("/proc/self/exe").parent_path().parent_path() / "app" / "emberchef";
  if (!fs::exists(game)) GTEST_SKIP() << "build the emberchef target first: " << game;
  test_support::TempFolder out("emberchef-curve");
  const std::string command = game.string() + " --report " + out.path().string() + " --seeds 30 >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
  std::ifstream csv(out.path() / "levels.csv");
  std::string line;
  ASSERT_TRUE(std::getline(csv, line)) << "no header";
  std::vector<double> winRates;
  while (std::getline(csv, line)) {
    std::vector<std::string> cells;
    std::istringstream in(line);
    for (std::string cell; std::getline(in, cell, ',');) cells.push_back(cell);
    ASSERT_GE(cells.size(), 5u) << line;
    EXPECT_EQ(cells[2], "30") << "runs of " << cells[1];
    winRates.push_back(std::stod(cells[4]));
  }
  ASSERT_EQ(winRates.size(), static_cast<std::size_t>(LEVEL_COUNT));
  std::string curve;
  for (double rate : winRates) curve += " " + std::to_string(rate);
  EXPECT_GE(winRates.front(), 90.0) << curve;
  for (std::size_t i = 1; i < winRates.size(); ++i) EXPECT_LT(winRates[i], winRates[i - 1]) << "Level" << i + 1 << curve;
  EXPECT_GE(winRates.back(), 35.0) << curve;
}

}  // namespace
