/*
 * Exercises an object pool keyed by tag. Copies go out through Instantiate, come back through
 * Destroy after two waits, and sit inactive under the pool's node until a request for their tag
 * takes the oldest one. Most tests share a fixture with a pool and a template tagged "Bomb", and
 * step the clock by exact frames so that a queue can be checked on the very frame it changes. A
 * tag without a queue reports nullopt, which is distinct from the 0 of an empty queue.
 */
#include "utility/pool_manager.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "engine/log.h"
#include "engine/world.h"
#include "framework/spine_test_world.h"
#include "headless_world.h"

namespace com::bramblewick::utility {
namespace {

using engine::Object;
using engine::Ref;
using engine::Vec3;

// Frame length that adds up exactly in 32-bit floats (and stays below the world's longest
// frame), so waits end on known frames.
constexpr float DT = 0.0625f;
// A wait of four frames.
constexpr float KILL = 4 * DT;

class PoolManagerTest : public ::testing::Test {
 protected:
  PoolManagerTest()
      : pool(world->CreateObject("MoxTools").AddComponent<PoolManager>()),
        bombTemplate(world->CreateObject("Bomb")) {
    bombTemplate.SetTag("Bomb");
    world->Frame(DT);
  }

  // Both conditions matter: an object that is merely switched off, or merely a child of the pool,
  // does not count as parked.
  bool IsParked(Object& obj) {
    return !obj.activeSelf() && obj.node().parent() == &pool.node();
  }

