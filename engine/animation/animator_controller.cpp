/*
 * Turns the JSON text of an animator controller into an immutable AnimatorController that refers
 * to its own parts by index. LoadAsset checks the name and loads a file, Parse takes text in
 * memory, and both hand a JsonDocument to AnimatorController::Read, which lets a ControllerReader
 * fill a new controller. The reader works in dependency order: parameters, named clips, all state
 * names, state bodies, the default state, then the any-state transitions. Names become indices as
 * they are met, so the lists they point into must already be filled. The first problem ends the
 * read with one error that carries its JSON path, and the half-filled controller is dropped.
 */
#include "engine/animation/animator_controller.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <map>
#include <span>
#include <string>

#include "engine/asset_cache.h"
#include "engine/json_document.h"

namespace engine {

using Json = nlohmann::json;

namespace {

using Keys = std::initializer_list<std::string_view>;

// Tangent given to both sides of a step key. Keyframes receive just a time, a value and two
// tangents, so this infinity is how the interpolation mode of a step track reaches the curve.
constexpr float STEP_TANGENT = std::numeric_limits<float>::infinity();

using json::KindOf;
using json::Quoted;
using json::ReadFinite;

bool ReadWhole(const Json& value, int& out) { return json::ReadWhole(value, out); }

// Relative names with "/" between folders that stay inside the animators folder.
bool IsSafeAssetName(std::string_view name) {
  // Backslashes are refused outright, so "/" is the one separator the loop below has to split on.
  // A leading "/" would make the name absolute.
  if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos) return false;
  std::size_t start = 0;
  // The test is <= so that a trailing slash is seen as well: for "ui/" the second round starts at
  // 3, equal to the size, and gets an empty part, which is refused. "ui/Fade" yields "ui" and
  // "Fade" and passes.
  while (start <= name.size()) {
    std::size_t slash = name.find('/', start);
    std::string_view part = name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    // An empty part also catches doubled slashes as in "ui//Fade"; "." and ".." are refused so
    // that no part can step out of the folder the name is joined to.
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return true;
}

// What a track's "property" text stands for. An axis of -1 means the property as a whole, 0 to 2 a
// single axis of it; components is how many floats a key's value has, and so how many curves the
// track gets.
struct PropertyInfo {
  std::string_view name;
  TrackProperty property;
  int axis;
  int components;
};

// Both the lookup in ReadTrack and the list of accepted names in its error come from this table.
// RawKey holds 4 floats per array, so components must not go above 4 without enlarging it.
constexpr PropertyInfo PROPERTIES[] = {
    {"position", TrackProperty::Position, -1, 3}, {"position.x", TrackProperty::Position, 0, 1},
    {"position.y", TrackProperty::Position, 1, 1}, {"position.z", TrackProperty::Position, 2, 1},
    {"scale", TrackProperty::Scale, -1, 3},       {"scale.x", TrackProperty::Scale, 0, 1},
    {"scale.y", TrackProperty::Scale, 1, 1},       {"scale.z", TrackProperty::Scale, 2, 1},
    {"rotation", TrackProperty::Rotation, -1, 3}, {"rotation.x", TrackProperty::Rotation, 0, 1},
    {"rotation.y", TrackProperty::Rotation, 1, 1}, {"rotation.z", TrackProperty::Rotation, 2, 1},
    {"active", TrackProperty::Active, -1, 1},     {"color", TrackProperty::Color, -1, 4},
    {"alpha", TrackProperty::Alpha, -1, 1},
};

// Joins the table's names with ", " in table order for the unknown property message.
std::string PropertyNames() {
  std::string out;
  for (const PropertyInfo& p : PROPERTIES) out += (out.empty() ? "" : ", ") + std::string(p.name);
  return out;
}

enum class Interpolation { Linear, Step, Hermite };

// A key as written in the file, with all its components together, before ReadTrack sorts the keys
// and splits them into one curve per component. Components the property doesn't have stay 0, and
// so does a tangent the key leaves out.
struct RawKey {
  float time = 0;
  float value[4] = {0, 0, 0, 0};
  float in[4] = {0, 0, 0, 0};
  float out[4] = {0, 0, 0, 0};
};

}  // namespace

// Reads one controller document, stopping at the first problem.
class ControllerReader {
 public:
  // Keeps references to both arguments, so the document and the controller must outlive the
  // reader.
  ControllerReader(const JsonDocument& document, AnimatorController& out) : document_(document), out_(out) {}

  bool Read();
  const std::string& error() const { return error_; }

