/*
 * Draws a level's gates and pickups at random and applies the result to the scene. RulesFor turns
 * the scene data and the round into Rules; from these Draw places the gates, then the bombs in the
 * track the gates leave free, then the food in what the bombs leave. Free track is a list of
 * intervals that Without cuts and Spread fills. course() does all this once, and also speeds up
 * the runner and moves the gates.
 */
#include "gameplay/course_plan.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/log.h"
#include "engine/node.h"
#include "engine/preferences.h"
#include "engine/random.h"
#include "engine/world.h"
#include "framework/constant_manager.h"
#include "gameplay/bomb_warning.h"
#include "gameplay/level_plate.h"

namespace {

// A free stretch of track along z. Spread relies on a list of these being in z order without
// overlaps.
struct Interval {
  float from;
  float to;
};

// What is left of `free` once [from, to] is taken out.
std::vector<Interval> Without(const std::vector<Interval>& free, float from, float to) {
  std::vector<Interval> left;
  // A cut inside one interval splits it in two, so the list grows by one at most.
  left.reserve(free.size() + 1);
  for (const Interval& part : free) {
    if (to <= part.from || from >= part.to) {
      left.push_back(part);
      continue;
    }
    // Taking [30, 40] out of [14, 90] leaves [14, 30] and [40, 90]; an interval wholly covered by
    // the cut adds nothing.
    if (from > part.from) left.push_back({part.from, from});
    if (to < part.to) left.push_back({to, part.to});
  }
  return left;
}

// `count` spots at least `gap` apart, uniform over the free intervals laid end to end (gaps
// between intervals only add distance); fewer when they cannot all fit.
std::vector<float> Spread(const std::vector<Interval>& free, std::int32_t count, float gap) {
  float total = 0;
  for (const Interval& part : free) total += part.to - part.from;
  if (count <= 0 || total <= 0) return {};
  // A length of 20 with gap 4 fits 6 spots, at 0, 4 and so on up to 20. The gap must be above 0,
  // which course() checks before drawing.
  const auto fits = static_cast<std::int32_t>(std::floor(total / gap)) + 1;
  count = std::min(count, fits);
  // The slack is what remains after the compulsory gaps. For 3 spots in 20 with gap 4 it is 12;
  // sorted draws of 1, 5 and 11 then become 1, 9 and 19, so the spacing holds without retries.
  const float slack = std::max(0.0f, total - static_cast<float>(count - 1) * gap);
  std::vector<float> along(static_cast<std::size_t>(count));
  for (float& u : along) u = engine::Random::Range(0.0f, slack);
  std::sort(along.begin(), along.end());
  std::vector<float> spots;
  spots.reserve(along.size());
  std::size_t part = 0;
  float before = 0;  // length of the intervals before `part`
  for (std::size_t i = 0; i < along.size(); ++i) {
    const float u = along[i] + static_cast<float>(i) * gap;
    // The distances only grow from spot to spot, so `part` and `before` carry on from the last
    // one.
    while (part + 1 < free.size() && u > before + (free[part].to - free[part].from)) {
      before += free[part].to - free[part].from;
      ++part;
    }
    // Turns the distance along the free track back into z; the cap stops rounding from pushing a
    // spot past its interval.
    spots.push_back(std::min(free[part].from + (u - before), free[part].to));
  }
  return spots;
}

// The +1 makes max itself drawable: 8 and 10 give 8, 9 or 10. With a min of 0 or more, a smaller
// max counts as min.
std::int32_t DrawCount(std::int32_t min, std::int32_t max) {
  return engine::Random::Range(std::max(0, min), std::max(min, max) + 1);
}

// Rounds to the nearest whole, so a small count may not change at once: 3 at factor 1.1 stays 3,
// at 1.21 it becomes 4.
std::int32_t Scaled(std::int32_t count, float factor) {
  return static_cast<std::int32_t>(std::lround(static_cast<double>(count) * factor));
}

}  // namespace

