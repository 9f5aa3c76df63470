#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/animation/animation_curve.h"
#include "engine/result.h"

namespace engine {

class AssetCache;
class JsonDocument;

enum class AnimatorParameterType { Bool, Trigger, Int, Float };

struct AnimatorParameter {
  std::string name;
  AnimatorParameterType type = AnimatorParameterType::Bool;
  bool defaultBool = false;
  int defaultInt = 0;
  float defaultFloat = 0;
};

enum class ConditionTest { Equals, NotEquals, Greater, Less, TriggerSet };

// One test of a parameter. Bools use Equals with `boolValue`; ints and floats compare with
// `intValue` or `floatValue` by their parameter's type.
struct AnimatorCondition {
  int parameter = -1;
  ConditionTest test = ConditionTest::TriggerSet;
  bool boolValue = false;
  int intValue = 0;
  float floatValue = 0;
};

// Switches state at once when every condition holds (and, with an exit time, once the state's
// normalized time has reached it); the new state's clip starts at 0.
struct AnimatorTransition {
  int target = -1;
  std::vector<AnimatorCondition> conditions;
  bool hasExitTime = false;
  float exitTime = 1;
  // For transitions from any state: whether it may fire while its target is already playing.
  bool canTransitionToSelf = false;
};

enum class TrackProperty { Position, Scale, Rotation, Active, Color, Alpha };

// Animates one property of one object below the animator ("" is the animator's own object).
// Position, scale and rotation (Euler degrees) are local; `axis` 0-2 animates one component
// of them, -1 all three. There is one curve per animated component (1, 3 or, for colour, 4).
struct AnimationTrack {
  std::string path;
  TrackProperty property = TrackProperty::Position;
  int axis = -1;
  std::vector<AnimationCurve> curves;
};

struct AnimationEvent {
  float normalizedTime = 0;  // 0-1 within the clip
  std::string method;        // published by a component of the animator's object
};

struct AnimationClip {
  std::string name;
  float length = 0;  // seconds; 0 plays as if it lasted one second
  std::vector<AnimationTrack> tracks;
  std::vector<AnimationEvent> events;  // sorted by time
  // Where this clip's tracks and events start in the controller-wide numbering, so an
  // animator keeps its resolved targets in two flat lists.
  int firstTrack = 0;
  int firstEvent = 0;
};

struct AnimatorState {
  std::string name;
  int clip = -1;  // index into clips(); -1: a state without animation
  float speed = 1;
  bool loop = false;
  std::vector<AnimatorTransition> transitions;
};

// A state machine over parameters, shared by every animator that plays it. Names are resolved
// to indices when it is read; docs/animation.md describes the file.
class AnimatorController {
 public:
  // Reads <assets>/animators/NAME.json. Errors name the file, the JSON path and the problem.
  static Result<std::shared_ptr<const AnimatorController>> LoadAsset(AssetCache& assets, std::string_view name);
  // Reads a controller from JSON text; errors start with `label`.
  static Result<std::shared_ptr<const AnimatorController>> Parse(std::string_view jsonText, std::string name,
                                                                 std::string_view label);
  static Result<std::shared_ptr<const AnimatorController>> Read(const JsonDocument& document, std::string name);

  const std::string& name() const { return name_; }
  const std::vector<AnimatorParameter>& parameters() const { return parameters_; }
  const std::vector<AnimatorState>& states() const { return states_; }
  const std::vector<AnimationClip>& clips() const { return clips_; }
  const std::vector<AnimatorTransition>& anyStateTransitions() const { return anyStateTransitions_; }
  int defaultState() const { return defaultState_; }
  int trackCount() const { return trackCount_; }
  int eventCount() const { return eventCount_; }

  // -1 when there is none of that name.
  int FindParameter(std::string_view name) const;
  int FindState(std::string_view name) const;
  // "A, B, C" for messages.
  std::string ParameterNames() const;

 private:
  friend class ControllerReader;
  std::string name_;
  std::vector<AnimatorParameter> parameters_;
  std::vector<AnimatorState> states_;
  std::vector<AnimationClip> clips_;
  std::vector<AnimatorTransition> anyStateTransitions_;
  int defaultState_ = 0;
  int trackCount_ = 0;
  int eventCount_ = 0;
};

}  // namespace engine
