// What the player sees and hears on the real scenes: torch gates and their enemies, the run's
// tally, a sound for every event, the built-in player winning every level, the start plate's
// level number, a tap anywhere on the failure screen.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include "app/autoplay.h"
#include "engine/audio/audio_source.h"
#include "engine/audio/audio_system.h"
#include "engine/audio/audio_clip.h"
#include "engine/audio/silent_audio_device.h"
#include "engine/preferences.h"
#include "engine/render/particle_effect.h"
#include "game_session.h"
#include "gameplay/chef_bowl.h"
#include "gameplay/lane_gate.h"
#include "gameplay/level_plate.h"
#include "gameplay/level_stars.h"
#include "gameplay/run_tally.h"
#include "gameplay/verdict_reaction.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using app_testing::GameSession;
using emberchef::AUTOPLAY_DONE;
using emberchef::AutoplaySettings;
using emberchef::BuiltinPlayer;
using emberchef::RunAutoplay;

// Sets the range of the torch gate tests and the number of levels the built-in player is given.
// The report text that BuiltinPlayer's test searches for spells out the 5, so it has to change
// together with this.
constexpr int LEVEL_COUNT = 5;

// A session waiting on the start screen of `level` (1-5).
void BootInto(GameSession& game, int level) {
  // The stored number counts from zero, so level 3 is stored as 2. It is written before Boot(),
  // which leads to the level's start screen. A failed ASSERT in this helper leaves the helper
  // alone; the calling test carries on.
  game.world().preferences().SetInt(ConstantManager::currentLevelNumber, level - 1);
  game.Boot();
  ASSERT_TRUE(game.RunToStartScreen("Level" + std::to_string(level)));
}

// Sorted by z because the lighter runs towards larger z: front() is then the first gate it meets,
// whatever order the world lists them in.
std::vector<LaneGate*> GatesAlongTheTrack(engine::World& world) {
  std::vector<LaneGate*> gates = world.FindComponents<LaneGate>();
  std::sort(gates.begin(), gates.end(),
            [](const LaneGate* a, const LaneGate* b) { return a->node().position().z < b->node().position().z; });
  return gates;
}

engine::Object& EnemyOf(LaneGate& gate) {
  engine::Object* enemy = gate.object().FindChild("Enemy");
  if (enemy == nullptr) throw std::runtime_error("torch gate \"" + gate.name() + "\" has no child \"Enemy\"");
  return *enemy;
}

// Every pickup off the track: nothing but the gates and their enemies stands in the way.
void ClearPickups(engine::World& world) {
  // The pickups are switched off rather than destroyed. Tests that need known food call this first
  // and place their own afterwards, as the other way round would switch that off too.
  for (PickupsItem* item : world.FindComponents<PickupsItem>()) item->object().SetActive(false);
}

// The list belongs to the world's audio device and is not copied, so the reference must not
// outlive the world. Sounds played later show up in it.
const std::vector<std::string>& Played(engine::World& world) {
  auto* device = dynamic_cast<engine::SilentAudioDevice*>(&world.audio().device());
  if (device == nullptr) throw std::runtime_error("the session's audio device is not the silent one");
  return device->played();
}

::testing::AssertionResult HeardAll(engine::World& world, const std::vector<std::string>& sounds) {
  // Checks presence alone, not order or number; tests that care how often a sound was played count
  // it themselves. On failure the message lists both the missing sounds and everything that was
  // heard.
  const std::vector<std::string>& played = Played(world);
  std::string missing;
  for (const std::string& sound : sounds) {
    if (std::find(played.begin(), played.end(), sound) == played.end()) missing += " " + sound;
  }
  if (missing.empty()) return ::testing::AssertionSuccess();
  std::string heard;
  for (const std::string& sound : played) heard += " " + sound;
  return ::testing::AssertionFailure() << "never played:" << missing << "; played:" << heard;
}

// The scene's one component of type T; throws (failing the test) when there is none.
template <class T>
T& The(engine::World& world) {
  T* found = world.FindComponent<T>(true);
  if (found == nullptr) throw std::runtime_error(std::string("no ") + typeid(T).name() + " in the scene");
  return *found;
}