 private:
  // Returns false in every case so that a caller can write "return Fail(...)". Only the first
  // message is kept; a later failure can't replace the one that names the real cause.
  bool Fail(const std::string& path, std::string problem) {
    if (error_.empty()) error_ = document_.ErrorAt(path, problem);
    return false;
  }
  // Refuses keys outside the accepted list, so a misspelt optional key is reported instead of
  // being silently ignored. Its error comes from the document already worded, hence it is stored
  // directly and not passed through Fail.
  bool CheckKeys(const Json& entry, const std::string& path, Keys accepted) {
    Result<void> keys = document_.CheckKeys(entry, path, std::span(accepted.begin(), accepted.size()));
    if (keys) return true;
    if (error_.empty()) error_ = keys.error();
    return false;
  }
  bool ReadText(const Json& entry, const std::string& path, const char* key, std::string& out, bool required);
  bool ReadParameters(const Json& document);
  bool ReadParameter(const Json& entry, const std::string& path);
  bool ReadNamedClips(const Json& document);
  bool ReadClip(const Json& entry, const std::string& path, std::string name, AnimationClip& out);
  bool ReadTrack(const Json& entry, const std::string& path, AnimationTrack& out, float& lastKeyTime);
  bool ReadKeyValue(const Json& value, const std::string& path, const PropertyInfo& property, float* out);
  bool ReadTangent(const Json& value, const std::string& path, int components, float* out);
  bool ReadEvent(const Json& entry, const std::string& path, AnimationEvent& out);
  bool ReadStateNames(const Json& states);
  bool ReadState(const Json& entry, const std::string& path, AnimatorState& state);
  bool ReadTransitions(const Json& list, const std::string& path, bool fromAnyState,
                       std::vector<AnimatorTransition>& out);
  bool ReadTransition(const Json& entry, const std::string& path, bool fromAnyState, AnimatorTransition& out);
  bool ReadCondition(const Json& entry, const std::string& path, AnimatorCondition& out);

