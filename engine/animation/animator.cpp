/*
 * Plays a controller's state machine on one object: a pass takes at most one transition, moves the
 * state's time on, writes the clip's tracks to their targets and calls the events that time
 * crossed. controller_ is what was assigned, playing_ is what the values, state and bindings
 * belong to; SyncController brings them together before a pass or a parameter write. serial_
 * changes on every restart and state entry, which tells loops that call outside code to stop. A
 * state without a clip can rest in the AnimationSystem until a setter wakes it and adds the time
 * it missed.
 */
#include "engine/animation/animator.h"

#include <algorithm>
#include <cmath>

#include "engine/animation/animation_system.h"
#include "engine/animation/color_target.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/type_registry.h"
#include "engine/world.h"

namespace engine {

namespace {

// A clip far shorter than a frame would otherwise call its events without bound in one pass.
constexpr double MAX_EVENT_PASSES_PER_ADVANCE = 16;

// Each text carries its article because WarnBadParameter sets it straight into a sentence, as in
// "is an int, not a float".
const char* TypeName(AnimatorParameterType type) {
  switch (type) {
    case AnimatorParameterType::Bool: return "a bool";
    case AnimatorParameterType::Trigger: return "a trigger";
    case AnimatorParameterType::Int: return "an int";
    case AnimatorParameterType::Float: return "a float";
  }
  return "?";
}

void SetAxis(Vec3& v, int axis, float value) {
  switch (axis) {
    case 0: v.x = value; break;
    case 1: v.y = value; break;
    default: v.z = value; break;
  }
}

// A negative axis means three curves that give the whole vector, and current is ignored. Otherwise
// the first curve drives one axis and the rest is kept: axis 1 with a curve value of 5 turns (1,
// 2, 3) into (1, 5, 3).
Vec3 Animated(const AnimationTrack& track, float time, Vec3 current) {
  if (track.axis < 0) return {track.curves[0].Evaluate(time), track.curves[1].Evaluate(time), track.curves[2].Evaluate(time)};
  SetAxis(current, track.axis, track.curves[0].Evaluate(time));
  return current;
}

// Equality is exact, for floats too, and the orderings are strict: Greater with a threshold of 3
// fails at 3. TriggerSet has no meaning for a number, so such a condition does not hold.
template <class T>
bool Compare(T value, ConditionTest test, T threshold) {
  switch (test) {
    case ConditionTest::Equals: return value == threshold;
    case ConditionTest::NotEquals: return value != threshold;
    case ConditionTest::Greater: return value > threshold;
    case ConditionTest::Less: return value < threshold;
    case ConditionTest::TriggerSet: return false;
  }
  return false;
}

}  // namespace

// The field is bound to the member itself, so a value stored through it does not pass
// SetController; SyncController notices the difference later.
void Animator::Describe(TypeBuilder<Animator>& type) { type.Field<&Animator::controller_>("controller"); }

// Restarts even when the same controller is assigned again, which puts parameters, state and time
// back to their defaults.
void Animator::SetController(std::shared_ptr<const AnimatorController> controller) {
  controller_ = std::move(controller);
  Restart();
}

// Every enable starts over from the default state with default parameter values; nothing set
// before a disable survives it.
void Animator::OnEnable() {
  Restart();
  world().animation().Add(*this);
}

// Leaving the list also ends a rest. Values and state stay readable as they were until the next
// enable resets them.
void Animator::OnDisable() { world().animation().Remove(*this); }

void Animator::Restart() {
  // The rested seconds are dropped because the time starts again at zero; the call is needed so
  // that the pass visits this slot again.
  if (systemSlot_ >= 0) world().animation().Rouse(*this);
  playing_ = controller_;
  // Tells an ApplyTracks or FireEvents still running further up the stack that its clip is no
  // longer current.
  ++serial_;
  targetsBound_ = false;
  time_ = 0;
  entered_ = true;
  if (!playing_) {
    values_.clear();
    state_ = -1;
    return;
  }
  const std::vector<AnimatorParameter>& parameters = playing_->parameters();
  values_.resize(parameters.size());
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    // Every parameter gets all three slots, and its type decides which one is read. A trigger
    // shares the flag slot with bools, so its starting value comes from defaultBool.
    values_[i] = {parameters[i].defaultBool, parameters[i].defaultInt, parameters[i].defaultFloat};
  }
  state_ = playing_->defaultState();
}

