#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math.h"
#include "engine/result.h"
#include "engine/ui/rect.h"
#include "engine/ui/ui_label.h"

namespace engine {

// The glyphs of one TrueType font drawn once into a coverage bitmap (printable ASCII, Latin-1
// and common punctuation), and the layout of text as quads cut from that bitmap. Any other
// character shows as "?".
class FontAtlas {
 public:
  // Glyphs are baked at this line height; text at other sizes scales them.
  static constexpr float BAKED_LINE_HEIGHT = 64.0f;

  // Fails, naming the file and the reason, when the file cannot be read or holds no font.
  static Result<std::unique_ptr<FontAtlas>> Load(const std::filesystem::path& file);
  static Result<std::unique_ptr<FontAtlas>> FromBytes(std::vector<std::uint8_t> ttf);

  // 8-bit coverage, width * height bytes, rows top to bottom.
  int width() const { return width_; }
  int height() const { return height_; }
  const std::vector<std::uint8_t>& coverage() const { return coverage_; }

  // One glyph: where it goes on the screen (pixels, y up) and what part of the bitmap it
  // shows (0-1, v up: (0, 0) is the bitmap's bottom-left corner).
  struct GlyphQuad {
    Vec2 min, max;
    Vec2 uvMin, uvMax;
  };

  // Width of one line (no line breaks) set `lineHeight` pixels high.
  float MeasureLine(std::string_view utf8, float lineHeight) const;
  // Appends the quads of one line whose baseline starts at `origin`. Returns the pen's x at the
  // end of the line.
  float LayoutLine(std::string_view utf8, Vec2 origin, float lineHeight, std::vector<GlyphQuad>& out) const;
  // Appends the quads of text ("\n" breaks lines) in a box: lines `lineHeight` apart, aligned
  // left, centred or right, the block centred vertically. Text wider than the box overflows it.
  void LayoutText(std::string_view utf8, const Rect& box, float lineHeight, TextAlignment alignment,
                  std::vector<GlyphQuad>& out) const;

  // From the top of a line to its baseline, as a fraction of the line height.
  float ascent() const { return ascent_; }

 private:
  struct Glyph {
    std::uint16_t x0, y0, x1, y1;  // in the bitmap
    float xOffset, yOffset, xOffset2, yOffset2;  // from the pen, baked pixels, y down
    float advance;
  };
  struct Range {
    std::uint32_t first;
    std::uint32_t count;
    std::size_t glyphIndex;
  };

  FontAtlas() = default;
  const Glyph& GlyphFor(std::uint32_t codepoint) const;

  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint8_t> coverage_;
  std::vector<Glyph> glyphs_;
  std::vector<Range> ranges_;
  std::size_t fallback_ = 0;  // "?"
  float ascent_ = 0.8f;
};

// Decodes one UTF-8 character at text[at] and moves at past it; malformed bytes read as
// U+FFFD one byte at a time.
std::uint32_t NextCodepoint(std::string_view text, std::size_t& at);

}  // namespace engine