  const JsonDocument& document_;
  AnimatorController& out_;
  // Clip name to index in out_.clips_. Only clips from the top-level "clips" object are entered
  // here; clips written inside a state are not.
  std::map<std::string, int, std::less<>> namedClips_;
  // Empty as long as nothing has failed; Fail and CheckKeys rely on that to recognise the first
  // problem.
  std::string error_;
};

// Returns false with error() set at the first problem. The controller may be partly filled by
// then, so a caller must use it only after true.
bool ControllerReader::Read() {
  const Json& document = document_.root();
  if (!document.is_object()) return Fail("$", "expected an object {\"states\": [...]}, got " + KindOf(document));
  if (!CheckKeys(document, "$", {"parameters", "clips", "states", "defaultState", "anyStateTransitions"})) {
    return false;
  }
  // Both must come before the states: conditions look up parameters by name, and a state's "clip"
  // may name one of these clips.
  if (!ReadParameters(document) || !ReadNamedClips(document)) return false;

  auto states = document.find("states");
  if (states == document.end()) return Fail("$", "missing \"states\" (a list of states)");
  // Names every state first, so that a transition in state 0 can lead to state 5, whose body
  // hasn't been read yet.
  if (!ReadStateNames(*states)) return false;
  // ReadStateNames sized states_ to match this list, so entry i exists. Nothing resizes states_
  // during the loop, which keeps the reference passed to ReadState valid while clips_ may grow.
  for (std::size_t i = 0; i < states->size(); ++i) {
    if (!ReadState((*states)[i], "$.states[" + std::to_string(i) + "]", out_.states_[i])) return false;
  }

  if (auto it = document.find("defaultState"); it != document.end()) {
    if (!it->is_string()) return Fail("$.defaultState", "expected the name of a state, got " + KindOf(*it));
    // Without a "defaultState" key this is skipped and the controller keeps its initial value. A
    // failed lookup leaves -1 here, but the read then fails and the controller is discarded.
    out_.defaultState_ = out_.FindState(it->get<std::string>());
    if (out_.defaultState_ < 0) {
      return Fail("$.defaultState", "no state named " + Quoted(it->get<std::string>()));
    }
  }
  if (auto it = document.find("anyStateTransitions"); it != document.end()) {
    if (!ReadTransitions(*it, "$.anyStateTransitions", true, out_.anyStateTransitions_)) return false;
  }

  // Numbers the tracks and events of all clips in one running sequence. With both counts starting
  // at 0, clips of 2, 0 and 3 tracks get firstTrack 0, 2 and 2, and trackCount_ ends at 5. This
  // has to wait until the states are read, because their inline clips are appended to clips_
  // there.
  for (AnimationClip& clip : out_.clips_) {
    clip.firstTrack = out_.trackCount_;
    clip.firstEvent = out_.eventCount_;
    out_.trackCount_ += static_cast<int>(clip.tracks.size());
    out_.eventCount_ += static_cast<int>(clip.events.size());
  }
  return true;
}

// Reads one text field. An absent optional key succeeds and leaves out as it was. "Required" asks
// only that the key is present, so callers that can't take empty text test for it themselves.
bool ControllerReader::ReadText(const Json& entry, const std::string& path, const char* key, std::string& out,
                                bool required) {
  auto it = entry.find(key);
  if (it == entry.end()) return required ? Fail(path, std::string("missing \"") + key + "\" (text)") : true;
  if (!it->is_string()) return Fail(path + "." + key, "expected text, got " + KindOf(*it));
  out = it->get<std::string>();
  return true;
}

// The list is optional. Parameters keep their file order, and a parameter's position becomes the
// index that conditions store.
bool ControllerReader::ReadParameters(const Json& document) {
  auto list = document.find("parameters");
  if (list == document.end()) return true;
  if (!list->is_array()) return Fail("$.parameters", "expected a list of parameters, got " + KindOf(*list));
  for (std::size_t i = 0; i < list->size(); ++i) {
    if (!ReadParameter((*list)[i], "$.parameters[" + std::to_string(i) + "]")) return false;
  }
  return true;
}

// Builds the parameter in a local and appends it only after every check has passed.
bool ControllerReader::ReadParameter(const Json& entry, const std::string& path) {
  if (!entry.is_object()) {
    return Fail(path, "expected an object {\"name\": ..., \"type\": ...}, got " + KindOf(entry));
  }
  if (!CheckKeys(entry, path, {"name", "type", "default"})) return false;
  AnimatorParameter parameter;
  if (!ReadText(entry, path, "name", parameter.name, true)) return false;
  if (parameter.name.empty()) return Fail(path + ".name", "a parameter needs a name");
  // Compares with the parameters appended so far, so of two equal names the second one is
  // reported.
  if (out_.FindParameter(parameter.name) >= 0) {
    return Fail(path + ".name", "the parameter " + Quoted(parameter.name) + " is declared twice");
  }
  std::string type;
  if (!ReadText(entry, path, "type", type, true)) return false;
  if (type == "bool") {
    parameter.type = AnimatorParameterType::Bool;
  } else if (type == "trigger") {
    parameter.type = AnimatorParameterType::Trigger;
  } else if (type == "int") {
    parameter.type = AnimatorParameterType::Int;
  } else if (type == "float") {
    parameter.type = AnimatorParameterType::Float;
  } else {
    return Fail(path + ".type", "unknown type " + Quoted(type) + " (accepted: bool, trigger, int, float)");
  }
  // The accepted kind of default depends on the type, which is why the type is resolved first,
  // whatever the order of the keys in the file. Without the key the initial value of
  // AnimatorParameter stands.
  if (auto it = entry.find("default"); it != entry.end()) {
    const std::string at = path + ".default";
    switch (parameter.type) {
      case AnimatorParameterType::Bool:
        if (!it->is_boolean()) return Fail(at, "expected true or false, got " + KindOf(*it));
        parameter.defaultBool = it->get<bool>();
        break;
      case AnimatorParameterType::Trigger:
        return Fail(at, "a trigger has no default: it starts unset");
      case AnimatorParameterType::Int:
        // Unlike most type errors this one prints the value itself: for 1.5, "got a number" would
        // not tell what is wrong.
        if (!ReadWhole(*it, parameter.defaultInt)) return Fail(at, "expected a whole number, got " + it->dump());
        break;
      case AnimatorParameterType::Float:
        if (!ReadFinite(*it, parameter.defaultFloat)) return Fail(at, "expected a number, got " + it->dump());
        break;
    }
  }
  out_.parameters_.push_back(std::move(parameter));
  return true;
}

// Reads the optional "clips" object, whose keys serve as clip names. It goes through the keys in
// the JSON object's own order, so an index says nothing about the place in the file.
bool ControllerReader::ReadNamedClips(const Json& document) {
  auto clips = document.find("clips");
  if (clips == document.end()) return true;
  if (!clips->is_object()) {
    return Fail("$.clips", "expected an object of clips by name {\"Name\": {...}}, got " + KindOf(*clips));
  }
  for (auto it = clips->begin(); it != clips->end(); ++it) {
    AnimationClip clip;
    if (!ReadClip(it.value(), "$.clips." + it.key(), it.key(), clip)) return false;
    // The size before the push is the index the clip is about to get; swapping these two lines
    // would make each name point one past its clip.
    namedClips_.emplace(it.key(), static_cast<int>(out_.clips_.size()));
    out_.clips_.push_back(std::move(clip));
  }
  return true;
}

// Serves both named clips and clips written inside a state; the caller chooses the name. All three
// keys are optional, so {} is a valid clip of length 0.
bool ControllerReader::ReadClip(const Json& entry, const std::string& path, std::string name, AnimationClip& out) {
  if (!entry.is_object()) return Fail(path, "expected a clip {\"tracks\": [...]}, got " + KindOf(entry));
  if (!CheckKeys(entry, path, {"length", "tracks", "events"})) return false;
  out.name = std::move(name);
  // Shared by all tracks of the clip: ReadTrack only ever raises it, so after the loop it is the
  // latest key time of any track.
  float lastKeyTime = 0;
  if (auto tracks = entry.find("tracks"); tracks != entry.end()) {
    if (!tracks->is_array()) return Fail(path + ".tracks", "expected a list of tracks, got " + KindOf(*tracks));
    out.tracks.resize(tracks->size());
    for (std::size_t i = 0; i < tracks->size(); ++i) {
      if (!ReadTrack((*tracks)[i], path + ".tracks[" + std::to_string(i) + "]", out.tracks[i], lastKeyTime)) {
        return false;
      }
    }
  }
  // The default length, which an explicit "length" then overrides. Tracks ending at 0.5 and 2
  // seconds give 2; a "length" of 3 adds a second after the last key, and a shorter one than the
  // last key is accepted too.
  out.length = lastKeyTime;
  if (auto it = entry.find("length"); it != entry.end()) {
    if (!ReadFinite(*it, out.length) || out.length < 0) {
      return Fail(path + ".length", "expected the clip's length in seconds (0 or more), got " + it->dump());
    }
  }
  if (auto events = entry.find("events"); events != entry.end()) {
    if (!events->is_array()) return Fail(path + ".events", "expected a list of events, got " + KindOf(*events));
    out.events.resize(events->size());
    for (std::size_t i = 0; i < events->size(); ++i) {
      if (!ReadEvent((*events)[i], path + ".events[" + std::to_string(i) + "]", out.events[i])) return false;
    }
    // Puts events in time order whatever their order in the file. The stable sort keeps events at
    // the same time in file order, so that order decides between them.
    std::stable_sort(out.events.begin(), out.events.end(), [](const AnimationEvent& a, const AnimationEvent& b) {
      return a.normalizedTime < b.normalizedTime;
    });
  }
  return true;
}

// Reads the keys into RawKeys, sorts them by time and then builds one curve per component. An
// absent "path" leaves out.path empty.
bool ControllerReader::ReadTrack(const Json& entry, const std::string& path, AnimationTrack& out,
                                 float& lastKeyTime) {
  if (!entry.is_object()) {
    return Fail(path, "expected a track {\"property\": ..., \"keys\": [...]}, got " + KindOf(entry));
  }
  if (!CheckKeys(entry, path, {"path", "property", "interpolation", "keys"})) return false;
  if (!ReadText(entry, path, "path", out.path, false)) return false;
  std::string propertyName;
  if (!ReadText(entry, path, "property", propertyName, true)) return false;
  const PropertyInfo* property = nullptr;
  // The table has no repeated names, so at most one entry matches and there is no need to stop
  // early.
  for (const PropertyInfo& p : PROPERTIES) {
    if (p.name == propertyName) property = &p;
  }
  if (property == nullptr) {
    return Fail(path + ".property", "unknown property " + Quoted(propertyName) + " (accepted: " +
                                        PropertyNames() + ")");
  }
  out.property = property->property;
  out.axis = property->axis;

  const bool isActive = property->property == TrackProperty::Active;
  // An active flag has no values between on and off, so its tracks default to step, and the
  // branches below refuse any other mode for them.
  Interpolation interpolation = isActive ? Interpolation::Step : Interpolation::Linear;
  if (auto it = entry.find("interpolation"); it != entry.end()) {
    // Something other than text becomes an empty name, which matches none of the modes and ends in
    // the error branch; the message there looks at is_string again to say which of the two
    // mistakes it was.
    std::string name = it->is_string() ? it->get<std::string>() : std::string();
    if (name == "step") {
      interpolation = Interpolation::Step;
    } else if (name == "linear" && !isActive) {
      interpolation = Interpolation::Linear;
    } else if (name == "hermite" && !isActive) {
      interpolation = Interpolation::Hermite;
    } else {
      return Fail(path + ".interpolation",
                  (it->is_string() ? "unknown interpolation " + Quoted(name) : "expected text, got " + KindOf(*it)) +
                      (isActive ? " (an active flag only steps: \"step\")" : " (accepted: linear, step, hermite)"));
    }
  }

  auto keys = entry.find("keys");
  if (keys == entry.end()) return Fail(path, "missing \"keys\" (a list of {\"time\": seconds, \"value\": ...})");
  if (!keys->is_array() || keys->empty()) {
    return Fail(path + ".keys", "expected a list of at least one key, got " +
                                    (keys->is_array() ? std::string("an empty list") : KindOf(*keys)));
  }
  std::vector<RawKey> raw(keys->size());
  for (std::size_t i = 0; i < keys->size(); ++i) {
    const Json& key = (*keys)[i];
    const std::string at = path + ".keys[" + std::to_string(i) + "]";
    if (!key.is_object()) return Fail(at, "expected a key {\"time\": seconds, \"value\": ...}, got " + KindOf(key));
    // CheckKeys below accepts the tangent keys for every track, so this test is what refuses them
    // outside hermite tracks, where they would have no effect.
    if (interpolation != Interpolation::Hermite && (key.contains("inTangent") || key.contains("outTangent"))) {
      return Fail(at, "tangents are read only in a track with \"interpolation\": \"hermite\"");
    }
    if (!CheckKeys(key, at, {"time", "value", "inTangent", "outTangent"})) return false;
    auto time = key.find("time");
    if (time == key.end()) return Fail(at, "missing \"time\" (seconds from the clip's start)");
    if (!ReadFinite(*time, raw[i].time) || raw[i].time < 0) {
      return Fail(at + ".time", "expected seconds (0 or more), got " + time->dump());
    }
    auto value = key.find("value");
    if (value == key.end()) return Fail(at, "missing \"value\"");
    if (!ReadKeyValue(*value, at + ".value", *property, raw[i].value)) return false;
    // Each tangent is optional by itself; a missing one stays 0, which makes the curve flat on
    // that side of the key.
    if (auto in = key.find("inTangent"); in != key.end()) {
      if (!ReadTangent(*in, at + ".inTangent", property->components, raw[i].in)) return false;
    }
    if (auto outTangent = key.find("outTangent"); outTangent != key.end()) {
      if (!ReadTangent(*outTangent, at + ".outTangent", property->components, raw[i].out)) return false;
    }
    // Takes the maximum because keys may stand in any order in the file and earlier tracks may
    // have ended later.
    lastKeyTime = std::max(lastKeyTime, raw[i].time);
  }
  // Slopes and curves need rising times. Keys at the same time keep their file order, so a jump
  // can be written as two keys at one time, the value before it first.
  std::stable_sort(raw.begin(), raw.end(), [](const RawKey& a, const RawKey& b) { return a.time < b.time; });

  // Linear keys are Hermite keys whose tangents are the slopes of their segments.
  auto slope = [&raw](std::size_t from, int component) {
    // The segment runs from key "from" to the next one, so "from" must not be the last key; the
    // callers below check that.
    float dt = raw[from + 1].time - raw[from].time;
    // Keys (0 s, 0) and (2 s, 10) give 5 per second. Two keys at the same time have no slope, and
    // returning 0 avoids the division by zero.
    return dt > 0 ? (raw[from + 1].value[component] - raw[from].value[component]) / dt : 0.0f;
  };
  // "position" gets 3 curves in x, y, z order and "color" 4. "position.y" gets a single curve at
  // index 0, with out.axis telling which axis it drives.
  out.curves.resize(static_cast<std::size_t>(property->components));
  for (int c = 0; c < property->components; ++c) {
    std::vector<Keyframe> frames(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
      Keyframe& k = frames[i];
      k.time = raw[i].time;
      k.value = raw[i].value[c];
      switch (interpolation) {
        // Keys of a step track have no tangents of their own, since they were refused above.
        case Interpolation::Step: k.inTangent = k.outTangent = STEP_TANGENT; break;
        case Interpolation::Hermite:
          k.inTangent = raw[i].in[c];
          k.outTangent = raw[i].out[c];
          break;
        case Interpolation::Linear:
          // The incoming side takes the slope of the segment before the key and the outgoing side
          // that of the one after. With keys (0, 0), (1, 4) and (3, 4) the middle key gets 4 in
          // and 0 out. The first key has no segment before it and the last none after, so those
          // sides are 0; a single key gets 0 on both.
          k.inTangent = i > 0 ? slope(i - 1, c) : 0.0f;
          k.outTangent = i + 1 < raw.size() ? slope(i, c) : 0.0f;
          break;
      }
    }
    out.curves[static_cast<std::size_t>(c)] = AnimationCurve(std::move(frames));
  }
  return true;
}

// Writes as many floats to out as the property has components, so out needs room for 4. The
// accepted shape depends on the property: a boolean, a colour, a plain number or a list of 3.
bool ControllerReader::ReadKeyValue(const Json& value, const std::string& path, const PropertyInfo& property,
                                    float* out) {
  if (property.property == TrackProperty::Active) {
    if (!value.is_boolean()) return Fail(path, "expected true or false, got " + KindOf(value));
    // Curves hold only floats, so a flag is stored as 1 or 0.
    out[0] = value.get<bool>() ? 1.0f : 0.0f;
    return true;
  }
  if (property.property == TrackProperty::Color) {
    if (value.is_string()) {
      const std::string text = value.get<std::string>();
      // Alpha starts at 255, so "#rrggbb" comes out opaque; only the longer form overwrites it.
      unsigned channels[4] = {0, 0, 0, 255};
      bool ok = (text.size() == 7 || text.size() == 9) && text[0] == '#';
      // The cast matters because isxdigit is undefined for negative values, which a plain char can
      // hold for non-ASCII bytes. Checking every digit first also means stoul below can't throw.
      for (std::size_t i = 1; ok && i < text.size(); ++i) ok = std::isxdigit(static_cast<unsigned char>(text[i])) != 0;
      if (!ok) return Fail(path, "expected a colour \"#rrggbb\" or \"#rrggbbaa\", got " + Quoted(text));
      // Takes two digits per round, starting after the "#". Seven characters give 3 rounds and
      // nine give 4. "#ff8000" becomes 255, 128, 0 and the preset 255, stored as 1, about 0.502, 0
      // and 1.
      for (std::size_t i = 0; i * 2 + 1 < text.size(); ++i) {
        channels[i] = static_cast<unsigned>(std::stoul(text.substr(1 + i * 2, 2), nullptr, 16));
      }
      for (int i = 0; i < 4; ++i) out[i] = static_cast<float>(channels[i]) / 255.0f;
      return true;
    }
    if (!value.is_array() || (value.size() != 3 && value.size() != 4)) {
      return Fail(path, "expected a colour [r, g, b], [r, g, b, a] or \"#rrggbb\", got " + KindOf(value));
    }
    // Alpha for a list of three numbers; a fourth number overwrites it in the loop, so this must
    // come first.
    out[3] = 1;
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (!ReadFinite(value[i], out[i])) {
        return Fail(path + "[" + std::to_string(i) + "]", "expected a number, got " + KindOf(value[i]));
      }
    }
    return true;
  }
  // Reached by "alpha" and the single-axis properties; "active" has one component too but returned
  // above.
  if (property.components == 1) {
    if (!ReadFinite(value, out[0])) return Fail(path, "expected a number, got " + KindOf(value));
    return true;
  }
  // Only the wording of the error differs: rotation is read the same way as position and scale, as
  // three numbers, here in degrees.
  const char* shape = property.property == TrackProperty::Rotation ? "a list of 3 angles in degrees [x, y, z]"
                                                                    : "a list of 3 numbers [x, y, z]";
  if (!value.is_array() || value.size() != 3) return Fail(path, std::string("expected ") + shape + ", got " + KindOf(value));
  for (std::size_t i = 0; i < 3; ++i) {
    if (!ReadFinite(value[i], out[i])) {
      return Fail(path + "[" + std::to_string(i) + "]", "expected a number, got " + KindOf(value[i]));
    }
  }
  return true;
}