// Compares pointers, so a restart happens just when a different controller object was assigned
// since the last one was taken up.
void Animator::SyncController() {
  if (playing_ != controller_) Restart();
}

// ---------------------------------------------------------------------------------------
// The animation pass.

void Animator::Advance(float deltaSeconds) {
  SyncController();
  // Held for the pass: a hook run by a track or an event may replace the controller.
  const std::shared_ptr<const AnimatorController> controller = playing_;
  if (!controller) return;
  // Bound here and not in Restart, so paths and methods are looked up in the hierarchy as it
  // stands at the first pass.
  if (!targetsBound_) BindTargets();

  // 1. Transitions: from any state first, then from the current one; the first that holds
  // fires and consumes the triggers it tests.
  const AnimatorTransition* fired = nullptr;
  for (const AnimatorTransition& transition : controller->anyStateTransitions()) {
    // Without this test, a condition that stays true would enter the same state again on each pass
    // and keep its time from getting anywhere.
    if (transition.target == state_ && !transition.canTransitionToSelf) continue;
    if (Holds(transition)) {
      fired = &transition;
      break;
    }
  }
  if (fired == nullptr) {
    // The index is not checked: the controller's default state and its transition targets must be
    // valid state indices.
    for (const AnimatorTransition& transition : controller->states()[static_cast<std::size_t>(state_)].transitions) {
      if (Holds(transition)) {
        fired = &transition;
        break;
      }
    }
  }
  if (fired != nullptr) {
    // Triggers tested just by transitions that did not fire stay set and can still fire one on a
    // later pass.
    for (const AnimatorCondition& condition : fired->conditions) {
      if (condition.test == ConditionTest::TriggerSet) values_[static_cast<std::size_t>(condition.parameter)].flag = false;
    }
    // The pass goes on in the new state, which gets the whole of deltaSeconds; its own transitions
    // wait for the next pass.
    EnterState(fired->target);
  }

  // 2. Time.
  const AnimatorState& state = controller->states()[static_cast<std::size_t>(state_)];
  const AnimationClip* clip = state.clip >= 0 ? &controller->clips()[static_cast<std::size_t>(state.clip)] : nullptr;
  // A missing clip or one of zero length counts as one second long, which avoids dividing by zero
  // and makes time_ plain seconds scaled by speed.
  const double length = clip != nullptr && clip->length > 0 ? clip->length : 1.0;
  const double from = time_;
  // time_ counts plays of the clip and is not wrapped: 0.1 s at speed 1.5 in a 2 s clip adds
  // 0.075, and 2.25 means a quarter into the third play.
  time_ += static_cast<double>(deltaSeconds) * state.speed / length;
  const bool includeStart = entered_;
  entered_ = false;
  if (clip == nullptr) {
    // Checked after the time has moved, because Rest counts the current pass as already done;
    // resting earlier would lose this pass's share.
    if (Idle(state)) world().animation().Rest(*this);
    return;
  }

  // 3. Tracks: a looping clip wraps, any other holds its last pose.
  const std::uint32_t serial = serial_;
  // With time_ at 2.25 a looping clip is at 0.25 and any other at 1.0. The floor also wraps
  // negative time: -0.25 becomes 0.75.
  const double position = state.loop ? time_ - std::floor(time_) : std::min(time_, 1.0);
  // Curves are keyed in seconds, so the position is scaled back by the clip's real length, not by
  // the one-second substitute; a zero-length clip is sampled at 0.
  ApplyTracks(*clip, static_cast<float>(position * clip->length));

  // 4. Events.
  if (serial_ == serial && !clip->events.empty()) FireEvents(*clip, state.loop, from, time_, includeStart);
}