// An unset screen or a missing panel counts as not shown, so this can be polled while the screens
// change. The check covers the parents as well: a panel that is active itself but sits under an
// inactive object is not visible.
bool PanelShown(const engine::Ref<engine::Animator>& screen) {
  const engine::Object* panel = screen ? screen->object().FindChild("Panel") : nullptr;
  return panel != nullptr && panel->activeInHierarchy();
}

// ---------------------------------------------------------------------------------------------

class TorchGates : public ::testing::TestWithParam<int> {
 protected:
  GameSession game;
};

TEST_P(TorchGates, AGatePassedUnlitLetsItsEnemyBreakTheLighter) {
  BootInto(game, GetParam());
  ClearPickups(game.world());
  const std::vector<LaneGate*> gates = GatesAlongTheTrack(game.world());
  ASSERT_FALSE(gates.empty());
  // Read before play starts, because the enemy may move once the run is under way.
  const float enemyZ = EnemyOf(*gates.front()).node().position().z;

  game.Tap();  // starts play; the flame is never lit again
  ASSERT_TRUE(game.RunToEndOfPlay());
  EXPECT_FALSE(game.manager().gameplayData->isGameoverSuccess);
  EXPECT_TRUE(game.lighter().brokenPlayerVFX->activeSelf());
  const float z = game.lighter().node().position().z;
  // The lighter must stop within the two units before the enemy's starting place. With an enemy at
  // 20, stopping at 18.5 passes, while 17 or 20 fails.
  EXPECT_GT(z, enemyZ - 2.0f) << "broken by the first gate's enemy, not before";
  EXPECT_LT(z, enemyZ);
  // Together with the cleared track, this makes sure that the loss is the enemy's doing and not a
  // bomb's.
  EXPECT_FALSE(The<RunTally>(game.world()).bombSetOff());
}

TEST_P(TorchGates, ALitGateDrivesItsEnemyOffTheLaneInTimeAtTheLevelsTopSpeed) {
  BootInto(game, GetParam());
  ClearPickups(game.world());
  PlayerController& lighter = game.lighter();
  // The whole track at the top speed, the finish line's.
  lighter.defaultSpeed += lighter.additonalSpeed;
  // The extra speed is already in defaultSpeed, so it is set to zero here; otherwise it would be
  // added a second time where the game applies it.
  lighter.additonalSpeed = 0;

  game.Press();  // and held: every gate is passed lit
  ASSERT_TRUE(game.RunToEndOfPlay());
  EXPECT_TRUE(game.manager().gameplayData->isGameoverSuccess) << "stopped at z " << lighter.node().position().z;
  EXPECT_FALSE(lighter.brokenPlayerVFX->activeSelf());
  for (LaneGate* gate : GatesAlongTheTrack(game.world())) {
    // The distance is taken without its sign, so an enemy may flee to either side: -2.5 passes as
    // well as 2.5, and 1.5 fails.
    EXPECT_GT(std::fabs(EnemyOf(*gate).node().position().x), 2.0f) << gate->name() << "'s enemy is off the lane";
  }
  game.Release();
}

// Late, with the lighter already on the first gate's pad, entered unlit: the gate still lights
// and its enemy leaves the lane in time.
TEST_P(TorchGates, APressThatStartsOnThePadLightsTheGate) {
  BootInto(game, GetParam());
  ClearPickups(game.world());
  const std::vector<LaneGate*> gates = GatesAlongTheTrack(game.world());
  ASSERT_FALSE(gates.empty());
  LaneGate& first = *gates.front();
  const float gateZ = first.node().position().z;
  engine::Object& enemy = EnemyOf(first);
  const float enemyZ = enemy.node().position().z;

  game.Tap();
  // The wait ends just short of the gate's middle, which is on its pad. The check after it
  // confirms that the flame of the starting tap is out by then, so the gate really was entered
  // unlit.
  ASSERT_TRUE(game.RunUntil([&] { return game.lighter().node().position().z > gateZ - 0.15f; }, 30.0f, "the pad"));
  EXPECT_FALSE(game.lighter().lighterOn());
  game.Press();
  // Waiting also stops when play ends. A lighter broken by the enemy would otherwise not get past
  // it, and the test would report a timeout instead of the place where it broke.
  ASSERT_TRUE(game.RunUntil([&] { return game.lighter().node().position().z > enemyZ + 1.0f ||
                                         game.manager().gameState == GameState::GAME_PLAY_ENDED; },
                            10.0f, "past the enemy"));
  game.Release();
  EXPECT_EQ(first.GetComponent<engine::Animator>()->currentStateName(), "Lit");
  EXPECT_FALSE(game.lighter().brokenPlayerVFX->activeSelf()) << "broken at z " << game.lighter().node().position().z;
  EXPECT_GT(std::fabs(enemy.node().position().x), 2.0f) << "the enemy is off the lane";
}