// Accepts one number, used for every component, or a list with one number per component. For
// "position", 2 means the same as [2, 2, 2].
bool ControllerReader::ReadTangent(const Json& value, const std::string& path, int components, float* out) {
  float single = 0;
  if (ReadFinite(value, single)) {
    for (int i = 0; i < components; ++i) out[i] = single;
    return true;
  }
  // A single-component track takes no list, not even one of length 1; it falls through to the
  // error, whose text then leaves out the list form.
  if (components > 1 && value.is_array() && value.size() == static_cast<std::size_t>(components)) {
    for (int i = 0; i < components; ++i) {
      if (!ReadFinite(value[static_cast<std::size_t>(i)], out[i])) {
        return Fail(path + "[" + std::to_string(i) + "]", "expected a number, got " + KindOf(value[static_cast<std::size_t>(i)]));
      }
    }
    return true;
  }
  return Fail(path, "expected a slope in value per second" +
                        (components > 1 ? " (one number, or a list of " + std::to_string(components) + ")"
                                        : std::string()) +
                        ", got " + KindOf(value));
}

// The time is a fraction of the clip's length, with both 0 and 1 allowed, so an event keeps its
// relative place when the length changes. The method name is only stored; nothing here checks that
// any receiver has it.
bool ControllerReader::ReadEvent(const Json& entry, const std::string& path, AnimationEvent& out) {
  if (!entry.is_object()) {
    return Fail(path, "expected an event {\"normalizedTime\": 0-1, \"method\": ...}, got " + KindOf(entry));
  }
  if (!CheckKeys(entry, path, {"normalizedTime", "method"})) return false;
  auto time = entry.find("normalizedTime");
  if (time == entry.end()) return Fail(path, "missing \"normalizedTime\" (0 at the clip's start, 1 at its end)");
  if (!ReadFinite(*time, out.normalizedTime) || out.normalizedTime < 0 || out.normalizedTime > 1) {
    return Fail(path + ".normalizedTime", "expected a number from 0 to 1, got " + time->dump());
  }
  if (!ReadText(entry, path, "method", out.method, true)) return false;
  if (out.method.empty()) return Fail(path + ".method", "an event needs the name of the method it calls");
  return true;
}