// Also used to enter the current state again. The bindings stay, since they cover all clips of the
// controller and not just this state's.
void Animator::EnterState(int state) {
  state_ = state;
  time_ = 0;
  entered_ = true;
  ++serial_;
}

// The exit time is compared with the unwrapped time_, so 2.5 on a looping clip means halfway
// through the third play. A transition with an exit time and no conditions fires on time alone.
bool Animator::Holds(const AnimatorTransition& transition) const {
  if (transition.hasExitTime && time_ < transition.exitTime) return false;
  return ConditionsHold(transition);
}

// Exit times are left out on purpose of the test: a transition whose conditions hold but which
// still waits for its time keeps the animator awake, as time alone can fire it. One whose
// conditions fail needs a parameter change, and the setters wake the animator.
bool Animator::Idle(const AnimatorState& state) const {
  if (state.clip >= 0 || !targetsBound_ || playing_ != controller_) return false;
  for (const AnimatorTransition& transition : playing_->anyStateTransitions()) {
    // Must match the skip in Advance; otherwise a transition that cannot fire would keep the
    // animator from resting.
    if (transition.target == state_ && !transition.canTransitionToSelf) continue;
    if (ConditionsHold(transition)) return false;
  }
  for (const AnimatorTransition& transition : state.transitions) {
    if (ConditionsHold(transition)) return false;
  }
  return true;
}

void Animator::WakeUp() {
  // Outside the system's list or without a state there is no rest to end; the setter that called
  // still stores its value.
  if (systemSlot_ < 0 || !playing_ || state_ < 0) return;
  // Gives 0 for an animator that is awake, so setters can call this freely. No clip length is
  // needed below, because only states without a clip rest: 3 s rested at speed 0.5 add 1.5.
  double rested = world().animation().Rouse(*this);
  // The passes it rested through would each have counted the state's time.
  time_ += rested * playing_->states()[static_cast<std::size_t>(state_)].speed;
}

// All conditions must hold, and an empty list holds. The parameter's type picks the comparison: a
// bool is matched against boolValue whatever the condition's test says, and a trigger holds while
// its flag is set.
bool Animator::ConditionsHold(const AnimatorTransition& transition) const {
  const std::vector<AnimatorParameter>& parameters = playing_->parameters();
  for (const AnimatorCondition& condition : transition.conditions) {
    const std::size_t index = static_cast<std::size_t>(condition.parameter);
    const ParameterValue& value = values_[index];
    bool holds = false;
    switch (parameters[index].type) {
      case AnimatorParameterType::Trigger: holds = value.flag; break;
      case AnimatorParameterType::Bool: holds = value.flag == condition.boolValue; break;
      case AnimatorParameterType::Int: holds = Compare(value.integer, condition.test, condition.intValue); break;
      case AnimatorParameterType::Float: holds = Compare(value.real, condition.test, condition.floatValue); break;
    }
    if (!holds) return false;
  }
  return true;
}