void CoursePlan::Describe(engine::TypeBuilder<CoursePlan>& t) {
  t.Field<&CoursePlan::runner>("runner")
      .Field<&CoursePlan::finishLine>("finishLine")
      .Field<&CoursePlan::gates>("gates")
      .Field<&CoursePlan::foodMin>("foodMin")
      .Field<&CoursePlan::foodMax>("foodMax")
      .Field<&CoursePlan::bombMin>("bombMin")
      .Field<&CoursePlan::bombMax>("bombMax")
      .Field<&CoursePlan::gateMin>("gateMin")
      .Field<&CoursePlan::gateMax>("gateMax")
      .Field<&CoursePlan::gap>("gap")
      .Field<&CoursePlan::gateFirstZ>("gateFirstZ")
      .Field<&CoursePlan::gateEndMargin>("gateEndMargin")
      .Field<&CoursePlan::gateClearance>("gateClearance")
      .Field<&CoursePlan::gateApproach>("gateApproach")
      .Field<&CoursePlan::warningReach>("warningReach")
      .Field<&CoursePlan::enemyOffset>("enemyOffset")
      .Field<&CoursePlan::enemyRoom>("enemyRoom")
      .Field<&CoursePlan::roundSpeedFactor>("roundSpeedFactor")
      .Field<&CoursePlan::roundDensityFactor>("roundDensityFactor")
      .Field<&CoursePlan::roundCap>("roundCap");
}

// With the default rules this is 0.75 * 10 + 1.2 = 8.7. Contact reach is added because positions
// are centres.
float CoursePlan::Rules::BombFreeBefore() const {
  return std::max(gateClearance, gateApproach) * topSpeed + contactReach;
}

// With the default rules the warning reach of 12 outweighs 0.5 * 10, giving 13.2.
float CoursePlan::Rules::BombFreeAfter() const {
  // Its ring shows `warningReach` before it: only once the lighter has left the pad.
  return std::max(gateClearance * topSpeed, warningReach) + contactReach;
}

// The order of the random calls is part of the result: moving one changes the course that a seed
// gives.
CoursePlan::Course CoursePlan::Draw(const Rules& rules) {
  Course out;
  const std::int32_t gateCount = DrawCount(rules.gateMin, rules.gateMax);
  const std::int32_t bombCount = DrawCount(rules.bombMin, rules.bombMax);
  const std::int32_t foodCount = DrawCount(rules.foodMin, rules.foodMax);

  // Gates: one in each equal stretch of their part of the track, somewhere in its middle half.
  if (gateCount > 0 && rules.gateLastZ > rules.gateFirstZ) {
    // Two gates between 30 and 90 get stretches of 30 with middles at 45 and 75. Each shifts by up
    // to 7.5, so gates stay in z order and at least half a stretch apart.
    const float stretch = (rules.gateLastZ - rules.gateFirstZ) / static_cast<float>(gateCount);
    for (std::int32_t i = 0; i < gateCount; ++i) {
      const float middle = rules.gateFirstZ + (static_cast<float>(i) + 0.5f) * stretch;
      out.gates.push_back(middle + engine::Random::Range(-0.25f, 0.25f) * stretch);
    }
  }

  // The first chicken at the start; then the bombs where the gates allow; then the food
  // wherever a bomb or an enemy is not.
  std::vector<Interval> open{{rules.firstZ + rules.gap, rules.lastZ}};
  if (rules.lastZ <= open.front().from) open.clear();
  // This chicken counts towards foodCount, hence the subtraction when the food is spread; the open
  // track begins one gap after it.
  if (foodCount > 0 && rules.lastZ > rules.firstZ) out.pickups.push_back({rules.firstZ, PickupsType::CHICKEN});
  for (float gate : out.gates) {
    const float enemy = gate + rules.enemyOffset;
    // For a gate at 45 the enemy stands at 54, and 50.4 to 57.6 is closed to all pickups with the
    // default rules.
    open = Without(open, enemy - rules.enemyRoom - rules.gap * 0.5f, enemy + rules.enemyRoom + rules.gap * 0.5f);
  }
  // The cuts around gates go into a copy, since they bind bombs only; food may lie close to a
  // gate.
  std::vector<Interval> forBombs = open;
  for (float gate : out.gates) forBombs = Without(forBombs, gate - rules.BombFreeBefore(), gate + rules.BombFreeAfter());
  const std::vector<float> bombs = Spread(forBombs, bombCount, rules.gap);
  std::vector<Interval> forFood = open;
  // Spread spaces only the spots of one call, so the gap between food and bombs has to be cut out
  // here.
  for (float bomb : bombs) forFood = Without(forFood, bomb - rules.gap, bomb + rules.gap);
  const std::vector<float> food = Spread(forFood, foodCount - static_cast<std::int32_t>(out.pickups.size()), rules.gap);

  for (float z : bombs) {
    out.pickups.push_back({z, engine::Random::Range(0, 2) == 0 ? PickupsType::SMALL_BOMB : PickupsType::BIGBOMB});
  }
  // Relies on the food kinds being the values 0 to 2 of PickupsType.
  for (float z : food) out.pickups.push_back({z, static_cast<PickupsType>(engine::Random::Range(0, 3))});
  std::sort(out.pickups.begin(), out.pickups.end(), [](const Pickup& a, const Pickup& b) { return a.z < b.z; });
  return out;
}

