#include "engine/animation/animator_controller.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/asset_cache.h"

namespace engine {
namespace {

// Every call makes a new cache, so the tests do not see each other's loaded controllers.
AssetCache FixtureAssets() { return AssetCache(std::string(EMBER_TEST_FIXTURES) + "/animation"); }

TEST(AnimatorController, LoadsAFileWithNamesResolvedToIndices) {
  AssetCache assets = FixtureAssets();
  Result<std::shared_ptr<const AnimatorController>> loaded = assets.Load<AnimatorController>("Switch");
  ASSERT_TRUE(loaded) << loaded.error();
  const std::shared_ptr<const AnimatorController>& controller = *loaded;
  EXPECT_EQ(controller->name(), "Switch");
  ASSERT_EQ(controller->parameters().size(), 4u);
  EXPECT_EQ(controller->parameters()[2].type, AnimatorParameterType::Int);
  EXPECT_FLOAT_EQ(controller->parameters()[3].defaultFloat, 1.0f);
  EXPECT_EQ(controller->states()[static_cast<std::size_t>(controller->defaultState())].name, "Closed");
  const AnimatorState& closed = controller->states()[1];
  ASSERT_EQ(closed.transitions.size(), 3u);
  EXPECT_EQ(closed.transitions[1].target, controller->FindState("Kicked"));
  EXPECT_EQ(closed.transitions[1].conditions[0].parameter, controller->FindParameter("Kick"));
  // The named clip and Kicked's inline clip; an inline clip's length is its last key.
  ASSERT_EQ(controller->clips().size(), 2u);
  const AnimatorState& kicked = controller->states()[2];
  EXPECT_FLOAT_EQ(controller->clips()[static_cast<std::size_t>(kicked.clip)].length, 0.5f);
  EXPECT_EQ(controller->trackCount(), 2);
  EXPECT_EQ(*assets.Load<AnimatorController>("Switch"), controller);  // cached
}

TEST(AnimatorController, FileErrorsNameTheFile) {
  AssetCache assets = FixtureAssets();
  std::string error = assets.Load<AnimatorController>("Missing").error();
  EXPECT_NE(error.find("animators/Missing.json: cannot read the file"), std::string::npos) << error;
  error = assets.Load<AnimatorController>("../Switch").error();
  EXPECT_NE(error.find("\"../Switch\": not a valid name"), std::string::npos) << error;
}

TEST(AnimatorController, BadDocumentsAreRefusedWithPathAndProblem) {
  struct Case {
    const char* json;
    const char* expected;
  };
  const Case cases[] = {
      {R"({"states": [)", "Door: malformed JSON at line 1, column 13"},
      {R"({"states": []})", "Door: line 1, column 12: $.states: expected a list of at least one state, got an empty list"},
      {R"({"states": [{"name": "A", "sped": 1}]})", "Door: line 1, column 27: $.states[0]: unknown key \"sped\" (accepted: name, clip"},
      {R"({"states": [{"name": "A"}, {"name": "A"}]})", "$.states[1].name: two states are named \"A\""},
      {R"({"states": [{"name": "A"}], "defaultState": "B"})", "$.defaultState: no state named \"B\""},
      {R"({"states": [{"name": "A", "speed": -1}]})", "$.states[0].speed: expected a number, 0 or more"},
      {R"({"states": [{"name": "A", "clip": "Nope"}]})", "$.states[0].clip: no clip named \"Nope\" in \"clips\" (clips: none)"},
      {R"({"states": [{"name": "A", "transitions": [{"to": "B"}]}]})", "$.states[0].transitions[0].to: no state named \"B\""},
      {R"({"states": [{"name": "A", "transitions": [{"to": "A", "conditions": [{"parameter": "Hide", "equals": true}]}]}]})",
       "$.states[0].transitions[0].conditions[0].parameter: no parameter \"Hide\" is declared (parameters: none)"},
      {R"({"parameters": [{"name": "Hide", "type": "bool"}],
           "states": [{"name": "A", "transitions": [{"to": "A", "conditions": [{"parameter": "Hide", "greater": 1}]}]}]})",
       "conditions[0]: the bool \"Hide\" is tested with \"equals\": true or false"},
      {R"({"parameters": [{"name": "Go", "type": "trigger"}],
           "states": [{"name": "A", "transitions": [{"to": "A", "conditions": [{"parameter": "Go", "equals": true}]}]}]})",
       "conditions[0].equals: the trigger \"Go\" takes no comparison"},
      {R"({"parameters": [{"name": "N", "type": "int"}],
           "states": [{"name": "A", "transitions": [{"to": "A", "conditions": [{"parameter": "N", "less": 1.5}]}]}]})",
       "conditions[0].less: expected a whole number, got 1.5"},
      {R"({"parameters": [{"name": "N", "type": "int"}],
           "states": [{"name": "A", "transitions": [{"to": "A", "conditions": [{"parameter": "N", "less": 1, "greater": 0}]}]}]})",
       "conditions[0]: a condition makes one comparison"},
      {R"({"parameters": [{"name": "N", "type": "long"}], "states": [{"name": "A"}]})",
       "$.parameters[0].type: unknown type \"long\" (accepted: bool, trigger, int, float)"},
      {R"({"parameters": [{"name": "N", "type": "int"}, {"name": "N", "type": "bool"}], "states": [{"name": "A"}]})",
       "$.parameters[1].name: the parameter \"N\" is declared twice"},
      {R"({"states": [{"name": "A", "clip": {"tracks": [{"property": "size", "keys": [{"time": 0, "value": 1}]}]}}]})",
       "$.states[0].clip.tracks[0].property: unknown property \"size\" (accepted: position, position.x"},
      {R"({"states": [{"name": "A", "clip": {"tracks": [{"property": "scale", "keys": [{"time": 0, "value": 1}]}]}}]})",
       "$.states[0].clip.tracks[0].keys[0].value: expected a list of 3 numbers [x, y, z], got a number"},
      {R"({"states": [{"name": "A", "clip": {"tracks": [{"property": "alpha", "keys": []}]}}]})",
       "tracks[0].keys: expected a list of at least one key, got an empty list"},
      {R"({"states": [{"name": "A", "clip": {"tracks": [{"property": "alpha", "keys": [{"time": -1, "value": 1}]}]}}]})",
       "keys[0].time: expected seconds (0 or more), got -1"},
      {R"({"states": [{"name": "A", "clip": {"tracks": [{"property": "alpha", "keys": [{"time": 0, "value": 1, "inTangent": 2}]}]}}]})",
       "keys[0]: tangents are read only in a track with \"interpolation\": \"hermite\""},
      {R"({"states": [{"name": "A", "clip": {"tracks": [{"property": "active", "interpolation": "linear", "keys": [{"time": 0, "value": true}]}]}}]})",
       "tracks[0].interpolation: unknown interpolation \"linear\" (an active flag only steps: \"step\")"},
      {R"({"states": [{"name": "A", "clip": {"tracks": [{"property": "color", "keys": [{"time": 0, "value": "#12345"}]}]}}]})",
       "keys[0].value: expected a colour \"#rrggbb\" or \"#rrggbbaa\", got \"#12345\""},
      {R"({"clips": {"Pop": {"events": [{"normalizedTime": 1.5, "method": "Done"}]}}, "states": [{"name": "A", "clip": "Pop"}]})",
       "Door: line 1, column 50: $.clips.Pop.events[0].normalizedTime: expected a number from 0 to 1, got 1.5"},
      {R"({"states": [{"name": "A"}], "anyStateTransitions": [{"to": "A", "duration": 0.2}]})",
       "$.anyStateTransitions[0]: unknown key \"duration\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    auto parsed = AnimatorController::Parse(c.json, "Door", "Door");
    EXPECT_FALSE(parsed);
    EXPECT_NE(parsed.error().find(c.expected), std::string::npos) << parsed.error();
  }
}

}  // namespace
}  // namespace engine
