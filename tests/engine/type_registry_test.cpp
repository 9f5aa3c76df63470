/*
 * Tests how an animation curve is read from JSON and written back as text. ReadCurve parses a
 * string, passes it to the curve's FieldCodec with a context that refuses references, and returns
 * the error text, so the tests can compare plain strings.
 */
#include "engine/type_registry.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "engine/animation/animation_curve.h"
#include "engine/asset_cache.h"

namespace {

using engine::AnimationCurve;
using engine::FieldCodec;

// Curves refer to nothing, so no reference ever needs resolving.
class NoReferences : public engine::LoadContext {
 public:
  engine::Result<engine::Object*> ResolveObject(const engine::FieldReader&) override {
    return engine::Error{"no objects here"};
  }
  engine::Result<engine::Component*> ResolveComponent(const engine::FieldReader&) override {
    return engine::Error{"no components here"};
  }
  engine::AssetCache& assets() override { return cache; }
  // assets() has to return a reference, so the context owns a cache that lives as long as it does.
  engine::AssetCache cache{"."};
};

// An empty result means success. The reader is given a pointer to the local JSON value, which
// therefore has to stay alive until Read returns.
std::string ReadCurve(AnimationCurve& out, const char* json) {
  nlohmann::json value = nlohmann::json::parse(json);
  NoReferences context;
  return FieldCodec<AnimationCurve>::Read(out, engine::FieldReader(&value), context).error();
}

TEST(AnimationCurveCodec, ReadsKeysAsTimeValueAndTangents) {
  AnimationCurve curve;
  // The later key comes first in the text, so the order checked below can only come from sorting.
  ASSERT_EQ(ReadCurve(curve, "[[1, 2, 0.5, -0.5], [0, 0, 0, 90]]"), "");
  ASSERT_EQ(curve.length(), 2);
  // Sorted by time.
  EXPECT_EQ(curve[0].time, 0.0f);
  EXPECT_EQ(curve[0].outTangent, 90.0f);
  EXPECT_EQ(curve[1].value, 2.0f);
  EXPECT_EQ(curve[1].inTangent, 0.5f);
  EXPECT_EQ(curve[1].outTangent, -0.5f);
  EXPECT_EQ(curve.Evaluate(1.0f), 2.0f);
}

TEST(AnimationCurveCodec, TextReadsBackAsTheSameCurve) {
  AnimationCurve curve({{0, 0, 0, 90}, {0.5f, 1, 0, 0}, {1, 0, 90, 0}});
  std::string text = FieldCodec<AnimationCurve>::Text(curve);
  EXPECT_EQ(text, "[[0, 0, 0, 90], [0.5, 1, 0, 0], [1, 0, 90, 0]]");
  AnimationCurve back;
  ASSERT_EQ(ReadCurve(back, text.c_str()), "");
  // 0.3 and 0.6 lie between keys, where the tangents shape the curve, so a tangent lost on the way
  // would show here.
  for (float t : {0.0f, 0.3f, 0.6f, 1.0f}) EXPECT_EQ(back.Evaluate(t), curve.Evaluate(t)) << t;
}

TEST(AnimationCurveCodec, BadDataNamesTheKeyAndWhatWouldBeAccepted) {
  // In the errors the first index is the key and the second the number inside it: "[0]: [2]" is
  // the inTangent of key 0.
  const struct {
    const char* json;
    const char* error;
  } cases[] = {
      {R"({"keys": []})", "expected a list of curve keys [[time, value, inTangent, outTangent], ...], got an object"},
      {"[[0, 0, 0, 0], [1, 2, 3]]", "[1]: expected a key [time, value, inTangent, outTangent], got a list"},
      {R"([[0, 0, 0, "flat"]])", "[0]: [3]: expected a number, got text"},
      {"[[1e300, 0, 0, 0]]", "[0]: [0]: expected a number from -3.4028235e+38 to 3.4028235e+38, got 1e+300"},
      {"[[0, 0, 1e39, 0]]", "[0]: [2]: expected a number from -3.4028235e+38 to 3.4028235e+38, got 1e+39"},
  };
  for (const auto& c : cases) {
    // Starts with one key, so a read that emptied the curve before it found the error would change
    // the length.
    AnimationCurve curve({{0, 7, 0, 0}});
    EXPECT_EQ(ReadCurve(curve, c.json), c.error) << c.json;
    EXPECT_EQ(curve.length(), 1) << "a failed read leaves the curve as it was: " << c.json;
  }
}

}  // namespace