  // Must stay ahead of pool and bombTemplate: members are initialized in the order of declaration,
  // and both references are bound to objects made in this world.
  utility_testing::HeadlessWorld world;
  PoolManager& pool;
  Object& bombTemplate;
};

TEST_F(PoolManagerTest, FirstRequestOfATagMakesAFreshCopyAndAnEmptyQueue) {
  EXPECT_EQ(pool.QueuedCount("Bomb"), std::nullopt);
  Object* bomb = pool.Instantiate(bombTemplate);
  ASSERT_NE(bomb, nullptr);
  EXPECT_NE(bomb, &bombTemplate);
  EXPECT_EQ(bomb->tag(), "Bomb");
  EXPECT_EQ(bomb->node().parent(), nullptr);
  EXPECT_TRUE(bomb->activeInHierarchy());
  EXPECT_EQ(pool.QueuedCount("Bomb"), 0u);
}

TEST_F(PoolManagerTest, ReturnWaitsTwiceTheKillTime) {
  Object* bomb = pool.Instantiate(bombTemplate);
  // Made directly in the world rather than by the pool, so its tag has no queue until the return
  // itself makes one.
  Object& enemy = world->CreateObject("Enemy");
  enemy.SetTag("Enemy");
  pool.Destroy(Ref<Object>(&enemy), 1.0f);
  pool.Destroy(Ref<Object>(bomb), 1.0f);

  struct Expected {
    int frames;  // frames since Destroy
    std::optional<std::size_t> queued;
    bool parked;
  };
  const Expected timeline[] = {
      {15, std::nullopt, false},  // 0.9375 s: still out, no queue for the new tag
      {16, 0u, false},            // 1 s: queue made, still active where it was
      {31, 0u, false},            // 1.9375 s
      {32, 1u, true},             // 2 s: parked
  };
  int stepped = 0;
  for (const Expected& e : timeline) {
    // Steps only the difference to the previous row: 15, 1, 15 and 1 frames, 32 in all.
    world.Frames(e.frames - stepped, DT);
    stepped = e.frames;
    SCOPED_TRACE(stepped);
    EXPECT_EQ(pool.QueuedCount("Enemy"), e.queued);
    EXPECT_EQ(IsParked(enemy), e.parked);
    EXPECT_EQ(enemy.activeSelf(), !e.parked);
  }
  EXPECT_TRUE(IsParked(*bomb));
  EXPECT_EQ(pool.QueuedCount("Bomb"), 1u);
}

TEST_F(PoolManagerTest, ParkedObjectsComeBackFirstInFirstOutAsTheyWereLeft) {
  Object* first = pool.Instantiate(bombTemplate);
  Object* second = pool.Instantiate(bombTemplate);
  first->node().SetPosition({1, 2, 3});
  pool.Destroy(Ref<Object>(first), KILL);
  world->Frame(DT);
  pool.Destroy(Ref<Object>(second), KILL);
  // Each return takes two waits of four frames. The first object was returned one frame earlier,
  // so it is queued ahead of the second, and eight more frames are just enough for both.
  world.Frames(8, DT);
  ASSERT_EQ(pool.QueuedCount("Bomb"), 2u);

  Object* out1 = pool.Instantiate(bombTemplate);
  Object* out2 = pool.Instantiate(bombTemplate);
  EXPECT_EQ(out1, first);
  EXPECT_EQ(out2, second);
  EXPECT_TRUE(first->activeInHierarchy());
  EXPECT_EQ(first->node().parent(), nullptr);
  EXPECT_EQ(first->node().position(), (Vec3{1, 2, 3}));  // the caller places it
  EXPECT_EQ(pool.QueuedCount("Bomb"), 0u);
  EXPECT_NE(pool.Instantiate(bombTemplate), first);  // empty again: a new copy
}

TEST_F(PoolManagerTest, ObjectReturnedTwiceIsQueuedOnce) {
  Object* bomb = pool.Instantiate(bombTemplate);
  pool.Destroy(Ref<Object>(bomb), KILL);
  // Both returns run out on the same frame, so the second finds the object already parked and must
  // not add another entry.
  pool.Destroy(Ref<Object>(bomb), KILL);
  world.Frames(8, DT);
  ASSERT_TRUE(IsParked(*bomb));
  EXPECT_EQ(pool.QueuedCount("Bomb"), 1u);
  EXPECT_EQ(pool.Instantiate(bombTemplate), bomb);
  EXPECT_NE(pool.Instantiate(bombTemplate), bomb) << "one object goes to one caller";
}

TEST_F(PoolManagerTest, ObjectIsParkedUnderTheTagItCarriesWhenItComesBack) {
  Object* bomb = pool.Instantiate(bombTemplate);
  pool.Destroy(Ref<Object>(bomb), KILL);
  // The tag changes while the return is still waiting, so the queue is chosen at the end and not
  // when Destroy is called. The "Bomb" queue already exists from Instantiate, which is why it
  // reports 0 and not nullopt.
  bomb->SetTag("Defused");
  world.Frames(8, DT);
  EXPECT_EQ(pool.QueuedCount("Defused"), 1u);
  EXPECT_EQ(pool.QueuedCount("Bomb"), 0u);
}

TEST_F(PoolManagerTest, PrePopulatedCopiesAreParkedTwoFramesLater) {
  pool.PrePopulateItem(bombTemplate, 3);
  // The queue exists but is still empty, so this request makes a copy of its own, which must stay
  // out when the other three are parked.
  Object* fourth = pool.Instantiate(bombTemplate);  // the three are not parked yet
  EXPECT_EQ(pool.QueuedCount("Bomb"), 0u);
  EXPECT_EQ(pool.node().childCount(), 0);
  EXPECT_TRUE(fourth->activeInHierarchy());

  world->Frame(DT);
  EXPECT_EQ(pool.QueuedCount("Bomb"), 0u);
  world->Frame(DT);
  EXPECT_EQ(pool.QueuedCount("Bomb"), 3u);
  EXPECT_EQ(pool.node().childCount(), 3);
  EXPECT_NE(pool.Instantiate(bombTemplate), fourth);
}

TEST_F(PoolManagerTest, PrePopulatingNoneOrFewerMakesNoCopies) {
  // Counts the whole world's objects, so a copy made but never parked would show up too.
  const auto objectsBefore = world->objects().size();
  pool.PrePopulateItem(bombTemplate, 0);
  pool.PrePopulateItem(bombTemplate, -2);
  world.Frames(2, DT);
  EXPECT_EQ(world->objects().size(), objectsBefore);
  EXPECT_EQ(pool.QueuedCount("Bomb"), 0u);  // the queue is made all the same
}

TEST_F(PoolManagerTest, MissingObjectIsReportedAfterTheFirstWaitOnly) {
  const char* message = "A null object can't be stored in pooler.";
  engine::LogCapture log;
  // An empty reference is accepted here and only noticed when the first wait of four frames ends.
  pool.Destroy(Ref<Object>(), KILL);
  world.Frames(3, DT);
  EXPECT_EQ(log.Count(message), 0);
  world->Frame(DT);
  EXPECT_EQ(log.Count(message), 1);

  Object* goneEarly = pool.Instantiate(bombTemplate);
  pool.Destroy(Ref<Object>(goneEarly), KILL);
  // Gone during the first wait, so the check at its end reports it just like an empty reference.
  goneEarly->Destroy();
  world.Frames(4, DT);
  EXPECT_EQ(log.Count(message), 2);

  Object* goneLate = pool.Instantiate(bombTemplate);
  pool.Destroy(Ref<Object>(goneLate), KILL);
  world.Frames(4, DT);  // first wait over, queue checked
  // Gone during the second wait: the check that logs has already passed, so the object is neither
  // reported nor queued.
  goneLate->Destroy();
  world.Frames(4, DT);
  EXPECT_EQ(log.Count(message), 2);  // dropped without a word
  EXPECT_EQ(pool.QueuedCount("Bomb"), 0u);
}

TEST_F(PoolManagerTest, ResetDestroysParkedObjectsOnly) {
  Object* parked = pool.Instantiate(bombTemplate);
  Object* out = pool.Instantiate(bombTemplate);
  Object* returning = pool.Instantiate(bombTemplate);
  Ref<Object> parkedRef(parked);
  pool.Destroy(parkedRef, KILL);
  world.Frames(8, DT);
  ASSERT_EQ(pool.QueuedCount("Bomb"), 1u);

  pool.Destroy(Ref<Object>(returning), 2 * KILL);  // parks 16 frames from now
  pool.ResetPoolManager();
  // The reset drops the queue itself and not just its contents, hence nullopt instead of 0.
  EXPECT_EQ(pool.QueuedCount("Bomb"), std::nullopt);
  // Destruction takes effect with the frame, after which the reference reads as empty. This frame
  // and the 15 below make up the 16 of the pending return.
  world->Frame(DT);
  EXPECT_FALSE(parkedRef);
  EXPECT_TRUE(out->activeInHierarchy());

  world.Frames(15, DT);  // the pending return ends as usual, under a queue made anew
  EXPECT_TRUE(IsParked(*returning));
  EXPECT_EQ(pool.QueuedCount("Bomb"), 1u);
  EXPECT_EQ(pool.Instantiate(bombTemplate), returning);
}

TEST_F(PoolManagerTest, EntryOfAParkedObjectDestroyedElsewhereIsSkipped) {
  Object* a = pool.Instantiate(bombTemplate);
  Object* b = pool.Instantiate(bombTemplate);
  pool.Destroy(Ref<Object>(a), KILL);
  pool.Destroy(Ref<Object>(b), KILL);
  world.Frames(8, DT);
  // Leaves a stale entry at the head of the queue. The next request has to pass over it and hand
  // out b, which uses up both entries.
  a->Destroy();
  EXPECT_EQ(pool.Instantiate(bombTemplate), b);  // marked for destruction counts as gone
  world->Frame(DT);
  EXPECT_EQ(pool.QueuedCount("Bomb"), 0u);
}

TEST(PoolManagerAcrossScenes, ParkedObjectsStayWithThePoolAndOutObjectsGoWithTheirScene) {
  spine_testing::SpineWorld world(spine_testing::FixtureAssets("framework/two_empty_scenes"));
  Object& toolbox = world->CreateObject("MoxTools");
  // Parked objects are children of the pool's node, so keeping this object alive carries them
  // through the scene load as well.
  toolbox.KeepAlive();
  PoolManager& pool = toolbox.AddComponent<PoolManager>();
  world->Start();
  Object& bombTemplate = world->CreateObject("Bomb");
  bombTemplate.SetTag("Bomb");
  Ref<Object> parked(pool.Instantiate(bombTemplate));
  Ref<Object> out(pool.Instantiate(bombTemplate));
  // A kill time of 0 still takes two frames, one for each wait.
  pool.Destroy(parked, 0);
  world.Frames(2);
  ASSERT_EQ(pool.QueuedCount("Bomb"), 1u);

  ASSERT_TRUE(world->LoadScene(1));
  world.Frames(1);
  ASSERT_EQ(world->activeScene().buildIndex, 1);
  EXPECT_TRUE(parked);
  EXPECT_FALSE(out);
  // The old template belonged to the first scene. A different template will do, because the pool
  // matches by tag and not by the template it copied from.
  Object& nextTemplate = world->CreateObject("Bomb");
  nextTemplate.SetTag("Bomb");
  EXPECT_EQ(pool.Instantiate(nextTemplate), parked.get());
}

}  // namespace
}  // namespace com::bramblewick::utility
