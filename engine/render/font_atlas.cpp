/*
 * Bakes a fixed set of characters from a TrueType font into one coverage bitmap, then turns UTF-8
 * text into textured quads that sample it. Loading reads the file's bytes, packs the glyphs and
 * keeps their boxes and advances, so the font data itself is not needed afterwards. Measuring and
 * layout both decode text one code point at a time, look up its glyph and scale the baked metrics
 * to the requested line height. Multi-line layout measures a line to align it, then places it by
 * its baseline.
 */
#include "engine/render/font_atlas.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb_truetype.h>
#pragma GCC diagnostic pop

namespace engine {
namespace {

struct CodeRange {
  std::uint32_t first;
  std::uint32_t last;
};
// Printable ASCII, Latin-1, and the dashes, quotes, bullet, ellipsis and euro sign.
constexpr CodeRange BAKED_RANGES[] = {{0x20, 0x7E}, {0xA0, 0xFF}, {0x2010, 0x2027}, {0x20AC, 0x20AC}};
constexpr int PADDING = 2;

}  // namespace

// Needs `at` below text.size(), and moves it forward by at least one byte, so callers' loops end.
// A bad or cut-off sequence consumes its lead byte only; decoding resumes at the next byte, and
// stray continuation bytes each give a replacement too.
std::uint32_t NextCodepoint(std::string_view text, std::size_t& at) {
  constexpr std::uint32_t REPLACEMENT = 0xFFFD;
  const auto lead = static_cast<unsigned char>(text[at++]);
  if (lead < 0x80) return lead;
  int extra = 0;
  std::uint32_t code = 0;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    code = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    code = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    code = lead & 0x07;
  } else {
    return REPLACEMENT;
  }
  if (at + static_cast<std::size_t>(extra) > text.size()) return REPLACEMENT;
  for (int i = 0; i < extra; ++i) {
    const auto next = static_cast<unsigned char>(text[at + static_cast<std::size_t>(i)]);
    if ((next & 0xC0) != 0x80) return REPLACEMENT;
    // Each continuation byte adds six bits: the euro sign's E2 82 AC goes 0x02, 0x82, 0x20AC.
    code = (code << 6) | (next & 0x3F);
  }
  at += static_cast<std::size_t>(extra);
  return code;
}

Result<std::unique_ptr<FontAtlas>> FontAtlas::Load(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return Error{"font " + file.string() + ": cannot be read (a TrueType file is expected there)"};
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto atlas = FromBytes(std::move(bytes));
  if (!atlas) return Error{"font " + file.string() + ": " + atlas.error()};
  return atlas;
}

Result<std::unique_ptr<FontAtlas>> FontAtlas::FromBytes(std::vector<std::uint8_t> ttf) {
  stbtt_fontinfo info;
  const int offset = ttf.empty() ? -1 : stbtt_GetFontOffsetForIndex(ttf.data(), 0);
  if (offset < 0 || !stbtt_InitFont(&info, ttf.data(), offset)) {
    return Error{"not a TrueType font"};
  }
  std::unique_ptr<FontAtlas> atlas(new FontAtlas());
  int ascent = 0, descent = 0, lineGap = 0;
  stbtt_GetFontVMetrics(&info, &ascent, &descent, &lineGap);
  // The ascent is kept as a fraction of ascent to descent (descent is normally negative), so
  // multiplying by a line height gives the distance from line top to baseline.
  if (ascent - descent > 0) atlas->ascent_ = static_cast<float>(ascent) / static_cast<float>(ascent - descent);

  std::vector<stbtt_pack_range> ranges;
  std::vector<stbtt_packedchar> packed;
  std::size_t total = 0;
  for (const CodeRange& r : BAKED_RANGES) total += r.last - r.first + 1;
  // Sized in full before the loop below, which stores pointers into it; growing it later would
  // leave them dangling. The four ranges hold 95 + 96 + 24 + 1 = 216 characters.
  packed.resize(total);
  std::size_t next = 0;
  for (const CodeRange& r : BAKED_RANGES) {
    stbtt_pack_range range{};
    range.font_size = BAKED_LINE_HEIGHT;
    range.first_unicode_codepoint_in_range = static_cast<int>(r.first);
    range.num_chars = static_cast<int>(r.last - r.first + 1);
    range.chardata_for_range = packed.data() + next;
    atlas->ranges_.push_back({r.first, r.last - r.first + 1, next});
    next += r.last - r.first + 1;
    ranges.push_back(range);
  }

  // Grows the bitmap until every glyph fits.
  for (int side = 512; side <= 4096; side *= 2) {
    atlas->width_ = side * 2;
    atlas->height_ = side;
    // Each attempt starts from a cleared bitmap, from 1024 x 512 up to 8192 x 4096, so a failed
    // smaller packing leaves nothing behind.
    atlas->coverage_.assign(static_cast<std::size_t>(atlas->width_) * static_cast<std::size_t>(atlas->height_), 0);
    stbtt_pack_context context;
    if (!stbtt_PackBegin(&context, atlas->coverage_.data(), atlas->width_, atlas->height_, 0, PADDING, nullptr)) break;
    const int fitted = stbtt_PackFontRanges(&context, ttf.data(), 0, ranges.data(), static_cast<int>(ranges.size()));
    stbtt_PackEnd(&context);
    if (fitted) {
      atlas->glyphs_.reserve(packed.size());
      for (const stbtt_packedchar& c : packed) {
        atlas->glyphs_.push_back({c.x0, c.y0, c.x1, c.y1, c.xoff, c.yoff, c.xoff2, c.yoff2, c.xadvance});
      }
      // Index of '?' in the first range: 0x3F - 0x20 = 31.
      atlas->fallback_ = '?' - BAKED_RANGES[0].first;
      return atlas;
    }
  }
  return Error{"its glyphs do not fit a 8192 x 4096 bitmap"};
}