// Looks up the targets of all clips in one go, so that passes and state changes need no search by
// path or name. Whatever is not found keeps an empty binding, which ApplyTracks and FireEvents
// skip.
void Animator::BindTargets() {
  targetsBound_ = true;
  const AnimatorController& controller = *playing_;
  // Remembers just the last controller bound: disabling and enabling again stays quiet, while
  // switching from A to B and back to A repeats A's warnings.
  const bool warn = warnedTargetsFor_ != &controller;
  warnedTargetsFor_ = &controller;
  trackBindings_.assign(static_cast<std::size_t>(controller.trackCount()), TrackBinding{});
  eventBindings_.assign(static_cast<std::size_t>(controller.eventCount()), EventBinding{});
  const std::string where = "Animator on \"" + name() + "\" (controller \"" + controller.name() + "\")";

  for (const AnimationClip& clip : controller.clips()) {
    for (std::size_t i = 0; i < clip.tracks.size(); ++i) {
      const AnimationTrack& track = clip.tracks[i];
      // Bindings of all clips share one flat list; a clip whose firstTrack is 3 has its track 1 in
      // slot 4. ApplyTracks must compute the same index.
      TrackBinding& binding = trackBindings_[static_cast<std::size_t>(clip.firstTrack) + i];
      Object* target = track.path.empty() ? &object() : object().FindChild(track.path);
      if (target == nullptr) {
        if (warn) {
          Log::Warning(where + ", clip \"" + clip.name + "\": no child \"" + track.path +
                       "\" below the animator's object; the track is skipped");
        }
        continue;
      }
      if (track.property == TrackProperty::Color || track.property == TrackProperty::Alpha) {
        ColorTarget* colorTarget = target->GetComponent<ColorTarget>();
        if (colorTarget == nullptr) {
          if (warn) {
            Log::Warning(where + ", clip \"" + clip.name + "\": object \"" + target->name() +
                         "\" has no component with an animatable colour (a renderer or UI element); "
                         "the colour track is skipped");
          }
          continue;
        }
        binding.color = colorTarget;
        // The colour pointer is a raw interface pointer that cannot tell whether its component
        // still exists. This reference to the same object as a Component can, so it must be tested
        // before each use of the pointer.
        binding.colorOwner = Ref<Component>(dynamic_cast<Component*>(colorTarget));
      }
      // Set last, so a colour track without a colour component keeps a null target and is skipped
      // as a whole.
      binding.target = Ref<Object>(target);
    }
    for (std::size_t i = 0; i < clip.events.size(); ++i) {
      const AnimationEvent& event = clip.events[i];
      EventBinding& binding = eventBindings_[static_cast<std::size_t>(clip.firstEvent) + i];
      // The search covers the animator's own object, not its children, and the first component in
      // order that publishes the method gets the event.
      for (const auto& component : object().components()) {
        if (component->isDestroying()) continue;
        const TypeInfo* type = component->type();
        const MethodInfo* method = type != nullptr ? type->FindMethod(event.method) : nullptr;
        if (method == nullptr) continue;
        binding.receiver = Ref<Component>(component.get());
        binding.method = method;
        break;
      }
      if (binding.method == nullptr && warn) {
        Log::Warning(where + ", clip \"" + clip.name + "\": no component of \"" + name() +
                     "\" publishes a method \"" + event.method + "\"; the event does nothing");
      }
    }
  }
}

void Animator::ApplyTracks(const AnimationClip& clip, float clipTime) {
  const std::uint32_t serial = serial_;
  for (std::size_t i = 0; i < clip.tracks.size(); ++i) {
    const AnimationTrack& track = clip.tracks[i];
    const TrackBinding& binding = trackBindings_[static_cast<std::size_t>(clip.firstTrack) + i];
    // Null for a track that BindTargets could not resolve.
    Object* target = binding.target.get();
    if (target == nullptr) continue;
    Node& node = target->node();
    // Unchanged values are not written, so a held pose does not mark the node as moved.
    switch (track.property) {
      case TrackProperty::Position: {
        // The current value goes in so that single-axis tracks build on one another: separate x
        // and y tracks on one target both take effect.
        Vec3 value = Animated(track, clipTime, node.localPosition());
        if (value != node.localPosition()) node.SetLocalPosition(value);
        break;
      }
      case TrackProperty::Scale: {
        Vec3 value = Animated(track, clipTime, node.localScale());
        if (value != node.localScale()) node.SetLocalScale(value);
        break;
      }
      case TrackProperty::Rotation: {
        // A single-axis track needs the current angles to keep the other two; a full track
        // replaces all three, so the conversion is spared.
        Vec3 euler = track.axis < 0 ? Vec3{} : node.localRotation().EulerAngles();
        Quat value = Quat::Euler(Animated(track, clipTime, euler));
        if (!(value == node.localRotation())) node.SetLocalRotation(value);
        break;
      }
      case TrackProperty::Active: {
        // Exactly 0.5 counts as inactive, so a curve rising from 0 to 1 switches the object on
        // just after its middle value.
        bool active = track.curves[0].Evaluate(clipTime) > 0.5f;
        if (active != target->activeSelf()) {
          target->SetActive(active);
          // Enable and disable hooks ran; one of them may have switched this animator over.
          if (serial_ != serial) return;
        }
        break;
      }
      case TrackProperty::Color:
        if (binding.colorOwner) {
          binding.color->SetAnimatedColor({track.curves[0].Evaluate(clipTime), track.curves[1].Evaluate(clipTime),
                                           track.curves[2].Evaluate(clipTime), track.curves[3].Evaluate(clipTime)});
        }
        break;
      case TrackProperty::Alpha:
        if (binding.colorOwner) {
          // Reads the colour back to keep red, green and blue. Track order matters: an alpha track
          // overrides the alpha of a colour track before it, and a colour track after it
          // overwrites the alpha again.
          Color color = binding.color->animatedColor();
          color.a = track.curves[0].Evaluate(clipTime);
          binding.color->SetAnimatedColor(color);
        }
        break;
    }
  }
}

