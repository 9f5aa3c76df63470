/*
 * Feeds window events to a WindowEvents object and checks what the World shows of them. Mouse
 * points and finger fractions are turned into pixels with y pointing up, and the mouse and the
 * fingers share one pointer. Pointer and pause changes show after the next World::Frame, while a
 * quit request is visible at once.
 */
#include "engine/platform/window_events.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/audio/audio_system.h"
#include "engine/world.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

class WindowEventsTest : public ::testing::Test {
 protected:
  // The process id keeps test processes that run side by side out of each other's data folder.
  WindowEventsTest() : data_(fs::temp_directory_path() / ("ember-window-events-" + std::to_string(::getpid()))) {
    WorldSettings settings;
    settings.assetsDir = EMBER_TEST_FIXTURES "/empty";
    settings.dataDir = data_;
    world_ = std::make_unique<World>(settings);
    events_ = std::make_unique<WindowEvents>(*world_);
    // A high-DPI window: 540 x 960 points, 1080 x 1920 pixels.
    events_->SetGeometry({540, 960}, {1080, 1920});
  }
  ~WindowEventsTest() override {
    // events_ was built on a reference to *world_, so it goes first; the data folder goes last,
    // once the world is gone.
    events_.reset();
    world_.reset();
    fs::remove_all(data_);
  }

  // Each call advances the world by one 60 Hz step. Reading world_->input() afterwards looks at
  // that same frame again without advancing it.
  const Input& Frame() {
    world_->Frame(1.0f / 60.0f);
    return world_->input();
  }

  fs::path data_;
  std::unique_ptr<World> world_;
  std::unique_ptr<WindowEvents> events_;
};

TEST_F(WindowEventsTest, MouseAndFingerBecomeThePointerInPixelsWithYUp) {
  events_->MouseButton(true, {10, 20});
  EXPECT_TRUE(Frame().wentDown());
  // Two pixels per point: (10, 20) becomes (20, 40) from the top, and with y up that is 1920 - 40
  // = 1880.
  EXPECT_EQ(world_->input().position(), (Vec2{20, 1920 - 40}));
  events_->MouseMove({270, 480});
  EXPECT_EQ(Frame().position(), (Vec2{540, 960}));
  events_->MouseButton(false, {270, 480});
  EXPECT_TRUE(Frame().wentUp());

  events_->FingerDown(7, {0.25f, 0.75f});
  EXPECT_TRUE(Frame().wentDown());
  // Fractions of the window: 0.25 * 1080 = 270, and 0.75 * 1920 = 1440 from the top is 480 from
  // the bottom.
  EXPECT_EQ(world_->input().position(), (Vec2{270, 480}));
  events_->FingerUp(7, {0.25f, 0.75f});
  EXPECT_TRUE(Frame().wentUp());
}

TEST_F(WindowEventsTest, WhicheverWentDownFirstOwnsThePointerUntilItLifts) {
  events_->FingerDown(1, {0.5f, 0.5f});
  events_->FingerDown(2, {0.9f, 0.9f});    // a second finger
  events_->MouseButton(true, {0, 0});      // and the mouse
  events_->FingerMove(2, {0.1f, 0.1f});
  events_->MouseMove({0, 0});
  EXPECT_TRUE(Frame().wentDown());
  EXPECT_EQ(world_->input().position(), (Vec2{540, 960}));
  events_->FingerUp(2, {0.1f, 0.1f});
  events_->MouseButton(false, {0, 0});
  EXPECT_TRUE(Frame().held()) << "only the first finger lifts the pointer";
  events_->FingerUp(1, {0.5f, 0.5f});
  EXPECT_TRUE(Frame().wentUp());
}

TEST_F(WindowEventsTest, FocusAndMinimisePauseTheGameAndItsSoundUntilBothAreBack) {
  events_->FocusChanged(false);
  EXPECT_FALSE(world_->applicationPaused()) << "delivered at the next frame's start";
  Frame();
  EXPECT_TRUE(world_->applicationPaused());
  EXPECT_TRUE(world_->audio().paused());
  events_->MinimizedChanged(true);
  events_->FocusChanged(true);
  Frame();
  EXPECT_TRUE(world_->applicationPaused()) << "still minimised";
  events_->MinimizedChanged(false);
  Frame();
  EXPECT_FALSE(world_->applicationPaused());
  EXPECT_FALSE(world_->audio().paused());
}

TEST_F(WindowEventsTest, APointerHeldWhenTheWindowGoesAwayIsReleasedAndQuitEndsTheGame) {
  events_->MouseButton(true, {100, 100});
  EXPECT_TRUE(Frame().held());
  // Losing focus has to end the press, since the button may come up while another window receives
  // the events.
  events_->FocusChanged(false);
  EXPECT_TRUE(Frame().wentUp());
  EXPECT_FALSE(world_->quitRequested());
  events_->QuitRequested();
  EXPECT_TRUE(world_->quitRequested());
}

}  // namespace
}  // namespace engine
