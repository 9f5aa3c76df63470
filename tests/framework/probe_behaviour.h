#pragma once

#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/object.h"
#include "engine/world.h"
#include "framework/mox_behaviour.h"
#include "framework/mox_manager.h"

namespace spine_testing {

// A behaviour that writes every hook it receives as "<label>.<hook>" into a shared list; step
// hooks also note the manager's state at that moment ("a.OnGameStart@NONE").
class ProbeBehaviour : public MoxBehaviour {
 public:
  std::vector<std::string>* calls = nullptr;
  std::string label = "probe";
  bool wantsInput = false;
  int distributions = 0;
  engine::Vec3 lastPoint{};
  engine::Vec3 lastDrag{};

  void OnTapStart(engine::Vec3 p) override { Point("OnTapStart", p); }
  void OnTapAndHold(engine::Vec3 p) override { Point("OnTapAndHold", p); }
  void OnTapEnd(engine::Vec3 p) override { Point("OnTapEnd", p); }
  void OnDrag(engine::Vec3 d) override {
    lastDrag = d;
    Add("OnDrag");
  }
  void OnSwipUp() override { Add("OnSwipUp"); }
  void OnSwipDown() override { Add("OnSwipDown"); }
  void OnSwipLeft() override { Add("OnSwipLeft"); }
  void OnSwipRight() override { Add("OnSwipRight"); }
  void OnSelfDistributionAction(MoxManager& manager) override {
    MoxBehaviour::OnSelfDistributionAction(manager);
    ++distributions;
    Add("OnSelfDistributionAction");
  }
  void OnChangeGameState(GameState state) override {
    MoxBehaviour::OnChangeGameState(state);
    Add("OnChangeGameState(" + ToString(state) + ")");
  }
  void OnNone() override { Step("OnNone"); }
  void OnGameDataLoad() override { Step("OnGameDataLoad"); }
  void OnGameInitializing() override { Step("OnGameInitializing"); }
  void OnGameStart() override { Step("OnGameStart"); }
  void OnGameOver() override { Step("OnGameOver"); }
  void OnCompleteTask() override { Add("OnCompleteTask"); }
  void OnIncompleteTask() override { Add("OnIncompleteTask"); }

 protected:
  void OnCreate() override {
    MoxBehaviour::OnCreate();
    if (wantsInput) Registar_For_Input_Callback();
  }

 private:
  void Add(const std::string& what) {
    if (calls != nullptr) calls->push_back(label + "." + what);
  }
  void Point(const char* hook, engine::Vec3 p) {
    lastPoint = p;
    Add(hook);
  }
  void Step(const char* hook) {
    MoxManager* manager = gameManager.get();
    Add(std::string(hook) + "@" + (manager ? ToString(manager->gameState) : std::string("no manager")));
  }
};

// Adds a probe to an object that may not be in the world yet (a batch), or is.
inline ProbeBehaviour& AddProbe(engine::Object& object, std::vector<std::string>& calls, std::string label,
                                bool wantsInput = false) {
  auto probe = std::make_unique<ProbeBehaviour>();
  probe->calls = &calls;
  probe->label = std::move(label);
  probe->wantsInput = wantsInput;
  ProbeBehaviour& result = *probe;
  object.AttachUncreated(std::move(probe));
  return result;
}

// Makes an object with a probe that is created and enabled with its settings in place.
inline ProbeBehaviour& SpawnProbe(engine::World& world, std::vector<std::string>& calls, std::string label,
                                  bool wantsInput = false) {
  engine::Object& object = world.CreateObject(label);
  object.SetActive(false);
  ProbeBehaviour& probe = object.AddComponent<ProbeBehaviour>();
  probe.calls = &calls;
  probe.label = std::move(label);
  probe.wantsInput = wantsInput;
  object.SetActive(true);
  return probe;
}

}  // namespace spine_testing
