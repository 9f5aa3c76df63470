/*
 * Checks UTF-8 decoding, glyph baking, line measuring and text layout against a real font, then
 * the errors loading gives for a missing file and for bytes that are no font. The fixture loads
 * one atlas before its first test, and the tests read it through a const reference, so none can
 * disturb another. Layout is judged by the rectangle around the quads, with tolerances, because a
 * glyph's ink does not fill its advance width exactly.
 */
#include "engine/render/font_atlas.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace engine {
namespace {

// The free font the setup installs.
constexpr const char* FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class FontAtlasTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto loaded = FontAtlas::Load(FONT);
    ASSERT_TRUE(loaded) << loaded.error() << " (scripts/setup installs fonts-dejavu-core)";
    // The atlas leaves its owning pointer here, so from now on TearDownTestSuite has to delete it
    // by hand.
    atlas_ = std::move(loaded).value().release();
  }
  static void TearDownTestSuite() {
    delete atlas_;
    atlas_ = nullptr;
  }
  static const FontAtlas& Atlas() { return *atlas_; }

  static Rect Extent(const std::vector<FontAtlas::GlyphQuad>& quads) {
    // Starts inside out, so the first quad replaces both corners; with no quads the corners stay
    // inverted.
    Rect r{{1e9f, 1e9f}, {-1e9f, -1e9f}};
    for (const auto& q : quads) {
      r.min = {std::min(r.min.x, q.min.x), std::min(r.min.y, q.min.y)};
      r.max = {std::max(r.max.x, q.max.x), std::max(r.max.y, q.max.y)};
    }
    return r;
  }

 private:
  static inline FontAtlas* atlas_ = nullptr;
};

TEST(NextCodepoint, DecodesUtf8AndReadsMalformedBytesOneAtATime) {
  const struct {
    const char* name;
    std::string text;
    std::vector<std::uint32_t> expected;
  } cases[] = {
      {"ascii", "Ab", {'A', 'b'}},
      {"two bytes", "\xC3\xA9", {0xE9}},
      {"three bytes", "\xE2\x80\xA6", {0x2026}},
      {"four bytes", "\xF0\x9F\x94\xA5", {0x1F525}},
      {"cut short", "\xE2\x80", {0xFFFD, 0xFFFD}},
      {"stray continuation", "\x80" "a", {0xFFFD, 'a'}},
  };
  for (const auto& c : cases) {
    std::vector<std::uint32_t> decoded;
    // The loop has no step of its own: NextCodepoint moves `at` past what it read. In the
    // cut-short case it moves one byte per call, so two bytes give two U+FFFD.
    for (std::size_t at = 0; at < c.text.size();) decoded.push_back(NextCodepoint(c.text, at));
    EXPECT_EQ(decoded, c.expected) << c.name;
  }
}

TEST_F(FontAtlasTest, BakesGlyphsIntoCoverageAndMeasuresInProportionToSize) {
  EXPECT_EQ(Atlas().coverage().size(), static_cast<std::size_t>(Atlas().width() * Atlas().height()));
  EXPECT_GT(Atlas().MeasureLine("WWW", 40), Atlas().MeasureLine("iii", 40));
  EXPECT_NEAR(Atlas().MeasureLine("Ember Chef", 80), 2.0f * Atlas().MeasureLine("Ember Chef", 40), 0.01f);
  EXPECT_FLOAT_EQ(Atlas().MeasureLine("", 40), 0.0f);
  // Characters the atlas lacks show as "?".
  EXPECT_FLOAT_EQ(Atlas().MeasureLine("\xE2\x98\x83", 40), Atlas().MeasureLine("?", 40));
  EXPECT_GT(Atlas().MeasureLine("\xC3\xA9\xE2\x82\xAC", 40), 0.0f);
}

TEST_F(FontAtlasTest, LaysTextOutInItsBoxByAlignmentAndLine) {
  const Rect box{{100, 100}, {700, 300}};
  const float lineHeight = 50;
  std::vector<FontAtlas::GlyphQuad> left, center, right, twoLines;
  Atlas().LayoutText("Score", box, lineHeight, TextAlignment::Left, left);
  Atlas().LayoutText("Score", box, lineHeight, TextAlignment::Center, center);
  Atlas().LayoutText("Score", box, lineHeight, TextAlignment::Right, right);
  Atlas().LayoutText("Score\nScore", box, lineHeight, TextAlignment::Left, twoLines);
  ASSERT_EQ(left.size(), 5u);

  // Glyphs have blank space at their sides, so the ink may miss the edge by 0.15 of the line
  // height, here 7.5 units.
  EXPECT_NEAR(Extent(left).min.x, box.min.x, lineHeight * 0.15f);
  EXPECT_NEAR(Extent(right).max.x, box.max.x, lineHeight * 0.15f);
  EXPECT_NEAR(Extent(center).center().x, box.center().x, lineHeight * 0.15f);
  // One line sits in the middle of the box, inside its line height.
  const Rect one = Extent(left);
  // The box centre is at y = 200, so the ink must stay between 174 and 226.
  EXPECT_GT(one.min.y, box.center().y - lineHeight * 0.5f - 1);
  EXPECT_LT(one.max.y, box.center().y + lineHeight * 0.5f + 1);
  // Two lines: the second one line height under the first.
  ASSERT_EQ(twoLines.size(), 10u);
  // y grows upward, so the first line has the larger y. Quads 0 and 5 are both the letter S, so
  // their difference is purely the line step.
  EXPECT_NEAR(twoLines[0].min.y - twoLines[5].min.y, lineHeight, 0.01f);
  for (const auto& q : left) {
    EXPECT_LT(q.uvMin.x, q.uvMax.x);
    EXPECT_LT(q.uvMin.y, q.uvMax.y);
    EXPECT_GE(q.uvMin.y, 0.0f);
    EXPECT_LE(q.uvMax.y, 1.0f);
  }
}

TEST(FontAtlas, AFileThatIsNoFontIsRefusedWithItsName) {
  const auto missing = FontAtlas::Load("/nonexistent/Font.ttf");
  EXPECT_FALSE(missing);
  EXPECT_NE(missing.error().find("/nonexistent/Font.ttf"), std::string::npos) << missing.error();
  const auto noFont = FontAtlas::FromBytes({'n', 'o', 'p', 'e'});
  EXPECT_FALSE(noFont);
  EXPECT_EQ(noFont.error(), "not a TrueType font");
  EXPECT_FALSE(FontAtlas::FromBytes({}));
}

}  // namespace
}  // namespace engine