// Calls every event whose time lies in (from, to] (from included right after the state was
// entered); a looping clip repeats its events at each whole number.
void Animator::FireEvents(const AnimationClip& clip, bool loop, double from, double to, bool includeStart) {
  const std::uint32_t serial = serial_;
  // The whole part of the time is the number of the play. Going from 0.9 to 2.1 visits plays 0, 1
  // and 2, and an event at 0.5 is called once, at 1.5. A clip that does not loop has play 0 alone.
  double firstPass = loop ? std::floor(from) : 0;
  const double lastPass = loop ? std::floor(to) : 0;
  // Older plays are given up, not postponed: a step from 0 to 100 starts at play 84, and the
  // events before it are not called.
  firstPass = std::max(firstPass, lastPass - MAX_EVENT_PASSES_PER_ADVANCE);
  for (double pass = firstPass; pass <= lastPass; pass += 1) {
    for (std::size_t i = 0; i < clip.events.size(); ++i) {
      const double at = pass + clip.events[i].normalizedTime;
      // Leaving out the start keeps an event that falls exactly on the border of two passes from
      // being called twice. When time runs backwards, to lies below from and no event matches.
      if (at > to || at < from || (at == from && !includeStart)) continue;
      // An earlier event may have switched this animator off, destroyed it or changed state.
      if (serial_ != serial || !isActiveAndEnabled() || isDestroying() || object().isDestroying()) return;
      const EventBinding& binding = eventBindings_[static_cast<std::size_t>(clip.firstEvent) + i];
      Component* receiver = binding.receiver.get();
      // BindTargets sets receiver and method together, so past this test the method pointer is
      // set.
      if (receiver == nullptr || receiver->isDestroying()) continue;
      binding.method->call(*receiver);
    }
  }
}

// ---------------------------------------------------------------------------------------
// Parameters.

void Animator::WarnOnce(std::string_view name, const std::string& message) const {
  // The name alone is the key, not the message: once a name has been warned about, a different
  // misuse of it on this animator stays silent, even under another controller.
  if (std::find(warnedNames_.begin(), warnedNames_.end(), name) != warnedNames_.end()) return;
  warnedNames_.emplace_back(name);
  Log::Warning(message);
}

// Looks in the assigned controller, not the playing one, because setters bring the two together
// before they write. A missing name and a wrong type both give -1 after the warning.
int Animator::Resolve(std::string_view name, AnimatorParameterType type, const char* operation) const {
  const AnimatorController* controller = controller_.get();
  const int id = controller != nullptr ? controller->FindParameter(name) : -1;
  if (id >= 0 && controller->parameters()[static_cast<std::size_t>(id)].type == type) return id;
  WarnBadParameter(name, type, operation);
  return -1;
}