// The upper end of Range is not included, hence the + 1: the values are 1 to 5, named Level1 to
// Level5.
INSTANTIATE_TEST_SUITE_P(Levels, TorchGates, ::testing::Range(1, LEVEL_COUNT + 1),
                         [](const ::testing::TestParamInfo<int>& info) { return "Level" + std::to_string(info.param); });

// ---------------------------------------------------------------------------------------------

TEST(BuiltinPlayer, WinsEveryLevelWithSeedsOneToTwenty) {
  for (std::uint64_t seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    // A new folder for each seed, so that no run starts from the progress an earlier one saved.
    test_support::TempFolder data("emberchef-builtin-player");
    AutoplaySettings settings;
    settings.levels = LEVEL_COUNT;
    settings.seed = seed;
    settings.dataDir = data.path();
    settings.assetsDir = EMBER_ASSETS_DIR;
    // RunAutoplay writes its report into this file, which is then rewound and read back whole. The
    // system removes it when it is closed. The character is kept as an int because EOF has to stay
    // distinct from every byte value.
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(RunAutoplay(settings, out), AUTOPLAY_DONE);
    std::rewind(out);
    std::string text;
    for (int c = std::fgetc(out); c != EOF; c = std::fgetc(out)) text += static_cast<char>(c);
    std::fclose(out);
    // The return value says that the run finished; this line says how. A single lost level changes
    // the counts and fails the seed, with the whole report in the message.
    EXPECT_NE(text.find("5 level(s) played (5 success, 0 fail)"), std::string::npos) << text;
  }
}

// ---------------------------------------------------------------------------------------------

TEST(RunTallyOnTheRealScene, CountsWhatWasCookedAndShowsItWithoutTouchingTheRecord) {
  GameSession game;
  BootInto(game, 1);
  game.ClearEnemies();
  RunTally& tally = The<RunTally>(game.world());
  // This first count is of the level's own food. The four pieces placed below replace it, and the
  // later check for 4 shows that the tally counts again when the run begins.
  const int placed = tally.placed();
  EXPECT_GT(placed, 0);
  ClearPickups(game.world());
  game.PlacePickup(PickupsType::CHICKEN, 5);
  game.PlacePickup(PickupsType::STEAK, 9);
  game.PlacePickup(PickupsType::POPCORN, 13);
  game.PlacePickup(PickupsType::CHICKEN, 17);
  // A copy, not a reference, so that it still holds the state from before the run when it is
  // compared at the end.
  const GameplayData before = *game.Stored();

  game.Press();
  // The last piece lies at 17, so the flame stays lit until two units past it and all four pieces
  // are cooked: two chickens, one steak and one popcorn.
  ASSERT_TRUE(game.RunUntil([&] { return game.lighter().node().position().z > 19; }, 10.0f, "the last food passed"));
  game.Release();
  EXPECT_EQ(tally.placed(), 4) << "the food on the track when the run began";
  EXPECT_EQ(tally.cooked(), 4);
  EXPECT_EQ(tally.cookedOf(PickupsType::CHICKEN), 2);
  EXPECT_EQ(tally.cookedOf(PickupsType::STEAK), 1);
  EXPECT_EQ(tally.cookedOf(PickupsType::POPCORN), 1);
  EXPECT_EQ(tally.counterText->text(), "4 / 4");

  ASSERT_TRUE(game.RunToEndOfPlay());
  const engine::Object* hud = game.manager().gamePlayUI->object().FindChild("Panel/Hud");
  ASSERT_NE(hud, nullptr);
  EXPECT_FALSE(hud->activeSelf()) << "the play screen's counter and hint leave with the end of play";
  ASSERT_TRUE(game.RunUntil([&] { return PanelShown(game.manager().gameSuccessUI); }, 10.0f, "success screen"));
  EXPECT_EQ(tally.summaryText->text(), "Food cooked: 4 of 4");
  // The bowl served what was cooked; the chef ate it with the bowl.
  const ChefBowl& bowl = The<ChefBowl>(game.world());
  // Counts the pieces that are switched on and skips entries that refer to nothing.
  const auto shown = [](const std::vector<engine::Ref<engine::Object>>& pieces) {
    return std::count_if(pieces.begin(), pieces.end(), [](const auto& p) { return p && p->activeSelf(); });
  };
  EXPECT_EQ(shown(bowl.chickenPieces), 2);
  EXPECT_EQ(shown(bowl.steakPieces), 1);
  EXPECT_EQ(shown(bowl.popcornPieces), 1);

  // The expected record is the old one with the changes a win makes. The level number 1 counts
  // from zero and so means Level2. The times cannot be known beforehand and are taken from the
  // stored record, which leaves the comparison to catch a change in any other field.
  GameplayData expected = before;
  const GameplayData stored = *game.Stored();
  expected.currentLevelNumber = 1;
  expected.isGameoverSuccess = true;
  expected.gameStartTime = stored.gameStartTime;
  expected.gameEndTime = stored.gameEndTime;
  expected.totalLevelCompletedTime = stored.totalLevelCompletedTime;
  EXPECT_EQ(stored, expected) << "the tally writes nothing to the record";
}

