// A small component for the headless demo: turns and moves its object, and a second later
// reports where the object it watches is and, if it has a template, copies it once.
#include <cstdio>

#include "app/app_types.h"
#include "engine/log.h"
#include "engine/routine.h"
#include "engine/scene_file.h"
#include "engine/type_registry.h"
#include "engine/world.h"

namespace emberchef {

// Two paths run side by side: OnFrame moves the object each frame, while the routine begun in
// OnStart reports on it and handles the copy.
class DemoSpinner : public engine::Component {
 public:
  std::string label;
  float degreesPerSecond = 0;
  engine::Vec3 velocity;
  float reportAfterSeconds = 1;
  engine::Ref<engine::Object> watch;
  std::shared_ptr<const engine::Template> spawn;

  static void Describe(engine::TypeBuilder<DemoSpinner>& t) {
    t.Field<&DemoSpinner::label>("label")
        .Field<&DemoSpinner::degreesPerSecond>("degreesPerSecond")
        .Field<&DemoSpinner::velocity>("velocity")
        .Field<&DemoSpinner::reportAfterSeconds>("reportAfterSeconds")
        .Field<&DemoSpinner::watch>("watch")
        .Field<&DemoSpinner::spawn>("spawn");
  }

 protected:
  void OnStart() override {
    Say("starts at " + Place(node().position()));
    StartRoutine(ReportLater());
  }

  void OnFrame() override {
    float dt = world().time().deltaTime();
    // The total angle is kept here and set whole, so the report can show more than a full turn. At
    // 90 degrees per second, a frame of 1/60 s adds 1.5 degrees.
    turned_ += degreesPerSecond * dt;
    node().SetLocalRotation(engine::Quat::Euler({0, turned_, 0}));
    // The velocity is added to the local position as it is, so the object's own turning does not
    // bend its path.
    node().SetLocalPosition(node().localPosition() + velocity * dt);
  }

  void OnDestroy() override { Say("is destroyed"); }

 private:
  // Spans many frames: with the default delay of 1 s, the copy is destroyed about 2.5 s after the
  // start.
  engine::Routine ReportLater() {
    co_await engine::Seconds{reportAfterSeconds};
    // Read after the wait, so this is where the watched object is by then, not where it began.
    std::string watched = watch ? "\"" + watch->name() + "\" is at " + Place(watch->node().position())
                                : "watches nothing";
    char turned[32];
    std::snprintf(turned, sizeof turned, "%.1f", turned_);
    Say("after " + engine::FieldText(reportAfterSeconds) + " s of game time: turned " + turned + " degrees; " +
        watched);
    if (!spawn) co_return;
    engine::Ref<engine::Object> copy(world().Instantiate(*spawn, &node()));
    Say(copy ? "copied template \"" + spawn->name() + "\" as \"" + copy->name() + "\"" : "could not copy its template");
    co_await engine::Seconds{1.5f};
    // Tested again because the world has run on for 1.5 s; a copy that could not be made ends here
    // too.
    if (copy) {
      Say("destroys \"" + copy->name() + "\"");
      copy->Destroy();
    }
  }

  static std::string Place(engine::Vec3 p) {
    char text[64];
    // Adding 0.0f turns a negative zero into a plain one, which would otherwise print as "-0.00".
    std::snprintf(text, sizeof text, "(%.2f, %.2f, %.2f)", p.x + 0.0f, p.y + 0.0f, p.z + 0.0f);
    return text;
  }

  void Say(const std::string& text) {
    std::printf("  [%5.2f s] %s (%s) %s\n", world().time().time(), label.c_str(), name().c_str(), text.c_str());
  }

  float turned_ = 0;
};

void RegisterDemoSpinner() { engine::TypeRegistry::Register<DemoSpinner>("DemoSpinner"); }

}  // namespace emberchef
