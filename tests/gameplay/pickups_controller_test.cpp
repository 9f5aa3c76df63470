/*
 * Checks where a PickupsController puts its pickups, which kinds it deals and how they stand on
 * the ground. Place builds a placement on a stage that is switched off, fills in its fields and
 * switches the stage on; the pickups are then read back as children of the placement, with no
 * frame in between. Tests that go through several cases in one world destroy the stage and run a
 * frame before building the next.
 */
#include "gameplay/pickups_controller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/log.h"
#include "engine/random.h"
#include "gameplay/pickups_item.h"
#include "gameplay_rig.h"

namespace {

using gameplay_testing::GameplayWorld;
using gameplay_testing::Near;

class PickupsControllerTest : public ::testing::Test {
 protected:
  // A fixed seed makes the random gaps and kinds repeat, so the bounds on counts below give the
  // same verdict on each run.
  PickupsControllerTest() { engine::Random::Seed(7); }

  // A placement at the world origin, created once its fields are set.
  PickupsController& Place(float finishZ, float minimumGap, float maximumGap, float heights = 0) {
    engine::Object& stage = world->CreateObject("Stage");
    stage.SetActive(false);
    // The finish line stands outside the stage and outlives it. Each placement gets a pointer to
    // its own, so those left from earlier cases do not matter.
    engine::Object& finish = world->CreateObject("FinishLine");
    finish.node().SetPosition({0, 0, finishZ});
    auto& placement = world->CreateObject("Pickups", &stage.node()).AddComponent<PickupsController>();
    placement.pickupPrefab = world->LoadTemplate("Pickup");
    placement.finishLine = &finish;
    placement.pickupMinimumGap = minimumGap;
    placement.pickupsMaximumGap = maximumGap;
    placement.pickupsHeights = heights;
    // Placing happens inside this call, so each field must have its value before it.
    stage.SetActive(true);
    return placement;
  }
  static std::vector<PickupsItem*> Placed(const PickupsController& placement) {
    std::vector<PickupsItem*> items;
    // Callers use these pointers without a check, so each child has to carry a PickupsItem. Child
    // order is kept, which makes neighbours in the list neighbours on the track.
    for (engine::Node* child : placement.node().children()) items.push_back(child->object().GetComponent<PickupsItem>());
    return items;
  }
  static std::vector<float> Zs(const PickupsController& placement) {
    std::vector<float> zs;
    for (PickupsItem* item : Placed(placement)) zs.push_back(item->node().localPosition().z);
    return zs;
  }

  GameplayWorld world;
};

TEST_F(PickupsControllerTest, FixedGapsFromTenUntilTenBeforeTheFinish) {
  // Equal bounds turn the random gap into a fixed one. For a finish at 40 the limit is 30: 10,
  // 17.5 and 25 are placed, and 32.5 is too far. For 100 the pickup at 85 is the last, since 90 is
  // not below 90.
  const struct {
    float finishZ;
    float gap;
    std::vector<float> zs;
  } cases[] = {
      {100, 5, {10, 15, 20, 25, 30, 35, 40, 45, 50, 55, 60, 65, 70, 75, 80, 85}},
      {20, 5, {}},  // 10 is not below 20 - 10
      {-30, 5, {}},
      {21, 5, {10}},
      {40, 7.5f, {10, 17.5f, 25}},
  };
  for (const auto& c : cases) {
    PickupsController& placement = Place(c.finishZ, c.gap, c.gap);
    EXPECT_EQ(Zs(placement), c.zs) << "finish at " << c.finishZ;
    // The parent is the stage, so the placement and its pickups go with it.
    placement.object().node().parent()->object().Destroy();
    world.Frames(1);
  }
}

TEST_F(PickupsControllerTest, RandomGapsStayWithinTheirBoundsAndBeforeTheFinish) {
  PickupsController& placement = Place(500, 3, 10);
  const std::vector<float> zs = Zs(placement);
  // Even with each gap at its full 10, the places from 10 to 480 would make 48 pickups.
  ASSERT_GT(zs.size(), 40u);
  EXPECT_EQ(zs.front(), 10);
  for (std::size_t i = 1; i < zs.size(); ++i) {
    // The small allowance covers float rounding in the running sum of gaps.
    EXPECT_GE(zs[i] - zs[i - 1], 3 - 1e-4f) << i;
    EXPECT_LE(zs[i] - zs[i - 1], 10 + 1e-4f) << i;
  }
  EXPECT_LT(zs.back(), 490);
  EXPECT_GE(placement.nextPickupZ(), 490) << "stopped only once the next place was too far";
}

TEST_F(PickupsControllerTest, KindsStartWithChickenAndABigBombIsAlwaysFollowedByChicken) {
  PickupsController& placement = Place(3000, 3, 3);
  const std::vector<PickupsItem*> items = Placed(placement);
  ASSERT_EQ(items.size(), 994u);  // z = 10, 13, ..., 2989
  EXPECT_EQ(items.front()->currentPickupsIndex(), static_cast<int>(PickupsType::CHICKEN));
  std::vector<int> counts(5, 0);
  int smallBombThenBomb = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const int kind = items[i]->currentPickupsIndex();
    ++counts[static_cast<std::size_t>(kind)];
    // Initialize ran: the model of the kind is the one shown, whatever the template's kind.
    EXPECT_TRUE(items[i]->node().child(kind).object().activeSelf()) << i;
    // The field from the template keeps its value while the current index takes the kind that was
    // dealt.
    EXPECT_EQ(items[i]->pickupsType, PickupsType::STEAK);
    if (i == 0) continue;
    const int before = items[i - 1]->currentPickupsIndex();
    if (before == static_cast<int>(PickupsType::BIGBOMB)) {
      EXPECT_EQ(kind, static_cast<int>(PickupsType::CHICKEN)) << i;
    }
    // Shows that the rule about the next kind binds after a big bomb but not after a small one.
    if (before == static_cast<int>(PickupsType::SMALL_BOMB) && IsBomb(kind)) ++smallBombThenBomb;
  }
  // An even share would be about 199 of the 994; the bound of 100 leaves room for chance and still
  // catches a kind that hardly appears.
  for (int kind = 0; kind < 5; ++kind) EXPECT_GT(counts[static_cast<std::size_t>(kind)], 100) << kind;
  EXPECT_GT(smallBombThenBomb, 0) << "a small bomb may be followed by another bomb";
  EXPECT_EQ(placement.lastPlacedIndex(), items.back()->currentPickupsIndex());
}