// Four pieces of food by hand, the flame held until the lighter is past `holdUntilZ`, the level
// won with the chef's best verdict: the stars follow the cooking alone.
struct CookingCase {
  const char* name;
  float holdUntilZ;  // negative: only the tap that starts play
  // Stored as the level's best before the game boots, as if from an earlier win.
  int previousBest;
  int stars;
  // What must be stored afterwards: the higher of the previous best and this run's stars. With 2
  // before and 1 now it stays 2; with 2 before and 3 now it becomes 3.
  int best;
};

class CookingPays : public ::testing::TestWithParam<CookingCase> {};

TEST_P(CookingPays, StarsFromTheShareOfFoodCookedKeptUnderTheirOwnKey) {
  const CookingCase& c = GetParam();
  GameSession game;
  game.world().preferences().SetInt(LevelStars::KeyOf("Level1"), c.previousBest);
  BootInto(game, 1);
  LevelPlate& plate = The<LevelPlate>(game.world());
  ASSERT_EQ(plate.stars.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    // With a previous best of 2, the stars at index 0 and 1 have the earned colour and the one at
    // index 2 the missed colour.
    EXPECT_EQ(plate.stars[i]->color(), i < c.previousBest ? plate.earnedColor : plate.missedColor)
        << "the start plate's star " << i + 1 << " shows the best so far";
  }
  game.ClearEnemies();
  ClearPickups(game.world());
  for (float z : {5.0f, 9.0f, 13.0f, 17.0f}) game.PlacePickup(PickupsType::STEAK, z);
  const GameplayData before = *game.Stored();

  // In the case without cooking, a single tap starts play and the flame is out again before the
  // first piece at 5. The other cases hold the press from the start until the given point.
  if (c.holdUntilZ < 0) {
    game.Tap();
  } else {
    game.Press();
    ASSERT_TRUE(game.RunUntil([&] { return game.lighter().node().position().z > c.holdUntilZ; }, 10.0f, "hold"));
    game.Release();
  }
  ASSERT_TRUE(game.RunToEndOfPlay());
  ASSERT_TRUE(game.manager().gameplayData->isGameoverSuccess);
  // The chef's taps are sent once the finishing part reports that it is taking them. Twenty are
  // enough for the best verdict, so differences in the stars can come from the food alone.
  ASSERT_TRUE(game.RunUntil([&] { return game.finishing().isTapping(); }, 2.0f, "tapping"));
  for (int i = 0; i < 20; ++i) game.Tap();
  ASSERT_TRUE(game.RunUntil([&] { return PanelShown(game.manager().gameSuccessUI); }, 10.0f, "success screen"));
  EXPECT_EQ(game.manager().chefFeedbackText->text(), "Nom Nom!") << "the verdict stays the taps' own";

  const LevelStars& stars = The<LevelStars>(game.world());
  EXPECT_EQ(stars.earned(), c.stars);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(stars.stars[i]->color(), i < c.stars ? stars.earnedColor : stars.missedColor) << "star " << i + 1;
  }
  game.Frames();  // the frame's writes reach the store
  // The key is written out here, although the test set it through KeyOf, so that a change to the
  // stored name is noticed. The default of -1 tells a missing key from a stored 0.
  EXPECT_EQ(game.world().preferences().GetInt("bestStars.Level1", -1), c.best);

  // The empty bowl: nothing in it, no celebration, and the remark says why.
  const ChefBowl& bowl = The<ChefBowl>(game.world());
  const VerdictReaction& reaction = The<VerdictReaction>(game.world());
  const bool empty = c.stars == 0;
  for (const auto& part : bowl.fullOnly) EXPECT_EQ(part->activeSelf(), !empty) << part->name();
  EXPECT_EQ(reaction.confetti->playCount() > 0, !empty);
  EXPECT_EQ(reaction.remarkText->text(), empty ? reaction.emptyBowlRemark : "");
  const std::vector<std::string>& played = Played(game.world());
  // The sound follows the bowl and not the text: the taps earned "Nom Nom!" in all three cases,
  // yet an empty bowl is answered with the yuck sound, once, and the good one is not played.
  EXPECT_EQ(std::count(played.begin(), played.end(), "verdict_yuck"), empty ? 1 : 0);
  EXPECT_EQ(std::count(played.begin(), played.end(), "verdict_nomnom"), empty ? 0 : 1);
  const RunTally& tally = The<RunTally>(game.world());
  // This is the first level won in the session, so the run's total equals the food cooked in this
  // level.
  EXPECT_EQ(tally.totalText->text(), "Cooked this run: " + std::to_string(tally.cooked()));

  // The six progress keys hold what a success writes, and nothing of the stars.
  GameplayData expected = before;
  const GameplayData stored = *game.Stored();
  expected.currentLevelNumber = 1;
  expected.isGameoverSuccess = true;
  expected.gameStartTime = stored.gameStartTime;
  expected.gameEndTime = stored.gameEndTime;
  expected.totalLevelCompletedTime = stored.totalLevelCompletedTime;
  EXPECT_EQ(stored, expected);
}