// First pass over the states, which fills in only the names. It also establishes that each entry
// is an object, which ReadState relies on without testing again.
bool ControllerReader::ReadStateNames(const Json& states) {
  if (!states.is_array() || states.empty()) {
    return Fail("$.states", "expected a list of at least one state, got " +
                                (states.is_array() ? std::string("an empty list") : KindOf(states)));
  }
  // Sized at once so that a state's index equals its position in the file; ReadState later fills
  // the same entries.
  out_.states_.resize(states.size());
  for (std::size_t i = 0; i < states.size(); ++i) {
    const std::string path = "$.states[" + std::to_string(i) + "]";
    const Json& entry = states[i];
    if (!entry.is_object()) return Fail(path, "expected a state {\"name\": ...}, got " + KindOf(entry));
    std::string name;
    if (!ReadText(entry, path, "name", name, true)) return false;
    // Must come before the duplicate test: entries not yet reached still have empty names, so
    // FindState would match one of them and report a duplicate that doesn't exist.
    if (name.empty()) return Fail(path + ".name", "a state needs a name");
    if (out_.FindState(name) >= 0) return Fail(path + ".name", "two states are named " + Quoted(name));
    out_.states_[i].name = std::move(name);
  }
  return true;
}

// Second pass over one state; its name is already set and "name" is listed only so that CheckKeys
// accepts it. Optional keys that are absent leave the initial values of AnimatorState.
bool ControllerReader::ReadState(const Json& entry, const std::string& path, AnimatorState& state) {
  if (!CheckKeys(entry, path, {"name", "clip", "speed", "loop", "transitions"})) return false;
  // An explicit null means the same as no "clip" key: the state has no clip.
  if (auto clip = entry.find("clip"); clip != entry.end() && !clip->is_null()) {
    if (clip->is_string()) {
      // Text refers to a clip in "clips". Several states may name the same one and then share its
      // index, while an inline clip gets an entry of its own.
      auto named = namedClips_.find(clip->get<std::string>());
      if (named == namedClips_.end()) {
        std::string names;
        for (const auto& [name, index] : namedClips_) names += (names.empty() ? "" : ", ") + name;
        return Fail(path + ".clip", "no clip named " + Quoted(clip->get<std::string>()) + " in \"clips\" (clips: " +
                                        (names.empty() ? std::string("none") : names) + ")");
      }
      state.clip = named->second;
    } else {
      AnimationClip inlineClip;
      // An inline clip takes the name of its state. It isn't entered in namedClips_, so no other
      // state can refer to it, and a named clip with the same name causes no conflict.
      if (!ReadClip(*clip, path + ".clip", state.name, inlineClip)) return false;
      state.clip = static_cast<int>(out_.clips_.size());
      out_.clips_.push_back(std::move(inlineClip));
    }
  }
  if (auto speed = entry.find("speed"); speed != entry.end()) {
    // Zero is accepted, negative speeds are not.
    if (!ReadFinite(*speed, state.speed) || state.speed < 0) {
      return Fail(path + ".speed", "expected a number, 0 or more, got " + speed->dump());
    }
  }
  if (auto loop = entry.find("loop"); loop != entry.end()) {
    if (!loop->is_boolean()) return Fail(path + ".loop", "expected true or false, got " + KindOf(*loop));
    state.loop = loop->get<bool>();
  }
  if (auto transitions = entry.find("transitions"); transitions != entry.end()) {
    if (!ReadTransitions(*transitions, path + ".transitions", false, state.transitions)) return false;
  }
  return true;
}

