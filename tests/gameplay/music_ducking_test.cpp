/*
 * Plays real audio sources in a world and checks the music's volume as they start and stop. A
 * looping source leaves the music alone, while a one-shot lowers it until it ends.
 */
#include "gameplay/music_ducking.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_source.h"
#include "engine/world.h"
#include "support/temp_folder.h"

namespace {

std::shared_ptr<const engine::AudioClip> Tone(float seconds) {
  return engine::AudioClip::Synthesize("tone", 22050, std::vector<float>(static_cast<std::size_t>(seconds * 22050), 0.1f));
}

TEST(MusicDuckingInAWorld, TheMusicStaysUpUnderTheFlamesLoopAndDucksUnderAnEffect) {
  // Declared before the world that uses its path, so the folder is removed only after the world is
  // gone.
  test_support::TempFolder data("emberchef-ducking");
  engine::World world({std::string(EMBER_TEST_FIXTURES) + "/empty", data.path(), {1080, 1920}});
  const auto speaker = [&](float seconds, bool loop) -> engine::AudioSource& {
    engine::AudioSource& source = world.CreateObject("speaker").AddComponent<engine::AudioSource>(false);
    source.SetClip(Tone(seconds));
    source.SetLoop(loop);
    return source;
  };
  engine::AudioSource& music = speaker(4, true);
  engine::AudioSource& flame = speaker(1, true);
  engine::AudioSource& effect = speaker(0.3f, false);
  world.CreateObject("mixer").AddComponent<MusicDucking>().music = &music;
  music.Play();
  flame.Play();
  for (int i = 0; i < 30; ++i) world.Frame(0.02f);
  EXPECT_FLOAT_EQ(music.volume(), 1.0f) << "the flame's loop burns on: the music stays up";

  effect.Play();
  // Ten frames are 0.2 seconds, so the 0.3-second effect is still sounding. The 30 frames after
  // that reach 0.8 seconds, leaving half a second for the volume to recover.
  for (int i = 0; i < 10; ++i) world.Frame(0.02f);
  EXPECT_FLOAT_EQ(music.volume(), 0.4f) << "ducked under the one-shot";
  for (int i = 0; i < 30; ++i) world.Frame(0.02f);
  EXPECT_FALSE(effect.isPlaying());
  EXPECT_FLOAT_EQ(music.volume(), 1.0f) << "back up once it has ended";
}

}  // namespace