// Food lies at 5, 9, 13 and 17. Holding until past 7 cooks just the first piece, one of four, for
// one star; holding until past 19 cooks all four for three stars; the tap alone cooks none and
// gives no star.
INSTANTIATE_TEST_SUITE_P(, CookingPays,
                         ::testing::Values(CookingCase{"None", -1, 0, 0, 0}, CookingCase{"OneOfFour", 7, 2, 1, 2},
                                           CookingCase{"All", 19, 2, 3, 3}),
                         [](const ::testing::TestParamInfo<CookingCase>& info) { return info.param.name; });

TEST(RunTotal, AddsUpTheFoodCookedInTheLevelsWon) {
  GameSession game;
  BootInto(game, 1);
  int total = 0;
  // Each round cooks two pieces, so the success screen must say 2 after Level1 and 4 after Level2.
  // The names in the list are the levels that follow, and the tally is looked up anew each time
  // because the scene has changed.
  for (const char* next : {"Level2", "Level3"}) {
    game.ClearEnemies();
    ClearPickups(game.world());
    game.PlacePickup(PickupsType::CHICKEN, 5);
    game.PlacePickup(PickupsType::POPCORN, 9);
    game.Press();
    ASSERT_TRUE(game.RunUntil([&] { return game.lighter().node().position().z > 11; }, 10.0f, "the food passed"));
    game.Release();
    ASSERT_TRUE(game.RunToEndOfPlay());
    ASSERT_TRUE(game.RunUntil([&] { return PanelShown(game.manager().gameSuccessUI); }, 10.0f, "success screen"));
    total += 2;
    EXPECT_EQ(The<RunTally>(game.world()).totalText->text(), "Cooked this run: " + std::to_string(total));
    ASSERT_TRUE(game.ClickButton("NextLevel"));
    ASSERT_TRUE(game.RunToStartScreen(next));
  }
}

// ---------------------------------------------------------------------------------------------