// Used for a state's own list and for the any-state list; fromAnyState only changes which keys an
// entry may have. The file order is kept.
bool ControllerReader::ReadTransitions(const Json& list, const std::string& path, bool fromAnyState,
                                       std::vector<AnimatorTransition>& out) {
  if (!list.is_array()) return Fail(path, "expected a list of transitions, got " + KindOf(list));
  out.resize(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (!ReadTransition(list[i], path + "[" + std::to_string(i) + "]", fromAnyState, out[i])) return false;
  }
  return true;
}

bool ControllerReader::ReadTransition(const Json& entry, const std::string& path, bool fromAnyState,
                                      AnimatorTransition& out) {
  if (!entry.is_object()) return Fail(path, "expected a transition {\"to\": ...}, got " + KindOf(entry));
  // "canTransitionToSelf" is accepted only in the any-state list. In a state's own transition it
  // is reported as an unaccepted key, so the code that reads it further down finds nothing there.
  if (fromAnyState) {
    if (!CheckKeys(entry, path, {"to", "conditions", "hasExitTime", "exitTime", "canTransitionToSelf"})) return false;
  } else if (!CheckKeys(entry, path, {"to", "conditions", "hasExitTime", "exitTime"})) {
    return false;
  }
  std::string to;
  if (!ReadText(entry, path, "to", to, true)) return false;
  // Stores an index, which works for states further down the file because ReadStateNames has
  // already named them all.
  out.target = out_.FindState(to);
  if (out.target < 0) return Fail(path + ".to", "no state named " + Quoted(to));
  if (auto it = entry.find("hasExitTime"); it != entry.end()) {
    if (!it->is_boolean()) return Fail(path + ".hasExitTime", "expected true or false, got " + KindOf(*it));
    out.hasExitTime = it->get<bool>();
  }
  if (auto it = entry.find("exitTime"); it != entry.end()) {
    // There is no upper limit, since normalized time keeps growing past the first pass: 2.5 is the
    // middle of a looping clip's third pass. The value is stored whether or not "hasExitTime" is
    // set.
    if (!ReadFinite(*it, out.exitTime) || out.exitTime < 0) {
      return Fail(path + ".exitTime", "expected a normalized time (0 or more; 1 is the clip's end), got " + it->dump());
    }
  }
  if (auto it = entry.find("canTransitionToSelf"); it != entry.end()) {
    if (!it->is_boolean()) return Fail(path + ".canTransitionToSelf", "expected true or false, got " + KindOf(*it));
    out.canTransitionToSelf = it->get<bool>();
  }
  if (auto conditions = entry.find("conditions"); conditions != entry.end()) {
    if (!conditions->is_array()) {
      return Fail(path + ".conditions", "expected a list of conditions, got " + KindOf(*conditions));
    }
    out.conditions.resize(conditions->size());
    for (std::size_t i = 0; i < conditions->size(); ++i) {
      if (!ReadCondition((*conditions)[i], path + ".conditions[" + std::to_string(i) + "]", out.conditions[i])) {
        return false;
      }
    }
  }
  return true;
}