// Guards the indexing of values_ in setters and getters: an id passes just when it is in range and
// of the wanted type.
int Animator::Check(int id, AnimatorParameterType type, const char* operation) const {
  const AnimatorController* controller = controller_.get();
  if (controller != nullptr && id >= 0 && id < static_cast<int>(controller->parameters().size())) {
    const AnimatorParameter& parameter = controller->parameters()[static_cast<std::size_t>(id)];
    if (parameter.type == type) return id;
    WarnBadParameter(parameter.name, type, operation);
    return -1;
  }
  // An id out of range has no name, so "#7" serves as its key in the same list of warned names.
  const std::string label = "#" + std::to_string(id);
  WarnOnce(label, "Animator on \"" + name() + "\": no parameter with id " + std::to_string(id) + " in controller \"" +
                      (controller ? controller->name() : std::string("(none)")) + "\"; " + operation + " is ignored");
  return -1;
}

void Animator::WarnBadParameter(std::string_view parameter, AnimatorParameterType type, const char* operation) const {
  const AnimatorController* controller = controller_.get();
  const std::string call = std::string(operation) + "(\"" + std::string(parameter) + "\")";
  if (controller == nullptr) {
    WarnOnce(parameter, "Animator on \"" + name() + "\" has no controller; " + call + " is ignored");
    return;
  }
  // Looked up again because callers arrive here for a missing name as well as for a wrong type,
  // and the two get different messages.
  const int id = controller->FindParameter(parameter);
  if (id < 0) {
    WarnOnce(parameter, "Animator on \"" + name() + "\": controller \"" + controller->name() +
                            "\" has no parameter \"" + std::string(parameter) + "\" (parameters: " +
                            (controller->parameters().empty() ? std::string("none") : controller->ParameterNames()) +
                            "); " + call + " is ignored");
    return;
  }
  const AnimatorParameterType actual = controller->parameters()[static_cast<std::size_t>(id)].type;
  WarnOnce(parameter, "Animator on \"" + name() + "\": parameter \"" + std::string(parameter) + "\" of controller \"" +
                          controller->name() + "\" is " + TypeName(actual) + ", not " + TypeName(type) + "; " + call +
                          " is ignored");
}

// True for a parameter of any type and without a warning, so it suits probing for optional
// parameters.
bool Animator::HasParameter(std::string_view name) const {
  return controller_ != nullptr && controller_->FindParameter(name) >= 0;
}

// An id is an index into the assigned controller's parameters, so it must be looked up again after
// another controller is assigned.
int Animator::ParameterId(std::string_view name) const {
  return controller_ != nullptr ? controller_->FindParameter(name) : -1;
}

// Setters work on the assigned controller; getters read its defaults until it has started.

void Animator::SetBool(int id, bool value) {
  if (Check(id, AnimatorParameterType::Bool, "SetBool") < 0) return;
  // Must come before the write: the id was checked against controller_, while values_ may still be
  // sized for the previous controller until this restarts. The other setters keep the same order.
  SyncController();
  WakeUp();
  values_[static_cast<std::size_t>(id)].flag = value;
}
void Animator::SetBool(std::string_view name, bool value) {
  int id = Resolve(name, AnimatorParameterType::Bool, "SetBool");
  if (id >= 0) SetBool(id, value);
}
bool Animator::GetBool(int id) const {
  if (Check(id, AnimatorParameterType::Bool, "GetBool") < 0) return false;
  // A const getter cannot restart, so it answers with the default that the coming restart will
  // load.
  if (playing_ != controller_) return controller_->parameters()[static_cast<std::size_t>(id)].defaultBool;
  return values_[static_cast<std::size_t>(id)].flag;
}
bool Animator::GetBool(std::string_view name) const {
  int id = Resolve(name, AnimatorParameterType::Bool, "GetBool");
  return id >= 0 && GetBool(id);
}