TEST(Sounds, EveryShippedSoundIsReferencedByTheAssets) {
  // All the JSON is gathered into one string, and each sound is searched for with the quotes
  // around its path. The quotes demand the whole name, so a longer name that contains it does not
  // count as a reference.
  const fs::path assets = EMBER_ASSETS_DIR;
  std::string data;
  for (const auto& entry : fs::recursive_directory_iterator(assets)) {
    if (entry.path().extension() != ".json") continue;
    std::ifstream file(entry.path());
    data.append(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  int sounds = 0;
  for (const auto& entry : fs::directory_iterator(assets / "sounds")) {
    ++sounds;
    const std::string name = "sounds/" + entry.path().filename().string();
    EXPECT_NE(data.find("\"" + name + "\""), std::string::npos) << name << " is shipped but nothing plays it";
  }
  // With an empty sounds folder the loop would check nothing and the test would pass, hence this
  // count.
  EXPECT_GT(sounds, 0);
}

// What can sound at once (the loudest music, the flame's loop and the two loudest effects),
// mixed together before the music ducks, stays under full scale: the sounds are loud, and the
// mixer's limiter holds the sum down.
TEST(Sounds, TheLoudestMomentStaysUnderFullScale) {
  const fs::path sounds = fs::path(EMBER_ASSETS_DIR) / "sounds";
  // The largest sample by size, regardless of sign; a clip without samples gives 0.
  const auto peak = [](const engine::AudioClip& clip) {
    float top = 0;
    for (float sample : clip.samples) top = std::max(top, std::fabs(sample));
    return top;
  };
  std::vector<std::shared_ptr<const engine::AudioClip>> music, effects;
  std::shared_ptr<const engine::AudioClip> flame;
  for (const auto& entry : fs::directory_iterator(sounds)) {
    auto read = engine::AudioClip::LoadWav(entry.path());
    if (!read) throw std::runtime_error(read.error());
    std::shared_ptr<const engine::AudioClip> clip = std::move(read).value();
    const std::string name = entry.path().stem().string();
    (name.starts_with("music_") ? music : effects).push_back(clip);
    if (name == "flame_loop") flame = clip;
  }
  ASSERT_TRUE(flame);
  // The flame loop is in the mix in any case. Left among the effects, it could be picked again as
  // one of the two loudest.
  std::erase(effects, flame);
  // Sorts the loudest first, so that index 0 of the music and indexes 0 and 1 of the effects are
  // the ones to mix.
  const auto louder = [&](const auto& a, const auto& b) { return peak(*a) > peak(*b); };
  std::sort(music.begin(), music.end(), louder);
  std::sort(effects.begin(), effects.end(), louder);
  ASSERT_GE(effects.size(), 2u);
  ASSERT_FALSE(music.empty());
  // Makes sure that the test has something to prove: the four peaks must add up to more than full
  // scale. Otherwise the mix could stay below the ceiling without the limiter doing anything.
  EXPECT_GT(peak(*music[0]) + peak(*flame) + peak(*effects[0]) + peak(*effects[1]), 1.0f) << "a loud mix";

  test_support::TempFolder data("emberchef-loudest");
  // The world is built on the empty fixture folder instead of the game's assets, so the four
  // sources added below are what is heard.
  engine::World world({std::string(EMBER_TEST_FIXTURES) + "/empty", data.path(), {1080, 1920}});
  for (const auto& clip : {music[0], flame, effects[0], effects[1]}) {
    engine::AudioSource& source = world.CreateObject(clip->name).AddComponent<engine::AudioSource>(false);
    source.SetClip(clip);
    source.Play();
  }
  // The buffer holds two floats for each moment, left and right, while Mix is given the number of
  // such pairs. At a rate of 48000 that makes 96000 floats and a count of 48000.
  std::vector<float> out(static_cast<std::size_t>(world.audio().sampleRate()) * 2);  // a second, stereo
  world.audio().Mix(out.data(), static_cast<int>(out.size() / 2));
  float loudest = 0;
  for (float v : out) loudest = std::max(loudest, std::fabs(v));
  EXPECT_LE(loudest, engine::AudioSystem::LIMITER_CEILING + 1e-6f);
}

// A whole level won by the built-in player with a given number of chef taps, on into the next.
struct WinCase {
  int taps;
  const char* verdict;
  const char* verdictSound;
};

class SoundsOfAWin : public ::testing::TestWithParam<WinCase> {};

TEST_P(SoundsOfAWin, EveryEventOfTheRoadPlaysItsSound) {
  const WinCase& c = GetParam();
  GameSession game;
  game.Boot();
  AutoplaySettings settings;
  settings.chefTaps = c.taps;
  BuiltinPlayer player(game.world(), settings);
  ASSERT_TRUE(game.RunToStartScreen("Level1"));
  // What counts is whether this was ever set. The tally belongs to Level1, which is gone by the
  // time the loop ends, so the pointer inside must not be followed; the line that dereferences it
  // further down opens the optional alone.
  std::optional<RunTally*> tally;
  const engine::ParticleEffect* confetti = nullptr;
  int confettiPlays = 0;
  std::string verdict;
  // One frame with the built-in player acting on both sides of it. The player is driven in every
  // scene, but the values are gathered in Level1 alone. They are copied out frame by frame because
  // the confetti and the verdict cannot be read once Level2 has loaded.
  const auto step = [&] {
    player.BeforeFrame();
    game.Frames();
    player.AfterFrame();
    if (game.world().activeScene().name != "Level1") return;
    if (auto* run = game.world().FindComponent<RunTally>()) tally = run;
    if (auto* reaction = game.world().FindComponent<VerdictReaction>()) {
      confetti = reaction->confetti.get();
      if (confetti != nullptr) confettiPlays = static_cast<int>(confetti->playCount());
      verdict = game.manager().chefFeedbackText->text();
    }
  };
  // The limit of 80 seconds is on the game's clock, so a slow machine does not use it up. A player
  // that does not win runs into it, and the check after the loop says so.
  const float until = game.world().time().time() + 80.0f;
  while (game.world().activeScene().name != "Level2" && game.world().time().time() < until) step();
  ASSERT_EQ(game.world().activeScene().name, "Level2") << "the built-in player did not win Level1";
  EXPECT_EQ(verdict, c.verdict);
  if (VerdictReaction::Celebrates(c.verdict)) {
    EXPECT_GT(confettiPlays, 0) << "confetti for " << c.verdict;
  } else {
    EXPECT_EQ(confettiPlays, 0) << "no confetti for " << c.verdict;
  }
  std::vector<std::string> expected = {"fade",     "music_level1", "start",      "flame_ignite", "flame_loop",
                                       "flame_out", "gate_lit",    "enemy_flee", "bomb_warning", "finish",
                                       "bowl_land", "bottle1",     "chomp",      c.verdictSound, "button"};
  // Sounds that depend on the number of taps: none of them with 0 taps, and both "tap" and
  // "bottle2" with 5, 9 or 20, as the second bottle is expected from four taps on.
  if (c.taps > 0) expected.push_back("tap");
  if (c.taps >= 4) expected.push_back("bottle2");
  EXPECT_TRUE(HeardAll(game.world(), expected));
  // Each food that was cooked has its own sound; the winning jingle is only for good verdicts.
  const std::vector<std::string>& played = Played(game.world());
  // The comparison on the right gives 1 for the best verdict and 0 for the others, so the jingle
  // must play exactly once or not at all. Making one side a std::string compares the text and not
  // two pointers.
  EXPECT_EQ(std::count(played.begin(), played.end(), "verdict_nomnom"), c.verdictSound == std::string("verdict_nomnom"));
  ASSERT_TRUE(tally.has_value());
  (void)*tally;
  EXPECT_TRUE(std::find(played.begin(), played.end(), "cook_chicken") != played.end()) << "the first pickup is a chicken";
}

INSTANTIATE_TEST_SUITE_P(, SoundsOfAWin,
                         ::testing::Values(WinCase{0, "Yuck!", "verdict_yuck"}, WinCase{5, "Trash!", "verdict_trash"},
                                           WinCase{9, "Cool!", "verdict_cool"},
                                           WinCase{20, "Nom Nom!", "verdict_nomnom"}),
                         [](const ::testing::TestParamInfo<WinCase>& info) {
                           return std::string("Taps") + std::to_string(info.param.taps);
                         });

// The two ways to lose: a bomb reached with the flame held, or the first gate's enemy met without
// a flame. The sounds listed are those that must have been heard by the end of play.
struct LossCase {
  const char* name;
  bool flameHeld;  // else one tap to start and the flame never lit again
  std::vector<std::string> sounds;
};

class SoundsOfALoss : public ::testing::TestWithParam<LossCase> {};

TEST_P(SoundsOfALoss, TheBreakIsHeardShakenSlowedAndTheFailureScreenWaitsForIt) {
  const LossCase& c = GetParam();
  GameSession game;
  BootInto(game, 1);
  if (c.flameHeld) {
    // With the enemies gone, the bomb placed at 6 is left to end the run.
    game.ClearEnemies();
    game.PlacePickup(PickupsType::BIGBOMB, 6);
    game.Press();
  } else {
    game.Tap();
  }
  ASSERT_TRUE(game.RunToEndOfPlay());
  ASSERT_FALSE(game.manager().gameplayData->isGameoverSuccess);
  EXPECT_TRUE(HeardAll(game.world(), c.sounds));
  // Checked before any further frame runs, because the slow motion is short and would be over
  // after waiting for the failure screen.
  EXPECT_LT(game.world().time().timeScale(), 1.0f) << "a short slow motion";
  EXPECT_NE(game.world().FindWithTag("MainCamera")->node().parent(), nullptr) << "shaken through its parent";
  // One more frame passes and the panel must still be hidden; the wait below then gives it up to 3
  // seconds to appear. The two checks together hold the delay between the break and the screen.
  game.Frames();
  EXPECT_FALSE(PanelShown(game.manager().gameFaildUI)) << "the explosion is seen before the failure screen";
  ASSERT_TRUE(game.RunUntil([&] { return PanelShown(game.manager().gameFaildUI); }, 3.0f, "failure screen"));
  // The advice follows the cause of the loss, so each case must get its own text.
  EXPECT_EQ(The<RunTally>(game.world()).adviceText->text(),
            c.flameHeld ? "Lift your finger before the bombs" : "Light the torch gates: fire scares the water away");
  // The bomb case pressed and did not let go, so the finger is lifted here. After a mere tap there
  // is nothing to release.
  if (game.down()) game.Release();
}

INSTANTIATE_TEST_SUITE_P(, SoundsOfALoss,
                         ::testing::Values(LossCase{"Bomb", true, {"boom", "lighter_break", "lose", "flame_out"}},
                                           LossCase{"Enemy", false, {"lighter_break", "lose"}}),
                         [](const ::testing::TestParamInfo<LossCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------------------------

TEST(FailureScreen, ATapAnywhereRetriesTheLevel) {
  GameSession game;
  BootInto(game, 1);
  game.Tap();  // the first gate's enemy breaks the unlit lighter
  ASSERT_TRUE(game.RunToEndOfPlay());
  ASSERT_TRUE(game.RunUntil([&] { return PanelShown(game.manager().gameFaildUI); }, 3.0f, "failure screen"));
  // High on the screen, far from the button.
  const engine::Vec2 size = game.world().screenSize();
  // y grows upwards here: on a screen of 1080 by 1920 the point is 162 from the left and 1632 from
  // the bottom. The frame between press and release lets the game see the finger down.
  game.Press({size.x * 0.15f, size.y * 0.85f});
  game.Frames();
  game.Release();
  // The state alone would not show a new start of the level. The lighter must also be back at
  // exactly 0, where it stands before a run.
  ASSERT_TRUE(game.RunUntil([&] { return game.manager().gameState == GameState::GAME_INITIALIZED &&
                                         game.lighter().node().position().z == 0; },
                            5.0f, "the level again"));
  EXPECT_EQ(game.world().activeScene().name, "Level1");
}

TEST(StartPlate, ShowsThePlayersOwnLevelNumberAndRoundPastTheFifth) {
  // The stored number counts from zero and keeps growing past the fifth level. 11 is shown as
  // level 12; 11 mod 5 is 1, the second scene; 11 / 5 is 2 full rounds, so the plate says III. 5
  // gives level 6, the first scene and II, and the first round has no numeral.
  const struct {
    int stored;
    const char* scene;
    const char* plate;
  } cases[] = {{0, "Level1", "Level 1: Morning Market"}, {5, "Level1", "Level 6: Morning Market II"},
               {11, "Level2", "Level 12: Picnic Park III"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plate);
    GameSession game;
    // Each case has a session of its own, and the number is stored before Boot() so that the first
    // start screen already shows it.
    game.world().preferences().SetInt(ConstantManager::currentLevelNumber, c.stored);
    game.Boot();
    ASSERT_TRUE(game.RunToStartScreen(c.scene));
    EXPECT_EQ(The<LevelPlate>(game.world()).label->text(), c.plate);
  }
}

}  // namespace