// Characters outside the baked ranges, U+FFFD among them, get the '?' glyph. For U+00E9 the second
// range starts at index 95, giving 95 + 73 = 168.
const FontAtlas::Glyph& FontAtlas::GlyphFor(std::uint32_t codepoint) const {
  for (const Range& r : ranges_) {
    if (codepoint >= r.first && codepoint - r.first < r.count) return glyphs_[r.glyphIndex + (codepoint - r.first)];
  }
  return glyphs_[fallback_];
}

float FontAtlas::MeasureLine(std::string_view utf8, float lineHeight) const {
  const float scale = lineHeight / BAKED_LINE_HEIGHT;
  float width = 0;
  for (std::size_t at = 0; at < utf8.size();) width += GlyphFor(NextCodepoint(utf8, at)).advance * scale;
  return width;
}

// Appends to `out` without clearing it and returns the pen's final x. `origin` lies on the
// baseline.
float FontAtlas::LayoutLine(std::string_view utf8, Vec2 origin, float lineHeight, std::vector<GlyphQuad>& out) const {
  const float scale = lineHeight / BAKED_LINE_HEIGHT;
  const float invW = 1.0f / static_cast<float>(width_);
  const float invH = 1.0f / static_cast<float>(height_);
  float pen = origin.x;
  for (std::size_t at = 0; at < utf8.size();) {
    const Glyph& g = GlyphFor(NextCodepoint(utf8, at));
    // A glyph with an empty box, such as a space, adds no quad but still advances the pen.
    if (g.x1 > g.x0 && g.y1 > g.y0) {
      GlyphQuad quad;
      // Baked offsets grow downwards while layout's y grows upwards, so the glyph's lower offset
      // gives the quad's minimum; v is flipped to match.
      quad.min = {pen + g.xOffset * scale, origin.y - g.yOffset2 * scale};
      quad.max = {pen + g.xOffset2 * scale, origin.y - g.yOffset * scale};
      quad.uvMin = {static_cast<float>(g.x0) * invW, 1.0f - static_cast<float>(g.y1) * invH};
      quad.uvMax = {static_cast<float>(g.x1) * invW, 1.0f - static_cast<float>(g.y0) * invH};
      out.push_back(quad);
    }
    pen += g.advance * scale;
  }
  return pen;
}

void FontAtlas::LayoutText(std::string_view utf8, const Rect& box, float lineHeight, TextAlignment alignment,
                           std::vector<GlyphQuad>& out) const {
  const auto lines = static_cast<float>(std::count(utf8.begin(), utf8.end(), '\n') + 1);
  // Centres the block vertically: two lines of height 20 around y = 50 start at 70 and 50.
  float top = box.center().y + lines * lineHeight * 0.5f;
  std::size_t start = 0;
  // `<=` lets empty text or a trailing newline produce its empty last line, matching the count
  // above.
  while (start <= utf8.size()) {
    std::size_t end = utf8.find('\n', start);
    if (end == std::string_view::npos) end = utf8.size();
    const std::string_view line = utf8.substr(start, end - start);
    float x = box.min.x;
    if (alignment != TextAlignment::Left) {
      // Negative when the line is wider than the box: centred text then spills over both sides,
      // right-aligned text over the left.
      const float slack = box.size().x - MeasureLine(line, lineHeight);
      x += alignment == TextAlignment::Center ? slack * 0.5f : slack;
    }
    LayoutLine(line, {x, top - ascent_ * lineHeight}, lineHeight, out);
    top -= lineHeight;
    start = end + 1;
  }
}

}  // namespace engine
