#pragma once

#include <string_view>

#include "engine/component.h"
#include "engine/ref.h"
#include "engine/type_registry.h"
#include "engine/ui/ui_label.h"

namespace engine {
class World;
}

// A red line across the top of the screen while the preferences store holds progress it could
// not write (or has no file at all), so that a player never leaves believing a level is saved
// when it is not; it goes again once a later commit succeeds. The log says why.
class UnsavedProgressNotice : public engine::Component {
 public:
  // Two lines: one would run off a portrait screen.
  static constexpr std::string_view TEXT = "Progress NOT saved: the save file\ncannot be written (see the log)";
  static constexpr float MINIMUM_HEIGHT = 1280;

  static void Describe(engine::TypeBuilder<UnsavedProgressNotice>&) {}

  // Adds the notice, on its own canvas above every other and kept across scene loads.
  static UnsavedProgressNotice& AddTo(engine::World& world);

  bool shown() const { return shown_; }

 protected:
  void OnFrame() override;

 private:
  engine::Ref<engine::Object> line_;
  bool shown_ = false;
};
