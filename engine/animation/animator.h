#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/animation/animator_controller.h"
#include "engine/component.h"
#include "engine/ref.h"

namespace engine {

class ColorTarget;
class Object;
struct MethodInfo;
template <class T>
class TypeBuilder;

// Plays an AnimatorController on its object: holds the parameter values, the current state and
// its time. Advanced by the world's animation pass while enabled on an active object.
//
// Disabling it (or its object) forgets where it was: when enabled again it starts over in the
// default state with every parameter at its default. Track targets and event receivers are
// looked up on the first advance after that and kept.
class Animator : public Component {
 public:
  static void Describe(TypeBuilder<Animator>& type);

  void SetController(std::shared_ptr<const AnimatorController> controller);
  const std::shared_ptr<const AnimatorController>& controller() const { return controller_; }

  bool HasParameter(std::string_view name) const;
  // The index of a parameter for the id overloads below, which skip the name lookup; -1 when
  // the controller has none of that name. Valid until the controller changes.
  int ParameterId(std::string_view name) const;

  // An unknown name or a parameter of another type logs a warning (once per name) naming the
  // parameter and the controller, and changes nothing; getters then return false or 0.
  void SetBool(std::string_view name, bool value);
  void SetBool(int id, bool value);
  bool GetBool(std::string_view name) const;
  bool GetBool(int id) const;
  // A set trigger stays set until a transition that tests it fires (and consumes it).
  void SetTrigger(std::string_view name);
  void SetTrigger(int id);
  void ResetTrigger(std::string_view name);
  void ResetTrigger(int id);
  void SetInteger(std::string_view name, int value);
  void SetInteger(int id, int value);
  int GetInteger(std::string_view name) const;
  int GetInteger(int id) const;
  void SetFloat(std::string_view name, float value);
  void SetFloat(int id, float value);
  float GetFloat(std::string_view name) const;
  float GetFloat(int id) const;

  // Empty without a controller.
  const std::string& currentStateName() const;
  // 0 at the state's start, 1 at the end of its clip's first pass; keeps growing after that
  // (a looping clip starts its next pass at each whole number).
  float normalizedTime() const;

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class AnimationSystem;

  struct ParameterValue {
    bool flag = false;  // bools and triggers
    int integer = 0;
    float real = 0;
  };
  struct TrackBinding {
    Ref<Object> target;
    Ref<Component> colorOwner;
    ColorTarget* color = nullptr;  // the colorOwner, as a colour target
  };
  struct EventBinding {
    Ref<Component> receiver;
    const MethodInfo* method = nullptr;
  };

  // The animation pass: transitions (consuming triggers), time, tracks, events.
  void Advance(float deltaSeconds);
  // Starts the controller over: default state, default parameter values.
  void Restart();
  // Picks up a controller set through the field table since the last restart.
  void SyncController();
  void BindTargets();
  void EnterState(int state);
  bool Holds(const AnimatorTransition& transition) const;
  bool ConditionsHold(const AnimatorTransition& transition) const;
  // A state without a clip whose transitions all wait for a parameter change has nothing to
  // do each pass but count its time: it rests until a parameter or the controller changes.
  bool Idle(const AnimatorState& state) const;
  void WakeUp();
  void ApplyTracks(const AnimationClip& clip, float clipTime);
  void FireEvents(const AnimationClip& clip, bool loop, double from, double to, bool includeStart);

  // Resolves a name for an operation on one parameter type; -1 (with a warning) when it fails.
  int Resolve(std::string_view name, AnimatorParameterType type, const char* operation) const;
  int Check(int id, AnimatorParameterType type, const char* operation) const;
  void WarnBadParameter(std::string_view parameter, AnimatorParameterType type, const char* operation) const;
  void WarnOnce(std::string_view key, const std::string& message) const;

  std::shared_ptr<const AnimatorController> controller_;
  std::shared_ptr<const AnimatorController> playing_;  // what values_ and state_ belong to
  std::vector<ParameterValue> values_;
  std::vector<TrackBinding> trackBindings_;
  std::vector<EventBinding> eventBindings_;
  int state_ = -1;
  double time_ = 0;  // normalized; double so long loops keep their precision
  bool entered_ = false;  // the state was entered since the last advance
  bool targetsBound_ = false;
  const AnimatorController* warnedTargetsFor_ = nullptr;
  std::uint32_t serial_ = 0;  // changes whenever the state or the controller does
  int systemSlot_ = -1;
  double restingSince_ = 0;  // the animation system's elapsed time when it came to rest
  mutable std::vector<std::string> warnedNames_;
};

}  // namespace engine