// The flag stays set until a transition that tests it fires, ResetTrigger clears it or a restart
// reloads the defaults. Setting it twice before a pass counts once.
void Animator::SetTrigger(int id) {
  if (Check(id, AnimatorParameterType::Trigger, "SetTrigger") < 0) return;
  SyncController();
  WakeUp();
  values_[static_cast<std::size_t>(id)].flag = true;
}
void Animator::SetTrigger(std::string_view name) {
  int id = Resolve(name, AnimatorParameterType::Trigger, "SetTrigger");
  if (id >= 0) SetTrigger(id);
}
void Animator::ResetTrigger(int id) {
  if (Check(id, AnimatorParameterType::Trigger, "ResetTrigger") < 0) return;
  SyncController();
  WakeUp();
  values_[static_cast<std::size_t>(id)].flag = false;
}
void Animator::ResetTrigger(std::string_view name) {
  int id = Resolve(name, AnimatorParameterType::Trigger, "ResetTrigger");
  if (id >= 0) ResetTrigger(id);
}

// Wakes the animator even when the value is unchanged; if still no condition holds, the next pass
// puts it back to rest.
void Animator::SetInteger(int id, int value) {
  if (Check(id, AnimatorParameterType::Int, "SetInteger") < 0) return;
  SyncController();
  WakeUp();
  values_[static_cast<std::size_t>(id)].integer = value;
}
void Animator::SetInteger(std::string_view name, int value) {
  int id = Resolve(name, AnimatorParameterType::Int, "SetInteger");
  if (id >= 0) SetInteger(id, value);
}
int Animator::GetInteger(int id) const {
  if (Check(id, AnimatorParameterType::Int, "GetInteger") < 0) return 0;
  if (playing_ != controller_) return controller_->parameters()[static_cast<std::size_t>(id)].defaultInt;
  return values_[static_cast<std::size_t>(id)].integer;
}
int Animator::GetInteger(std::string_view name) const {
  int id = Resolve(name, AnimatorParameterType::Int, "GetInteger");
  // A bad name gives 0, which the caller cannot tell from a stored 0.
  return id >= 0 ? GetInteger(id) : 0;
}

void Animator::SetFloat(int id, float value) {
  if (Check(id, AnimatorParameterType::Float, "SetFloat") < 0) return;
  SyncController();
  WakeUp();
  values_[static_cast<std::size_t>(id)].real = value;
}
void Animator::SetFloat(std::string_view name, float value) {
  int id = Resolve(name, AnimatorParameterType::Float, "SetFloat");
  if (id >= 0) SetFloat(id, value);
}
float Animator::GetFloat(int id) const {
  if (Check(id, AnimatorParameterType::Float, "GetFloat") < 0) return 0;
  if (playing_ != controller_) return controller_->parameters()[static_cast<std::size_t>(id)].defaultFloat;
  return values_[static_cast<std::size_t>(id)].real;
}
float Animator::GetFloat(std::string_view name) const {
  int id = Resolve(name, AnimatorParameterType::Float, "GetFloat");
  return id >= 0 ? GetFloat(id) : 0;
}

const std::string& Animator::currentStateName() const {
  static const std::string NONE;
  const AnimatorController* controller = controller_.get();
  if (controller == nullptr) return NONE;
  // While a new controller waits to be taken up, state_ still indexes the old one, so the new
  // one's default state is reported.
  int state = playing_ == controller_ ? state_ : controller->defaultState();
  return controller->states()[static_cast<std::size_t>(state)].name;
}

// Not wrapped: a looping clip in its third play reports between 2 and 3.
float Animator::normalizedTime() const {
  if (playing_ != controller_) return 0.0f;
  // Adds the rested time without waking the animator, by the same sum as WakeUp, so reading it
  // changes nothing and agrees with what a wake would store.
  double rested = systemSlot_ >= 0 ? world().animation().RestedSeconds(*this) : 0;
  if (rested == 0) return static_cast<float>(time_);
  return static_cast<float>(time_ + rested * playing_->states()[static_cast<std::size_t>(state_)].speed);
}

}  // namespace engine