TEST_F(PickupsControllerTest, PlacedPickupsStandOnTheGroundOnTheCentreLine) {
  gameplay_testing::Ground(*world, 2, 0, 200);
  // Both heights must give the same result: the ground below decides where a pickup stands, not
  // pickupsHeights.
  for (float heights : {0.0f, 3.0f}) {
    PickupsController& placement = Place(100, 8, 8, heights);
    for (PickupsItem* item : Placed(placement)) {
      const engine::Vec3 at = item->node().localPosition();
      // The item's own z is put into the expected point, so this compares x and y alone.
      EXPECT_TRUE(Near(at, {0, 2, at.z})) << "heights " << heights;
    }
    placement.object().node().parent()->object().Destroy();
    world.Frames(1);
  }
}

TEST_F(PickupsControllerTest, InALoadedSceneThePickupsStandOnThatScenesGround) {
  world->Start();  // scenes/Track.json: ground on top at y 2, finish line at z 60, gaps of 10
  auto* placement = world->FindComponent<PickupsController>();
  ASSERT_NE(placement, nullptr) << world->lastSceneError();
  // The limit is 60 - 10 = 50, and a pickup at 50 would not be below it.
  EXPECT_EQ(Zs(*placement), (std::vector<float>{10, 20, 30, 40}));
  for (PickupsItem* item : Placed(*placement)) {
    const engine::Vec3 at = item->node().localPosition();
    EXPECT_TRUE(Near(at, {0, 2, at.z}));
  }
}

TEST_F(PickupsControllerTest, GapsThatAreNotPositivePlaceNothingAndSaySo) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Zero and NaN are tried in both fields. NaN makes each ordered comparison false, so a check
  // written as "gap <= 0" would let it through.
  const struct {
    float minimumGap, maximumGap;
  } cases[] = {{0, 10}, {3, 0}, {-2, 5}, {nan, 10}, {3, nan}};
  for (const auto& c : cases) {
    // Opened before Place, because the error is logged while placing, and anew for each case, so
    // an earlier message cannot count.
    engine::LogCapture log;
    PickupsController& placement = Place(100, c.minimumGap, c.maximumGap);
    EXPECT_TRUE(Placed(placement).empty());
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "must both be positive")) << c.minimumGap << " " << c.maximumGap;
    placement.object().node().parent()->object().Destroy();
    world.Frames(1);
  }
}

TEST_F(PickupsControllerTest, PublishesItsSceneDataFields) {
  const engine::TypeInfo* type = engine::TypeRegistry::Find("PickupsController");
  ASSERT_NE(type, nullptr);
  // Scene data must match these spellings exactly; the minimum gap begins with "pickup" and the
  // maximum with "pickups".
  for (const char* field : {"pickupPrefab", "finishLine", "pickupsHeights", "pickupMinimumGap", "pickupsMaximumGap",
                            "positivePickupProbability"}) {
    EXPECT_NE(type->FindField(field), nullptr) << field;
  }
}

}  // namespace