// Resolves the parameter first, because its type decides which comparisons are allowed and which
// of the value fields in out is filled.
bool ControllerReader::ReadCondition(const Json& entry, const std::string& path, AnimatorCondition& out) {
  if (!entry.is_object()) {
    return Fail(path, "expected a condition {\"parameter\": ..., \"equals\" | \"notEquals\" | \"greater\" | "
                      "\"less\": value}, got " + KindOf(entry));
  }
  if (!CheckKeys(entry, path, {"parameter", "equals", "notEquals", "greater", "less"})) return false;
  std::string name;
  if (!ReadText(entry, path, "parameter", name, true)) return false;
  out.parameter = out_.FindParameter(name);
  if (out.parameter < 0) {
    return Fail(path + ".parameter", "no parameter " + Quoted(name) + " is declared (parameters: " +
                                         (out_.parameters_.empty() ? std::string("none") : out_.ParameterNames()) +
                                         ")");
  }
  // The reference stays valid because the parameter list is complete before any condition is read.
  const AnimatorParameter& parameter = out_.parameters_[static_cast<std::size_t>(out.parameter)];

  struct Comparison {
    const char* key;
    ConditionTest test;
  };
  constexpr Comparison COMPARISONS[] = {{"equals", ConditionTest::Equals},
                                        {"notEquals", ConditionTest::NotEquals},
                                        {"greater", ConditionTest::Greater},
                                        {"less", ConditionTest::Less}};
  // Goes on through the table after a match so that a second comparison is reported instead of
  // ignored. A range such as 1 < x < 5 therefore takes two conditions.
  const Comparison* found = nullptr;
  for (const Comparison& comparison : COMPARISONS) {
    if (!entry.contains(comparison.key)) continue;
    if (found != nullptr) {
      return Fail(path, std::string("a condition makes one comparison; it has both \"") + found->key +
                            "\" and \"" + comparison.key + "\"");
    }
    found = &comparison;
  }

  switch (parameter.type) {
    case AnimatorParameterType::Trigger:
      if (found != nullptr) {
        return Fail(path + "." + found->key, "the trigger " + Quoted(name) +
                                                 " takes no comparison: the condition holds while it is set");
      }
      // A trigger's condition names only the parameter; any comparison key was refused just above.
      out.test = ConditionTest::TriggerSet;
      return true;
    case AnimatorParameterType::Bool: {
      // A bool takes only "equals"; to test for the opposite, write "equals": false, as
      // "notEquals" is refused.
      if (found == nullptr || found->test != ConditionTest::Equals) {
        return Fail(path, "the bool " + Quoted(name) + " is tested with \"equals\": true or false");
      }
      const Json& value = entry.at("equals");
      if (!value.is_boolean()) return Fail(path + ".equals", "expected true or false, got " + KindOf(value));
      out.test = ConditionTest::Equals;
      out.boolValue = value.get<bool>();
      return true;
    }
    case AnimatorParameterType::Int: {
      if (found == nullptr) {
        return Fail(path, "the int " + Quoted(name) + " is tested with one of \"equals\", \"notEquals\", "
                                                      "\"greater\", \"less\" and a whole number");
      }
      // The key is known to be present, since found is set only after entry.contains, so at()
      // can't throw here.
      const Json& value = entry.at(found->key);
      if (!ReadWhole(value, out.intValue)) {
        return Fail(path + "." + found->key, "expected a whole number, got " + value.dump());
      }
      out.test = found->test;
      return true;
    }
    case AnimatorParameterType::Float: {
      if (found == nullptr) {
        return Fail(path, "the float " + Quoted(name) + " is tested with one of \"equals\", \"notEquals\", "
                                                        "\"greater\", \"less\" and a number");
      }
      // The same steps as for an int, but fractions are allowed and the value goes to floatValue.
      const Json& value = entry.at(found->key);
      if (!ReadFinite(value, out.floatValue)) {
        return Fail(path + "." + found->key, "expected a number, got " + value.dump());
      }
      out.test = found->test;
      return true;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------------

int AnimatorController::FindParameter(std::string_view name) const {
  // A linear scan that returns the first match. ReadParameter also calls it while the list is
  // still growing, which is how repeated names are found.
  for (std::size_t i = 0; i < parameters_.size(); ++i) {
    if (parameters_[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

int AnimatorController::FindState(std::string_view name) const {
  // Also called while states are being named, when later entries still have empty names; a search
  // for an empty name would then match one of those.
  for (std::size_t i = 0; i < states_.size(); ++i) {
    if (states_[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

// Gives the names in declaration order, separated by ", ", or an empty string when there are none;
// ReadCondition writes "none" in that case.
std::string AnimatorController::ParameterNames() const {
  std::string names;
  for (const AnimatorParameter& parameter : parameters_) {
    if (!names.empty()) names += ", ";
    names += parameter.name;
  }
  return names;
}

// Reads a controller from text in memory. The label is passed to the document for use in its
// messages, while the name becomes the controller's own.
Result<std::shared_ptr<const AnimatorController>> AnimatorController::Parse(std::string_view jsonText, std::string name,
                                                                            std::string_view label) {
  Result<JsonDocument> document = JsonDocument::Parse(std::string(jsonText), std::string(label));
  if (!document) return Error{document.error()};
  return Read(*document, std::move(name));
}

Result<std::shared_ptr<const AnimatorController>> AnimatorController::Read(const JsonDocument& document,
                                                                           std::string name) {
  // The controller is changeable only inside this function: the reader fills it by reference and
  // callers get a pointer to const. On failure the only pointer goes out of scope and the partial
  // controller with it.
  auto controller = std::make_shared<AnimatorController>();
  controller->name_ = std::move(name);
  ControllerReader reader(document, *controller);
  if (!reader.Read()) return Error{reader.error()};
  return std::shared_ptr<const AnimatorController>(std::move(controller));
}

// Reads and parses the file on each call; the asset cache supplies only the root folder. Failures
// come back as an Error with a message.
Result<std::shared_ptr<const AnimatorController>> AnimatorController::LoadAsset(AssetCache& assets,
                                                                                std::string_view name) {
  // Checked before the name becomes part of a path, so a name with ".." or a leading "/" never
  // reaches the file system.
  if (!IsSafeAssetName(name)) {
    return Error{"animator controller " + Quoted(name) +
                 ": not a valid name (a relative name like \"Door\" or \"ui/Fade\", read from "
                 "<assets>/animators/NAME.json)"};
  }
  // For "ui/Fade" the label is "animators/ui/Fade.json", which stays the same wherever the asset
  // root is; the full path is added only when the file can't be found.
  const std::string label = "animators/" + std::string(name) + ".json";
  const std::filesystem::path file = assets.root() / "animators" / (std::string(name) + ".json");
  // A folder with that name fails here as well, and the message can explain where controllers are
  // looked for.
  if (!std::filesystem::is_regular_file(file)) {
    return Error{label + ": cannot read the file " + file.string() + " (animator controller " + Quoted(name) +
                 " is read from <assets>/animators/NAME.json)"};
  }
  Result<JsonDocument> document = JsonDocument::Load(file, label);
  if (!document) return Error{document.error()};
  return Read(*document, std::string(name));
}

}  // namespace engine