std::int32_t CoursePlan::RoundOf(std::int32_t levelNumber) const {
  return std::min(LevelPlate::RoundOf(levelNumber), std::max(0, roundCap));
}

CoursePlan::Rules CoursePlan::RulesFor(std::int32_t round, float finishZ, float defaultSpeed,
                                       float additonalSpeed) const {
  const auto times = static_cast<float>(std::max(0, round));
  // Factors below 1 count as 1, so a later round is not easier. With the defaults, round 2 gives
  // speed 1.1236 and density 1.21: food 8 to 10 becomes 10 to 12, bombs 3 to 5 become 4 to 6.
  const float speedFactor = std::pow(std::max(1.0f, roundSpeedFactor), times);
  const float densityFactor = std::pow(std::max(1.0f, roundDensityFactor), times);
  Rules rules;
  rules.foodMin = Scaled(foodMin, densityFactor);
  rules.foodMax = Scaled(foodMax, densityFactor);
  rules.bombMin = Scaled(bombMin, densityFactor);
  rules.bombMax = Scaled(bombMax, densityFactor);
  rules.gateMin = gateMin;
  // No more gates can be drawn than the scene lists; the minimum then follows the maximum down.
  rules.gateMax = std::min<std::int32_t>(gateMax, static_cast<std::int32_t>(gates.size()));
  rules.gateMin = std::min(rules.gateMin, rules.gateMax);
  rules.lastZ = finishZ - 10;
  rules.gateFirstZ = gateFirstZ;
  rules.gateLastZ = finishZ - gateEndMargin;
  rules.gap = gap;
  rules.topSpeed = (defaultSpeed + std::max(0.0f, additonalSpeed)) * speedFactor;
  rules.gateClearance = gateClearance;
  rules.gateApproach = gateApproach;
  rules.warningReach = warningReach;
  rules.enemyOffset = enemyOffset;
  rules.enemyRoom = enemyRoom;
  return rules;
}

void CoursePlan::OnCreate() {
  MoxBehaviour::OnCreate();
  course();
}

const CoursePlan::Course& CoursePlan::course() {
  if (drawn_) return course_;
  // Set before the checks, so a failed setup logs once and later calls return the same empty
  // course.
  drawn_ = true;
  const engine::Object* finish = finishLine.get();
  PlayerController* lighter = runner.get();
  if (finish == nullptr || lighter == nullptr || !(gap > 0)) {
    engine::Log::Error("CoursePlan \"" + name() + "\": needs finishLine, runner and a positive gap (got " +
                       engine::NumberText(gap) + "); the course stays empty");
    return course_;
  }
  const std::int32_t round = RoundOf(world().preferences().GetInt(ConstantManager::currentLevelNumber));
  // Takes the runner's speeds before they are scaled below, because RulesFor applies the round's
  // factor itself.
  const Rules rules = RulesFor(round, finish->node().position().z, lighter->defaultSpeed, lighter->additonalSpeed);
  // The round's pace, from the start line on.
  const float speedFactor = std::pow(std::max(1.0f, roundSpeedFactor), static_cast<float>(round));
  // Changes the runner in place; a second pass would compound the factor, which drawn_ prevents.
  lighter->defaultSpeed *= speedFactor;
  lighter->additonalSpeed *= speedFactor;
  course_ = Draw(rules);
  for (std::size_t i = 0; i < gates.size(); ++i) {
    engine::Object* gate = gates[i].get();
    if (gate == nullptr) continue;
    if (i >= course_.gates.size()) {
      gate->SetActive(false);
      continue;
    }
    const engine::Vec3 at = gate->node().position();
    gate->node().SetPosition({at.x, at.y, course_.gates[i]});
  }
  return course_;
}

// Replaces the reach of each warning found under the pickup; a pickup without one is left
// unchanged.
void CoursePlan::Dress(engine::Object& pickup) const {
  for (BombWarning* warning : pickup.GetComponentsInChildren<BombWarning>(true)) warning->reach = warningReach;
}

ENGINE_REGISTER_COMPONENT(CoursePlan);
